// languide in a page: runs the module (web.h) and draws its 80 x 25 cells
// on the canvas with the PC's 8 x 16 font, hands it the keys (which it
// decodes as the BIOS gives them), and hands it the bytes of the diskette:
// a folder's files, an image or a zip archive that the user opens, or the
// example diskette inside the page. The module reads them itself, as the
// terminal program does; the page only inflates what it asks for. Nothing
// leaves the page: every file is read in memory.
"use strict";

const ROWS = 25, COLUMNS = 80, CELL_WIDTH = 8, CELL_HEIGHT = 16;
const SCREEN_BYTES = ROWS * COLUMNS * 2;
// The most bytes a diskette source may hold in memory.
const LARGEST_SOURCE = 64 * 1024 * 1024;
// The PC's cursor blinks every 16 frames of 60 Hz.
const BLINK_MS = 267;
const ASYNCIFY_UNWINDING = 1, ASYNCIFY_REWINDING = 2;
// The status of an end that only a fault inside the program can cause.
const INTERNAL_FAULT = 255;
// What an opening of the diskette gives (web.h).
const SOURCE_OPENED = 0, SOURCE_ASKS = 1, SOURCE_OUT_OF_MEMORY = 3;
// The module's records of what it asks to be unpacked (web.h, PageAsk).
const ASK_BYTES = 28;
// The modifiers of a key (web.h).
const SHIFT = 1, CONTROL = 2, ALT = 4, META = 8, ALT_GRAPH = 16;

function FromBase64(text) {
  const bytes = atob(text);
  const out = new Uint8Array(bytes.length);
  for (let k = 0; k < bytes.length; ++k) out[k] = bytes.charCodeAt(k);
  return out;
}

// `size` bytes inflated from the deflated `bytes` (all of them, or the
// first `size` when not `whole`), by the browser's own DecompressionStream,
// written to it directly (a Blob's stream costs ten times as much a
// member); null when they do not inflate to that many.
async function Inflate(bytes, size, whole) {
  const inflater = new DecompressionStream("deflate-raw");
  const writer = inflater.writable.getWriter();
  writer.write(bytes.slice()).catch(() => {});
  writer.close().catch(() => {});
  const reader = inflater.readable.getReader();
  const out = new Uint8Array(size);
  let filled = 0;
  try {
    while (filled < size || whole) {
      const { done, value } = await reader.read();
      if (done) break;
      if (value.length > size - filled && whole) { reader.cancel(); return null; }
      out.set(value.subarray(0, size - filled), filled);
      filled += Math.min(value.length, size - filled);
    }
    if (filled === size && !whole) reader.cancel();
  } catch (error) {
    return null;
  }
  return filled === size ? out : null;
}

// ---------------------------------------------------------------------------
// Where diskettes come from: the bytes of one file (an image or a zip), or
// the files of a folder as [path, bytes], which the module opens.

async function BytesOfFile(file) {
  if (file.size > LARGEST_SOURCE) throw new Error(`${file.name} is larger than 64 MB`);
  return new Uint8Array(await file.arrayBuffer());
}

// The files a directory picker gives, their paths starting with the picked
// folder's name.
async function FilesOfPicked(files) {
  const out = [];
  let total = 0;
  for (const file of files) {
    if ((total += file.size) > LARGEST_SOURCE) throw new Error("the folder holds more than 64 MB");
    const path = (file.webkitRelativePath || file.name).split("/").slice(1).join("/") || file.name;
    out.push([path, new Uint8Array(await file.arrayBuffer())]);
  }
  return { files: out };
}

// A dropped folder, read through its entries.
async function FilesOfDropped(entry) {
  const out = [];
  let total = 0;
  const walk = async (folder, path) => {
    const reader = folder.createReader();
    for (;;) {
      const batch = await new Promise((done, failed) => reader.readEntries(done, failed));
      if (batch.length === 0) return;
      for (const child of batch) {
        const name = path + child.name;
        if (child.isDirectory) {
          await walk(child, name + "/");
        } else {
          const file = await new Promise((done, failed) => child.file(done, failed));
          if ((total += file.size) > LARGEST_SOURCE) throw new Error("the folder holds more than 64 MB");
          out.push([name, new Uint8Array(await file.arrayBuffer())]);
        }
      }
    }
  };
  await walk(entry, "");
  return { files: out };
}

