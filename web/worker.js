// The page's worker, which does the work off the page's main thread: it
// reads the files, has the browser decode pictures into RGBA, and hands
// them to the core (ZorvanelCore, the module written before this script).
// Requests come one at a time, in order; each reply carries the request's
// id and the core's line. An open request may carry `bandRows`: the
// picture is then handed to the core in bands of that many rows at most,
// fewer than kBandBytes holds (the page leaves it out; its tests set it, to
// have many bands joined).
'use strict';

const kWidth = 96; // the calculator screen
const kHeight = 64;
const kRgba = 4;
const kLevelCount = 7; // the shades a picture must hold to convert
const kThumbnailMax = 1024; // a side of the picture shown beside the result
const kBandBytes = 16 << 20; // the most RGBA handed to the core at a time
// A JPEG's segments, walked to its EXIF orientation.
const kJpegMarker = 0xff;
const kJpegApp1 = 0xe1;
const kJpegStartOfScan = 0xda;
const kJpegSegmentsAt = 2; // after the start of the picture
const kExifName = [0x45, 0x78, 0x69, 0x66, 0, 0]; // "Exif\0\0"
// The EXIF orientation of a frame that ImageDecoder gives in its stored
// orientation, by its turn clockwise and whether it is then mirrored.
const kOrientationOfTurn = { 0: [1, 2], 90: [6, 5], 180: [3, 4], 270: [8, 7] };
// What zw_open and zw_preview found (web/zorvanel_web.cpp).
const Opened = {
  refused: 0, asItIs: 1, held: 2, forBrowser: 3, calculatorFile: 4, drawing: 5,
};

let core = null;
let queue = Promise.resolve();

const line = () => core.UTF8ToString(core._zw_line());
const copyOut = (pointer, size) => core.HEAPU8.slice(pointer, pointer + size);

function copyIn(bytes) {
  const pointer = core._zw_alloc(Math.max(bytes.length, 1));
  if (pointer !== 0) {
    core.HEAPU8.set(bytes, pointer);
  }
  return pointer;
}

// Calls f with each string as a zero-terminated copy in the core's memory.
// Where the memory for one cannot be had, none is written and the request
// fails with the line that says so.
function withStrings(strings, f) {
  const pointers = [];
  for (const s of strings) {
    const size = core.lengthBytesUTF8(s) + 1;
    const pointer = core._zw_alloc(size);
    if (pointer === 0) {
      pointers.forEach((p) => core._zw_release(p));
      core._zw_decode_failed(1);
      throw new Error(line());
    }
    core.stringToUTF8(s, pointer, size);
    pointers.push(pointer);
  }
  try {
    return f(...pointers);
  } finally {
    pointers.forEach((pointer) => core._zw_release(pointer));
  }
}

function shown() {
  return copyOut(core._zw_shown(), kWidth * kHeight * kRgba);
}

function thumbnailFromCore() {
  const w = core._zw_thumbnail_width();
  const h = core._zw_thumbnail_height();
  const rgba = new Uint8ClampedArray(copyOut(core._zw_thumbnail(), w * h * kRgba).buffer);
  return createImageBitmap(new ImageData(rgba, w, h));
}

// The part of the picture the preparation keeps: [left, top, right,
// bottom], in fractions of its sides as shown.
function cropWindow() {
  return Array.from(new Float32Array(core.HEAPU8.buffer, core._zw_crop_window(), 4));
}

// Prepares the held picture with the page's options: { dither, fit, ... },
// each a long option of zorvanel-prepare and one of its values.
function prepare(options) {
  core._zw_default_options();
  for (const [name, value] of Object.entries(options)) {
    if (withStrings([name, value], (n, v) => core._zw_set_option(n, v)) === 0) {
      return { count: 0, line: line(), shown: shown() };
    }
  }
  const count = core._zw_prepare();
  return { count, line: line(), shown: shown(), window: cropWindow() };
}

// The calibration chart, in the shades' spacing of the page's options.
function chart(options) {
  core._zw_default_options();
  for (const [name, value] of Object.entries(options)) {
    withStrings([name, value], (n, v) => core._zw_set_option(n, v));
  }
  const count = core._zw_chart();
  return { count, line: line(), shown: shown() };
}

