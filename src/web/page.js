// languide in a page: runs the module (web.h) and draws its 80 x 25 cells
// on the canvas with the PC's 8 x 16 font, takes keys as the BIOS gives
// them, and hands the program the diskette's files from a folder, an image
// or a zip archive that the user opens, or from the example diskette inside
// the page. Nothing leaves the page: every file is read in memory.
"use strict";

const ROWS = 25, COLUMNS = 80, CELL_WIDTH = 8, CELL_HEIGHT = 16;
const SCREEN_BYTES = ROWS * COLUMNS * 2;
// The longest name of a file that the program may ask for.
const LONGEST_NAME = 1024;
// The most bytes a diskette source may hold in memory.
const LARGEST_SOURCE = 64 * 1024 * 1024;
// The PC's cursor blinks every 16 frames of 60 Hz.
const BLINK_MS = 267;
const ASYNCIFY_UNWINDING = 1, ASYNCIFY_REWINDING = 2;
// The status of an end that only a fault inside the program can cause.
const INTERNAL_FAULT = 255;

function FromBase64(text) {
  const bytes = atob(text);
  const out = new Uint8Array(bytes.length);
  for (let k = 0; k < bytes.length; ++k) out[k] = bytes.charCodeAt(k);
  return out;
}

// Names are kept as byte strings (one character per byte), as the program's
// DOS names come; a name of the host (a folder's file) as its UTF-8 bytes.
function ByteString(bytes) {
  let text = "";
  for (const byte of bytes) text += String.fromCharCode(byte);
  return text;
}
const HostName = (name) => ByteString(new TextEncoder().encode(name));
const Lower = (name) => name.replace(/[A-Z]/g, (c) => c.toLowerCase());

// ---------------------------------------------------------------------------
// Diskettes: a tree of folders (Map of name to entry) and files (bytes).

class Folder {
  constructor() { this.entries = new Map(); }
  // The entry that one part of a DOS name finds: the part itself, else of
  // the entries equal to it without regard to case the first in byte order.
  find(part) {
    if (this.entries.has(part)) return this.entries.get(part);
    let found = null;
    for (const name of [...this.entries.keys()].sort()) {
      if (Lower(name) === Lower(part)) { found = this.entries.get(name); break; }
    }
    return found;
  }
  // Adds `bytes` at `path` (parts between "/"), making the folders on the way.
  add(path, bytes) {
    const parts = path.split("/").filter((part) => part !== "" && part !== ".");
    if (parts.length === 0 || parts.includes("..")) return;
    let folder = this;
    for (const part of parts.slice(0, -1)) {
      let next = folder.entries.get(part);
      if (!(next instanceof Folder)) {
        if (next !== undefined) return;
        next = new Folder();
        folder.entries.set(part, next);
      }
      folder = next;
    }
    const last = parts[parts.length - 1];
    if (!folder.entries.has(last)) folder.entries.set(last, bytes);
  }
  // The file that a DOS name finds, `\` or `/` between folders; null when
  // none does or the name ends in a folder.
  open(name) {
    const parts = name.split(/[\\/]/).filter((part) => part !== "");
    let entry = this;
    for (const part of parts) {
      if (!(entry instanceof Folder)) return null;
      entry = part === "." ? entry : entry.find(part);
      if (entry === null) return null;
    }
    return entry instanceof Uint8Array ? entry : null;
  }
  // The diskette's own folder: this one when it holds MAINMENU.TXT, else the
  // first folder in name order that holds it, else this one.
  diskette() {
    const holding = (folder) => {
      if (folder.open("MAINMENU.TXT") !== null) return folder;
      for (const name of [...folder.entries.keys()].sort()) {
        const entry = folder.entries.get(name);
        const found = entry instanceof Folder ? holding(entry) : null;
        if (found !== null) return found;
      }
      return null;
    };
    return holding(this) || this;
  }
}

