// The browser page, tested in headless Chromium against the command-line
// programs: the same pictures go to both, and what the page downloads and
// says is compared with what the programs write and print.
//   ZORVANEL_PAGE  the built page (build-web/zorvanel.html)
//   ZORVANEL_BIN   the directory holding zorvanel, zorvanel-preview and
//                  zorvanel-prepare (build-web-native)
// Both default to those places in the repository.
// tests/run-web.sh builds both and runs this file.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { createRequire } from 'node:module';
import {
  asBitmap, asPnm, drawFlat, drawLogo, drawPhoto, drawTranslucent, pixelsOf,
} from './pictures.mjs';
import { withoutImageDecoder } from './without.mjs';

const repository = fileURLToPath(new URL('../..', import.meta.url));
const pagePath = resolve(repository, process.env.ZORVANEL_PAGE || 'build-web/zorvanel.html');
const pageUrl = pathToFileURL(pagePath).href;
const bin = resolve(repository, process.env.ZORVANEL_BIN || 'build-web-native');
const kWidth = 96;
const kHeight = 64;
const kViewerGreys = [255, 213, 170, 128, 85, 43, 0];
const kLevelCount = 7;
const kPlanesAt = 87; // plus the display name's length: where the names end
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

let browser;
let painter; // a page without the page's policy, for drawing pictures
const scratch = mkdtempSync(join(tmpdir(), 'zorvanel-web-'));

before(async () => {
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
  });
  painter = await browser.newPage();
});

after(async () => {
  await browser.close();
  rmSync(scratch, { recursive: true, force: true });
});

// ---- The command line ----

let scratchCount = 0;
function scratchDir() {
  const dir = join(scratch, String(++scratchCount));
  spawnSync('mkdir', ['-p', dir]);
  return dir;
}

function run(program, args, { cwd, input = '' } = {}) {
  const result = spawnSync(join(bin, program), args, { cwd, input });
  return {
    status: result.status,
    stdout: result.stdout.toString(),
    stderr: result.stderr.toString(),
    // The one line a failed run ends with.
    line: result.stderr.toString().trim().split('\n').pop(),
  };
}

// zorvanel on `picture` saved as `name`, with `args` after it and the
// display name typed: its calculator file, or its error line.
function cliConvert(picture, name, title, args = []) {
  const dir = scratchDir();
  writeFileSync(join(dir, name), picture);
  const result = run('zorvanel', [name, ...args], { cwd: dir, input: `${title}\n` });
  const written = result.stdout.match(/"([^"]+)" has been successfully created/);
  return written ? { file: readFileSync(join(dir, written[1])), name: written[1], ...result }
    : result;
}

// zorvanel-prepare with the options given, then zorvanel on its bitmap.
function cliPrepareAndConvert(picture, name, title, options) {
  const dir = scratchDir();
  spawnSync('mkdir', [join(dir, 'in')]); // apart from the bitmap, which may have its name
  writeFileSync(join(dir, 'in', name), picture);
  const stem = name.replace(/\.[^.]*$/, '');
  const prepared = run('zorvanel-prepare', [...options, join('in', name), `${stem}.bmp`],
    { cwd: dir });
  if (prepared.status !== 0) {
    return prepared;
  }
  const bitmap = readFileSync(join(dir, `${stem}.bmp`));
  return { bitmap, ...cliConvert(bitmap, `${stem}.bmp`, title) };
}

function cliPrepare(picture, name) {
  const dir = scratchDir();
  writeFileSync(join(dir, name), picture);
  return run('zorvanel-prepare', [name, 'out.bmp'], { cwd: dir });
}

function cliPreview(file) {
  const dir = scratchDir();
  writeFileSync(join(dir, 'in.8xp'), file);
  const result = run('zorvanel-preview', ['in.8xp', 'out.bmp'], { cwd: dir });
  return result.status === 0 ? { bitmap: readFileSync(join(dir, 'out.bmp')), ...result } : result;
}

// The levels of a calculator file's picture, as zorvanel-preview shows it.
function levelsOf(file) {
  const preview = cliPreview(file);
  assert.equal(preview.status, 0, preview.line);
  return greensOf(preview.bitmap).map((g) => kViewerGreys.indexOf(g));
}

// The share of pixels whose levels differ by one at most.
function withinOneShade(a, b) {
  return a.filter((level, i) => Math.abs(level - b[i]) <= 1).length / a.length;
}

// The green of each pixel of a 96 x 64 24-bit bottom-up bitmap, top row first.
function greensOf(bitmap) {
  const offset = bitmap.readUInt32LE(10);
  const greens = [];
  for (let y = 0; y < kHeight; ++y) {
    for (let x = 0; x < kWidth; ++x) {
      greens.push(bitmap[offset + ((kHeight - 1 - y) * kWidth + x) * 3 + 1]);
    }
  }
  return greens;
}

// ---- Pictures ----

// A 96 x 64 24-bit bitmap whose pixel (x, y) has the grey keyOf(x, y).
function bitmapOf(keyOf, infoSize = 40) {
  const offset = 14 + infoSize;
  const file = Buffer.alloc(offset + kWidth * kHeight * 3);
  file.write('BM', 0, 'latin1');
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(offset, 10);
  file.writeUInt32LE(infoSize, 14);
  file.writeInt32LE(kWidth, 18);
  file.writeInt32LE(kHeight, 22);
  file.writeUInt16LE(1, 26);
  file.writeUInt16LE(24, 28);
  for (let y = 0; y < kHeight; ++y) {
    for (let x = 0; x < kWidth; ++x) {
      const at = offset + ((kHeight - 1 - y) * kWidth + x) * 3;
      file.fill(keyOf(x, y), at, at + 3);
    }
  }
  return file;
}

const unevenKeys = [3, 40, 41, 100, 200, 201, 255];
const sevenShades = {
  bands: bitmapOf((x) => unevenKeys[Math.floor((x * 7) / kWidth)]),
  scattered: bitmapOf((x, y) => unevenKeys[(x * 7 + y * 13 + ((x * y) % 5)) % 7], 124),
};

// Headers alone, of pictures too large to read: no pixel data follows.
function pngHeader(width, height) {
  const file = Buffer.alloc(33);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(file, 0);
  file.writeUInt32BE(13, 8);
  file.write('IHDR', 12, 'latin1');
  file.writeUInt32BE(width, 16);
  file.writeUInt32BE(height, 20);
  file[24] = 8; // bit depth
  file[25] = 2; // colour type: RGB
  return file;
}

// A whole JPEG whose frame header claims another size.
function resizedJpeg(jpeg, width, height) {
  const file = Buffer.from(jpeg);
  for (let at = 2; at + 9 <= file.length; at += 2 + file.readUInt16BE(at + 2)) {
    if (file[at + 1] >= 0xc0 && file[at + 1] <= 0xc2) { // baseline or progressive frame
      file.writeUInt16BE(height, at + 5);
      file.writeUInt16BE(width, at + 7);
      return file;
    }
  }
  throw new Error('no frame header');
}

function webpHeader(width, height) {
  const file = Buffer.alloc(30);
  file.write('RIFF', 0, 'latin1');
  file.writeUInt32LE(22, 4);
  file.write('WEBPVP8X', 8, 'latin1');
  file.writeUInt32LE(10, 16);
  file.writeUIntLE(width - 1, 24, 3);
  file.writeUIntLE(height - 1, 27, 3);
  return file;
}

function avifHeader(width, height) {
  const ftyp = Buffer.alloc(20);
  ftyp.writeUInt32BE(20, 0);
  ftyp.write('ftypavif\0\0\0\0avif', 4, 'latin1');
  const meta = Buffer.alloc(32);
  meta.writeUInt32BE(32, 0);
  meta.write('meta', 4, 'latin1');
  meta.writeUInt32BE(20, 12);
  meta.write('ispe', 16, 'latin1');
  meta.writeUInt32BE(width, 24);
  meta.writeUInt32BE(height, 28);
  return Buffer.concat([ftyp, meta]);
}

function gifHeader(width, height) {
  const file = Buffer.alloc(13);
  file.write('GIF89a', 0, 'latin1');
  file.writeUInt16LE(width, 6);
  file.writeUInt16LE(height, 8);
  return file;
}

