// Times the page against zorvanel-prepare on a 12- and a 48-megapixel
// JPEG, in turns, each run of one paired with a run of the other:
//   node speed.mjs PAGE BIN [RUNS]
// PAGE is the built zorvanel.html, BIN the directory holding
// zorvanel-prepare. Prints each pair and the best of each; the page's time
// runs from choosing the picture to showing the result.
//
// The picture is chosen by its path, as a user chooses it: the browser
// reads the file itself. Handed over as a buffer instead, the bytes go
// through the harness's connection to the browser first, and the time
// measures the harness, not the page.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { drawPhoto } from './pictures.mjs';

const [page, bin, runs = '7'] = process.argv.slice(2);
const sizes = [['12 MP', 4000, 3000], ['48 MP', 8000, 6000]];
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
  for (const [label, width, height] of sizes) {
    const path = join(scratch, `photo-${width}.jpg`);
    writeFileSync(path, await drawPhoto(painter, 'image/jpeg', width, height));
    const best = { page: Infinity, cli: Infinity };
    for (let i = 0; i < Number(runs); ++i) {
      const before = await settled();
      let start = performance.now();
      await view.setInputFiles('#picture', path);
      await view.waitForFunction((n) => Number(document.documentElement.dataset.settled) > n,
        before, { polling: 5 });
      const pageTime = performance.now() - start;
      start = performance.now();
      const run = spawnSync(join(resolve(bin), 'zorvanel-prepare'), [path, 'photo.bmp'],
        { cwd: scratch });
      if (run.status !== 0) {
        throw new Error(`zorvanel-prepare: ${run.stderr || run.error}`);
      }
      const cliTime = performance.now() - start;
      best.page = Math.min(best.page, pageTime);
      best.cli = Math.min(best.cli, cliTime);
      console.log(`${label}: page ${pageTime.toFixed(0)} ms, zorvanel-prepare ${cliTime.toFixed(0)} ms`);
    }
    console.log(`${label} best: page ${best.page.toFixed(0)} ms, zorvanel-prepare `
      + `${best.cli.toFixed(0)} ms, ratio ${(best.page / best.cli).toFixed(2)}`);
  }
} finally {
  await browser.close();
  rmSync(scratch, { recursive: true, force: true });
}
