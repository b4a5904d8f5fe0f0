// The page: reads the controls, sends the work to the worker, and shows
// what comes back. The names are checked as they are typed by a second
// copy of the core on this thread, which answers at once even while the
// worker prepares a large picture. Every message shown is the core's.
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);
  const kWidth = 96; // the calculator screen
  const kHeight = 64;
  const kWidthMax = 92; // pixels a display name may take
  const kLengthMax = 32; // characters
  const kLevelCount = 7; // the shades a picture must hold to convert
  const kShowWorkingAfter = 150; // milliseconds: longer than a moment
  // What the worker's open found (web/zorvanel_web.cpp).
  const Opened = {
    refused: 0, asItIs: 1, held: 2, forBrowser: 3, calculatorFile: 4, drawing: 5,
  };
  const kExtension = '.8xp';
  const kVariableMax = 8; // letters
  const kNeutralName = 'PICTURE'; // for a file whose name has no letters
  // zorvanel-prepare's options that shape the picture: each a <select> with
  // the long option's name as its id and the option's own values.
  const kOptions = ['dither', 'fit', 'gravity', 'background', 'contrast', 'gamma'];
  const preparing = () => Object.fromEntries(kOptions.map((id) => [id, $(id).value]));

  const wasmText = atob($('core-wasm').textContent.trim());
  const wasm = new Uint8Array(wasmText.length);
  for (let i = 0; i < wasmText.length; ++i) {
    wasm[i] = wasmText.charCodeAt(i);
  }
  const workerSource = new Blob(
    [$('core-script').textContent, '\n', $('worker-script').textContent],
    { type: 'text/javascript' },
  );
  const workerUrl = URL.createObjectURL(workerSource);
  const worker = new Worker(workerUrl);
  URL.revokeObjectURL(workerUrl);

  let nextId = 1;
  const pending = new Map();
  let busy = 0;
  let workingTimer = 0;

  worker.onmessage = ({ data }) => {
    const resolve = pending.get(data.id);
    pending.delete(data.id);
    resolve(data);
  };

  // Sends a request to the worker; the progress line shows when the answer
  // takes longer than a moment.
  function work(request, transfer = []) {
    const id = nextId++;
    if (busy++ === 0) {
      workingTimer = setTimeout(() => {
        $('working').hidden = false;
      }, kShowWorkingAfter);
    }
    return new Promise((resolve) => {
      pending.set(id, resolve);
      worker.postMessage({ ...request, id }, transfer);
    }).then((reply) => {
      if (--busy === 0) {
        clearTimeout(workingTimer);
        $('working').hidden = true;
      }
      return reply;
    });
  }

  // Counts the user's actions whose work is done and shown, for anyone who
  // drives the page to wait on, and notes when (in the page's clock, as
  // `chosenAt` notes when a file was chosen), for anyone who times it.
  function settled() {
    const root = document.documentElement;
    root.dataset.settledAt = String(performance.now());
    root.dataset.settled = String(Number(root.dataset.settled || 0) + 1);
  }

  const state = {
    ready: false,
    calculator: false,
    chart: false,
    pictureName: '',
    named: false, // the variable name was given: by a file, or typed
    // The names the user typed, which stay from one picture to the next
    // until they change them; the page's own follow each picture.
    typed: { variable: false, title: false },
    picture: null, // the picture shown beside the result, an ImageBitmap
    window: null, // the part of it the preparation keeps: [left, top, right, bottom]
  };
  let checker = null; // the core on this thread

  function say(text, isError) {
    const message = $('message');
    message.textContent = text;
    message.classList.toggle('error', Boolean(isError));
  }

  // A line of the page's own under the message, about what it took.
  function note(text) {
    $('note').textContent = text;
  }

  // A name the page makes for the picture, in place of one it made before;
  // a name the user typed stays.
  function propose(id, value) {
    if (!state.typed[id]) {
      $(id).value = value;
    }
  }

  // A refused name is marked so to assistive technology, and unmarked when
  // it passes.
  function markRefused(id, refused) {
    if (refused) {
      $(id).setAttribute('aria-invalid', 'true');
    } else {
      $(id).removeAttribute('aria-invalid');
    }
  }

  const isError = (line) => line.startsWith('Error:');

  function withString(text, f) {
    const size = checker.lengthBytesUTF8(text) + 1;
    const pointer = checker._zw_alloc(size);
    if (pointer === 0) {
      throw new Error('Out of memory');
    }
    checker.stringToUTF8(text, pointer, size);
    try {
      return f(pointer);
    } finally {
      checker._zw_release(pointer);
    }
  }

  // The file name a name source makes, or null; the line says why not.
  function fileName(source, fromPicture) {
    return withString(source, (pointer) => {
      const name = checker._zw_names(pointer, fromPicture ? 1 : 0);
      return name === 0 ? null : checker.UTF8ToString(name);
    });
  }

  const checkerLine = () => checker.UTF8ToString(checker._zw_line());
  const variableHint = $('variable-check').textContent; // the page's own, before any picture
  const withoutError = (line) => line.replace(/^Error: /, '');

  // The name a picture's file gives: the command line's where it makes one,
  // else the letters of the name, cut to 8, else a neutral word.
  function variableFor(pictureName) {
    const derived = fileName(pictureName, true);
    if (derived !== null) {
      return derived.slice(0, -kExtension.length);
    }
    const letters = pictureName.replace(/\.[^.]*$/, '').replace(/[^A-Za-z]/g, '');
    return letters.slice(0, kVariableMax) || kNeutralName;
  }

  // Each check shows what will happen, or why it cannot; each gives the
  // line that refuses the name, or null.
  function checkVariable() {
    const check = $('variable-check');
    const value = $('variable').value;
    let refused = null;
    if (value === '' && !state.named) {
      check.textContent = variableHint;
    } else {
      const name = fileName(value, false);
      refused = name === null ? checkerLine() : null;
      check.textContent = refused || `Will be saved as ${name}, variable ${
        name.slice(0, -kExtension.length).toUpperCase()}`;
    }
    check.classList.toggle('error', refused !== null);
    markRefused('variable', refused !== null);
    return refused;
  }

  function checkTitle() {
    const title = $('title').value;
    const check = $('title-check');
    return withString(title, (pointer) => {
      const width = checker._zw_title_width(pointer);
      const fits = checker._zw_check_title(pointer) === 1;
      const used = `${width} of ${kWidthMax} pixels, ${title.length} of ${kLengthMax} characters`;
      const refused = fits ? null : checkerLine();
      check.textContent = fits ? used : `${refused} (${used})`;
      check.classList.toggle('error', !fits);
      markRefused('title', !fits);
      return refused;
    });
  }

  // Checks both names, and lets the calculator file be downloaded when
  // there is a picture in seven shades and both names pass; the reason
  // stands beside the button while they do not, and goes when they pass.
  function checkNames() {
    if (checker === null) {
      return;
    }
    const variable = checkVariable();
    const title = checkTitle();
    let why = '';
    if (state.ready && variable !== null) {
      why = `Download .8xp waits for a valid variable name: ${withoutError(variable)}`;
    } else if (state.ready && title !== null) {
      why = `Download .8xp waits for a valid display name: ${withoutError(title)}`;
    }
    $('download-why').textContent = why;
    $('download-8xp').disabled = !state.ready || variable !== null || title !== null;
    $('download-bmp').disabled = !state.ready;
  }

  function drawResult(shown) {
    const context = $('result').getContext('2d');
    if (shown) {
      context.putImageData(new ImageData(new Uint8ClampedArray(shown.buffer), kWidth, kHeight),
        0, 0);
    } else {
      context.clearRect(0, 0, kWidth, kHeight);
    }
  }

  // The picture beside the result, the one shown until another takes its
  // place (null: none).
  function showSource(picture) {
    if (state.picture) {
      state.picture.close();
    }
    state.picture = picture;
    state.window = null;
    drawSource();
  }

  const kSourceSide = 512; // canvas pixels: a small picture is enlarged to this, whole times
  const kShade = 'rgba(0, 0, 0, 0.55)'; // over the part the crop cuts away
  const isWhole = (window) => window[0] <= 0 && window[1] <= 0 && window[2] >= 1 && window[3] >= 1;

  // Draws the picture, and on it the part that the preparation keeps: the
  // rest shaded, the window framed.
  function drawSource() {
    const canvas = $('source');
    const picture = state.picture;
    const framed = picture !== null && state.window !== null && !isWhole(state.window);
    $('source-caption').textContent = framed
      ? 'The picture: the crop keeps what is framed' : 'The picture';
    const context = canvas.getContext('2d');
    if (picture === null) {
      context.clearRect(0, 0, canvas.width, canvas.height);
      return;
    }
    const times = Math.max(1, Math.floor(kSourceSide / Math.max(picture.width, picture.height)));
    canvas.width = picture.width * times;
    canvas.height = picture.height * times;
    // Enlarged, a small picture keeps its pixels sharp, as the result does.
    canvas.classList.toggle('small', times > 1 || canvas.width < canvas.clientWidth);
    context.imageSmoothingEnabled = times === 1;
    context.drawImage(picture, 0, 0, canvas.width, canvas.height);
    if (!framed) {
      return;
    }
    const [left, top, right, bottom] = state.window;
    const x = left * canvas.width;
    const y = top * canvas.height;
    const w = (right - left) * canvas.width;
    const h = (bottom - top) * canvas.height;
    context.fillStyle = kShade;
    context.beginPath();
    context.rect(0, 0, canvas.width, canvas.height);
    context.rect(x, y, w, h);
    context.fill('evenodd');
    // A light line inside a dark one, which shows on any picture.
    const line = Math.max(2, Math.round(Math.max(canvas.width, canvas.height) / 200));
    context.lineWidth = line;
    context.strokeStyle = '#000';
    context.strokeRect(x + line / 2, y + line / 2, w - line, h - line);
    context.strokeStyle = '#fff';
    context.strokeRect(x + line * 1.5, y + line * 1.5, w - 3 * line, h - 3 * line);
  }

  function setReady(ready) {
    state.ready = ready;
    checkNames();
  }

  function showPrepared(reply) {
    if (reply.failed) {
      say(reply.failed, true);
      return;
    }
    drawResult(reply.shown);
    state.window = reply.window || null;
    drawSource();
    say(reply.line, isError(reply.line));
    setReady(reply.count === kLevelCount);
  }

  // The pictures an SVG holds in data: addresses, which the browser decodes
  // whole however small it draws them: each address is handed to the core
  // (at most kAddressBytes of it, which hold any picture's header), which
  // reads the pictures' sizes and holds them to the drawing's bound.
  const kAddressBytes = 4 << 20;
  const kBase64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  const kCounted = 2; // the core's: the address holds no picture; its text may hold more
  const kXhtml = 'http://www.w3.org/1999/xhtml'; // where the browser's parser puts its error

  // A string as the addresses in it reach the URL parser: style sheets'
  // escapes replaced, the tabs and line breaks that the parser drops removed.
  function asAddresses(text) {
    return text.replace(/\\(?:([0-9a-fA-F]{1,6})[ \t\n\r\f]?|(\r\n|[\n\r\f])|([\s\S]))/g,
      (_, hex, lineBreak, other) => {
        if (hex === undefined) {
          return lineBreak === undefined ? other : '';
        }
        const code = parseInt(hex, 16);
        return code === 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)
          ? '\ufffd' : String.fromCodePoint(code);
      }).replace(/[\t\n\r]/g, '');
  }

  // The bytes of the address whose data runs from `from` to `end` of `text`:
  // the first `most`, and how many there are in all. Its escapes (%XX) are
  // decoded, then, with `base64`, its digits, white space skipped; the data
  // ends at any other character, as the browser's does.
  function addressBytes(text, from, end, base64, most) {
    const bytes = new Uint8Array(Math.min((end - from) * (base64 ? 1 : 3), most));
    let size = 0;
    let whole = 0;
    const put = (byte) => {
      if (size < bytes.length) {
        bytes[size++] = byte;
      }
      ++whole;
    };
    let bits = 0;
    let held = 0;
    for (let i = from; i < end; ++i) {
      let code = text.charCodeAt(i);
      if (code === 0x25 && /^[0-9a-fA-F]{2}$/.test(text.substr(i + 1, 2))) { // %XX
        code = parseInt(text.substr(i + 1, 2), 16);
        i += 2;
      }
      if (!base64) {
        // Characters past ASCII come as UTF-8, two or three bytes.
        if (code >= 0x800) {
          put(0xe0 | (code >> 12));
          put(0x80 | ((code >> 6) & 0x3f));
        } else if (code >= 0x80) {
          put(0xc0 | (code >> 6));
        }
        put(code >= 0x80 ? 0x80 | (code & 0x3f) : code);
        continue;
      }
      const digit = kBase64.indexOf(String.fromCharCode(code));
      if (digit < 0) {
        if (code === 0x20 || code === 0x0c) {
          continue;
        }
        break;
      }
      bits = ((bits << 6) | digit) & 0xffffff;
      held += 6;
      if (held >= 8) {
        held -= 8;
        put((bits >> held) & 0xff);
      }
    }
    return { bytes: bytes.subarray(0, size), whole };
  }

  // The line that refuses a drawing for the data: addresses in `text`
  // (wherever they are in it, in and out of quotes and url()), or null;
  // what an address holds that is no picture is looked through in turn.
  function addressesRefusal(text) {
    const s = asAddresses(text);
    let seen = 0; // the text up to here was in an address looked through
    for (const { index: at } of s.matchAll(/data:/gi)) {
      if (at < seen) {
        continue;
      }
      const before = s[at - 1];
      const close = before === '"' || before === '\'' ? before : before === '(' ? ')' : '';
      let end = close === '' ? -1 : s.indexOf(close, at);
      end = end < 0 ? s.length : end;
      const comma = s.indexOf(',', at);
      if (comma < 0 || comma >= end) {
        continue;
      }
      const base64 = /;base64\s*$/i.test(s.slice(at, comma));
      const { bytes, whole } = addressBytes(s, comma + 1, end, base64, kAddressBytes);
      const pointer = checker._zw_alloc(Math.max(bytes.length, 1));
      if (pointer === 0) {
        throw new Error('Out of memory');
      }
      checker.HEAPU8.set(bytes, pointer);
      const found = checker._zw_drawing_address(pointer, bytes.length, whole);
      checker._zw_release(pointer);
      if (found === 0) {
        return checkerLine();
      }
      if (found === kCounted) {
        const all = whole > bytes.length ? addressBytes(s, comma + 1, end, base64, whole).bytes
          : bytes;
        const refused = drawingRefusal(new TextDecoder().decode(all));
        if (refused !== null) {
          return refused;
        }
        seen = end;
      }
    }
    return null;
  }

  // A text with XML's references to characters (and its five named ones)
  // replaced, as its parser replaces them.
  function withReferences(text) {
    const named = { lt: '<', gt: '>', amp: '&', quot: '"', apos: '\'' };
    return text.includes('&') ? text.replace(/&(?:#[xX]([0-9a-fA-F]+)|#([0-9]+)|(lt|gt|amp|quot|apos));/g,
      (_, hex, decimal, name) => {
        const code = name === undefined ? parseInt(hex === undefined ? decimal : hex, hex === undefined ? 10 : 16) : 0;
        return name !== undefined ? named[name] : code > 0x10ffff ? '\ufffd' : String.fromCodePoint(code);
      }) : text;
  }

  // The line that refuses a drawing for the pictures it holds, or null. Its
  // text is looked through whole, its references replaced; where it
  // declares entities of its own, the text of every attribute, style sheet
  // and processing instruction as the browser's XML parser gives them (the
  // whole text where it is not well formed).
  function drawingRefusal(text) {
    if (!/<!ENTITY/.test(text)) {
      return addressesRefusal(withReferences(text));
    }
    const drawing = new DOMParser().parseFromString(text, 'image/svg+xml');
    if (drawing.getElementsByTagNameNS(kXhtml, 'parsererror').length > 0) {
      return addressesRefusal(withReferences(text));
    }
    const walker = drawing.createTreeWalker(drawing, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT
      | NodeFilter.SHOW_CDATA_SECTION | NodeFilter.SHOW_PROCESSING_INSTRUCTION);
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      const texts = node.nodeType === Node.ELEMENT_NODE
        ? [...node.attributes].map((attribute) => attribute.value) : [node.data];
      for (const t of texts) {
        const refused = addressesRefusal(t);
        if (refused !== null) {
          return refused;
        }
      }
    }
    return null;
  }

  // An SVG, which the browser draws only here, through an <img>: from the
  // file's own bytes (the page's policy lets images come from blob: alone,
  // so nothing that the drawing names is loaded), at the grid's size as the
  // command line draws it. Its RGBA pixels, or null when the browser does
  // not draw it.
  async function drawSvg(file) {
    const url = URL.createObjectURL(new Blob([file], { type: 'image/svg+xml' }));
    try {
      const image = new Image();
      image.src = url;
      await image.decode();
      // Without a size of its own, a drawing is drawn in the proportions of
      // the browser's default (300 x 150).
      const width = image.naturalWidth || 300;
      const height = image.naturalHeight || 150;
      const columns = checker._zw_drawing_columns(width, height);
      const rows = checker._zw_drawing_rows(width, height);
      if (columns === 0 || rows === 0) {
        return null;
      }
      const canvas = document.createElement('canvas');
      canvas.width = columns;
      canvas.height = rows;
      const context = canvas.getContext('2d', { willReadFrequently: true });
      context.drawImage(image, 0, 0, columns, rows);
      return context.getImageData(0, 0, columns, rows);
    } catch {
      return null;
    } finally {
      URL.revokeObjectURL(url);
    }
  }

  async function openFile(file, calculator) {
    await started;
    say(`Reading ${file.name}\u2026`, false);
    let reply = await work({
      type: 'open', file, calculator, options: preparing(),
    });
    if (reply.kind === Opened.drawing) {
      withString(file.name, (name) => checker._zw_name_picture(name));
      const refused = checker._zw_begin_drawing(file.size) === 0 ? checkerLine()
        : drawingRefusal(await file.text());
      if (refused !== null) {
        reply = { kind: Opened.refused, line: refused };
      } else {
        const drawn = await drawSvg(file);
        const rgba = drawn === null ? null : new Uint8Array(drawn.data.buffer);
        reply = await work({
          type: 'drawn', rgba, width: drawn && drawn.width, height: drawn && drawn.height,
          options: preparing(),
        }, rgba === null ? [] : [rgba.buffer]);
      }
    }
    if (reply.failed || reply.kind === Opened.refused) {
      state.pictureName = ''; // nothing is held to prepare again
      state.chart = false;
      setReady(false);
      showSource(null);
      drawResult(null);
      say(reply.failed || reply.line, true);
      return;
    }
    state.chart = false;
    state.calculator = reply.kind === Opened.calculatorFile;
    showSource(reply.thumbnail || null);
    state.named = true;
    if (state.calculator) {
      // Its own names, shown as it holds them; the next picture makes its own.
      state.pictureName = '';
      state.typed = { variable: false, title: false };
      $('variable').value = reply.variable;
      $('title').value = reply.display;
    } else {
      state.pictureName = file.name;
      propose('variable', variableFor(file.name));
      propose('title', ''); // the page makes no display name for a picture
    }
    showPrepared(reply);
  }

  async function prepareAgain() {
    if (state.chart) {
      showPrepared(await work({ type: 'chart', options: preparing() }));
      return;
    }
    if (state.pictureName === '' || state.calculator) {
      return;
    }
    showPrepared(await work({ type: 'prepare', options: preparing() }));
  }

  // The calibration chart takes the picture's place, named "chart".
  async function showChart() {
    await started;
    state.chart = true;
    state.calculator = false;
    state.pictureName = 'chart.bmp';
    note('');
    showSource(null);
    propose('variable', 'chart');
    propose('title', '');
    state.named = true;
    showPrepared(await work({ type: 'chart', options: preparing() }));
  }

  function save(bytes, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    // The download has taken the bytes by the time a minute has passed.
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  async function download8xp() {
    const reply = await work({
      type: 'write8xp', variable: $('variable').value, title: $('title').value,
    });
    if (!reply.bytes) {
      say(reply.failed || reply.line, true);
      return;
    }
    save(reply.bytes, reply.name);
    say(reply.line, false);
  }

  async function downloadBmp() {
    const name = fileName($('variable').value, false);
    const bmpName = `${name === null ? 'picture' : name.slice(0, -kExtension.length)}.bmp`;
    const reply = await work({ type: 'writeBmp', name: bmpName });
    if (!reply.bytes) {
      say(reply.failed || reply.line, true);
      return;
    }
    save(reply.bytes, bmpName);
    say(reply.line, false);
  }

  function takeFrom(input, calculator) {
    input.addEventListener('change', (event) => {
      document.documentElement.dataset.chosenAt = String(event.timeStamp);
      if (input.files.length > 0) {
        note('');
        openFile(input.files[0], calculator).finally(settled);
      }
      input.value = ''; // the same file again is a new choice
    });
  }

  // Files dropped or pasted: the first is taken as a chosen one (a .8xp
  // previewed), and the page says so where there were more.
  function takeFirst(files, how) {
    const file = files[0];
    note(files.length > 1
      ? `${files.length} files were ${how}; the first, ${file.name}, is taken.` : '');
    openFile(file, file.name.toLowerCase().endsWith(kExtension)).finally(settled);
  }

  // A picture pasted from the clipboard, wherever the focus is; text pasted
  // into a name goes there as usual.
  function acceptPastes() {
    document.addEventListener('paste', (event) => {
      const files = event.clipboardData ? [...event.clipboardData.files] : [];
      if (files.length > 0) {
        event.preventDefault();
        takeFirst(files, 'pasted');
      }
    });
  }

  function acceptDrops() {
    const drop = $('drop');
    document.addEventListener('dragover', (event) => {
      event.preventDefault();
      drop.classList.add('over');
    });
    document.addEventListener('dragleave', (event) => {
      if (event.relatedTarget === null) {
        drop.classList.remove('over');
      }
    });
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      drop.classList.remove('over');
      const files = event.dataTransfer ? [...event.dataTransfer.files] : [];
      if (files.length > 0) {
        takeFirst(files, 'dropped');
      }
    });
  }

  // Each option's <select> keeps the values the core takes and starts at
  // the core's default, adding it where the page does not know it.
  function takeDefaults() {
    for (const id of kOptions) {
      const select = $(id);
      for (const option of [...select.options]) {
        checker._zw_default_options();
        if (withString(id, (n) => withString(option.value, (v) => checker._zw_set_option(n, v))) === 0) {
          option.remove();
        }
      }
      const value = withString(id, (n) => checker.UTF8ToString(checker._zw_default_option(n)));
      if (![...select.options].some((option) => option.value === value)) {
        select.add(new Option(value, value), 0);
      }
      select.value = value;
    }
  }

  let started = null;

  async function start() {
    takeFrom($('picture'), false);
    takeFrom($('calcfile'), true);
    acceptDrops();
    acceptPastes();
    const andSettle = (action) => () => action().finally(settled);
    for (const id of kOptions) {
      $(id).addEventListener('change', andSettle(prepareAgain));
    }
    for (const id of ['variable', 'title']) {
      $(id).addEventListener('input', () => {
        state.typed[id] = $(id).value !== ''; // emptied, the page may fill it again
        state.named = true;
        checkNames();
      });
    }
    $('chart').addEventListener('click', andSettle(showChart));
    $('download-8xp').addEventListener('click', andSettle(download8xp));
    $('download-bmp').addEventListener('click', andSettle(downloadBmp));
    await Promise.resolve(); // `started` is set before anything awaits it
    const forWorker = wasm.slice();
    const [mainCore] = await Promise.all([
      ZorvanelCore({ wasmBinary: wasm }),
      work({ type: 'start', wasm: forWorker }, [forWorker.buffer]),
    ]);
    checker = mainCore;
    takeDefaults();
    checkNames();
    document.documentElement.dataset.ready = 'true';
  }

  started = start();
})();