// The JPEG with an EXIF segment that gives its orientation (1 to 8) first.
function withOrientation(jpeg, orientation) {
  const tiff = Buffer.alloc(26);
  tiff.write('MM\0*', 0, 'latin1');
  tiff.writeUInt32BE(8, 4); // the first directory
  tiff.writeUInt16BE(1, 8); // one entry
  tiff.writeUInt16BE(0x0112, 10); // orientation, a 16-bit number
  tiff.writeUInt16BE(3, 12);
  tiff.writeUInt32BE(1, 14);
  tiff.writeUInt16BE(orientation, 18);
  const payload = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const segment = Buffer.alloc(4);
  segment.writeUInt16BE(0xffe1, 0);
  segment.writeUInt16BE(payload.length + 2, 2);
  return Buffer.concat([jpeg.subarray(0, 2), segment, payload, jpeg.subarray(2)]);
}

// ---- The page ----

// The page in a context of its own; `violations` collects what its policy
// refused, from the first script on. With `withoutImageDecoder`, the
// page's worker runs as in a browser that has no ImageDecoder. With
// `inBands`, each picture chosen while the page's `bandRows` is set goes to
// the core in bands of that many rows at most: the worker's open requests
// carry it, which the page itself never sets.
async function openPage(url = pageUrl,
  { withoutImageDecoder: without = false, inBands = false } = {}) {
  const context = await browser.newContext({ acceptDownloads: true });
  const requests = [];
  context.on('request', (request) => requests.push(request.url()));
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const violations = [];
  await page.exposeFunction('reportViolation', (v) => violations.push(v));
  await page.addInitScript(() => document.addEventListener('securitypolicyviolation',
    (event) => window.reportViolation(`${event.violatedDirective} ${event.blockedURI}`)));
  if (without) {
    await withoutImageDecoder(page);
  }
  if (inBands) {
    await page.addInitScript(() => {
      const post = Worker.prototype.postMessage;
      Worker.prototype.postMessage = function postMessage(request, transfer) {
        const { bandRows } = window;
        const banded = request.type === 'open' && bandRows ? { ...request, bandRows } : request;
        return post.call(this, banded, transfer);
      };
    });
  }
  await page.goto(url);
  await page.waitForSelector('html[data-ready="true"]');
  return { context, page, requests, errors, violations };
}

const settledCount = (page) => page.evaluate(() => Number(document.documentElement.dataset.settled || 0));

// Does `action` and waits until the page has shown what came of it.
async function andWait(page, action) {
  const before = await settledCount(page);
  await action();
  await page.waitForFunction((n) => Number(document.documentElement.dataset.settled || 0) > n,
    before, { timeout: 60000 });
}

async function choosePicture(page, name, buffer, input = '#picture') {
  await andWait(page, () => page.setInputFiles(input, { name, mimeType: 'application/octet-stream', buffer }));
}

async function download(page, button) {
  const [file] = await Promise.all([
    page.waitForEvent('download'),
    andWait(page, () => page.click(button)),
  ]);
  return { bytes: readFileSync(await file.path()), name: file.suggestedFilename() };
}

const message = (page) => page.textContent('#message');

// The green of each pixel of the result, as the page shows it.
const shownGreens = (page) => page.evaluate(() => Array.from(
  document.getElementById('result').getContext('2d').getImageData(0, 0, 96, 64).data)
  .filter((_, i) => i % 4 === 1));

// ---- The tests ----

test('a seven-shade bitmap gives the command line\'s calculator file, byte for byte', async () => {
  const { context, page } = await openPage();
  const cases = [
    { name: 'sample.bmp', picture: readFileSync(new URL('../../examples/sample.bmp', import.meta.url)),
      title: 'Moon over hills' },
    { name: 'landscape.bmp', picture: sevenShades.bands, title: '' },
    { name: 'My.Pic.bmp', picture: sevenShades.scattered,
      title: 'aaaaaaaaaaaaaaaaaaaaaaa' }, // 23 x 4 = 92 pixels, the most
    { name: 'abcdefgh1.bmp', picture: sevenShades.bands, title: 'i.'.repeat(16) }, // 32 characters
    // Last: a name typed stays for the pictures after it.
    { name: 'pic2.bmp', picture: sevenShades.scattered, variable: 'Sunset', title: '~!|`' },
  ];
  for (const c of cases) {
    await choosePicture(page, c.name, c.picture);
    if (c.variable !== undefined) {
      await page.fill('#variable', c.variable);
    }
    await page.fill('#title', c.title);
    const web = await download(page, '#download-8xp');
    const cli = cliConvert(c.picture, c.name, c.title, c.variable ? [c.variable] : []);
    assert.equal(cli.status, 0, cli.line);
    assert.equal(web.name, cli.name, c.name);
    assert.ok(web.bytes.equals(cli.file), `${c.name}: the two files differ`);
    assert.equal(await message(page), cli.stdout.trim().split(': ').pop(), c.name);
    // Shown as the viewer shows it, in its own greys, whatever the keys.
    assert.deepEqual(await shownGreens(page), greensOf(cliPreview(cli.file).bitmap), c.name);
  }
  await context.close();
});

test('a picture comes with a name that will do, and no error before anything is typed', async () => {
  const { context, page } = await openPage();
  assert.equal(await message(page), 'Choose a picture to begin.');
  assert.equal(await page.isDisabled('#download-8xp'), true);
  // The command line's name where its file name makes one, else its
  // letters, cut to 8, else a neutral word.
  const cases = [
    ['sunset.bmp', 'sunset'],
    ['Holidays2026.bmp', 'Holidays'], // the command line's: its first 8 characters
    ['IMG_2041.bmp', 'IMG'],
    ['my-long_picture name.bmp', 'mylongpi'],
    ['2041.bmp', 'PICTURE'],
    ['Été à la mer.bmp', 'tlamer'],
  ];
  for (const [name, variable] of cases) {
    await choosePicture(page, name, sevenShades.bands);
    assert.equal(await page.inputValue('#variable'), variable, name);
    assert.equal(await page.textContent('#variable-check'),
      `Will be saved as ${variable}.8xp, variable ${variable.toUpperCase()}`, name);
    assert.equal(await page.locator('.error').count(), 0, name);
    assert.equal(await page.textContent('#download-why'), '', name);
    const web = await download(page, '#download-8xp');
    const cli = cliConvert(sevenShades.bands, name, '', [variable]);
    assert.equal(cli.status, 0, cli.line);
    assert.equal(web.name, `${variable}.8xp`, name);
    assert.ok(web.bytes.equals(cli.file), `${name}: the two files differ`);
  }
  await context.close();
});