// ---------------------------------------------------------------------------
// Zip archives: the central directory read here, the deflated members
// inflated by the browser's own DecompressionStream. A member that cannot be
// read (encrypted, another method, damaged) is left out, as a file that
// cannot be opened.

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();
function Crc32(bytes) {
  let crc = 0xFFFFFFFF;
  for (const byte of bytes) crc = CRC_TABLE[(crc ^ byte) & 0xFF] ^ (crc >>> 8);
  return (crc ^ 0xFFFFFFFF) >>> 0;
}

const IsZip = (bytes) =>
  bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4B &&
  ((bytes[2] === 3 && bytes[3] === 4) || (bytes[2] === 5 && bytes[3] === 6));

// `size` bytes inflated from `bytes`, or null when they do not inflate to
// exactly that many.
async function Inflate(bytes, size) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
  const reader = stream.getReader();
  const out = new Uint8Array(size);
  let filled = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (filled + value.length > size) { reader.cancel(); return null; }
      out.set(value, filled);
      filled += value.length;
    }
  } catch (error) {
    return null;
  }
  return filled === size ? out : null;
}

async function ReadZip(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const u16 = (at) => view.getUint16(at, true), u32 = (at) => view.getUint32(at, true);
  let end = -1;
  for (let at = bytes.length - 22; at >= Math.max(0, bytes.length - 22 - 0xFFFF); --at) {
    if (u32(at) === 0x06054B50) { end = at; break; }
  }
  if (end < 0) throw new Error("this zip archive has no central directory");
  const count = u16(end + 10);
  let at = u32(end + 16);
  const root = new Folder();
  let total = 0;
  for (let k = 0; k < count; ++k) {
    if (at + 46 > bytes.length || u32(at) !== 0x02014B50) break;
    const flags = u16(at + 8), method = u16(at + 10), crc = u32(at + 16);
    const packed = u32(at + 20), size = u32(at + 24);
    const nameLength = u16(at + 28), extraLength = u16(at + 30), commentLength = u16(at + 32);
    const local = u32(at + 42);
    const name = ByteString(bytes.subarray(at + 46, at + 46 + nameLength));
    at += 46 + nameLength + extraLength + commentLength;
    if (name.endsWith("/") || (flags & 1) !== 0) continue;  // a folder; encrypted
    if (local + 30 > bytes.length || u32(local) !== 0x04034B50) continue;
    const start = local + 30 + u16(local + 26) + u16(local + 28);
    if (start + packed > bytes.length || (total += size) > LARGEST_SOURCE) continue;
    const data = bytes.subarray(start, start + packed);
    let member = null;
    if (method === 0 && packed === size) member = data.slice();
    if (method === 8) member = await Inflate(data, size);
    if (member !== null && Crc32(member) === crc) root.add(name.replaceAll("\\", "/"), member);
  }
  return root;
}

// ---------------------------------------------------------------------------
// Where diskettes come from.

async function BytesOfFile(file) {
  if (file.size > LARGEST_SOURCE) throw new Error(`${file.name} is larger than 64 MB`);
  return new Uint8Array(await file.arrayBuffer());
}

// A single file: a zip archive, else a FAT diskette image. An archive
// without MAINMENU.TXT opens the first of its images, in name order, that
// holds one.
async function DisketteOfBytes(bytes, image) {
  if (!IsZip(bytes)) return image(bytes).diskette();
  const archive = await ReadZip(bytes);
  const diskette = archive.diskette();
  if (diskette.open("MAINMENU.TXT") !== null) return diskette;
  for (const name of [...archive.entries.keys()].sort()) {
    const member = archive.entries.get(name);
    if (!(member instanceof Uint8Array) || IsZip(member)) continue;
    try {
      const inner = image(member).diskette();
      if (inner.open("MAINMENU.TXT") !== null) return inner;
    } catch (error) {
      // not an image: the next member
    }
  }
  return diskette;
}

