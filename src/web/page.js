// languide in a page: runs the module (web.h) and draws its 80 x 25 cells
// on the canvas with the PC's 8 x 16 font, hands it the keys (which it
// decodes as the BIOS gives them), and hands it the bytes of the diskette:
// a folder's files, an image or a zip archive that the user opens, or the
// example diskette inside the page. The module reads them itself, as the
// terminal program does; the page only inflates what it asks for. Nothing
// leaves the page: every file is read in memory.
"use strict";

const ROWS = 25, COLUMNS = 80, CELL_WIDTH = 8, CELL_HEIGHT = 16;
const PC_CODE_PAGE = 437;
const SCREEN_BYTES = ROWS * COLUMNS * 2;
// The most bytes a diskette source may hold in memory.
const LARGEST_SOURCE = 64 * 1024 * 1024;
// The PC's cursor blinks every 16 frames of 60 Hz.
const BLINK_MS = 267;
const ASYNCIFY_UNWINDING = 1, ASYNCIFY_REWINDING = 2;
// The status of an end that only a fault inside the program can cause.
const INTERNAL_FAULT = 255;
// The ends of a diskette without the program's files (the DOS program's).
const MENU_FILES_NOT_FOUND = 2, PATH_LIST_NOT_FOUND = 3;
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
  // A source that holds several diskettes opens the one it names
  // (source.diskette), else the first; this.diskettes then lists them all.
  async load(source) {
    const ex = this.exports;
    this.name(source.diskette || "");
    try {
      await this.loadNamed(source);
    } finally {
      this.diskettes = [];
      for (let k = 0, count = ex.languide_diskette_count(); k < count; ++k) {
        const path = this.bytes(ex.languide_diskette(k), ex.languide_diskette_length(k));
        this.diskettes.push(new TextDecoder().decode(path));
      }
      this.name("");
    }
  }
  name(path) {
    const bytes = new TextEncoder().encode(path);
    return this.exports.languide_name_diskette(bytes.length ? this.room(bytes) : 0, bytes.length);
  }
  async loadNamed(source) {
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
// What a screen reader hears: the screen read as what it shows, in words.
// Once a key is taken and the program waits again (or ends), one
// announcement of what changed: in the main menu the selected entry and its
// place, in the exit question the selected button, in the viewer the lines
// that came into view, else the new text. Frames, backdrop and marks are
// left out; the selected entry and button, which the PC shows by colour
// only, are found by their background.

const BOX_DOUBLE_VERTICAL = 0xBA, BOX_DOUBLE_DOWN_RIGHT = 0xC9, BOX_DOUBLE_UP_RIGHT = 0xC8;
// The viewer: its text in rows 2 to 20, columns 0 to 77, its title in row 22.
const VIEW_TOP = 2, VIEW_BOTTOM = 20, VIEW_COLUMNS = 78, TITLE_ROW = 22, KEY_ROW = ROWS - 1;

// Words without the PC's frames and marks: box lines, shades and blocks,
// runs of "=" around a mark, blanks run together.
function Words(text) {
  return text.replace(/[\u2500-\u259F\u25A0-\u25FF]/g, " ").replace(/={2,}/g, " ")
    .replace(/\s+/g, " ").trim();
}

// The key bar's words, its arrows and the Enter key's bent arrow said.
function KeyWords(text) {
  return Words(text.replace(/─*┘/g, " Enter ").replace(/[↑▲]/g, " Up ").replace(/[↓▼]/g, " Down ")
    .replace(/[←◄]/g, " Left ").replace(/[→►]/g, " Right ").replace(/↕/g, " Up Down "));
}

class Reader {
  constructor(unicode) {
    this.unicode = unicode;
    this.speech = document.getElementById("speech");
    this.menu = document.getElementById("menu");
    this.question = document.getElementById("question");
    this.questionText = document.getElementById("question-text");
    this.answers = { Yes: document.getElementById("answer-yes"), No: document.getElementById("answer-no") };
    this.keybar = document.getElementById("keybar");
    this.said = "";
    this.view = null;  // the viewer's lines as last read
    this.lines = [];   // every row's words as last read
  }

  text(cells, row, from = 0, to = COLUMNS) {
    let out = "";
    for (let column = from; column < to; ++column) out += this.unicode[cells[2 * (row * COLUMNS + column)]];
    return out;
  }
  background(cells, row, column) { return cells[2 * (row * COLUMNS + column) + 1] >> 4 & 0x07; }

  // The exit question: the row with Yes and No, the box around it, and the
  // button whose background is not the box's.
  findQuestion(cells) {
    for (let row = 0; row < ROWS; ++row) {
      const match = / (Yes) +(No) /.exec(this.text(cells, row));
      if (!match) continue;
      const yes = match.index + 1, no = match.index + match[0].lastIndexOf("No");
      let left = yes, right = no;
      while (left > 0 && cells[2 * (row * COLUMNS + left)] !== BOX_DOUBLE_VERTICAL) --left;
      while (right < COLUMNS - 1 && cells[2 * (row * COLUMNS + right)] !== BOX_DOUBLE_VERTICAL) ++right;
      let top = row, bottom = row;
      while (top > 0 && cells[2 * (top * COLUMNS + left)] !== BOX_DOUBLE_DOWN_RIGHT) --top;
      while (bottom < ROWS - 1 && cells[2 * (bottom * COLUMNS + left)] !== BOX_DOUBLE_UP_RIGHT) ++bottom;
      const box = this.background(cells, row, left + 1);
      const words = [];
      for (let line = top + 1; line < bottom; ++line) {
        if (line !== row) words.push(Words(this.text(cells, line, left + 1, right)));
      }
      const selected = this.background(cells, row, yes) !== box ? "Yes" :
        this.background(cells, row, no) !== box ? "No" : null;
      return { question: words.filter(Boolean).join(" "), selected };
    }
    return null;
  }

  // The main menu: a framed column of entries, the selected one on another
  // background than the rest.
  findMenu(cells, place) {
    for (let row = 1; row < ROWS - 1; ++row) {
      const line = this.text(cells, row);
      if (!/Main Menu/.test(line)) continue;
      const left = [...line].findIndex((c, k) => k > 0 && cells[2 * ((row + 1) * COLUMNS + k)] === BOX_DOUBLE_VERTICAL);
      if (left < 0) return null;
      let right = left + 1;
      while (right < COLUMNS && cells[2 * ((row + 1) * COLUMNS + right)] !== BOX_DOUBLE_VERTICAL) ++right;
      const entries = [];
      for (let k = row + 1; k < ROWS && cells[2 * (k * COLUMNS + left)] === BOX_DOUBLE_VERTICAL; ++k) {
        entries.push({ row: k, words: Words(this.text(cells, k, left + 1, right)),
                       back: this.background(cells, k, left + 2) });
      }
      const counts = new Map();
      for (const entry of entries) counts.set(entry.back, (counts.get(entry.back) || 0) + 1);
      const selected = entries.findIndex((entry) => entries.length > 1 && counts.get(entry.back) === 1);
      if (selected < 0) return null;
      const first = place.entry - selected;
      const placed = entries.map((entry, k) => ({ ...entry, place: first + k }));
      return { entries: placed, selected: placed[selected], count: place.entries };
    }
    return null;
  }

  // Reads the screen anew; `ended` once the program has ended. Says what
  // changed, once.
  read(cells, place, ended) {
    const lines = [...Array(ROWS).keys()].map((row) => Words(this.text(cells, row)));
    this.keybar.textContent = KeyWords(this.text(cells, KEY_ROW));
    const question = ended ? null : this.findQuestion(cells);
    const menu = ended || question ? null : this.findMenu(cells, place);
    const viewing = !ended && !question && !menu && this.text(cells, TITLE_ROW).startsWith(" Title :");
    let said;
    this.showQuestion(question);
    this.showMenu(menu);
    if (question) {
      said = question.selected ? `${question.question} Selected: ${question.selected}` : question.question;
    } else if (menu) {
      said = `${menu.selected.words}, ${menu.selected.place + 1} of ${menu.count}`;
    } else if (viewing) {
      said = this.newLines(cells);
    } else {
      // Anything else (the start-up box, a notice, a message at the end):
      // its rows that changed, in words.
      said = lines.filter((line, row) => line && line !== this.lines[row]).join("\n") || lines.filter(Boolean).join("\n");
    }
    if (!viewing) this.view = null;
    this.lines = lines;
    this.say(said);
  }

  // The viewer's lines that came into view: all of them at first, else
  // those past the lines it shared with the view before.
  newLines(cells) {
    const view = [];
    for (let row = VIEW_TOP; row <= VIEW_BOTTOM; ++row) view.push(Words(this.text(cells, row, 0, VIEW_COLUMNS)));
    const before = this.view;
    this.view = view;
    let fresh = view;
    if (before) {
      const height = view.length;
      // The shift of the view that keeps the most lines in their order.
      let best = null;
      for (let shift = -(height - 1); shift < height; ++shift) {
        let same = 0, all = 0;
        for (let k = 0; k < height; ++k) {
          const from = k + shift;
          if (from < 0 || from >= height) continue;
          ++all;
          if (view[k] === before[from]) ++same;
        }
        if (same === all && (best === null || Math.abs(shift) < Math.abs(best))) best = shift;
      }
      if (best === 0) return "No new lines.";
      if (best !== null) fresh = best > 0 ? view.slice(height - best) : view.slice(0, -best);
    }
    return fresh.filter(Boolean).join("\n") || "Blank lines.";
  }

  showQuestion(question) {
    this.question.hidden = !question;
    if (!question) return;
    this.questionText.textContent = question.question;
    for (const [name, element] of Object.entries(this.answers)) {
      element.setAttribute("aria-checked", String(question.selected === name));
    }
  }

  showMenu(menu) {
    this.menu.hidden = !menu;
    if (!menu) {
      this.menu.removeAttribute("aria-activedescendant");
      return;
    }
    const options = menu.entries.map((entry) => {
      const option = document.createElement("div");
      option.id = `entry-${entry.place}`;
      option.setAttribute("role", "option");
      option.setAttribute("aria-selected", String(entry === menu.selected));
      option.setAttribute("aria-posinset", String(entry.place + 1));
      option.setAttribute("aria-setsize", String(menu.count));
      option.setAttribute("aria-description", `${entry.place + 1} of ${menu.count}`);
      option.textContent = entry.words;
      return option;
    });
    this.menu.replaceChildren(...options);
    this.menu.setAttribute("aria-activedescendant", `entry-${menu.selected.place}`);
  }

  // One announcement: the live region's text, replaced whole.
  say(text) {
    this.said = text;
    this.speech.textContent = text;
  }
}

// ---------------------------------------------------------------------------
// The page.

class Page {
  constructor(module, font, moreGlyphs) {
    this.pcFont = font;
    this.font = font;
    // The other code pages' glyphs that 437 lacks, by their characters.
    this.moreGlyphs = new Map();
    for (let at = 0; at + 2 + CELL_HEIGHT <= moreGlyphs.length; at += 2 + CELL_HEIGHT) {
      this.moreGlyphs.set(moreGlyphs[at] | moreGlyphs[at + 1] << 8, moreGlyphs.subarray(at + 2, at + 2 + CELL_HEIGHT));
    }
    this.codePage = PC_CODE_PAGE;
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
    this.reader = new Reader(this.unicode);
    this.codePages = [];
    for (let k = 0, number; (number = this.probe.languide_code_page(k)) !== 0; ++k) this.codePages.push(number);
  }

  // Draws and reads the cells by code page `number` (one of the terminal
  // program's): each code's character by the module's table, its glyph
  // 437's where 437 has the character (frames stay the PC's), else the more
  // fonts', else a question mark. False for a code page not known.
  setCodePage(number) {
    if (!this.codePages.includes(number)) return false;
    const characters = [...Array(256).keys()].map((code) => this.probe.languide_code_page_unicode(number, code));
    const pcCode = new Map();
    for (let code = 0x80; code < 256; ++code) pcCode.set(this.probe.languide_unicode(code), code);
    const font = new Uint8Array(256 * CELL_HEIGHT);
    for (let code = 0; code < 256; ++code) {
      const pc = code < 0x80 || number === PC_CODE_PAGE ? code : pcCode.get(characters[code]);
      const glyph = pc !== undefined ? this.pcFont.subarray(pc * CELL_HEIGHT, (pc + 1) * CELL_HEIGHT) :
        this.moreGlyphs.get(characters[code]) ||
        this.pcFont.subarray(0x3F * CELL_HEIGHT, 0x40 * CELL_HEIGHT);
      font.set(glyph, code * CELL_HEIGHT);
    }
    this.font = font;
    this.codePage = number;
    this.unicode = characters.map((character) => String.fromCodePoint(character));
    this.reader.unicode = this.unicode;
    document.getElementById("codepage").value = String(number);
    if (this.run !== null) {
      this.draw();
      this.reader.read(this.run.cells(), this.place(), this.run.status !== null);
    }
    return true;
  }

  // A PC switched on afresh on the diskette in `source`, the program
  // started; an Error when the source holds none, and the PC before
  // starts again on its own diskette.
  async start(source) {
    this.stopBlink();
    const run = new Run(this.machine, () => this.waited(), (ended) => this.ended(ended));
    try {
      await run.load(source);
    } catch (error) {
      if (this.source !== null && source !== this.source) await this.start(this.source);
      throw error;
    }
    this.source = source;
    // The list is the source's as it first opened: an opening of one of
    // them by name lists fewer.
    if (!source.diskette || !source.diskettes) source.diskettes = run.diskettes;
    this.showDiskettes(source.diskettes, source);
    this.again.hidden = true;
    this.offerOthers(false);
    this.say("");
    this.run = run;
    run.start();
  }

  waited() {
    this.draw();
    this.reader.read(this.run.cells(), this.place(), false);
  }

  // The main menu's selected entry and how many it has.
  place() {
    return { entry: this.run.exports.languide_menu_entry(), entries: this.run.exports.languide_menu_entries() };
  }

  ended(run) {
    this.cursorAt = run.writeOutput();
    this.draw();
    const explained = this.explain(run.status);
    this.say(run.fault ? `The program stopped at a fault (${run.fault}).` :
             run.status === 0 ? "The program has ended." :
             `The program has ended with status ${run.status}.${explained ? " " + explained : ""}`);
    this.reader.read(run.cells(), { entry: 0, entries: 0 }, true);
    this.reader.say(`${this.reader.said}\n${this.notice.textContent}`.trim());
    this.again.hidden = false;
    if (run.status !== 0) this.offerOthers(true);
    window.dispatchEvent(new CustomEvent("languide-end", { detail: { status: run.status, fault: run.fault } }));
  }

  // In words, for the ends of a diskette that lacks the program's files:
  // what the page was given and what it looked for there.
  explain(status) {
    const wanted = { [MENU_FILES_NOT_FOUND]: "MAINMENU.TXT, the list of the main menu's entries",
                     [PATH_LIST_NOT_FOUND]: "FILEPATH.LST, the list of the help files of the menu's entries" };
    if (!wanted[status]) return "";
    return `The page was given ${this.source.name}, and looked in it for ${wanted[status]}: it holds none.` +
      " Open another diskette, or the example diskette.";
  }

  // The ways on after an end or a diskette that cannot be had.
  offerOthers(shown) {
    document.getElementById("example").hidden = !shown;
    document.getElementById("another").hidden = !shown;
  }

  // A source that holds several diskettes: the list of them, the one open
  // chosen in it (the first, unless another was chosen), and how many.
  showDiskettes(paths, source) {
    const list = document.getElementById("diskettes");
    list.parentElement.hidden = paths.length < 2;
    if (paths.length < 2) return;
    // The same list kept as it is (and its focus with it) when another of
    // its diskettes is chosen.
    if ([...list.options].map((option) => option.value).join("\n") !== paths.join("\n")) {
      list.replaceChildren(...paths.map((path) => new Option(path === "." ? "(the top)" : path, path)));
    }
    list.value = source.diskette && paths.includes(source.diskette) ? source.diskette : paths[0];
    document.getElementById("diskettes-count").textContent =
      `${source.name} holds ${paths.length} diskettes:`;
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

  // The screen whole in the room the controls leave it (#stage): the
  // largest whole number of device pixels per font pixel that fits, and
  // where not even one does, the largest scale below one that fits (drawn
  // smooth, as pixels cannot be whole then).
  scale() {
    const ratio = window.devicePixelRatio || 1;
    const stage = document.getElementById("stage");
    const width = COLUMNS * CELL_WIDTH, height = ROWS * CELL_HEIGHT;
    const room = Math.min(Math.floor(stage.clientWidth * ratio) / width,
                          Math.floor(stage.clientHeight * ratio) / height);
    const factor = room >= 1 ? Math.floor(room) : room;
    this.canvas.style.width = `${Math.floor(width * factor) / ratio}px`;
    this.canvas.style.height = `${Math.floor(height * factor) / ratio}px`;
    this.canvas.style.imageRendering = factor >= 1 ? "pixelated" : "auto";
    this.factor = factor;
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

  // Opens the diskette that `source` gives ({bytes} or {files}, and its
  // name in words); true once the program runs on it.
  async open(source, focus = true) {
    try {
      this.say("Reading the diskette...");
      await this.start(await source());
      if (focus) this.canvas.focus();
      return true;
    } catch (error) {
      this.say(`The diskette cannot be read: ${error.message}`);
      this.reader.say(this.notice.textContent);
      if (this.run === null || this.run.status !== null) this.offerOthers(true);
      return false;
    }
  }
}

async function Main() {
  const parts = {};
  for (const [name, id] of [["module", "module"], ["font", "font"], ["moreGlyphs", "more-glyphs"],
                            ["example", "example-diskette"]]) {
    parts[name] = FromBase64(document.getElementById(id).textContent.trim());
  }
  const module = await WebAssembly.compile(parts.module);
  const page = new Page(module, parts.font, parts.moreGlyphs);
  const choice = document.getElementById("codepage");
  for (const number of page.codePages) choice.add(new Option(String(number), String(number)));
  choice.value = String(PC_CODE_PAGE);
  choice.addEventListener("change", () => page.setCodePage(Number(choice.value)));
  const example = async () => ({ bytes: parts.example, name: "the example diskette" });
  const fileInput = document.getElementById("file"), folderInput = document.getElementById("folder");

  // The JavaScript face, for tests and for a site that embeds the page: the
  // end comes as the event "languide-end" on the window, its detail the
  // status (and the fault, if any).
  window.languide = {
    cells: () => (page.run ? page.run.cells().slice() : new Uint8Array(SCREEN_BYTES)),
    waiting: () => page.run !== null && page.run.waiting,
    key: (code) => page.run !== null && page.run.key(code),
    status: () => (page.run ? page.run.status : null),
    // Opens a diskette that the site holds (an image or a zip archive as
    // bytes); a promise of true once the program runs on it.
    open: (name, bytes) => page.open(async () => ({ bytes: new Uint8Array(bytes), name: String(name) })),
  };

  // Keys reach the program through the face, as a site's own would, from
  // wherever the focus is but a control that takes them itself. Tab and
  // Shift-Tab, which no screen of the program uses, move the focus as
  // anywhere else.
  document.addEventListener("keydown", (event) => {
    if (event.key === "Tab" && !event.ctrlKey && !event.altKey && !event.metaKey) return;
    if (event.target.closest("input, select, textarea")) return;
    const control = event.target.closest("button, a");
    if (control && ["Enter", " "].includes(event.key)) return;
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
  document.getElementById("example").addEventListener("click", () => page.open(example));
  document.getElementById("open-file").addEventListener("click", () => fileInput.click());
  document.getElementById("another").addEventListener("click", () => fileInput.click());
  document.getElementById("open-folder").addEventListener("click", () => folderInput.click());
  // Another of the source's diskettes, chosen in the list, which keeps the
  // focus: its arrows go through them, Tab goes on to the screen.
  document.getElementById("diskettes").addEventListener("change", (event) => {
    const chosen = event.target.value, source = page.source;
    page.open(async () => ({ ...source, diskette: chosen }), false);
  });
  document.getElementById("read-all").addEventListener("click", () => document.getElementById("rows").focus());
  folderInput.addEventListener("change", (event) => {
    const files = [...event.target.files];
    const name = files.length ? `the folder ${(files[0].webkitRelativePath || "").split("/")[0]}` : "";
    if (files.length) page.open(async () => ({ ...await FilesOfPicked(files), name }));
    event.target.value = "";
  });
  fileInput.addEventListener("change", (event) => {
    const file = event.target.files[0];
    if (file) page.open(async () => ({ bytes: await BytesOfFile(file), name: file.name }));
    event.target.value = "";
  });
  document.addEventListener("dragover", (event) => event.preventDefault());
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    const item = event.dataTransfer.items[0];
    const entry = item && item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    if (entry && entry.isDirectory) {
      page.open(async () => ({ ...await FilesOfDropped(entry), name: `the folder ${entry.name}` }));
    } else if (event.dataTransfer.files[0]) {
      const file = event.dataTransfer.files[0];
      page.open(async () => ({ bytes: await BytesOfFile(file), name: file.name }));
    }
  });
  new ResizeObserver(() => page.scale()).observe(document.getElementById("stage"));
  window.addEventListener("resize", () => page.scale());
  page.scale();

  // A diskette that the address names (same site only), else the example;
  // a new name in an open page opens that diskette.
  let opened;
  const openNamed = async () => {
    const asked = new URLSearchParams(location.hash.slice(1));
    const unknown = asked.has("codepage") && !page.setCodePage(Number(asked.get("codepage"))) ?
      `The page's address names code page ${asked.get("codepage")}, which the page does not know` +
      ` (it knows ${page.codePages.join(", ")}).` : "";
    const named = asked.get("diskette");
    let done = true;
    if (named !== opened) {
      opened = named;
      done = await (named ? openFetched(named) : page.open(example));
    }
    if (unknown) {
      page.say(unknown);
      page.reader.say(unknown);
    }
    return done;
  };
  const openFetched = async (named) => {
    const url = new URL(named, location.href);
    return page.open(async () => {
      if (url.origin !== location.origin || location.protocol === "file:") {
        throw new Error(`the page's address names ${named}, which is not on this site`);
      }
      let response;
      try {
        response = await fetch(url, { credentials: "same-origin" });
      } catch (error) {
        throw new Error(`the page's address names ${named}, which cannot be fetched (${error.message})`);
      }
      if (!response.ok) {
        throw new Error(`the page's address names ${named}, which cannot be fetched:` +
                        ` ${response.status} ${response.statusText}`.trimEnd());
      }
      return { bytes: new Uint8Array(await response.arrayBuffer()), name: named };
    });
  };
  window.addEventListener("hashchange", openNamed);
  await openNamed();
  if (page.run === null) page.canvas.focus();
}

Main();