test('a photo gives the command line\'s names and, within one shade, its picture', async (t) => {
  const { context, page } = await openPage();
  const photos = {
    'sunset.png': await drawPhoto(painter, 'image/png', 1200, 800),
    'landscape.jpg': await drawPhoto(painter, 'image/jpeg', 1600, 1200),
    'Tall.View.jpg': await drawPhoto(painter, 'image/jpeg', 600, 900, 0.8),
    'glass.png': await drawTranslucent(painter, 900, 600), // transparent, put on white
  };
  // Every option of zorvanel-prepare, as its <select> and its command line
  // give it; each case changes some of them.
  const kDefaults = {
    dither: 'search', fit: 'auto', gravity: 'auto', background: 'auto',
    contrast: 'auto', gamma: 'srgb',
  };
  const cases = [
    { name: 'sunset.png', title: 'Sunset at sea' },
    { name: 'sunset.png', options: { dither: 'ordered', fit: 'pad' }, title: 'Padded' },
    { name: 'sunset.png', options: { gravity: 'top', contrast: 'none' }, title: 'Own tones' },
    { name: 'sunset.png', options: { gravity: 'centre', gamma: '2.2' }, title: 'Gamma' },
    { name: 'landscape.jpg', title: 'Hills (JPEG)' },
    { name: 'landscape.jpg', options: { dither: 'atkinson', fit: 'pad' }, title: 'Atkinson' },
    { name: 'Tall.View.jpg', options: { dither: 'none' }, title: 'Tall' },
    { name: 'glass.png', options: { fit: 'pad' }, title: 'Glass' },
    { name: 'glass.png', options: { fit: 'pad', background: 'black' }, title: 'On black' },
  ];
  for (const c of cases) {
    await choosePicture(page, c.name, photos[c.name]);
    const options = { ...kDefaults, ...c.options };
    for (const [option, value] of Object.entries(options)) {
      if ((await page.inputValue(`#${option}`)) !== value) {
        await andWait(page, () => page.selectOption(`#${option}`, value));
      }
    }
    await page.fill('#title', c.title);
    const web = await download(page, '#download-8xp');
    const webBitmap = await download(page, '#download-bmp');
    const cli = cliPrepareAndConvert(photos[c.name], c.name, c.title,
      Object.entries(options).map(([option, value]) => `--${option}=${value}`));
    assert.equal(cli.status, 0, cli.line);
    const label = `${c.name} ${Object.values(options).join(' ')}`;
    assert.equal(web.name, cli.name, label);
    const namesEnd = kPlanesAt + c.title.length;
    assert.ok(web.bytes.subarray(0, namesEnd).equals(cli.file.subarray(0, namesEnd)),
      `${label}: names, display name and lengths differ`);
    const webLevels = levelsOf(web.bytes);
    const cliLevels = levelsOf(cli.file);
    // Shown as the viewer shows the page's file, in any spacing of the greys.
    assert.deepEqual((await shownGreens(page)).map((g) => kViewerGreys.indexOf(g)), webLevels,
      `${label}: the picture shown`);
    const within = withinOneShade(webLevels, cliLevels);
    const same = webLevels.filter((level, i) => level === cliLevels[i]).length / webLevels.length;
    t.diagnostic(`${label}: ${(100 * same).toFixed(2)} % the same shade, `
      + `${(100 * within).toFixed(2)} % within one`);
    // The browser's JPEG decoder rounds a little differently, and the
    // halftone search carries such differences a pixel or two further.
    assert.ok(within >= 0.98, `${label}: ${(100 * within).toFixed(2)} % within one shade`);
    if (c.name.endsWith('.png')) { // decoded to the same pixels by both
      assert.ok(web.bytes.equals(cli.file), `${label}: the two files differ`);
    }
    // The page's bitmap is the preparer's, and converts to the page's file.
    const greens = greensOf(webBitmap.bytes);
    const greys = [...new Set(greens)].sort((a, b) => b - a); // lightest, level 0, first
    assert.equal(greys.length, kLevelCount, `${label}: the bitmap's greys`);
    assert.deepEqual(greens.map((g) => greys.indexOf(g)), webLevels);
    assert.equal(webBitmap.name, `${cli.name.replace(/\.8xp$/, '')}.bmp`);
  }
  // BMP and PNM, read by the programs' own readers: the same file.
  const pixels = await pixelsOf(painter, await drawPhoto(painter, 'image/png', 600, 500));
  // The options as the last case left them.
  const options = await Promise.all(Object.keys(kDefaults).map(
    async (option) => `--${option}=${await page.inputValue(`#${option}`)}`));
  for (const [name, picture] of [['river.bmp', asBitmap(pixels)], ['river.pnm', asPnm(pixels)]]) {
    await choosePicture(page, name, picture);
    await page.fill('#title', name);
    const web = await download(page, '#download-8xp');
    const cli = cliPrepareAndConvert(picture, name, name, options);
    assert.equal(cli.status, 0, cli.line);
    assert.ok(web.bytes.equals(cli.file), `${name}: the two files differ`);
  }
  // A format the command line does not read, decoded by the browser: the
  // same drawing as WebP comes out within one shade of the PNG's result on
  // nearly every pixel (the lossy coding changes fine detail, which the
  // screen's sinc keeps: 98.4 % here).
  const webp = await drawPhoto(painter, 'image/webp', 1200, 800, 0.95);
  await choosePicture(page, 'sunset.webp', webp);
  await page.fill('#title', 'WebP');
  const fromWebp = await download(page, '#download-8xp');
  const fromPng = cliPrepareAndConvert(photos['sunset.png'], 'sunset.png', 'WebP', options);
  assert.ok(fromWebp.bytes.subarray(0, kPlanesAt + 4).equals(fromPng.file.subarray(0, kPlanesAt + 4)));
  const within = withinOneShade(levelsOf(fromWebp.bytes), levelsOf(fromPng.file));
  t.diagnostic(`sunset.webp against sunset.png: ${(100 * within).toFixed(2)} % within one shade`);
  assert.ok(within >= 0.98);
  await context.close();
});

test('the options start at the command line\'s defaults, and offer only the values it takes', async () => {
  const { context, page } = await openPage();
  // Untouched, the page prepares as zorvanel-prepare with no option: a
  // white logo on transparency and a translucent picture, each decoded to
  // the same pixels by both.
  const pictures = {
    'logo.png': await drawLogo(painter, 600, 400),
    'glass.png': await drawTranslucent(painter, 900, 600),
    'sunset.png': await drawPhoto(painter, 'image/png', 640, 480),
  };
  for (const [name, picture] of Object.entries(pictures)) {
    await choosePicture(page, name, picture);
    await page.fill('#title', name);
    const web = await download(page, '#download-8xp');
    const cli = cliPrepareAndConvert(picture, name, name, []);
    assert.equal(cli.status, 0, cli.line);
    assert.ok(web.bytes.equals(cli.file), `${name}: the two files differ`);
  }
  // Each value the page offers, the command line takes; and of the values
  // the page knows, those the command line refuses are not offered.
  const offered = await page.evaluate(() => Object.fromEntries(
    [...document.querySelectorAll('#options select')].map((select) => [select.id,
      [...select.options].map((option) => option.value)])));
  const known = { fit: ['auto'], background: ['auto'] };
  for (const [option, values] of Object.entries(offered)) {
    for (const value of new Set([...values, ...(known[option] || [])])) {
      const takes = run('zorvanel-prepare', [`--${option}=${value}`, '--chart', 'chart.8xp'],
        { cwd: scratchDir() }).status === 0;
      assert.equal(values.includes(value), takes, `--${option}=${value}`);
    }
  }
  await context.close();
});

test('each option says what it does, and the chart how to use it, with room at a phone\'s width', async () => {
  const { context, page } = await openPage();
  const hints = await page.evaluate(() => [...document.querySelectorAll('#options select, #chart')]
    .map((control) => [control.id, (document.getElementById(control.getAttribute('aria-describedby'))
      || { textContent: '' }).textContent.trim()]));
  for (const [id, hint] of hints) {
    assert.ok(hint.length > 20, `#${id}: ${hint}`);
  }
  assert.match(Object.fromEntries(hints).chart, /^How to use it: /);
  await page.setViewportSize({ width: 390, height: 800 });
  const box = (selector) => page.locator(selector).boundingBox();
  const gap = (await box('#chart')).y - ((await box('#gamma-hint')).y + (await box('#gamma-hint')).height);
  assert.ok(gap >= 16, `the chart is ${gap} px below the option above it`);
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 390);
  await context.close();
});

test('a photo is turned upright as its orientation tag says', async () => {
  const { context, page } = await openPage();
  await andWait(page, () => page.selectOption('#fit', 'pad'));
  const wide = await drawPhoto(painter, 'image/jpeg', 1200, 600);
  // Padded, a wide picture leaves white above and below it, a tall one
  // beside it.
  const margins = async (name, picture) => {
    await choosePicture(page, name, picture);
    const levels = greensOf((await download(page, '#download-bmp')).bytes)
      .map((g) => kViewerGreys.indexOf(g));
    const white = (indices) => indices.every((i) => levels[i] === 0);
    const column = [...Array(kHeight).keys()].map((y) => y * kWidth);
    return { top: white([...Array(kWidth).keys()]), left: white(column) };
  };
  assert.deepEqual(await margins('wide.jpg', wide), { top: true, left: false });
  for (const orientation of [6, 8]) { // turned a quarter either way
    assert.deepEqual(await margins('turned.jpg', withOrientation(wide, orientation)),
      { top: false, left: true }, `orientation ${orientation}`);
  }
  await context.close();
});

test('a JPEG is decoded at the command line\'s reduced scale and turned as stored; whole without ImageDecoder', async () => {
  const photo = await drawPhoto(painter, 'image/jpeg', 3200, 2400);
  // The picture beside the result, as a few greys, for the two ways of
  // decoding to be compared.
  const thumbnailOf = (page) => page.evaluate(() => {
    const source = document.getElementById('source');
    const small = new OffscreenCanvas(source.width > source.height ? 16 : 12,
      source.width > source.height ? 12 : 16);
    const g = small.getContext('2d');
    g.drawImage(source, 0, 0, small.width, small.height);
    const rgba = g.getImageData(0, 0, small.width, small.height).data;
    return { width: source.width, height: source.height,
      greys: Array.from({ length: rgba.length / 4 }, (_, i) => rgba[4 * i + 1]) };
  });
  const wholeThumbnails = [];
  // Asked for the smallest scale that gives each cell of the grid four
  // pixels each way (1/2 upright, 3/4 turned), the browser decodes as
  // zorvanel-prepare does; whole, as before, the search carries the
  // decoders' difference a little further than one shade on a few pixels.
  // Either way the picture beside the result is at most 1024 pixels a side.
  const ways = [
    { withoutImageDecoder: true, sizes: [[1024, 768], [768, 1024]], same: 0, within: 0.98 },
    { withoutImageDecoder: false, sizes: [[1024, 768], [768, 1024]], same: 0.98, within: 0.99 },
  ];
  for (const way of ways) {
    const { context, page, errors } = await openPage(pageUrl, way);
    // The centre crop: the auto gravity's window may move a cell on the
    // decoders' least difference, which is not what is compared here.
    await page.selectOption('#gravity', 'centre');
    for (let orientation = 1; orientation <= 8; ++orientation) {
      const label = `${way.withoutImageDecoder ? 'whole' : 'reduced'}, orientation ${orientation}`;
      const picture = withOrientation(photo, orientation);
      await choosePicture(page, 'photo.jpg', picture);
      await page.fill('#title', 'Turned');
      const web = await download(page, '#download-8xp');
      const cli = cliPrepareAndConvert(picture, 'photo.jpg', 'Turned', ['--gravity=centre']);
      assert.equal(cli.status, 0, cli.line);
      const webLevels = levelsOf(web.bytes);
      const cliLevels = levelsOf(cli.file);
      const same = webLevels.filter((level, i) => level === cliLevels[i]).length / webLevels.length;
      assert.ok(same >= way.same, `${label}: ${(100 * same).toFixed(2)} % the same shade`);
      const within = withinOneShade(webLevels, cliLevels);
      assert.ok(within >= way.within, `${label}: ${(100 * within).toFixed(2)} % within one shade`);
      const thumbnail = await thumbnailOf(page);
      assert.deepEqual([thumbnail.width, thumbnail.height], way.sizes[orientation >= 5 ? 1 : 0],
        label);
      if (way.withoutImageDecoder) {
        wholeThumbnails[orientation] = thumbnail.greys;
      } else { // turned as the browser turns it
        const whole = wholeThumbnails[orientation];
        const difference = thumbnail.greys.reduce((sum, g, i) => sum + Math.abs(g - whole[i]), 0)
          / whole.length;
        assert.ok(difference < 6, `${label}: the thumbnail differs by ${difference.toFixed(1)}`);
      }
    }
    assert.deepEqual(errors, []);
    await context.close();
  }
});

// The mean difference of two canvases' values, as `canvases` gives them;
// Infinity between sizes.
const meanDifference = (a, b) => {
  const [sizeA, valuesA] = a.split(': ');
  const [sizeB, valuesB] = b.split(': ');
  if (sizeA !== sizeB) {
    return Infinity;
  }
  const x = Buffer.from(valuesA, 'base64');
  const y = Buffer.from(valuesB, 'base64');
  let sum = 0;
  for (let i = 0; i < x.length; ++i) {
    sum += Math.abs(x[i] - y[i]);
  }
  return sum / x.length;
};
test('a picture handed to the core in bands of a few rows is prepared and shown as in one band', async () => {
  // Of odd heights, whole and at any reduced scale, so that the last of
  // the bands (of an even count, from a JPEG frame) is short.
  const jpeg = await drawPhoto(painter, 'image/jpeg', 1601, 1201);
  const pictures = {
    'photo.jpg': jpeg,
    'turned.jpg': withOrientation(jpeg, 6), // stored as it is, turned in the grid
    'mirrored.jpg': withOrientation(jpeg, 7),
    // Small enough to be decoded at its whole size, which Chromium's
    // ImageDecoder gives in I420.
    'small.jpg': await drawPhoto(painter, 'image/jpeg', 401, 301),
    'hills.png': await drawPhoto(painter, 'image/png', 700, 467),
    'glass.png': await drawTranslucent(painter, 300, 199),
  };
  const scaledThumbnails = ['photo.jpg', 'turned.jpg', 'mirrored.jpg'];
  // The pictures beside the result and the result, RGBA in base64.
  const canvases = (page) => page.evaluate(() => ['source', 'result'].map((id) => {
    const canvas = document.getElementById(id);
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 0x8000) {
      text += String.fromCharCode(...rgba.subarray(i, i + 0x8000));
    }
    return `${canvas.width} x ${canvas.height}: ${btoa(text)}`;
  }));
  // A JPEG decoded at the reduced scale and as stored, and one decoded
  // whole and upright, as any other picture is.
  const ways = [
    { withoutImageDecoder: false, names: Object.keys(pictures) },
    { withoutImageDecoder: true, names: ['photo.jpg', 'turned.jpg'] },
  ];
  for (const way of ways) {
    const { context, page, errors } = await openPage(pageUrl, { ...way, inBands: true });
    // The bands the worker hands to the core, as [first row, rows].
    const worker = page.workers()[0];
    await worker.evaluate(() => {
      const reduce = core._zw_reduce_rgba;
      self.bands = [];
      const counted = (rgba, y, count) => {
        self.bands.push([y, count]);
        reduce(rgba, y, count);
        core._zw_reduce_rgba = counted; // which the core's export replaces when first called
      };
      core._zw_reduce_rgba = counted;
    });
    const prepareIn = async (name, bandRows) => {
      await page.evaluate((rows) => {
        window.bandRows = rows;
      }, bandRows);
      await choosePicture(page, name, pictures[name]);
      const [thumbnail, result] = await canvases(page);
      return { bands: await worker.evaluate(() => self.bands.splice(0)), thumbnail, result,
        bitmap: (await download(page, '#download-bmp')).bytes };
    };
    for (const name of way.names) {
      const one = await prepareIn(name, null);
      assert.equal(one.bands.length, 1, `${name}: in one band`);
      for (const bandRows of [2, 3, 5]) {
        const label = `${name}${way.withoutImageDecoder ? ' without ImageDecoder' : ''}, bands of ${
          bandRows}`;
        const banded = await prepareIn(name, bandRows);
        assert.ok(banded.bitmap.equals(one.bitmap), `${label}: the prepared bitmap differs`);
        assert.ok(banded.result === one.result, `${label}: the result shown differs`);
        // The thumbnail of a frame over 1024 pixels a side is drawn band
        // by band through a scale (and a turn), which smooths each band's
        // edges on its own: a faint seam at each join, which bands of
        // 16 MB never put into a frame of a picture the page takes.
        // Elsewhere the same pixels.
        const mean = meanDifference(banded.thumbnail, one.thumbnail);
        const seams = scaledThumbnails.includes(name);
        assert.ok(mean === 0 || (seams && mean < 0.2),
          `${label}: the picture beside it differs (by ${mean} on average)`);
        // Handed over so: several bands, the last short.
        const rows = banded.bands.map(([, count]) => count);
        assert.ok(rows.length > 2 && rows.every((count) => count <= bandRows)
          && rows.at(-1) < rows[0], `${label}: bands of ${rows.slice(0, 3)}... ${rows.at(-1)}`);
      }
    }
    assert.deepEqual(errors, []);
    await context.close();
  }
});

