// Times the page against zorvanel-prepare on a 12- and a 48-megapixel
// JPEG drawn in the browser, or on the pictures given, in turns, each run
// of one paired with a run of the other:
//   node speed.mjs PAGE BIN [RUNS [PICTURE...]]
// PAGE is the built zorvanel.html, BIN the directory holding
// zorvanel-prepare. Prints each pair and the best of each. The page's time
// runs from choosing the picture to showing the result, in the page's own
// clock (from the input's change event); the harness's round trip, which
// adds its own steps (setting the input's file, polling for the result),
// is printed beside it.
//
// The picture is chosen by its path, as a user chooses it: the browser
// reads the file itself. Handed over as a buffer instead, the bytes go
// through the harness's connection to the browser first, and the time
// measures the harness, not the page.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { drawPhoto } from './pictures.mjs';

const [page, bin, runs = '7', ...given] = process.argv.slice(2);
const drawn = [['12 MP', 4000, 3000], ['48 MP', 8000, 6000]];
const scratch = mkdtempSync(join(tmpdir(), 'zorvanel-speed-'));
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
try {
  const painter = await browser.newPage();
  const view = await browser.newPage();
  await view.goto(pathToFileURL(resolve(page)).href);
  await view.waitForSelector('html[data-ready="true"]');
  const settled = () => view.evaluate(() => Number(document.documentElement.dataset.settled || 0));
  const pictures = given.length > 0 ? given.map((path) => [basename(path), resolve(path)])
    : drawn.map(([label, width, height]) => [label, join(scratch, `photo-${width}.jpg`), width, height]);
  for (const [label, path, width, height] of pictures) {
    if (width) {
      writeFileSync(path, await drawPhoto(painter, 'image/jpeg', width, height));
    }
    const best = { page: Infinity, harness: Infinity, cli: Infinity };
    for (let i = 0; i < Number(runs); ++i) {
      const before = await settled();
      let start = performance.now();
      await view.setInputFiles('#picture', path);
      await view.waitForFunction((n) => Number(document.documentElement.dataset.settled) > n,
        before, { polling: 5 });
      const harnessTime = performance.now() - start;
      const pageTime = await view.evaluate(() => Number(document.documentElement.dataset.settledAt)
        - Number(document.documentElement.dataset.chosenAt));
      start = performance.now();
      const run = spawnSync(join(resolve(bin), 'zorvanel-prepare'), [path, 'photo.bmp'],
        { cwd: scratch });
      if (run.status !== 0) {
        throw new Error(`zorvanel-prepare: ${run.stderr || run.error}`);
      }
      const cliTime = performance.now() - start;
      best.page = Math.min(best.page, pageTime);
      best.harness = Math.min(best.harness, harnessTime);
      best.cli = Math.min(best.cli, cliTime);
      console.log(`${label}: page ${pageTime.toFixed(0)} ms (harness ${harnessTime.toFixed(0)} ms), `
        + `zorvanel-prepare ${cliTime.toFixed(0)} ms`);
    }
    console.log(`${label} best: page ${best.page.toFixed(0)} ms, zorvanel-prepare `
      + `${best.cli.toFixed(0)} ms, ratio ${(best.page / best.cli).toFixed(2)}; with the harness `
      + `${best.harness.toFixed(0)} ms, ratio ${(best.harness / best.cli).toFixed(2)}`);
  }
} finally {
  await browser.close();
  rmSync(scratch, { recursive: true, force: true });
}