// ---------------------------------------------------------------------------
// The PC: the module's one instance, for the page's life, and one run of the
// program on it.

class ProcessEnd {
  constructor(status) { this.status = status; }
}

// The one instance: the module's constants, its key decoder and every run.
// A run takes it over as a PC is switched on afresh: the stack where it
// began, asyncify at rest, every global of the module back to its start.
class Machine {
  constructor(module) {
    this.run = null;
    const env = {
      wait_key: () => this.run.waitKey(),
      write_output: (text, length) => this.run.write(text, length),
      end_process: (status) => { throw new ProcessEnd(status); },
    };
    this.exports = new WebAssembly.Instance(module, { env }).exports;
    this.exports.__wasm_call_ctors();
    this.stack = this.exports.__stack_pointer.value;
  }
  take(run) {
    const ex = this.exports;
    if (ex.asyncify_get_state() === ASYNCIFY_UNWINDING) ex.asyncify_stop_unwind();
    if (ex.asyncify_get_state() === ASYNCIFY_REWINDING) ex.asyncify_stop_rewind();
    ex.__stack_pointer.value = this.stack;
    ex.languide_reset();
    this.run = run;
    return ex;
  }
}

class Run {
  constructor(machine, onWait, onEnd) {
    this.output = [];
    this.status = null;
    this.fault = null;
    this.waiting = false;
    this.onWait = onWait;
    this.onEnd = onEnd;
    this.machine = machine;
    this.exports = machine.take(this);
  }
  write(text, length) { for (const byte of this.bytes(text, length)) this.output.push(byte); }
  bytes(at, length) { return new Uint8Array(this.exports.memory.buffer, at, length); }
  cells() { return this.bytes(this.exports.languide_cells(), SCREEN_BYTES); }

  // `bytes` in a room of the module's, which the call after takes; 0 when
  // the memory cannot be had.
  room(bytes) {
    const at = this.exports.languide_room(bytes.length);
    if (at !== 0) this.bytes(at, bytes.length).set(bytes);
    return at;
  }
  // Hands the diskette source over to the module, which opens it, and
  // unpacks what it asks for, one member after another; an Error with the
  // module's words when it holds no diskette. Past the page's memory the
  // run ends for want of it once started.
  async load(source) {
    const ex = this.exports;
    let state;
    if (source.bytes) {
      state = ex.languide_open_file(this.room(source.bytes), source.bytes.length);
    } else {
      for (const [path, bytes] of source.files) {
        const name = new TextEncoder().encode(path);
        if (!ex.languide_hand_over(this.room(name), name.length, this.room(bytes), bytes.length)) break;
      }
      state = ex.languide_open_folder();
    }
    while (state === SOURCE_ASKS) {
      const table = ex.languide_asks(), count = ex.languide_ask_count();
      for (let at = table; at < table + count * ASK_BYTES; at += ASK_BYTES) {
        const [deflated, packed, packedSize, out, size, whole] = new Uint32Array(ex.memory.buffer, at, ASK_BYTES / 4);
        const given = deflated ? await Inflate(this.bytes(packed, packedSize), size, whole) : null;
        if (given === null) continue;
        this.bytes(out, size).set(given);
        new Uint32Array(ex.memory.buffer, at, ASK_BYTES / 4)[6] = 1;
      }
      state = ex.languide_continue();
    }
    if (state !== SOURCE_OPENED && state !== SOURCE_OUT_OF_MEMORY) {
      const problem = this.bytes(ex.languide_problem(), 160);
      throw new Error(new TextDecoder().decode(problem.subarray(0, problem.indexOf(0))));
    }
  }