// A picture shown beside the result: the browser's own drawing of the
// file, made small.
async function thumbnailOf(bitmap) {
  const scale = Math.min(1, kThumbnailMax / Math.max(bitmap.width, bitmap.height));
  return createImageBitmap(bitmap, {
    resizeWidth: Math.max(1, Math.round(bitmap.width * scale)),
    resizeHeight: Math.max(1, Math.round(bitmap.height * scale)),
    resizeQuality: 'high',
  });
}

// The orientation (1 to 8) in a JPEG's first APP1 segment that holds EXIF,
// read by the core; 1 where there is none. The segments are walked by
// their lengths up to the first scan, fill bytes between them skipped.
function jpegOrientation(bytes) {
  let at = kJpegSegmentsAt;
  while (at + 4 <= bytes.length && bytes[at] === kJpegMarker) {
    const marker = bytes[at + 1];
    if (marker === kJpegMarker) {
      ++at;
      continue;
    }
    const length = (bytes[at + 2] << 8) | bytes[at + 3];
    if (marker === kJpegStartOfScan || length < 2 || at + 2 + length > bytes.length) {
      break;
    }
    const payload = bytes.subarray(at + 4, at + 2 + length);
    if (marker === kJpegApp1 && kExifName.every((byte, i) => payload[i] === byte)) {
      const pointer = copyIn(payload);
      if (pointer === 0) {
        break;
      }
      const orientation = core._zw_exif_orientation(pointer, payload.length);
      core._zw_release(pointer);
      return orientation;
    }
    at += 2 + length;
  }
  return 1;
}

// The transform that draws a picture stored `width` x `height` in EXIF
// `orientation` upright, `scale` times its size.
function uprightTransform(orientation, width, height, scale) {
  const [a, b, c, d, e, f] = {
    1: [1, 0, 0, 1, 0, 0],
    2: [-1, 0, 0, 1, width, 0],
    3: [-1, 0, 0, -1, width, height],
    4: [1, 0, 0, -1, 0, height],
    5: [0, 1, 1, 0, 0, 0],
    6: [0, 1, -1, 0, height, 0],
    7: [0, -1, -1, 0, height, width],
    8: [0, -1, 1, 0, 0, width],
  }[orientation];
  return [a * scale, b * scale, c * scale, d * scale, e * scale, f * scale];
}

// The rows of a picture `width` x `height` handed to the core at a time: as
// many as kBandBytes holds, and `most` at most where given. With `even`, an
// even count (one past an odd height where one band holds the whole
// picture): a frame in I420 copied from an odd row comes out other than
// copied whole.
function bandRowsOf(width, height, most, even) {
  const rows = Math.min(Math.floor(kBandBytes / (width * kRgba)), most || Infinity);
  return even ? Math.max(2, Math.min(height + (height & 1), rows & ~1))
    : Math.max(1, Math.min(height, rows));
}