test('the chart button gives the calibration chart the command line writes, in each spacing', async () => {
  const { context, page } = await openPage();
  for (const gamma of ['srgb', '2.2']) {
    await andWait(page, () => page.selectOption('#gamma', gamma));
    await andWait(page, () => page.click('#chart'));
    assert.equal(await page.inputValue('#variable'), 'chart');
    await page.fill('#title', 'Chart');
    const web = await download(page, '#download-8xp');
    const dir = scratchDir();
    const cli = run('zorvanel-prepare', [`--gamma=${gamma}`, '--title=Chart', '--chart',
      'chart.8xp'], { cwd: dir });
    assert.equal(cli.status, 0, cli.line);
    assert.equal(web.name, 'chart.8xp');
    assert.ok(web.bytes.equals(readFileSync(join(dir, 'chart.8xp'))), `gamma ${gamma}`);
  }
  await context.close();
});

test('refusals: the programs\' own lines, and a picture over the limits refused from its header', async () => {
  const { context, page } = await openPage();
  const photo = await drawPhoto(painter, 'image/png', 400, 300);
  const jpeg = await drawPhoto(painter, 'image/jpeg', 1600, 1200);
  // The page holds every picture to 16384 pixels a side, where the command
  // line takes panoramas up to each format's own longest side.
  const tooLargeLine = 'Error: Picture is larger than 16384 pixels a side';
  // Each picture, the line the page must show, and the program whose line it is.
  const cases = [
    { name: 'wide.png', picture: pngHeader(20000, 10), expected: tooLargeLine },
    { name: 'wider.png', picture: pngHeader(65536, 10), expected: tooLargeLine },
    // The largest the page takes, but the browser would decode it whole:
    // more than the page's memory (the command line, a few rows at a time,
    // finds it has no rows).
    { name: 'edge.png', picture: pngHeader(16384, 16384),
      expected: 'Error: Picture needs more memory to decode than 512 MB, or than there is' },
    { name: 'tall.jpg', picture: resizedJpeg(await drawPhoto(painter, 'image/jpeg', 64, 64), 100, 17000),
      expected: tooLargeLine },
    { name: 'wide.webp', picture: webpHeader(16385, 16), expected: tooLargeLine },
    { name: 'wide.gif', picture: gifHeader(30000, 16), expected: tooLargeLine },
    { name: 'wide.avif', picture: avifHeader(16, 20000), expected: tooLargeLine },
    { name: 'cut.png', picture: photo.subarray(0, photo.length >> 1), cli: 'prepare' },
    { name: 'cut.jpg', picture: jpeg.subarray(0, jpeg.length >> 1), cli: 'prepare' },
    { name: 'cut.bmp', picture: sevenShades.bands.subarray(0, 4000), cli: 'prepare' },
    // FF D8 with no marker after it is no JPEG, in the page as on the command line.
    { name: 'odd.jpg', picture: Buffer.from([0xFF, 0xD8, 0x00, 0xE0, 0, 16, 0x4A, 0x46, 0x49, 0x46, 0, 1]),
      cli: 'prepare' },
    // A picture of one shade has nothing to show, in the page as on the command line.
    { name: 'flat.png', picture: await drawFlat(painter, ['#777']), cli: 'prepare' },
    // One white pixel, in a format the command line does not read.
    { name: 'dot.gif', picture: Buffer.from('R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==', 'base64'),
      expected: 'Error: Picture shows nothing but one shade' },
  ];
  for (const c of cases) {
    await choosePicture(page, c.name, c.picture);
    // Each line about a picture names the file chosen, as the command line names it.
    const expected = c.expected ? `${c.expected}: ${c.name}` : cliPrepare(c.picture, c.name).line;
    assert.match(expected, /^Error: .*: /, c.name);
    assert.equal(await message(page), expected, c.name);
    assert.equal(await page.isDisabled('#download-8xp'), true, c.name);
  }
  // Pictures of too few tones, but two shades or more, are no refusal: the
  // shades they lack are given one pixel each, as the command line gives them.
  const fewTones = [
    { name: 'two.png', picture: await drawFlat(painter, ['#000', '#fff']) },
  ];
  for (const c of fewTones) {
    await choosePicture(page, c.name, c.picture);
    assert.equal(await message(page), 'Prepared in 7 shades', c.name);
    assert.equal(await page.isDisabled('#download-8xp'), false, c.name);
  }
  // Not a picture.
  await choosePicture(page, 'notes.txt', Buffer.from('not a picture\n'));
  assert.equal(await message(page), cliPrepare(Buffer.from('not a picture\n'), 'notes.txt').line);
  // An empty file, and a name beyond ASCII, shown as chosen.
  for (const name of ['empty.png', 'café noir.jpg']) {
    await choosePicture(page, name, Buffer.alloc(0));
    assert.equal(await message(page), `Error: Input file is empty: ${name}`, name);
    assert.equal(await message(page), cliPrepare(Buffer.alloc(0), name).line, name);
  }
  // HEIC and TIFF, which the browser does not decode, say what the page reads.
  const reads = 'it reads JPEG, PNG, GIF, WebP, AVIF, SVG, BMP and PNM';
  const heicStart = Buffer.concat([Buffer.from([0, 0, 0, 24]), Buffer.from('ftypheic\0\0\0\0mif1heic')]);
  const tiffStart = Buffer.concat([Buffer.from('II*\0', 'latin1'), Buffer.alloc(60)]);
  for (const [name, bytes, format] of [['phone.heic', heicStart, 'HEIC'], ['scan.tif', tiffStart, 'TIFF']]) {
    await choosePicture(page, name, bytes);
    assert.equal(await message(page), `Error: ${format} pictures are not read in the page; ${reads}: ${name}`,
      name);
  }

  // The names, refused as the converter refuses them: in the line under
  // each field and beside the download, which waits until they pass; the
  // top line stays the picture's.
  const picture = sevenShades.bands;
  await choosePicture(page, 'pic.bmp', picture);
  const refused = async (label, check, line) => {
    assert.equal(await page.isDisabled('#download-8xp'), true, label);
    const why = await page.textContent('#download-why');
    assert.ok(why.endsWith(`: ${line.replace(/^Error: /, '')}`), `${label}: ${why}`);
    assert.equal(await page.getAttribute(check, 'class'), 'check error', label);
    assert.equal(await message(page), 'A bitmap in seven shades: converted as it is', label);
  };
  for (const variable of ['pic2', '', 'a/b']) {
    await page.fill('#variable', variable);
    // The converter's line, and the rule after it, as the preparer says it.
    const line = `${cliConvert(picture, 'pic.bmp', '', [variable]).line}: 1 to 8 letters before .8xp`;
    assert.equal(await page.textContent('#variable-check'), line, variable);
    await refused(variable, '#variable-check', line);
  }
  await page.fill('#variable', 'pic');
  for (const title of ['a'.repeat(24), 'mmmmmmmmmmmmmmmw', 'Café']) { // é named whole
    await page.fill('#title', title);
    const line = cliConvert(picture, 'pic.bmp', title).stderr.trim();
    assert.ok((await page.textContent('#title-check')).startsWith(`${line} (`), title);
    await refused(title, '#title-check', line);
  }
  // Its cause gone, the refusal goes.
  await page.fill('#title', 'Cafe');
  assert.equal(await page.isDisabled('#download-8xp'), false);
  assert.equal(await page.textContent('#download-why'), '');
  assert.equal(await page.getAttribute('#title-check', 'class'), 'check');
  const cafe = await download(page, '#download-8xp');
  assert.ok(cafe.bytes.equals(cliConvert(picture, 'pic.bmp', 'Cafe').file));

  // Calculator files, refused as zorvanel-preview refuses them.
  const good = cliConvert(picture, 'pic.bmp', 'Good').file;
  const broken = Buffer.from(good);
  broken[kPlanesAt + 4 + 100] ^= 1; // a plane bit, so the checksum no longer fits
  const flash = Buffer.from(good);
  flash.write('**TI83F*', 0, 'latin1');
  const calculatorCases = {
    'broken.8xp': broken,
    'short.8xp': good.subarray(0, good.length - 1),
    'long.8xp': Buffer.concat([good, Buffer.alloc(5000)]),
    'flash.8xp': flash,
    'picture.8xp': picture,
  };
  for (const [name, file] of Object.entries(calculatorCases)) {
    await choosePicture(page, name, file, '#calcfile');
    const expected = cliPreview(file).line;
    assert.match(expected, /^Error: /, name);
    assert.equal(await message(page), expected, name);
  }
  await context.close();
});