// The files a directory picker gives, their paths starting with the picked
// folder's name.
async function DisketteOfPickedFiles(files) {
  const root = new Folder();
  let total = 0;
  for (const file of files) {
    if ((total += file.size) > LARGEST_SOURCE) throw new Error("the folder holds more than 64 MB");
    const path = (file.webkitRelativePath || file.name).split("/").slice(1).join("/") || file.name;
    root.add(HostName(path), new Uint8Array(await file.arrayBuffer()));
  }
  return root.diskette();
}

// A dropped folder, read through its entries.
async function DisketteOfDroppedFolder(entry) {
  const root = new Folder();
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
          root.add(HostName(name), new Uint8Array(await file.arrayBuffer()));
        }
      }
    }
  };
  await walk(entry, "");
  return root.diskette();
}

// ---------------------------------------------------------------------------
// The PC: one run of the program on a fresh instance of the module.

// The imports of an instance that never runs the program.
const NO_PAGE = new Proxy({}, { get: () => () => 0 });

class ProcessEnd {
  constructor(status) { this.status = status; }
}

class Run {
  constructor(module, diskette, onWait, onEnd) {
    this.diskette = diskette;
    this.files = [];
    this.output = [];
    this.status = null;
    this.fault = null;
    this.waiting = false;
    this.onWait = onWait;
    this.onEnd = onEnd;
    const env = {
      wait_key: () => this.waitKey(),
      open_file: (name) => this.openFile(name),
      read_file: (handle, buffer, size) => this.readFile(handle, buffer, size),
      close_file: (handle) => { this.files[handle] = null; },
      write_output: (text, length) => { for (const byte of this.bytes(text, length)) this.output.push(byte); },
      end_process: (status) => { throw new ProcessEnd(status); },
    };
    this.exports = new WebAssembly.Instance(module, { env }).exports;
    this.exports.__wasm_call_ctors();
  }
  bytes(at, length) { return new Uint8Array(this.exports.memory.buffer, at, length); }
  cells() { return this.bytes(this.exports.languide_cells(), SCREEN_BYTES); }