// A JPEG decoded by ImageDecoder at the reduced size the core asks for, as
// zorvanel-prepare decodes it: the frame comes as stored, with its turn
// beside it, and goes into the grid so, to be turned there, in bands of
// rows; the thumbnail is drawn upright from the same bands. Null where the
// browser cannot decode it so (the whole picture is then decoded as any
// other format), or a reply when the grid cannot be had. Bands of
// `mostRows` at most, where given.
async function decodeReduced(bytes, mostRows) {
  const orientation = jpegOrientation(bytes);
  const decoder = new ImageDecoder({
    type: 'image/jpeg',
    data: bytes,
    colorSpaceConversion: 'none',
    desiredWidth: core._zw_decode_width(orientation),
    desiredHeight: core._zw_decode_height(orientation),
  });
  let frame;
  try {
    frame = (await decoder.decode()).image;
  } catch {
    return null;
  } finally {
    decoder.close();
  }
  try {
    const { width, height } = frame.visibleRect;
    const turn = kOrientationOfTurn[frame.rotation || 0];
    if (turn === undefined) {
      return null;
    }
    const stored = turn[frame.flip ? 1 : 0];
    const bandRows = bandRowsOf(width, height, mostRows, true);
    const pixels = new Uint8Array(width * bandRows * kRgba);
    const bandCanvas = new OffscreenCanvas(width, bandRows);
    const band2d = bandCanvas.getContext('2d');
    const turned = stored >= 5;
    const scale = Math.min(1, kThumbnailMax / Math.max(width, height));
    const thumbnail = new OffscreenCanvas(Math.max(1, Math.round((turned ? height : width) * scale)),
      Math.max(1, Math.round((turned ? width : height) * scale)));
    const thumbnail2d = thumbnail.getContext('2d');
    thumbnail2d.setTransform(...uprightTransform(stored, width, height, scale));
    thumbnail2d.imageSmoothingQuality = 'high';
    const band = core._zw_alloc(pixels.length);
    if (band === 0 || core._zw_begin_stored(width, height, stored) === 0) {
      core._zw_release(band);
      core._zw_decode_failed(1);
      return { failed: true };
    }
    try {
      for (let y = 0; y < height; y += bandRows) {
        const rows = Math.min(bandRows, height - y);
        await frame.copyTo(pixels, { rect: { x: 0, y, width, height: rows }, format: 'RGBA',
          colorSpace: 'srgb' });
        const rgba = pixels.subarray(0, width * rows * kRgba);
        core.HEAPU8.set(rgba, band);
        core._zw_reduce_rgba(band, y, rows);
        band2d.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, 0, rgba.length),
          width, rows), 0, 0);
        thumbnail2d.drawImage(bandCanvas, 0, 0, width, rows, 0, y, width, rows);
      }
    } finally {
      core._zw_release(band);
    }
    return { thumbnail: thumbnail.transferToImageBitmap() };
  } catch {
    return null;
  } finally {
    frame.close();
  }
}

// The browser's decoders, for the formats zw_open left to them. The
// picture is upright as its orientation tag says, its colours as stored.
// Bands of `mostRows` at most, where given.
async function decodeInBrowser(file, mostRows) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, {
      imageOrientation: 'from-image',
      premultiplyAlpha: 'none',
      colorSpaceConversion: 'none',
    });
  } catch (error) {
    // A browser that does not know one of these values refuses them all (a
    // TypeError); its defaults serve then, which in current browsers take
    // the picture's orientation. Any other failure is a picture it cannot
    // decode.
    bitmap = error instanceof TypeError ? await createImageBitmap(file).catch(() => null) : null;
  }
  if (bitmap === null) {
    core._zw_decode_failed(0);
    return null;
  }
  const { width, height } = bitmap;
  // Into the core's grid in bands of rows, so that neither side ever holds
  // the whole picture's pixels.
  const bandRows = bandRowsOf(width, height, mostRows, false);
  const band = core._zw_alloc(width * bandRows * kRgba);
  if (band === 0 || core._zw_begin_rgba(width, height) === 0) {
    core._zw_release(band);
    bitmap.close();
    core._zw_decode_failed(1);
    return null;
  }
  try {
    const canvas = new OffscreenCanvas(width, bandRows);
    const context = canvas.getContext('2d', { willReadFrequently: true });
    for (let y = 0; y < height; y += bandRows) {
      const rows = Math.min(bandRows, height - y);
      context.clearRect(0, 0, width, bandRows);
      context.drawImage(bitmap, 0, y, width, rows, 0, 0, width, rows);
      core.HEAPU8.set(context.getImageData(0, 0, width, rows).data, band);
      core._zw_reduce_rgba(band, y, rows);
    }
  } catch {
    bitmap.close();
    core._zw_decode_failed(1);
    return null;
  } finally {
    core._zw_release(band);
  }
  const thumbnail = await thumbnailOf(bitmap);
  bitmap.close();
  return thumbnail;
}

// The picture of a file the core read, as the browser draws it where it
// can (BMP), else as the core's grid holds it, in grey (PNM).
async function thumbnailOfHeld(file) {
  try {
    const bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' });
    const thumbnail = await thumbnailOf(bitmap);
    bitmap.close();
    return thumbnail;
  } catch {
    return thumbnailFromCore();
  }
}

const isJpeg = (bytes) => bytes[0] === kJpegMarker && bytes[1] === 0xd8;

