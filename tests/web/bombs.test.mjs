// The page against files that ask for more than their size justifies: each
// is refused from its header, before the browser decodes it, with the line
// the command line gives; and the renderer's peak memory stays within
// 600 MB, for the bombs and for the largest picture the page takes.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { deflateSync } from 'node:zlib';
import { chromium } from 'playwright-core';

const repository = fileURLToPath(new URL('../..', import.meta.url));
const pageUrl = pathToFileURL(resolve(repository, process.env.ZORVANEL_PAGE || 'build-web/zorvanel.html')).href;
const bin = resolve(repository, process.env.ZORVANEL_BIN || 'build-web-native');
const kNoMemory = 'Error: Picture needs more memory to decode than 512 MB, or than there is';
const kRendererMostKb = 600 * 1024;

let browser;
const scratch = mkdtempSync(join(tmpdir(), 'zorvanel-bombs-'));

before(async () => {
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
  });
});

after(async () => {
  await browser.close();
  rmSync(scratch, { recursive: true, force: true });
});

function cliLine(picture, name) {
  writeFileSync(join(scratch, name), picture);
  const run = spawnSync(join(bin, 'zorvanel-prepare'), [name, 'out.bmp'], { cwd: scratch, encoding: 'latin1' });
  return (run.stdout + run.stderr).trim();
}

// The peak resident memory, in KB, of each of the browser's renderers (but
// those whose ids are in `earlier`), by their ids.
function rendererPeaksKb(earlier = new Map()) {
  const peaks = new Map();
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name) && !earlier.has(name))) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'latin1').includes('--type=renderer')) {
        continue;
      }
      const peak = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'latin1'));
      if (peak) {
        peaks.set(pid, Number(peak[1]));
      }
    } catch {
      // gone meanwhile
    }
  }
  return peaks;
}

function segment(marker, payload) {
  const head = Buffer.from([0xff, marker, 0, 0]);
  head.writeUInt16BE(payload.length + 2, 2);
  return Buffer.concat([head, payload]);
}

// A progressive grey JPEG of `width` x `height` whose one scan gives every
// block's DC coefficient in a bit: its coefficients are held whole.
function jpegDcAlone(width, height) {
  const blocks = Math.ceil(width / 8) * Math.ceil(height / 8);
  const frame = Buffer.from([8, height >> 8, height & 0xff, width >> 8, width & 0xff, 1, 1, 0x11, 0]);
  const table = Buffer.concat([Buffer.from([0x00, 1]), Buffer.alloc(15), Buffer.from([0])]);
  return Buffer.concat([
    Buffer.from([0xff, 0xd8]),
    segment(0xdb, Buffer.concat([Buffer.from([0]), Buffer.alloc(64, 1)])),
    segment(0xc2, frame), segment(0xc4, table),
    segment(0xda, Buffer.from([1, 1, 0, 0, 0, 0])), Buffer.alloc(Math.ceil(blocks / 8)),
    Buffer.from([0xff, 0xd9]),
  ]);
}

function pngChunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([Buffer.from(type, 'latin1'), data])));
  return Buffer.concat([length, Buffer.from(type, 'latin1'), data, crc]);
}

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) {
      crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
    }
  }
  return (crc ^ 0xffffffff) >>> 0;
}

function png(width, height, depth, colour, data) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = depth;
  header[9] = colour;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header), pngChunk('IDAT', data), pngChunk('IEND', Buffer.alloc(0))]);
}

// A GIF whose screen and frame are 16384 square, with 100 KB of data.
function gifOfAVastFrame() {
  const screen = Buffer.from('GIF89a\0\x40\0\x40\0\0\0', 'latin1');
  const image = Buffer.from(',\0\0\0\0\0\x40\0\x40\0\x08', 'latin1');
  const blocks = [];
  for (let i = 0; i < 400; ++i) {
    blocks.push(Buffer.from([255]), Buffer.alloc(255));
  }
  return Buffer.concat([screen, image, ...blocks, Buffer.from([0, 0x3b])]);
}

// A lossless WebP of 16383 x 8191 whose prefix codes have one symbol each.
function webpOfSingleSymbols() {
  const stream = Buffer.from([0x2f, 0xfe, 0xbf, 0xff, 0x07, 0x88, 0x88, 0x08]);
  const chunk = Buffer.concat([Buffer.from('VP8L', 'latin1'), Buffer.alloc(4), stream]);
  chunk.writeUInt32LE(stream.length, 4);
  const riff = Buffer.concat([Buffer.from('RIFF', 'latin1'), Buffer.alloc(4), Buffer.from('WEBP', 'latin1'), chunk]);
  riff.writeUInt32LE(riff.length - 8, 4);
  return riff;
}

function noisePng(width, height) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  let state = 2463534242; // xorshift32
  for (let i = 0; i < raw.length; ++i) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    raw[i] = state & 0xff;
  }
  for (let y = 0; y < height; ++y) {
    raw[y * (width * 3 + 1)] = 0; // each row's filter type: none
  }
  return png(width, height, 8, 2, deflateSync(raw, { level: 1 }));
}

async function lineFor(page, name, buffer) {
  const before = await page.evaluate(() => Number(document.documentElement.dataset.settled || 0));
  const path = join(scratch, `page-${name}`);
  writeFileSync(path, buffer);
  await page.setInputFiles('#picture', path);
  await page.waitForFunction((n) => Number(document.documentElement.dataset.settled || 0) > n, before,
    { timeout: 120000 });
  return page.textContent('#message');
}