test('a dropped picture is converted, a dropped calculator file previewed as zorvanel-preview does', async () => {
  const { context, page } = await openPage();
  const made = cliConvert(sevenShades.scattered, 'mona.bmp', 'Mona Lisa');
  const cli = cliPreview(made.file);
  const drop = async (bytes, name) => {
    const dataTransfer = await page.evaluateHandle(({ base64, name }) => {
      const text = atob(base64);
      const transfer = new DataTransfer();
      transfer.items.add(new File([Uint8Array.from(text, (c) => c.charCodeAt(0))], name));
      return transfer;
    }, { base64: bytes.toString('base64'), name });
    await andWait(page, () => page.dispatchEvent('#drop', 'drop', { dataTransfer }));
  };
  // A picture dropped is converted as one chosen.
  await drop(sevenShades.bands, 'dropped.bmp');
  await page.fill('#title', 'Dropped');
  const dropped = await download(page, '#download-8xp');
  assert.ok(dropped.bytes.equals(cliConvert(sevenShades.bands, 'dropped.bmp', 'Dropped').file));
  await drop(made.file, 'mona.8xp');
  // The preview's line, short of the bitmap it writes.
  assert.equal(`${await message(page)}: "out.bmp" has been written`, cli.stdout.trim());
  assert.equal(await page.inputValue('#variable'), 'MONA');
  assert.equal(await page.inputValue('#title'), 'Mona Lisa');
  const bitmap = await download(page, '#download-bmp');
  assert.ok(bitmap.bytes.equals(cli.bitmap), 'the bitmap differs from the preview\'s');
  assert.equal(bitmap.name, 'MONA.bmp');
  // The result shows the preview's picture.
  assert.deepEqual(await shownGreens(page), greensOf(cli.bitmap));
  // Converted again with its own names, it is the same file.
  const again = await download(page, '#download-8xp');
  assert.ok(again.bytes.equals(made.file), 'converted again, the file differs');
  await context.close();
});