async function open({ file, calculator, options, bandRows }) {
  withStrings([file.name], (name) => core._zw_name_picture(name)); // for the lines about it
  // A calculator file is read up to one byte past the largest there is; a
  // picture over the limit is not read at all, only its size told.
  const limit = core._zw_limit(calculator ? 1 : 0);
  const part = file.size > limit ? file.slice(0, calculator ? limit : 0) : file;
  let bytes = new Uint8Array(await part.arrayBuffer());
  const pointer = copyIn(bytes);
  if (pointer === 0) {
    core._zw_decode_failed(1);
    return { kind: Opened.refused, line: line() };
  }
  const size = calculator || file.size <= limit ? bytes.length : file.size;
  let kind;
  try {
    kind = calculator ? core._zw_preview(pointer, size) : core._zw_open(pointer, size);
  } finally {
    core._zw_release(pointer);
  }
  const reply = { kind, line: line() };
  if (kind === Opened.refused || kind === Opened.drawing) { // the page draws an SVG
    return reply;
  }
  if (kind === Opened.calculatorFile) {
    reply.variable = core.UTF8ToString(core._zw_preview_variable());
    reply.display = core.UTF8ToString(core._zw_preview_display());
    reply.shown = shown();
    reply.count = kLevelCount;
    return reply;
  }
  if (kind === Opened.forBrowser) {
    // The file's bytes only serve a JPEG's reduced decoding; the browser
    // decodes any other from the file itself, and may have their memory.
    const jpeg = isJpeg(bytes) ? bytes : null;
    bytes = null;
    const reduced = typeof ImageDecoder === 'function' && jpeg !== null
      ? await decodeReduced(jpeg, bandRows) : null;
    reply.thumbnail = reduced === null ? await decodeInBrowser(file, bandRows)
      : reduced.thumbnail || null;
    if (reply.thumbnail === null) {
      return { kind: Opened.refused, line: line() };
    }
  } else {
    reply.thumbnail = await thumbnailOfHeld(file);
  }
  return { ...reply, ...prepare(options), line: line() };
}

// An SVG that the page drew at the grid's size: its pixels into the grid,
// as a picture the browser decoded; `rgba` null when the page could not.
async function drawn({ rgba, width, height, options }) {
  if (rgba === null) {
    core._zw_decode_failed(0);
    return { kind: Opened.refused, line: line() };
  }
  const pointer = copyIn(rgba);
  if (pointer === 0 || core._zw_begin_rgba(width, height) === 0) {
    core._zw_release(pointer);
    core._zw_decode_failed(1);
    return { kind: Opened.refused, line: line() };
  }
  core._zw_reduce_rgba(pointer, 0, height);
  core._zw_release(pointer);
  const pixels = new ImageData(new Uint8ClampedArray(rgba.buffer), width, height);
  const bitmap = await createImageBitmap(pixels);
  const thumbnail = await thumbnailOf(bitmap);
  bitmap.close();
  return { kind: Opened.forBrowser, thumbnail, ...prepare(options) };
}

function write8xp({ variable, title }) {
  const size = withStrings([variable, title], (v, t) => core._zw_write_8xp(v, t));
  const reply = { line: line() };
  if (size > 0) {
    reply.bytes = copyOut(core._zw_file(), size);
    reply.name = core.UTF8ToString(core._zw_file_name());
  }
  return reply;
}

function writeBmp({ name }) {
  const size = withStrings([name], (n) => core._zw_write_bmp(n));
  const reply = { line: line() };
  if (size > 0) {
    reply.bytes = copyOut(core._zw_bitmap(), size);
  }
  return reply;
}

const handlers = {
  open,
  drawn,
  prepare: ({ options }) => prepare(options),
  chart: ({ options }) => chart(options),
  write8xp,
  writeBmp,
};

async function handle(request) {
  if (request.type === 'start') {
    core = await ZorvanelCore({ wasmBinary: request.wasm });
    return {};
  }
  return handlers[request.type](request);
}

self.onmessage = ({ data: request }) => {
  queue = queue.then(async () => {
    let reply;
    try {
      reply = await handle(request);
    } catch (error) {
      reply = { failed: String(error && error.message ? error.message : error) };
    }
    const transfer = [];
    for (const value of Object.values(reply)) {
      if (value instanceof ImageBitmap) {
        transfer.push(value);
      } else if (value instanceof Uint8Array) {
        transfer.push(value.buffer);
      }
    }
    self.postMessage({ ...reply, id: request.id }, transfer);
  });
};
