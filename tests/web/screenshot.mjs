// Draws the README's screenshot of the page with a picture loaded:
//   node screenshot.mjs PAGE OUTPUT.png [WIDTH]
// WIDTH is the window's width in CSS pixels (1100 unless given; 390 shows
// a phone's). tests/run-web.sh --screenshot runs it for docs/web-page.png.
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { drawPhoto } from './pictures.mjs';

const [page, output, width = '1100'] = process.argv.slice(2);
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
try {
  const painter = await browser.newPage();
  const photo = await drawPhoto(painter, 'image/jpeg', 1600, 900); // wider than the screen: cropped
  const view = await browser.newPage({ viewport: { width: Number(width), height: 800 } });
  await view.goto(pathToFileURL(resolve(page)).href);
  await view.waitForSelector('html[data-ready="true"]');
  await view.setInputFiles('#picture', { name: 'sunset.jpg', mimeType: 'image/jpeg', buffer: photo });
  await view.waitForFunction(() => Number(document.documentElement.dataset.settled) > 0);
  await view.fill('#title', 'Sunset over the hills');
  await view.evaluate(() => document.activeElement.blur());
  await view.screenshot({ path: output, fullPage: true });
} finally {
  await browser.close();
}