test('the keyboard alone chooses, sets, names, mends a refused name and downloads', async () => {
  const { context, page } = await openPage();
  const picture = await drawPhoto(painter, 'image/png', 900, 600);
  await page.bringToFront(); // the window with the keyboard's focus
  const focused = () => page.evaluate(() => document.activeElement && document.activeElement.id);
  async function tabTo(id) {
    for (let i = 0; i < 20 && (await focused()) !== id; ++i) {
      await page.keyboard.press('Tab');
    }
    assert.equal(await focused(), id);
  }
  // Listened for from the start: Playwright takes over the file chooser only
  // some time after a listener is added, and a chooser opened before that
  // is not reported.
  const opened = new Promise((resolve) => page.once('filechooser', resolve));
  await tabTo('picture');
  await page.keyboard.press('Space');
  const chooser = await opened;
  await andWait(page, () => chooser.setFiles({ name: 'hills.png', mimeType: 'image/png', buffer: picture }));
  assert.equal(await page.inputValue('#variable'), 'hills');
  await tabTo('dither');
  // The dithering after the default.
  const dither = await page.evaluate(() => {
    const select = document.getElementById('dither');
    return select.options[select.selectedIndex + 1].value;
  });
  await andWait(page, () => page.keyboard.press('ArrowDown'));
  assert.equal(await page.inputValue('#dither'), dither);
  await tabTo('variable');
  await page.keyboard.press('End');
  await page.keyboard.type('ide');
  await tabTo('title');
  // A character the calculator does not have holds the download back, and
  // taking it out lets it go.
  await page.keyboard.type('By keysé');
  assert.equal(await page.isDisabled('#download-8xp'), true);
  assert.notEqual(await page.textContent('#download-why'), '');
  await page.keyboard.press('Backspace');
  assert.equal(await page.textContent('#download-why'), '');
  await tabTo('download-8xp');
  const [file] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
  const cli = cliPrepareAndConvert(picture, 'hillside.png', 'By keys', [`--dither=${dither}`]);
  assert.equal(file.suggestedFilename(), 'hillside.8xp');
  assert.ok(readFileSync(await file.path()).equals(cli.file), 'the two files differ');
  await tabTo('download-bmp');
  const [bitmap] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Space')]);
  assert.equal(bitmap.suggestedFilename(), 'hillside.bmp');
  assert.ok(readFileSync(await bitmap.path()).equals(cli.bitmap), 'the two bitmaps differ');
  await context.close();
});

// Files handed to the page as the browser hands them: dropped onto it, or
// pasted (a ClipboardEvent whose DataTransfer holds them), each { name, bytes }.
async function handOver(page, how, files) {
  await andWait(page, () => page.evaluate(({ how, files }) => {
    const transfer = new DataTransfer();
    for (const { name, base64 } of files) {
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name,
        { type: name.endsWith('.png') ? 'image/png' : '' }));
    }
    const event = how === 'paste'
      ? new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true })
      : new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true });
    (how === 'paste' ? document.activeElement || document.body : document.getElementById('drop'))
      .dispatchEvent(event);
  }, { how, files: files.map(({ name, bytes }) => ({ name, base64: bytes.toString('base64') })) }));
}

test('a name typed stays for the next picture; one the page made follows it, and a .8xp\'s fill neither', async () => {
  const { context, page } = await openPage();
  const mona = cliConvert(sevenShades.scattered, 'mona.bmp', 'Mona Lisa').file;
  const names = async () => [await page.inputValue('#variable'), await page.inputValue('#title')];
  // Each step: what is done, then the names it leaves.
  const steps = [
    [() => choosePicture(page, 'sunset.bmp', sevenShades.bands), ['sunset', '']],
    [() => choosePicture(page, 'hills.bmp', sevenShades.bands), ['hills', '']],
    [() => page.fill('#title', 'Grace Hopper'), ['hills', 'Grace Hopper']],
    [() => choosePicture(page, 'logo.svg', greyDrawing(90, 60)), ['logo', 'Grace Hopper']],
    [() => page.fill('#variable', 'GRACE'), ['GRACE', 'Grace Hopper']],
    [() => choosePicture(page, 'moon.bmp', sevenShades.bands), ['GRACE', 'Grace Hopper']],
    [() => andWait(page, () => page.click('#chart')), ['GRACE', 'Grace Hopper']],
    // Emptied, a name is the page's to make again.
    [() => page.fill('#variable', ''), ['', 'Grace Hopper']],
    [() => choosePicture(page, 'stars.bmp', sevenShades.bands), ['stars', 'Grace Hopper']],
    // A calculator file shows its own names, and the next picture makes its own.
    [() => choosePicture(page, 'mona.8xp', mona, '#calcfile'), ['MONA', 'Mona Lisa']],
    [() => choosePicture(page, 'logo.svg', greyDrawing(90, 60)), ['logo', '']],
    [() => handOver(page, 'drop', [{ name: 'mona.8xp', bytes: mona }]), ['MONA', 'Mona Lisa']],
    [() => andWait(page, () => page.click('#chart')), ['chart', '']],
  ];
  for (const [i, [step, expected]] of steps.entries()) {
    await step();
    assert.deepEqual(await names(), expected, `step ${i + 1}`);
  }
  // The file follows the names shown.
  await choosePicture(page, 'sunset.bmp', sevenShades.bands);
  await page.fill('#title', 'Dusk');
  const web = await download(page, '#download-8xp');
  assert.equal(web.name, 'sunset.8xp');
  assert.ok(web.bytes.equals(cliConvert(sevenShades.bands, 'sunset.bmp', 'Dusk').file));
  await context.close();
});

