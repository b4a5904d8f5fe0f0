// Puts the page together: page.html with its style, its script, the
// worker's script, the core's JavaScript module and the core's WebAssembly
// (as base64) written into it, so that zorvanel.html needs no other file.
// Its Content-Security-Policy then names the style and the two scripts that
// run by their hashes: nothing else written into the page would run.
// The footer gets the version, and the licences: zorvanel's (LICENSE) and
// those of Emscripten's libraries built into the core
// (packaging/third-party-web.txt), as text.
//   node inline.mjs WEB_DIR CORE_JS OUTPUT VERSION
// The WebAssembly is the file beside CORE_JS, with .wasm for .js.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [webDir, coreJs, output, version] = process.argv.slice(2);
if (!version) {
  throw new Error('usage: node inline.mjs WEB_DIR CORE_JS OUTPUT VERSION');
}
const read = (path) => readFileSync(path, 'utf8');

// Each part goes inside a <script> or <style> element, which the first
// "</script" or "</style" in it would end.
function checked(name, text) {
  if (/<\/(script|style)/i.test(text)) {
    throw new Error(`${name} holds an end tag and cannot be inlined`);
  }
  return text;
}

const pieces = {
  STYLE: checked('page.css', read(join(webDir, 'page.css'))),
  PAGE_SCRIPT: checked('page.js', read(join(webDir, 'page.js'))),
  WORKER_SCRIPT: checked('worker.js', read(join(webDir, 'worker.js'))),
  CORE_SCRIPT: checked(coreJs, read(coreJs)),
  CORE_WASM: readFileSync(coreJs.replace(/\.js$/, '.wasm')).toString('base64'),
  VERSION: version,
  LICENCES: [join(webDir, '..', 'LICENSE'), join(webDir, '..', 'packaging', 'third-party-web.txt')]
    .map(read)
    .join('\n\n')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;'),
};

let page = read(join(webDir, 'page.html'));
for (const [name, text] of Object.entries(pieces)) {
  const marker = `@${name}@`;
  if (page.split(marker).length !== 2) {
    throw new Error(`page.html must hold ${marker} once`);
  }
  // A function, so that "$" in the text is taken as it is.
  page = page.replace(marker, () => text);
}
// The elements that run: <style>, and <script> without a type (the others
// hold text for the worker and the WebAssembly's bytes, and never run).
const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const hashes = (pattern) => [...page.matchAll(pattern)].map((match) => hash(match[1])).join(' ');
const scripts = hashes(/<script(?: id="[^"]*")?>([\s\S]*?)<\/script>/g);
const styles = hashes(/<style>([\s\S]*?)<\/style>/g);
page = page.replace('@SCRIPT_HASHES@', () => scripts).replace('@STYLE_HASHES@', () => styles);
writeFileSync(output, page);
