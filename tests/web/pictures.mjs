// Pictures drawn in a browser page (`painter`, any page without the
// zorvanel page's policy), for the browser tests and the README's
// screenshot.

// A picture drawn in the browser: a landscape with soft light, texture and
// fine detail, standing in for a photo, as PNG or JPEG.
export async function drawPhoto(painter, type, width, height, quality = 0.92) {
  const base64 = await painter.evaluate(async ({ type, width, height, quality }) => {
    const canvas = new OffscreenCanvas(width, height);
    const g = canvas.getContext('2d');
    const sky = g.createLinearGradient(0, 0, 0, height * 0.6);
    sky.addColorStop(0, '#1b3d6e');
    sky.addColorStop(1, '#f1b27a');
    g.fillStyle = sky;
    g.fillRect(0, 0, width, height);
    const sun = g.createRadialGradient(width * 0.7, height * 0.3, 0, width * 0.7, height * 0.3,
      height * 0.25);
    sun.addColorStop(0, '#fff8e0');
    sun.addColorStop(0.3, '#ffd58a');
    sun.addColorStop(1, 'rgba(255, 200, 120, 0)');
    g.fillStyle = sun;
    g.fillRect(0, 0, width, height);
    const hills = [['#5a6b3a', 0.55, 0.08], ['#3b4a27', 0.68, 0.1], ['#1f2815', 0.82, 0.06]];
    for (const [colour, level, swing] of hills) {
      g.fillStyle = colour;
      g.beginPath();
      g.moveTo(0, height);
      for (let x = 0; x <= width; x += width / 40) {
        g.lineTo(x, height * (level + swing * Math.sin(x / width * 7 + level * 10)));
      }
      g.lineTo(width, height);
      g.fill();
    }
    let seed = 12345;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    for (let i = 0; i < 3000; ++i) { // grass and stones
      const shade = Math.floor(random() * 120);
      g.fillStyle = `rgba(${shade}, ${shade + 30}, ${shade / 2}, 0.5)`;
      g.fillRect(random() * width, height * (0.6 + random() * 0.4), width / 300, height / 60);
    }
    g.strokeStyle = '#2b1d12';
    g.lineWidth = width / 150;
    g.beginPath(); // a tree
    g.moveTo(width * 0.2, height * 0.75);
    g.lineTo(width * 0.21, height * 0.45);
    g.stroke();
    g.fillStyle = '#26361b';
    g.beginPath();
    g.arc(width * 0.21, height * 0.42, height * 0.09, 0, Math.PI * 2);
    g.fill();
    const blob = await canvas.convertToBlob({ type, quality });
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }, { type, width, height, quality });
  return Buffer.from(base64, 'base64');
}

// A flat or two-tone picture, as PNG.
export async function drawFlat(painter, colours) {
  const base64 = await painter.evaluate(async (colours) => {
    const canvas = new OffscreenCanvas(300, 200);
    const g = canvas.getContext('2d');
    colours.forEach((colour, i) => {
      g.fillStyle = colour;
      g.fillRect((i * 300) / colours.length, 0, 300 / colours.length, 200);
    });
    const bytes = new Uint8Array(await (await canvas.convertToBlob()).arrayBuffer());
    return btoa(String.fromCharCode(...bytes));
  }, colours);
  return Buffer.from(base64, 'base64');
}

// The RGBA pixels of a picture file, as the painter's browser decodes it.
export async function pixelsOf(painter, file) {
  const { width, height, base64 } = await painter.evaluate(async (base64) => {
    const text = atob(base64);
    const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes]));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = canvas.getContext('2d');
    g.drawImage(bitmap, 0, 0);
    const rgba = g.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let out = '';
    for (let i = 0; i < rgba.length; i += 0x8000) {
      out += String.fromCharCode(...rgba.subarray(i, i + 0x8000));
    }
    return { width: bitmap.width, height: bitmap.height, base64: btoa(out) };
  }, file.toString('base64'));
  return { width, height, rgba: Buffer.from(base64, 'base64') };
}

// Those pixels as a 24-bit bitmap (bottom-up, rows padded to 4 bytes) and
// as a binary PNM (P6), two formats the page reads with the programs' own
// readers.
export function asBitmap({ width, height, rgba }) {
  const row = (width * 3 + 3) & ~3;
  const file = Buffer.alloc(54 + row * height);
  file.write('BM', 0, 'latin1');
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(54, 10);
  file.writeUInt32LE(40, 14);
  file.writeInt32LE(width, 18);
  file.writeInt32LE(height, 22);
  file.writeUInt16LE(1, 26);
  file.writeUInt16LE(24, 28);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const from = (y * width + x) * 4;
      const to = 54 + (height - 1 - y) * row + x * 3;
      file[to] = rgba[from + 2];
      file[to + 1] = rgba[from + 1];
      file[to + 2] = rgba[from];
    }
  }
  return file;
}

export function asPnm({ width, height, rgba }) {
  const header = Buffer.from(`P6\n${width} ${height}\n255\n`, 'latin1');
  const pixels = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) {
    rgba.copy(pixels, i * 3, i * 4, i * 4 + 3);
  }
  return Buffer.concat([header, pixels]);
}

// A picture with transparency: a gradient from clear to opaque, and a
// translucent disc over it, as PNG.
export async function drawTranslucent(painter, width, height) {
  const base64 = await painter.evaluate(async ({ width, height }) => {
    const canvas = new OffscreenCanvas(width, height);
    const g = canvas.getContext('2d');
    const gradient = g.createLinearGradient(0, 0, width, 0);
    gradient.addColorStop(0, 'rgba(20, 60, 200, 0)');
    gradient.addColorStop(1, 'rgba(200, 40, 20, 1)');
    g.fillStyle = gradient;
    g.fillRect(0, 0, width, height);
    g.fillStyle = 'rgba(0, 0, 0, 0.3)';
    g.beginPath();
    g.arc(width / 2, height / 2, height / 3, 0, Math.PI * 2);
    g.fill();
    const bytes = new Uint8Array(await (await canvas.convertToBlob()).arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }, { width, height });
  return Buffer.from(base64, 'base64');
}

// A white logo on transparency: a ring and a bar, as PNG.
export async function drawLogo(painter, width, height) {
  const base64 = await painter.evaluate(async ({ width, height }) => {
    const canvas = new OffscreenCanvas(width, height);
    const g = canvas.getContext('2d');
    g.strokeStyle = '#fff';
    g.lineWidth = height / 10;
    g.beginPath();
    g.arc(width / 3, height / 2, height / 3, 0, Math.PI * 2);
    g.stroke();
    g.fillStyle = '#fff';
    g.fillRect(width * 0.6, height * 0.2, width * 0.25, height * 0.6);
    const bytes = new Uint8Array(await (await canvas.convertToBlob()).arrayBuffer());
    return btoa(String.fromCharCode(...bytes));
  }, { width, height });
  return Buffer.from(base64, 'base64');
}
