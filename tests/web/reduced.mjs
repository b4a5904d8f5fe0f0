// What the page's reduced JPEG decode costs and changes: each picture,
// chosen by its path, prepared by the page as a browser with ImageDecoder
// prepares it (at the reduced scale) and as one without (decoded whole),
// with --dither=none, and measured as bench/quality.sh measures: the error
// of bench/quality.py against the picture reduced to 96 x 64 in linear
// light by ImageMagick. Also the share of pixels in the same shade as
// zorvanel-prepare's, and the page's time from choosing the picture to
// showing the result, in its own clock, the least of RUNS.
//   node reduced.mjs PAGE BIN RUNS PICTURE.jpg...
// Prints a Markdown table. Needs ImageMagick's convert and python3.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { withoutImageDecoder } from './without.mjs';

const [pagePath, bin, runs, ...pictures] = process.argv.slice(2);
const quality = fileURLToPath(new URL('../../bench/quality.py', import.meta.url));
const scratch = mkdtempSync(join(tmpdir(), 'zorvanel-reduced-'));
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});

function check(run, what) {
  if (run.status !== 0) {
    throw new Error(`${what}: ${run.stderr}`);
  }
  return run.stdout.toString();
}

// The page, as a browser with or without ImageDecoder shows it.
async function open(withImageDecoder) {
  const page = await browser.newPage({ acceptDownloads: true });
  if (!withImageDecoder) {
    await withoutImageDecoder(page);
  }
  await page.goto(pathToFileURL(resolve(pagePath)).href);
  await page.waitForSelector('html[data-ready="true"]');
  await page.selectOption('#dither', 'none');
  return page;
}

// The page's bitmap of the picture, and its least time from choosing to shown.
async function prepared(page, path) {
  let least = Infinity;
  for (let i = 0; i < Number(runs); ++i) {
    const before = await page.evaluate(() => Number(document.documentElement.dataset.settled || 0));
    await page.setInputFiles('#picture', path);
    await page.waitForFunction((n) => Number(document.documentElement.dataset.settled) > n,
      before, { polling: 5 });
    least = Math.min(least, await page.evaluate(() => Number(document.documentElement.dataset
      .settledAt) - Number(document.documentElement.dataset.chosenAt)));
  }
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-bmp')]);
  return { bitmap: readFileSync(await download.path()), time: least };
}

const greens = (bitmap) => { // bottom-up, 24-bit: the order does not matter here
  const offset = bitmap.readUInt32LE(10);
  return Array.from({ length: 96 * 64 }, (_, i) => bitmap[offset + 3 * i + 1]);
};
const same = (a, b) => {
  const ga = greens(a);
  const gb = greens(b);
  return ga.filter((g, i) => g === gb[i]).length / ga.length;
};

try {
  const ways = { reduced: await open(true), whole: await open(false) };
  console.log('| Picture | error, reduced | error, whole | same shade as the command line, reduced '
    + '| whole | time, reduced | time, whole |');
  console.log('|---|---|---|---|---|---|---|');
  for (const picture of pictures) {
    const reference = join(scratch, 'reference.pgm');
    check(spawnSync('convert', [picture, '-colorspace', 'RGB', '-resize', '96x64^', '-gravity',
      'center', '-extent', '96x64', '-grayscale', 'Rec709Luminance', '-colorspace', 'sRGB',
      reference]), 'convert');
    const cliBitmap = join(scratch, 'cli.bmp');
    check(spawnSync(join(bin, 'zorvanel-prepare'), ['--dither=none', picture, cliBitmap]),
      'zorvanel-prepare');
    const cli = readFileSync(cliBitmap);
    const cells = [];
    const shares = [];
    const times = [];
    for (const page of Object.values(ways)) {
      const { bitmap, time } = await prepared(page, picture);
      const path = join(scratch, 'page.bmp');
      writeFileSync(path, bitmap);
      cells.push(check(spawnSync('python3', [quality, reference, path]), 'quality.py').split(' ')[0]);
      shares.push(`${(100 * same(bitmap, cli)).toFixed(1)} %`);
      times.push(`${time.toFixed(0)} ms`);
    }
    console.log(`| ${basename(picture)} | ${cells.join(' | ')} | ${shares.join(' | ')} | ${times.join(' | ')} |`);
  }
} finally {
  await browser.close();
  rmSync(scratch, { recursive: true, force: true });
}
