// Times the page against zorvanel-prepare on a 12-megapixel JPEG, in turns:
//   node speed.mjs PAGE BIN [RUNS]
// PAGE is the built zorvanel.html, BIN the directory holding
// zorvanel-prepare. Prints each pair and the best of each; the page's time
// runs from choosing the picture to showing the result.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { drawPhoto } from './pictures.mjs';

const [page, bin, runs = '7'] = process.argv.slice(2);
const scratch = mkdtempSync(join(tmpdir(), 'zorvanel-speed-'));
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
try {
  const photo = await drawPhoto(await browser.newPage(), 'image/jpeg', 4000, 3000);
  writeFileSync(join(scratch, 'photo.jpg'), photo);
  const view = await browser.newPage();
  await view.goto(pathToFileURL(resolve(page)).href);
  await view.waitForSelector('html[data-ready="true"]');
  const settled = () => view.evaluate(() => Number(document.documentElement.dataset.settled || 0));
  const best = { page: Infinity, cli: Infinity };
  for (let i = 0; i < Number(runs); ++i) {
    const before = await settled();
    let start = performance.now();
    await view.setInputFiles('#picture', { name: 'photo.jpg', mimeType: 'image/jpeg', buffer: photo });
    await view.waitForFunction((n) => Number(document.documentElement.dataset.settled) > n, before,
      { polling: 10 });
    const pageTime = performance.now() - start;
    start = performance.now();
    const run = spawnSync(join(resolve(bin), 'zorvanel-prepare'), ['photo.jpg', 'photo.bmp'],
      { cwd: scratch });
    if (run.status !== 0) {
      throw new Error(`zorvanel-prepare: ${run.stderr || run.error}`);
    }
    const cliTime = performance.now() - start;
    best.page = Math.min(best.page, pageTime);
    best.cli = Math.min(best.cli, cliTime);
    console.log(`page ${pageTime.toFixed(0)} ms, zorvanel-prepare ${cliTime.toFixed(0)} ms`);
  }
  console.log(`best: page ${best.page.toFixed(0)} ms, zorvanel-prepare ${best.cli.toFixed(0)} ms, `
    + `ratio ${(best.page / best.cli).toFixed(2)}`);
} finally {
  await browser.close();
  rmSync(scratch, { recursive: true, force: true });
}