  start() { this.resume(); }
  key(code) {
    if (this.status !== null) return false;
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

  openFile(at) {
    const memory = new Uint8Array(this.exports.memory.buffer);
    const end = memory.subarray(at, at + LONGEST_NAME + 1).indexOf(0);
    if (end < 0) return -1;  // no file has a name this long
    const bytes = this.diskette.open(ByteString(memory.subarray(at, at + end)));
    if (bytes === null) return -1;
    let handle = this.files.indexOf(null);
    if (handle < 0) handle = this.files.length;
    this.files[handle] = { bytes, at: 0 };
    return handle;
  }
  readFile(handle, buffer, size) {
    const file = this.files[handle];
    if (!file) return 0;
    const part = file.bytes.subarray(file.at, file.at + size);
    this.bytes(buffer, part.length).set(part);
    file.at += part.length;
    return part.length;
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
  constructor(module, font, example) {
    this.module = module;
    this.font = font;
    this.example = example;
    this.canvas = document.getElementById("screen");
    this.context = this.canvas.getContext("2d");
    this.image = this.context.createImageData(COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT);
    this.rows = [...document.querySelectorAll("#rows > div")];
    this.notice = document.getElementById("notice");
    this.again = document.getElementById("again");
    this.cursorAt = { row: 0, column: 0 };
    this.blinkOn = true;
    this.blinkTimer = null;
    this.diskette = null;
    this.run = null;
    // The module's constants, read once from an instance of its own.
    const probe = new WebAssembly.Instance(module, { env: NO_PAGE }).exports;
    const palette = new Uint32Array(probe.memory.buffer, probe.languide_palette(), 16);
    this.palette = [...palette].map((rgb) => [rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF]);
    this.unicode = [...Array(256).keys()].map((code) => String.fromCodePoint(probe.languide_unicode(code)));
    this.scanCodes = [...Array(128).keys()].map((ch) => probe.languide_scan_code(ch));
  }

  // A fresh PC on `diskette`, the program started.
  start(diskette) {
    this.diskette = diskette;
    this.stopBlink();
    this.again.hidden = true;
    this.say("");
    this.run = new Run(this.module, diskette, () => this.draw(), (run) => this.ended(run));
    this.run.start();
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

  // A key as the BIOS gives it: scan code x 256 + ASCII code; null for a key
  // that the page leaves to the browser.
  codeOf(event) {
    const named = NAMED_KEYS[event.key];
    if (named !== undefined) {
      if (event.key === "Tab" && event.shiftKey) return 0x0F00;
      return named;
    }
    if (event.key.length !== 1 || event.metaKey) return null;
    const ch = event.key.charCodeAt(0);
    if (ch > 0x7E) return UNKNOWN_KEY;
    if (ch < 0x20) return null;
    // The keypad's digits with NumLock on: the keypad key's own scan code.
    const keypad = KEYPAD_SCANS[event.code];
    if (keypad !== undefined) return keypad << 8 | ch;
    // AltGr, which some systems report as Ctrl and Alt, types characters.
    const typed = event.getModifierState && event.getModifierState("AltGraph");
    const letter = /[a-z]/i.test(event.key);
    if (!typed && event.altKey && letter) return this.scanCodes[ch] << 8;
    if (!typed && event.ctrlKey && letter) return this.scanCodes[ch] << 8 | (ch & 0x1F);
    if (!typed && (event.ctrlKey || event.altKey)) return null;
    return this.scanCodes[ch] << 8 | ch;
  }

  async open(source) {
    try {
      this.say("Reading the diskette...");
      this.start(await source());
      this.canvas.focus();
    } catch (error) {
      this.say(`The diskette cannot be read: ${error.message}`);
    }
  }
}

const NAMED_KEYS = {
  ArrowUp: 0x4800, ArrowDown: 0x5000, ArrowLeft: 0x4B00, ArrowRight: 0x4D00,
  PageUp: 0x4900, PageDown: 0x5100, Home: 0x4700, End: 0x4F00, Insert: 0x5200, Delete: 0x5300,
  F1: 0x3B00, F2: 0x3C00, F3: 0x3D00, F4: 0x3E00, F5: 0x3F00, F6: 0x4000, F7: 0x4100,
  F8: 0x4200, F9: 0x4300, F10: 0x4400, F11: 0x8500, F12: 0x8600,
  Enter: 0x1C0D, Escape: 0x011B, " ": 0x3920, Tab: 0x0F09, Backspace: 0x0E08,
  Clear: 0x4C00,   // keypad 5 with NumLock off
  Cancel: 0x0000,  // Ctrl-Break
};
// The keypad's keys that type a character, by their scan codes.
const KEYPAD_SCANS = {
  Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4A, Numpad4: 0x4B,
  Numpad5: 0x4C, Numpad6: 0x4D, NumpadAdd: 0x4E, Numpad1: 0x4F, Numpad2: 0x50, Numpad3: 0x51,
  Numpad0: 0x52, NumpadDecimal: 0x53, NumpadMultiply: 0x37, NumpadDivide: 0x35,
};
// A key that types a character the PC's keyboard has no code for: some code
// whose scan byte is not 0, as every key of the keyboard has.
const UNKNOWN_KEY = 0xFF00;

// Diskette images through the module's own FAT reader (diskette/fat.h), on an
// instance of their own: every folder listed and every file read out once.
// A folder or file that the reader finds damaged is left out, as one that
// cannot be opened.
const IMAGE_ENTRY_BYTES = 20, IMAGE_LIST_ROOM = 1024, IMAGE_DEPTH = 16, IMAGE_FILES = 4096;
function ImageReader(module) {
  return (bytes) => {
    const exports = new WebAssembly.Instance(module, { env: NO_PAGE }).exports;
    exports.__wasm_call_ctors();
    const memory = () => new Uint8Array(exports.memory.buffer);
    const place = (data) => {
      const at = exports.languide_allocate(Math.max(1, data.length));
      if (at === 0) throw new Error("the image does not fit in memory");
      memory().set(data, at);
      return at;
    };
    const text = (at, longest) => {
      const all = memory();
      let end = at;
      while (end < at + longest && all[end] !== 0) ++end;
      return ByteString(all.subarray(at, end));
    };
    const withName = (name, use) => {
      const at = place(Uint8Array.from([...name, "\0"], (c) => c.charCodeAt(0)));
      try { return use(at); } finally { exports.languide_release(at); }
    };
    const image = place(bytes);
    const problem = exports.languide_image_open(image, bytes.length);
    if (problem !== 0) {
      throw new Error("this is neither a zip archive nor a diskette image: " +
                      text(exports.languide_image_problem(problem), 200));
    }
    const root = new Folder();
    const list = exports.languide_allocate(IMAGE_ENTRY_BYTES * IMAGE_LIST_ROOM);
    let total = 0, files = 0;
    const walk = (path, depth) => {
      const count = withName(path, (at) => exports.languide_image_list(at, list, IMAGE_LIST_ROOM));
      const view = new DataView(exports.memory.buffer);
      const entries = [];
      for (let k = 0; k < count; ++k) {
        const at = list + k * IMAGE_ENTRY_BYTES;
        entries.push({ name: text(at, 13), directory: memory()[at + 13] !== 0,
                       size: view.getUint32(at + 16, true) });
      }
      for (const entry of entries) {
        const inner = path === "" ? entry.name : `${path}\\${entry.name}`;
        if (++files > IMAGE_FILES) throw new Error("the image holds too many files");
        if (entry.directory) {
          if (depth < IMAGE_DEPTH) walk(inner, depth + 1);
          continue;
        }
        if ((total += entry.size) > LARGEST_SOURCE) throw new Error("the image holds more than 64 MB");
        const buffer = exports.languide_allocate(Math.max(1, entry.size));
        if (buffer === 0) throw new Error("the image does not fit in memory");
        const read = withName(inner, (at) => exports.languide_image_read(at, buffer, entry.size));
        if (read === 0) root.add(inner.replaceAll("\\", "/"), memory().slice(buffer, buffer + entry.size));
        exports.languide_release(buffer);
      }
    };
    walk("", 0);
    return root;
  };
}

async function Main() {
  const parts = {};
  for (const name of ["module", "font", "example"]) {
    parts[name] = FromBase64(document.getElementById(name).textContent.trim());
  }
  const module = await WebAssembly.compile(parts.module);
  const page = new Page(module, parts.font, null);
  const image = ImageReader(module);
  const example = async () => (await ReadZip(parts.example)).diskette();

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
    const code = page.codeOf(event);
    if (code === null || page.run === null) return;
    event.preventDefault();
    window.languide.key(code);
  });
  for (const button of document.querySelectorAll("#touch button")) {
    button.addEventListener("pointerdown", (event) => event.preventDefault());
    button.addEventListener("click", () => window.languide.key(parseInt(button.dataset.code, 16)));
  }
  page.again.addEventListener("click", () => { page.start(page.diskette); page.canvas.focus(); });
  document.getElementById("folder").addEventListener("change", (event) => {
    const files = [...event.target.files];
    if (files.length) page.open(() => DisketteOfPickedFiles(files));
    event.target.value = "";
  });
  document.getElementById("file").addEventListener("change", (event) => {
    const file = event.target.files[0];
    if (file) page.open(async () => DisketteOfBytes(await BytesOfFile(file), image));
    event.target.value = "";
  });
  document.addEventListener("dragover", (event) => event.preventDefault());
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    const item = event.dataTransfer.items[0];
    const entry = item && item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    if (entry && entry.isDirectory) {
      page.open(() => DisketteOfDroppedFolder(entry));
    } else if (event.dataTransfer.files[0]) {
      const file = event.dataTransfer.files[0];
      page.open(async () => DisketteOfBytes(await BytesOfFile(file), image));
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
      return DisketteOfBytes(new Uint8Array(await response.arrayBuffer()), image);
    });
  } else {
    await page.open(example);
  }
}

Main();