test('a pasted picture is taken as a chosen one; of several dropped or pasted, the first, and the page says so', async () => {
  const { context, page } = await openPage();
  const photo = await drawPhoto(painter, 'image/png', 600, 400);
  // Pasted from the clipboard, as the browser names such a picture.
  await handOver(page, 'paste', [{ name: 'image.png', bytes: photo }]);
  assert.equal(await message(page), 'Prepared in 7 shades');
  assert.equal(await page.inputValue('#variable'), 'image');
  assert.equal(await page.textContent('#note'), '');
  await page.fill('#title', 'Pasted');
  const pasted = await download(page, '#download-8xp');
  const cli = cliPrepareAndConvert(photo, 'image.png', 'Pasted', []);
  assert.equal(cli.status, 0, cli.line);
  assert.ok(pasted.bytes.equals(cli.file), 'the pasted picture\'s file differs');
  // A paste of text alone is left to the field it goes into.
  const leftAlone = await page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.setData('text/plain', 'Grace');
    const event = new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true });
    return document.getElementById('title').dispatchEvent(event);
  });
  assert.equal(leftAlone, true);
  for (const how of ['drop', 'paste']) {
    await handOver(page, how, [{ name: 'first.bmp', bytes: sevenShades.bands },
      { name: 'second.png', bytes: photo }, { name: 'third.bmp', bytes: sevenShades.scattered }]);
    assert.equal(await page.inputValue('#variable'), 'first', how);
    assert.equal(await message(page), 'A bitmap in seven shades: converted as it is', how);
    assert.equal(await page.textContent('#note'),
      `3 files were ${how === 'drop' ? 'dropped' : 'pasted'}; the first, first.bmp, is taken.`);
    assert.equal(await page.locator('.error').count(), 0, how);
    assert.equal(await page.isVisible('#note'), true, how);
    // The next choice is of one file, and the line goes.
    await choosePicture(page, 'hills.bmp', sevenShades.bands);
    assert.equal(await page.textContent('#note'), '', how);
    assert.equal(await page.isVisible('#note'), false, how);
  }
  await context.close();
});

test('the preview, the names and the downloads stand together: in the first screen, and on a phone one after the other', async (t) => {
  const { context, page } = await openPage();
  // Wider than the screen: cropped, with the longer caption that says so.
  await choosePicture(page, 'sunset.jpg', await drawPhoto(painter, 'image/jpeg', 1600, 900));
  const box = (selector) => page.locator(selector).boundingBox();
  const together = ['#source', '#result', '#variable', '#title', '#download-8xp', '#download-bmp'];
  await page.setViewportSize({ width: 1280, height: 800 });
  for (const selector of together) {
    const b = await box(selector);
    assert.ok(b.y >= 0 && b.y + b.height <= 800 && b.x + b.width <= 1280,
      `at 1280 x 800, ${selector} is at ${b.x}, ${b.y} to ${b.x + b.width}, ${b.y + b.height}`);
  }
  await page.setViewportSize({ width: 390, height: 844 });
  // The pictures, side by side, then the names, then the downloads.
  const views = await box('.views');
  const names = await box('#names');
  const actions = await box('.actions');
  const gaps = [names.y - (views.y + views.height), actions.y - (names.y + names.height)];
  assert.ok(gaps.every((gap) => gap >= 0 && gap <= 32), `at 390 pixels, the gaps: ${gaps}`);
  for (const selector of ['#download-8xp', '#download-bmp']) {
    const b = await box(selector);
    t.diagnostic(`at 390 x 844, ${selector} ends ${Math.round(b.y + b.height)} px down`);
    assert.ok(b.y + b.height <= 1.1 * 844, `at 390 x 844, ${selector} ends at ${b.y + b.height}`);
  }
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 390);
  await context.close();
});

test('the picture shown marks the part the crop keeps, as the fit and the gravity choose it', async () => {
  const { context, page } = await openPage();
  // The light of the picture shown at fractions of its width and height:
  // the picture is white, the part cut away shaded.
  const lightAt = (points) => page.evaluate((points) => {
    const canvas = document.getElementById('source');
    const context = canvas.getContext('2d');
    return points.map(([fx, fy]) => context.getImageData(Math.floor(fx * canvas.width),
      Math.floor(fy * canvas.height), 1, 1).data[1]);
  }, points);
  const white = (width, height) => asBitmap({ width, height, rgba: Buffer.alloc(width * height * 4, 255) });
  const caption = () => page.textContent('#source-caption');
  const across = [[0.05, 0.5], [0.5, 0.5], [0.95, 0.5]];
  const down = [[0.5, 0.05], [0.5, 0.5], [0.5, 0.95]];
  // Each: the fit and gravity set, then the picture's light across the
  // points (true: as the picture, false: shaded). A wide picture is cut at
  // its sides, a tall one above and below.
  const cases = [
    { name: 'wide.bmp', picture: white(400, 200), fit: 'crop', gravity: 'centre', points: across,
      kept: [false, true, false] },
    { name: 'wide.bmp', fit: 'crop', gravity: 'left', points: across, kept: [true, true, false] },
    { name: 'wide.bmp', fit: 'crop', gravity: 'right', points: across, kept: [false, true, true] },
    { name: 'wide.bmp', fit: 'pad', gravity: 'right', points: across, kept: [true, true, true] },
    { name: 'tall.bmp', picture: white(200, 400), fit: 'crop', gravity: 'top', points: down,
      kept: [true, false, false] },
    { name: 'tall.bmp', fit: 'crop', gravity: 'bottom', points: down, kept: [false, false, true] },
    { name: 'tall.bmp', fit: 'crop', gravity: 'centre', points: down, kept: [false, true, false] },
    // Of the screen's shape, nothing is cut.
    { name: 'even.bmp', picture: white(300, 200), fit: 'crop', gravity: 'centre', points: across,
      kept: [true, true, true] },
  ];
  for (const c of cases) {
    for (const option of ['fit', 'gravity']) {
      if ((await page.inputValue(`#${option}`)) !== c[option]) {
        await andWait(page, () => page.selectOption(`#${option}`, c[option]));
      }
    }
    if (c.picture) {
      await choosePicture(page, c.name, c.picture);
    }
    const label = `${c.name} ${c.fit} ${c.gravity}`;
    const light = await lightAt(c.points);
    assert.deepEqual(light.map((l) => l === 255), c.kept, `${label}: ${light}`);
    assert.ok(light.every((l) => l === 255 || l < 160), `${label}: ${light}`);
    assert.equal(await caption(), c.kept.every(Boolean) ? 'The picture'
      : 'The picture: the crop keeps what is framed', label);
  }
  // The result has no window of the picture to show.
  await andWait(page, () => page.click('#chart'));
  assert.equal(await caption(), 'The picture');
  await context.close();
});