  start() { this.resume(); }
  key(code) {
    if (this.status !== null || this.machine.run !== this) return false;
    const taken = this.exports.languide_push_key(code & 0xFFFF);
    if (this.waiting) {
      this.waiting = false;
      this.exports.asyncify_start_rewind(this.data);
      this.resume();
    }
    return taken;
  }

  // Runs the program until it waits for a key or ends.
  resume() {
    try {
      this.exports.languide_main();
    } catch (error) {
      // Anything but the program's own end is a fault inside it (a trap of
      // the module): it ends as the DOS program does at an internal fault.
      this.status = error instanceof ProcessEnd ? error.status : INTERNAL_FAULT;
      this.fault = error instanceof ProcessEnd ? null : String(error);
      this.onEnd(this);
      return;
    }
    if (this.exports.asyncify_get_state() === ASYNCIFY_UNWINDING) {
      this.exports.asyncify_stop_unwind();
      this.waiting = true;
      this.onWait(this);
    }
  }
  waitKey() {
    if (this.exports.asyncify_get_state() === ASYNCIFY_REWINDING) {
      this.exports.asyncify_stop_rewind();
      return;
    }
    this.data = this.exports.languide_asyncify_data();
    this.exports.asyncify_start_unwind(this.data);
  }

  // What the PC's screen shows once the program has ended: its standard
  // output written by the BIOS's teletype from the top left corner of the
  // screen as the program left it, each LF as CR LF as the DOS program
  // writes it. The cursor's place after it.
  writeOutput() {
    const cells = this.cells();
    let row = 0, column = 0;
    const scroll = () => {
      cells.copyWithin(0, COLUMNS * 2);
      for (let k = (ROWS - 1) * COLUMNS * 2; k < SCREEN_BYTES; k += 2) cells.set([0x20, 0x07], k);
      row = ROWS - 1;
    };
    for (const byte of this.output) {
      if (byte === 0x0A) {
        column = 0;
        if (++row === ROWS) scroll();
      } else if (byte === 0x0D) {
        column = 0;
      } else if (byte === 0x08) {
        column = Math.max(0, column - 1);
      } else if (byte !== 0x07) {
        cells[2 * (row * COLUMNS + column)] = byte;
        if (++column === COLUMNS) {
          column = 0;
          if (++row === ROWS) scroll();
        }
      }
    }
    return { row, column };
  }
}

// ---------------------------------------------------------------------------
// The page.

class Page {
  constructor(module, font) {
    this.font = font;
    this.canvas = document.getElementById("screen");
    this.context = this.canvas.getContext("2d");
    this.image = this.context.createImageData(COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT);
    this.rows = [...document.querySelectorAll("#rows > div")];
    this.notice = document.getElementById("notice");
    this.again = document.getElementById("again");
    this.cursorAt = { row: 0, column: 0 };
    this.blinkOn = true;
    this.blinkTimer = null;
    this.source = null;
    this.run = null;
    // The module's constants and its key decoder, on its one instance.
    this.machine = new Machine(module);
    this.probe = this.machine.exports;
    const palette = new Uint32Array(this.probe.memory.buffer, this.probe.languide_palette(), 16);
    this.palette = [...palette].map((rgb) => [rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF]);
    this.unicode = [...Array(256).keys()].map((code) => String.fromCodePoint(this.probe.languide_unicode(code)));
  }

  // A PC switched on afresh on the diskette in `source`, the program
  // started; an Error when the source holds none, and the PC before
  // starts again on its own diskette.
  async start(source) {
    this.stopBlink();
    const run = new Run(this.machine, () => this.draw(), (ended) => this.ended(ended));
    try {
      await run.load(source);
    } catch (error) {
      if (this.source !== null && source !== this.source) await this.start(this.source);
      throw error;
    }
    this.source = source;
    this.again.hidden = true;
    this.say("");
    this.run = run;
    run.start();
  }

  ended(run) {
    this.cursorAt = run.writeOutput();
    this.draw();
    this.say(run.fault ? `The program stopped at a fault (${run.fault}).` :
             run.status === 0 ? "The program has ended." :
             `The program has ended with status ${run.status}.`);
    this.again.hidden = false;
  }