test('bombs are refused from their headers, as the command line refuses them, within 600 MB', async () => {
  const page = await browser.newPage();
  await page.goto(pageUrl);
  await page.waitForSelector('html[data-ready="true"]');
  const cases = [
    { name: 'dc.jpg', picture: jpegDcAlone(16384, 16000) },
    { name: 'paeth.png', picture: png(16384, 16384, 16, 6, Buffer.alloc(2 << 20)),
      cli: 'Error: Picture is damaged or cut short' },
    { name: 'vast.gif', picture: gifOfAVastFrame(), cli: 'Error: Picture is damaged or cut short' },
    { name: 'symbols.webp', picture: webpOfSingleSymbols() },
  ];
  for (const c of cases) {
    // The command line decodes a PNG or a GIF a few rows at a time, within
    // the caps, and finds that their rows end early; the browser would
    // decode them whole. Each line names the file: the one chosen, in the page.
    assert.equal(cliLine(c.picture, c.name), `${c.cli || kNoMemory}: ${c.name}`, c.name);
    assert.equal(await lineFor(page, c.name, c.picture), `${kNoMemory}: page-${c.name}`, c.name);
  }
  // Pictures of noise, whose files cannot be smaller, which the browser
  // decodes whole while the renderer holds the file several times over: 24
  // million pixels from 72 MB are taken; 35 million from 105 MB are more
  // than 512 MB; 48 million from 144 MB, which the command line reads, are
  // over the page's own limit.
  assert.match(await lineFor(page, 'noise24.png', noisePng(6000, 4000)), /^Prepared in 7 shades$/);
  assert.equal(await lineFor(page, 'noise35.png', noisePng(7000, 5000)),
    'Error: Picture needs more memory to decode than 512 MB, or than there is: page-noise35.png');
  assert.equal(await lineFor(page, 'noise48.png', noisePng(8000, 6000)),
    'Error: Input file is larger than 128 MB, the most the page reads: page-noise48.png');
  withinTheMost(rendererPeaksKb());
  await page.close();
});

function withinTheMost(peaks) {
  console.log(`renderers' peaks: ${[...peaks.values()].map((kb) => `${Math.round(kb / 1024)} MB`).join(', ')}`);
  assert.ok(peaks.size > 0);
  for (const kb of peaks.values()) {
    assert.ok(kb <= kRendererMostKb, `a renderer's peak of ${kb} KB`);
  }
}

// A PNG of `side` x `side` in one grey, a few KB however large, or of noise.
function squarePng(side, grey, noise) {
  if (noise) {
    return noisePng(side, side);
  }
  const raw = Buffer.alloc((side * 3 + 1) * side, grey);
  for (let y = 0; y < side; ++y) {
    raw[y * (side * 3 + 1)] = 0;
  }
  return png(side, side, 8, 2, deflateSync(raw, { level: 9 }));
}

// A drawing that shows `count` pictures of `side` x `side` side by side,
// each in a data: address, each 100 x 100 of the drawing.
function drawingOfPictures(count, side, noise = false) {
  const across = Math.ceil(Math.sqrt(count));
  const images = Array.from({ length: count }, (_, i) => `<image x="${(i % across) * 100}" `
    + `y="${Math.floor(i / across) * 100}" width="100" height="100" `
    + `href="data:image/png;base64,${squarePng(side, (i * 16) % 256, noise).toString('base64')}"/>`);
  return Buffer.from(`<svg xmlns="http://www.w3.org/2000/svg" width="${across * 100}" `
    + `height="${across * 100}">${images.join('')}</svg>`);
}

test('a drawing\'s embedded pictures are counted before the browser draws it, within 600 MB', async () => {
  const cases = [
    // 16 pictures of 16 million pixels in a few KB each: 2 GB decoded.
    { name: 'bombs.svg', svg: drawingOfPictures(16, 4096), line: kNoMemory },
    // Pictures of 4 million pixels, each within its file's bound: 16 of
    // them are more than the page decodes, 15 are drawn.
    { name: 'many.svg', svg: drawingOfPictures(16, 2048), line: kNoMemory },
    { name: 'fifteen.svg', svg: drawingOfPictures(15, 2048), line: 'Prepared in 7 shades' },
    // A photo's worth of noise, 44 MB of file: nearly the most drawn.
    { name: 'noise.svg', svg: drawingOfPictures(1, 3300, true), line: 'Prepared in 7 shades' },
    // Its file alone is more than the renderer holds.
    { name: 'large.svg', svg: drawingOfPictures(1, 4096, true), line: kNoMemory },
  ];
  // Each in a page of its own: the browser keeps what it decoded for a
  // while after a drawing is shown.
  for (const c of cases) {
    const earlier = rendererPeaksKb();
    const page = await browser.newPage();
    await page.goto(pageUrl);
    await page.waitForSelector('html[data-ready="true"]');
    const line = c.line === kNoMemory ? `${kNoMemory}: page-${c.name}` : c.line;
    assert.equal(await lineFor(page, c.name, c.svg), line, c.name);
    console.log(c.name);
    withinTheMost(rendererPeaksKb(earlier));
    await page.close();
  }
});