test('the focus ring stands out 3:1 from what is around it, and a refused name is marked invalid', async () => {
  const { context, page } = await openPage();
  await choosePicture(page, 'sunset.bmp', sevenShades.bands);
  await page.bringToFront();
  // The ring's colour, width and the colour behind it, for the element with
  // the focus (a file input's ring is its label's).
  const ring = () => page.evaluate(() => {
    const focused = document.activeElement;
    const drawn = focused.type === 'file' ? document.querySelector(`label[for="${focused.id}"]`) : focused;
    const style = getComputedStyle(drawn);
    let behind = drawn.parentElement;
    while (behind !== document.documentElement
      && getComputedStyle(behind).backgroundColor === 'rgba(0, 0, 0, 0)') {
      behind = behind.parentElement;
    }
    return { id: focused.id, colour: style.outlineColor, style: style.outlineStyle,
      width: parseFloat(style.outlineWidth), offset: parseFloat(style.outlineOffset),
      behind: getComputedStyle(behind).backgroundColor };
  });
  const luminance = (rgb) => {
    const [r, g, b] = rgb.match(/\d+/g).slice(0, 3).map((v) => Number(v) / 255)
      .map((v) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  const seen = new Set();
  for (let i = 0; i < 30 && !seen.has('chart'); ++i) {
    await page.keyboard.press('Tab');
    const r = await ring();
    if (r.id === '') {
      continue;
    }
    seen.add(r.id);
    assert.equal(r.style, 'solid', r.id);
    assert.ok(r.width >= 2 && r.offset > 0, `#${r.id}: ${r.width} px`);
    const ratio = contrast(r.colour, r.behind);
    assert.ok(ratio >= 3, `#${r.id}: the ring ${r.colour} on ${r.behind}, ${ratio.toFixed(2)}:1`);
  }
  assert.deepEqual([...seen].sort(), ['background', 'calcfile', 'chart', 'contrast', 'dither',
    'download-8xp', 'download-bmp', 'fit', 'gamma', 'gravity', 'picture', 'title', 'variable']);
  // Refused, a name is marked invalid; mended, no longer.
  const invalid = (id) => page.getAttribute(`#${id}`, 'aria-invalid');
  assert.deepEqual([await invalid('variable'), await invalid('title')], [null, null]);
  for (const [id, refused, accepted] of [['variable', 'sun2', 'sun'], ['title', 'Café', 'Cafe']]) {
    await page.fill(`#${id}`, refused);
    assert.equal(await invalid(id), 'true', refused);
    await page.fill(`#${id}`, accepted);
    assert.equal(await invalid(id), null, accepted);
  }
  await context.close();
});

test('axe-core finds nothing serious in the page, at each step and at a phone\'s width', async () => {
  const { context, page, violations } = await openPage();
  // Put in by the test's own connection to the browser, which the page's
  // policy does not govern.
  await page.evaluate(axeSource);
  const audit = async (label) => {
    const found = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
    const serious = found.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    assert.deepEqual(serious, [], label);
  };
  await audit('before any picture');
  await choosePicture(page, 'sunset.png', await drawPhoto(painter, 'image/png', 600, 400));
  await audit('with a picture');
  await page.fill('#variable', 'sun2');
  await page.fill('#title', 'Café');
  await audit('with both names refused');
  await andWait(page, () => page.click('#chart'));
  await audit('with the chart');
  await handOver(page, 'drop', [{ name: 'a.bmp', bytes: sevenShades.bands },
    { name: 'b.bmp', bytes: sevenShades.bands }]);
  await audit('with two files dropped');
  await choosePicture(page, 'notes.txt', Buffer.from('not a picture\n'));
  await audit('with a picture refused');
  await page.setViewportSize({ width: 390, height: 800 });
  await audit('at 390 pixels');
  assert.deepEqual(violations, []);
  await context.close();
});

test('a 12-megapixel picture is prepared off the main thread, with progress shown', async () => {
  const { context, page, errors } = await openPage();
  // A PNG, which is decoded whole (a JPEG this size takes less than the
  // moment after which the progress shows).
  const photo = await drawPhoto(painter, 'image/png', 4000, 3000);
  const before = await settledCount(page);
  await page.setInputFiles('#picture', { name: 'big.png', mimeType: 'image/png', buffer: photo });
  await page.waitForSelector('#working', { state: 'visible' });
  // While the worker works, the page answers at once: the display name is
  // checked as it is typed.
  const during = await page.evaluate(() => {
    const title = document.getElementById('title');
    title.value = 'Big photo';
    title.dispatchEvent(new Event('input'));
    return { check: document.getElementById('title-check').textContent,
      working: !document.getElementById('working').hidden };
  });
  assert.equal(during.working, true);
  assert.match(during.check, /^30 of 92 pixels, 9 of 32 characters$/);
  await page.waitForFunction((n) => Number(document.documentElement.dataset.settled) > n, before,
    { timeout: 120000 });
  assert.equal(await page.isHidden('#working'), true);
  assert.equal(await page.isDisabled('#download-8xp'), false, await message(page));
  const web = await download(page, '#download-8xp');
  const cli = cliPrepareAndConvert(photo, 'big.png', 'Big photo', []);
  assert.ok(web.bytes.equals(cli.file), 'the two files differ');
  assert.deepEqual(errors, []);
  await context.close();
});

// A drawing of seven grey bands and a disc, `width` x `height` of its own
// (or only in its viewBox's proportions, `sized` false), and `extra` inside it.
function greyDrawing(width, height, extra = '', sized = true) {
  const bands = kViewerGreys.map((g, i) => `<rect x="${i * width / 7}" width="${width / 7 + 0.5}" `
    + `height="${height}" fill="rgb(${g},${g},${g})"/>`).join('');
  return Buffer.from(`<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" `
    + `xmlns:xlink="http://www.w3.org/1999/xlink" `
    + `${sized ? `width="${width}" height="${height}"` : `viewBox="0 0 ${width} ${height}"`}>`
    + `${bands}<circle cx="${width / 3}" cy="${height / 2}" r="${height / 3}" fill="#777"/>`
    + `${extra}</svg>`);
}

test('an SVG is drawn at the grid\'s size and prepared as the command line prepares it', async () => {
  const { context, page, errors } = await openPage();
  const cases = [
    { name: 'logo.svg', svg: greyDrawing(24, 16), title: 'Small logo' }, // drawn large, sharp
    { name: 'Wide.svg', svg: greyDrawing(900, 300), title: 'Wide', options: ['--fit=pad'] },
    { name: 'tall.svg', svg: greyDrawing(200, 400, '', false), title: 'Tall', options: ['--fit=pad'] },
  ];
  for (const c of cases) {
    if (c.options) {
      await andWait(page, () => page.selectOption('#fit', c.options[0].split('=')[1]));
    }
    await choosePicture(page, c.name, c.svg);
    await page.fill('#title', c.title);
    const web = await download(page, '#download-8xp');
    const cli = cliPrepareAndConvert(c.svg, c.name, c.title, c.options || []);
    assert.equal(cli.status, 0, cli.line);
    assert.equal(web.name, cli.name, c.name);
    const share = withinOneShade(levelsOf(web.bytes), levelsOf(cli.file));
    assert.ok(share >= 0.95, `${c.name}: ${share} of the pixels within one shade`);
  }
  // One the browser does not draw is refused as damaged, as the command line refuses it.
  const broken = Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"><rect');
  await choosePicture(page, 'broken.svg', broken);
  assert.equal(await message(page), cliPrepare(broken, 'broken.svg').line);
  assert.deepEqual(errors, []);
  await context.close();
});

test('no request leaves the page, from a file or served, and no other script runs', async () => {
  const served = [];
  const server = createServer((request, response) => {
    served.push(request.url);
    if (request.url === '/zorvanel.html') {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(readFileSync(pagePath));
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const photo = await drawPhoto(painter, 'image/jpeg', 800, 600);
  try {
    for (const url of [pageUrl, `${origin}/zorvanel.html`]) {
      const { context, page, requests, errors, violations } = await openPage(url);
      await choosePicture(page, 'photo.jpg', photo);
      await page.fill('#title', 'Private');
      await download(page, '#download-8xp');
      await download(page, '#download-bmp');
      // An SVG that names pictures elsewhere is drawn without them.
      const named = [`${origin}/secret.png`, 'secret.png', '/secret.png'].map((href) =>
        `<image href="${href}" xlink:href="${href}" width="10" height="10"/>`).join('');
      await choosePicture(page, 'logo.svg', greyDrawing(48, 32, named));
      assert.match(await message(page), /^Prepared in 7 shades/, url);
      await choosePicture(page, 'sample.bmp', sevenShades.bands);
      assert.deepEqual(violations, [], url);
      // The page and its worker: nothing else was asked for.
      assert.deepEqual(requests.filter((r) => !r.startsWith('blob:')), [url], url);
      assert.deepEqual(errors, [], url);
      // And the policy forbids it: a request from the page or its worker fails.
      const target = `${origin}/leak`;
      const fromPage = await page.evaluate((t) => fetch(t).then(() => 'sent', () => 'refused'), target);
      const worker = page.workers()[0];
      const fromWorker = await worker.evaluate((t) => fetch(t).then(() => 'sent', () => 'refused'), target);
      await page.evaluate((t) => navigator.sendBeacon(t, 'x'), target);
      // A picture from anywhere but the page's own blob: addresses, too.
      const fromImage = await page.evaluate((t) => new Promise((done) => {
        const image = new Image();
        image.onload = () => done('sent');
        image.onerror = () => done('refused');
        image.src = t;
      }), `${target}.png`);
      assert.deepEqual([fromPage, fromWorker, fromImage], ['refused', 'refused', 'refused'], url);
      // No script runs but the page's own.
      const injected = await page.evaluate(() => {
        const script = document.createElement('script');
        script.textContent = 'window.injected = true;';
        document.body.append(script);
        return window.injected === true;
      });
      assert.equal(injected, false, url);
      await context.close();
    }
    assert.deepEqual(served, ['/zorvanel.html']);
  } finally {
    server.close();
  }
});