  say(text) { this.notice.textContent = text; }

  cursorShown() {
    const shape = this.run.exports.languide_cursor();
    return (shape & 0x2000) === 0;
  }

  // The cells on the canvas, the cursor where it shows, and the rows as text.
  draw() {
    const cells = this.run.cells();
    const pixels = this.image.data;
    const width = COLUMNS * CELL_WIDTH;
    for (let cell = 0; cell < ROWS * COLUMNS; ++cell) {
      const glyph = cells[2 * cell] * CELL_HEIGHT, attrib = cells[2 * cell + 1];
      const fore = this.palette[attrib & 0x0F], back = this.palette[attrib >> 4 & 0x07];
      const x0 = cell % COLUMNS * CELL_WIDTH, y0 = Math.floor(cell / COLUMNS) * CELL_HEIGHT;
      for (let y = 0; y < CELL_HEIGHT; ++y) {
        const bits = this.font[glyph + y];
        let at = ((y0 + y) * width + x0) * 4;
        for (let x = 0; x < CELL_WIDTH; ++x, at += 4) {
          const colour = bits & (0x80 >> x) ? fore : back;
          pixels[at] = colour[0]; pixels[at + 1] = colour[1]; pixels[at + 2] = colour[2];
          pixels[at + 3] = 255;
        }
      }
    }
    this.context.putImageData(this.image, 0, 0);
    if (this.cursorShown()) {
      this.drawCursor(cells);
      this.startBlink();
    } else {
      this.stopBlink();
    }
    for (let row = 0; row < ROWS; ++row) {
      let text = "";
      for (let column = 0; column < COLUMNS; ++column) text += this.unicode[cells[2 * (row * COLUMNS + column)]];
      text = text.trimEnd();
      if (this.rows[row].textContent !== text) this.rows[row].textContent = text;
    }
  }

  // The cursor's scan lines in the colour of its cell's character.
  drawCursor(cells) {
    if (!this.blinkOn) return;
    const shape = this.run.exports.languide_cursor();
    const start = shape >> 8 & 0x1F, end = shape & 0x1F;
    const { row, column } = this.cursorAt;
    const [r, g, b] = this.palette[cells[2 * (row * COLUMNS + column) + 1] & 0x0F];
    this.context.fillStyle = `rgb(${r},${g},${b})`;
    for (let line = start; line <= Math.min(end, CELL_HEIGHT - 1); ++line) {
      this.context.fillRect(column * CELL_WIDTH, row * CELL_HEIGHT + line, CELL_WIDTH, 1);
    }
  }

  startBlink() {
    if (this.blinkTimer !== null) return;
    this.blinkTimer = setInterval(() => {
      this.blinkOn = !this.blinkOn;
      this.context.putImageData(this.image, 0, 0);
      this.drawCursor(this.run.cells());
    }, BLINK_MS);
  }
  stopBlink() {
    if (this.blinkTimer !== null) clearInterval(this.blinkTimer);
    this.blinkTimer = null;
    this.blinkOn = true;
  }

  // The largest whole number of pixels per font pixel that fits the window.
  scale() {
    const ratio = window.devicePixelRatio || 1;
    const bar = document.getElementById("bar").offsetHeight + document.getElementById("touch").offsetHeight;
    const room = Math.min(window.innerWidth * ratio / (COLUMNS * CELL_WIDTH),
                          (window.innerHeight - bar - 8) * ratio / (ROWS * CELL_HEIGHT));
    const factor = Math.max(1, Math.floor(room));
    this.canvas.style.width = `${COLUMNS * CELL_WIDTH * factor / ratio}px`;
    this.canvas.style.height = `${ROWS * CELL_HEIGHT * factor / ratio}px`;
  }

  // A key as the BIOS gives it (scan code x 256 + ASCII code), decoded by the
  // module from the event's key and code; null for a key that the page
  // leaves to the browser.
  codeOf(key, code = "", modifiers = 0) {
    const room = new Uint8Array(this.probe.memory.buffer, this.probe.languide_key_room(), 64);
    const encoder = new TextEncoder();
    const keyBytes = encoder.encodeInto(key, room).written;
    const codeBytes = encoder.encodeInto(code, room.subarray(keyBytes)).written;
    const decoded = this.probe.languide_key(keyBytes, keyBytes, codeBytes, modifiers);
    return decoded < 0 ? null : decoded;
  }
  codeOfEvent(event) {
    const held = (event.shiftKey ? SHIFT : 0) | (event.ctrlKey ? CONTROL : 0) | (event.altKey ? ALT : 0) |
      (event.metaKey ? META : 0) | (event.getModifierState && event.getModifierState("AltGraph") ? ALT_GRAPH : 0);
    return this.codeOf(event.key, event.code, held);
  }

  async open(source) {
    try {
      this.say("Reading the diskette...");
      await this.start(await source());
      this.canvas.focus();
    } catch (error) {
      this.say(`The diskette cannot be read: ${error.message}`);
    }
  }
}

async function Main() {
  const parts = {};
  for (const name of ["module", "font", "example"]) {
    parts[name] = FromBase64(document.getElementById(name).textContent.trim());
  }
  const module = await WebAssembly.compile(parts.module);
  const page = new Page(module, parts.font);
  const example = async () => ({ bytes: parts.example });

  // The JavaScript face, for tests and for a site that embeds the page.
  window.languide = {
    cells: () => (page.run ? page.run.cells().slice() : new Uint8Array(SCREEN_BYTES)),
    waiting: () => page.run !== null && page.run.waiting,
    key: (code) => page.run !== null && page.run.key(code),
    status: () => (page.run ? page.run.status : null),
  };

  // Keys reach the program through the face, as a site's own would.
  document.addEventListener("keydown", (event) => {
    const control = event.target.closest("button, input, a");
    if (control && ["Enter", " ", "Tab"].includes(event.key)) return;
    const code = page.codeOfEvent(event);
    if (code === null || page.run === null) return;
    event.preventDefault();
    window.languide.key(code);
  });
  for (const button of document.querySelectorAll("#touch button")) {
    button.addEventListener("pointerdown", (event) => event.preventDefault());
    button.addEventListener("click", () => window.languide.key(page.codeOf(button.dataset.key)));
  }
  page.again.addEventListener("click", () => page.open(async () => page.source));
  document.getElementById("folder").addEventListener("change", (event) => {
    const files = [...event.target.files];
    if (files.length) page.open(() => FilesOfPicked(files));
    event.target.value = "";
  });
  document.getElementById("file").addEventListener("change", (event) => {
    const file = event.target.files[0];
    if (file) page.open(async () => ({ bytes: await BytesOfFile(file) }));
    event.target.value = "";
  });
  document.addEventListener("dragover", (event) => event.preventDefault());
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    const item = event.dataTransfer.items[0];
    const entry = item && item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    if (entry && entry.isDirectory) {
      page.open(() => FilesOfDropped(entry));
    } else if (event.dataTransfer.files[0]) {
      const file = event.dataTransfer.files[0];
      page.open(async () => ({ bytes: await BytesOfFile(file) }));
    }
  });
  window.addEventListener("resize", () => page.scale());
  page.scale();

  // A diskette that the address names (same site only), else the example.
  const named = new URLSearchParams(location.hash.slice(1)).get("diskette");
  if (named) {
    const url = new URL(named, location.href);
    await page.open(async () => {
      if (url.origin !== location.origin || location.protocol === "file:") {
        throw new Error(`${named} is not on this site`);
      }
      const response = await fetch(url, { credentials: "same-origin" });
      if (!response.ok) throw new Error(`${named}: ${response.status} ${response.statusText}`);
      return { bytes: new Uint8Array(await response.arrayBuffer()) };
    });
  } else {
    await page.open(example);
  }
}

Main();
