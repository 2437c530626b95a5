// The output stage (output.h): the screen last sent, the changed cells in the
// fewest bytes found, every sequence from the terminal type's entry.
#include "terminal/output.h"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace pc::terminal::output {

namespace {

constexpr int kRowsOf = kRows;
constexpr int kColumnsOf = kColumns;

// A capability's string, or empty where the type has none.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

bool Flag(const char* name) { return tigetflag(name) > 0; }

// The type's strings, read once at SetUp; the parametrised ones expanded
// when first needed and kept.
struct Strings {
  std::string cup, home, cr, hpa, vpa, cuf, cuf1, cub, cub1, cud, cud1, cuu, cuu1;
  std::string ech, el, rep, csr, ind, ri, sc, rc;
  std::string setaf, setab, sgr, sgr0, bold, rev, smacs, rmacs, op;
  bool bce = false;       // erases in the background colour
  bool wraps = false;     // am and xenl: the wrap after the last column waits for the next glyph
  bool no_wrap_last = false;  // am without xenl: the bottom-right cell is never written
  bool joins_sgr = false;  // the type's sgr sends several parameters in one SGR
  int ncv = 0;            // attributes that do not show with colours
  bool line_feed_down = false;  // cud1 "\n" moves down only (no CR added on output)
  // Expansions kept: cup by cell (made room for at its first use, so that
  // a start pays for no table it does not fill), the others by their one number.
  std::vector<std::string> cup_at;
  std::array<std::string, 81> hpa_at, cuf_by, cub_by, ech_by;
  std::array<std::string, 26> vpa_at, cud_by, cuu_by;
  std::string csr_whole;                   // the scroll region reset to the whole screen
  std::vector<std::string> csr_of;  // csr by top * 25 + bottom, as cup_at
  std::array<std::string, 81> rep_blank;   // rep of a blank, by count
  std::array<std::string, 16> foreground;  // setaf of each PC colour
  std::array<std::string, 8> background;   // setab of each PC background
};
// Never destroyed: the end of the process frees nothing it need not.
Strings& strings = *new Strings();

std::string Expand(const std::string& format, long a, long b = 0) {
  if (format.empty()) return {};
  const char* text = tiparm(format.c_str(), a, b);
  return text != nullptr ? std::string(text) : std::string();
}

std::string& Slot(std::vector<std::string>& slots, std::size_t index, std::size_t count) {
  if (slots.empty()) slots.resize(count);
  return slots[index];
}

const std::string& Kept(std::string& slot, const std::string& format, long a, long b = 0) {
  if (slot.empty() && !format.empty()) slot = Expand(format, a, b);
  return slot;
}

// Padding ($<5>) goes out through tputs, which knows what it means.
std::string* tputs_target = nullptr;
int PutByte(int byte) {
  tputs_target->push_back(static_cast<char>(byte));
  return byte;
}
void Put(std::string_view text, std::string& out) {
  if (text.find("$<") == std::string_view::npos) {
    out += text;
    return;
  }
  const std::string padded(text);
  tputs_target = &out;
  tputs(padded.c_str(), 1, PutByte);
}

// The parameters of an SGR sequence that is the whole of `text` (or, with
// `suffix`, its end): ESC [ digits, ';' and ':' ... m.
bool SgrParameters(std::string_view text, bool suffix, std::string_view& parameters,
                   std::string_view& before) {
  if (text.size() < 3 || text.back() != 'm' || text.find("$<") != std::string_view::npos) return false;
  const std::size_t start = suffix ? text.rfind("\x1b[") : 0;
  if (start == std::string_view::npos || text.compare(start, 2, "\x1b[") != 0) return false;
  parameters = text.substr(start + 2, text.size() - start - 3);
  before = text.substr(0, start);
  return std::all_of(parameters.begin(), parameters.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == ';' || c == ':'; });
}

// `piece` joined onto the SGR that starts at `last` in `out` where both are
// SGRs and the type reads several parameters at once; else appended, and
// `last` then marks where it starts. `last` is npos before the first piece.
void PutSgr(const std::string& piece, std::string& out, std::size_t& last) {
  std::string_view tail_parameters, tail_before, parameters, before;
  if (last != std::string::npos && strings.joins_sgr &&
      SgrParameters(std::string_view(out).substr(last), true, tail_parameters, tail_before) &&
      SgrParameters(piece, false, parameters, before) && !parameters.empty()) {
    std::string joined = "\x1b[";
    joined += tail_parameters.empty() ? std::string_view("0") : tail_parameters;
    joined += ';';
    joined += parameters;
    joined += 'm';
    out.resize(last + tail_before.size());
    out += joined;
    return;
  }
  last = out.size();
  Put(piece, out);
}

// Whether the type's sgr, asked for bold alone, sends an SGR with more than
// one parameter (as "\e[0;1m").
bool SgrJoinsParameters() {
  if (strings.sgr.empty()) return false;
  const char* text = tiparm(strings.sgr.c_str(), 0L, 0L, 0L, 0L, 0L, 1L, 0L, 0L, 0L);
  if (text == nullptr) return false;
  const std::string_view sent(text);
  for (std::size_t at = sent.find("\x1b["); at != std::string_view::npos; at = sent.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    bool semicolon = false;
    while (end < sent.size() && ((sent[end] >= '0' && sent[end] <= '9') || sent[end] == ';')) {
      semicolon = semicolon || sent[end] == ';';
      ++end;
    }
    if (semicolon && end < sent.size() && sent[end] == 'm') return true;
  }
  return false;
}

// ncurses' order of the attribute bits in ncv: standout 1, underline 2,
// reverse 4, blink 8, dim 16, bold 32.
constexpr int kNcvReverse = 4;
constexpr int kNcvBold = 32;

void AppendUtf8(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::size_t GlyphBytes(std::uint32_t glyph) {
  if ((glyph & kLineDrawing) != 0 || glyph < 0x80) return 1;
  return glyph < 0x800 ? 2 : glyph < 0x10000 ? 3 : 4;
}

bool SameRow(const Cell* a, const Cell* b) { return std::memcmp(a, b, sizeof(Cell) * kColumnsOf) == 0; }

bool IsBlank(const Cell& cell) { return cell.glyph == ' '; }

// The background most of a row's blanks want.
int MostBackground(const Screen& wanted, int row) {
  std::array<int, 8> count{};
  for (int column = 0; column < kColumnsOf; ++column) {
    const Cell& cell = wanted[static_cast<std::size_t>(row * kColumnsOf + column)];
    if (IsBlank(cell)) ++count[(cell.style & kBackground) >> 4];
  }
  return static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
}

// Two cells look the same: blanks need only the same background (and, without
// colours, the same reverse).
inline bool LooksSame(const Cell& shown, const Cell& wanted) {
  if (shown.glyph == wanted.glyph && shown.style == wanted.style) return true;
  if (!IsBlank(shown) || !IsBlank(wanted)) return false;
  if (((shown.style | wanted.style) & kDefault) != 0) return false;
  constexpr std::uint16_t kSeen = kBackground | kReverse;
  return (shown.style & kSeen) == (wanted.style & kSeen);
}


}  // namespace

void Stage::SetUp(const Colours& colours, bool line_drawing_used, bool line_feed_moves_down) {
  colours_ = colours;
  line_drawing_used_ = line_drawing_used;
  strings = Strings{};
  Strings& s = strings;
  s.cup = Capability("cup");
  s.home = Capability("home");
  s.cr = Capability("cr");
  s.hpa = Capability("hpa");
  s.vpa = Capability("vpa");
  s.cuf = Capability("cuf");
  s.cuf1 = Capability("cuf1");
  s.cub = Capability("cub");
  s.cub1 = Capability("cub1");
  s.cud = Capability("cud");
  s.cud1 = Capability("cud1");
  s.cuu = Capability("cuu");
  s.cuu1 = Capability("cuu1");
  s.ech = Capability("ech");
  s.el = Capability("el");
  s.rep = Capability("rep");
  s.csr = Capability("csr");
  s.ind = Capability("ind");
  s.ri = Capability("ri");
  s.sc = Capability("sc");
  s.rc = Capability("rc");
  s.setaf = Capability("setaf");
  s.setab = Capability("setab");
  s.sgr = Capability("sgr");
  s.sgr0 = Capability("sgr0");
  s.bold = Capability("bold");
  s.rev = Capability("rev");
  s.smacs = Capability("smacs");
  s.rmacs = Capability("rmacs");
  s.op = Capability("op");
  s.bce = Flag("bce");
  const bool am = Flag("am");
  s.wraps = am && Flag("xenl");
  s.no_wrap_last = am && !Flag("xenl");
  s.ncv = std::max(tigetnum("ncv"), 0);
  s.joins_sgr = SgrJoinsParameters();
  s.line_feed_down = line_feed_moves_down;
  s.csr_whole = Expand(s.csr, 0, kRowsOf - 1);
  if (colours_.on) {
    for (int colour = 0; colour < 16; ++colour) {
      s.foreground[static_cast<std::size_t>(colour)] =
          Expand(s.setaf, palette::ColourNumber(colours_.palette, static_cast<std::uint8_t>(colour)));
    }
    for (int colour = 0; colour < 8; ++colour) {
      s.background[static_cast<std::size_t>(colour)] =
          Expand(s.setab, palette::ColourNumber(colours_.palette, static_cast<std::uint8_t>(colour)));
    }
  }
  Cleared();
}

void Stage::SetWidth(int width) { wider_ = width > kColumnsOf; }

// Curses ends every refresh in the normal attributes.
void Stage::Cleared() {
  // Without colours a cleared cell is a blank in the normal attributes.
  shown_.fill(Cell{' ', colours_.on ? kDefault : std::uint16_t{0}});
  state_ = State{};
  state_.pen.attributes = 0;
  state_.pen.line_drawing = 0;
}

void Stage::Normal(std::string& out) {
  Pen& pen = state_.pen;
  if (pen.attributes != 0 || pen.foreground >= 0 || pen.background >= 0 ||
      (line_drawing_used_ && pen.line_drawing != 0)) {
    Put(strings.sgr0, out);
    if (colours_.on && !strings.op.empty()) Put(strings.op, out);
    if (line_drawing_used_ && pen.line_drawing != 0) Put(strings.rmacs, out);
  }
  pen = Pen{};
  pen.attributes = 0;
  pen.line_drawing = 0;
}

// The cheapest motion found from `from` to (row, column); `glyph_follows`:
// a glyph is written next, which resolves a pending wrap to the next row.
Motion Stage::Move(const Cursor& from, int row, int column, bool glyph_follows) {
  Strings& s = strings;
  Motion best;
  if (from.row == row && from.column == column) {
    best.found = true;
    return best;
  }
  const bool pending = from.column >= kColumnsOf;
  if (from.row >= 0 && pending && glyph_follows && s.wraps && !wider_ && row == from.row + 1 && column == 0) {
    best.found = true;
    return best;
  }
  const std::size_t cell = static_cast<std::size_t>(row * kColumnsOf + column);
  best.Offer({Kept(Slot(s.cup_at, cell, kCellCount), s.cup, row, column), 1});
  if (row == 0 && column == 0 && !s.home.empty()) best.Offer({s.home, 1});
  if (from.row < 0) return best;
  // Vertical, then horizontal; relative motion never starts from a pending wrap.
  Motion::Piece vertical;
  bool vertical_found = false;
  const auto vertical_offer = [&](Motion::Piece piece) {
    if (piece.text.empty() && piece.times != 0) return;
    if (!vertical_found || piece.size() < vertical.size()) vertical = piece;
    vertical_found = true;
  };
  const int down = row - from.row;
  if (down == 0) {
    vertical_offer({{}, 0});
  } else {
    if (!s.vpa.empty()) vertical_offer({Kept(s.vpa_at[static_cast<std::size_t>(row)], s.vpa, row), 1});
    if (!pending && down > 0) {
      if (!s.cud.empty()) vertical_offer({Kept(s.cud_by[static_cast<std::size_t>(down)], s.cud, down), 1});
      if (!s.cud1.empty() && (s.cud1 != "\n" || s.line_feed_down) && down <= 4) vertical_offer({s.cud1, down});
    }
    if (!pending && down < 0) {
      if (!s.cuu.empty()) vertical_offer({Kept(s.cuu_by[static_cast<std::size_t>(-down)], s.cuu, -down), 1});
      if (!s.cuu1.empty() && -down <= 4) vertical_offer({s.cuu1, -down});
    }
  }
  // A line feed that adds a carriage return still serves a move to column 0.
  if (!pending && down > 0 && down <= 4 && column == 0 && s.cud1 == "\n" && !s.line_feed_down) {
    best.Offer({s.cud1, down});
  }
  if (!vertical_found) return best;
  const int right = column - from.column;
  if (right == 0 && !pending) best.Offer(vertical);
  if (!s.hpa.empty()) best.Offer(vertical, {Kept(s.hpa_at[static_cast<std::size_t>(column)], s.hpa, column), 1});
  if (!s.cr.empty()) {
    if (column == 0) {
      best.Offer(vertical, {s.cr, 1});
    } else if (!s.cuf.empty()) {
      best.Offer(vertical, {s.cr, 1}, {Kept(s.cuf_by[static_cast<std::size_t>(column)], s.cuf, column), 1});
    }
  }
  if (!pending && right > 0) {
    if (!s.cuf.empty()) best.Offer(vertical, {Kept(s.cuf_by[static_cast<std::size_t>(right)], s.cuf, right), 1});
    if (!s.cuf1.empty() && right <= 4) best.Offer(vertical, {s.cuf1, right});
  }
  if (!pending && right < 0) {
    if (!s.cub.empty()) best.Offer(vertical, {Kept(s.cub_by[static_cast<std::size_t>(-right)], s.cub, -right), 1});
    if (!s.cub1.empty() && -right <= 4) best.Offer(vertical, {s.cub1, -right});
  }
  return best;
}

// The pen made ready for a cell of `style`; a blank needs only its background
// (and, without colours, its reverse).
void Stage::PenTo(Pen& pen, std::uint16_t style, bool blank, std::string& out) {
  const Strings& s = strings;
  int attributes = style & (kBold | kReverse);
  if (colours_.on) {
    if ((s.ncv & kNcvBold) != 0) attributes &= ~kBold;
    if ((s.ncv & kNcvReverse) != 0) attributes &= ~kReverse;
  }
  // Bold shows on no blank: a blank keeps whatever the pen has.
  if (blank) attributes = (attributes & ~kBold) | (pen.attributes >= 0 ? pen.attributes & kBold : 0);
  std::size_t last = std::string::npos;
  if (pen.attributes != attributes) {
    const bool off = pen.attributes < 0 || (pen.attributes & ~attributes) != 0;
    const int on = off ? attributes : attributes & ~pen.attributes;
    const bool strings_serve = (!off || !s.sgr0.empty()) && ((on & kBold) == 0 || !s.bold.empty()) &&
                               ((on & kReverse) == 0 || !s.rev.empty());
    std::string by_strings = off ? s.sgr0 : std::string();
    if ((on & kBold) != 0) by_strings += s.bold;
    if ((on & kReverse) != 0) by_strings += s.rev;
    std::string by_sgr;
    if (!s.sgr.empty()) {
      const char* text = tiparm(s.sgr.c_str(), 0L, 0L, static_cast<long>((attributes & kReverse) != 0), 0L,
                                0L, static_cast<long>((attributes & kBold) != 0), 0L, 0L, 0L);
      if (text != nullptr) by_sgr = text;
    }
    const bool use_sgr = !by_sgr.empty() && (!strings_serve || by_sgr.size() <= by_strings.size());
    if (use_sgr || off) {
      // sgr and sgr0 may reset the colours and the character set.
      pen.foreground = pen.background = -1;
      pen.line_drawing = -1;
    }
    if (use_sgr) {
      last = out.size();
      Put(by_sgr, out);
    } else if (strings_serve) {
      if (off) {
        last = out.size();
        Put(s.sgr0, out);
      }
      if ((on & kBold) != 0) PutSgr(s.bold, out, last);
      if ((on & kReverse) != 0) PutSgr(s.rev, out, last);
    }
    pen.attributes = attributes;
  }
  if (!colours_.on) return;
  const int foreground = style & kForeground;
  const int background = (style & kBackground) >> 4;
  if (!blank && pen.foreground != foreground) {
    PutSgr(s.foreground[static_cast<std::size_t>(foreground)], out, last);
    pen.foreground = foreground;
  }
  if (pen.background != background) {
    PutSgr(s.background[static_cast<std::size_t>(background)], out, last);
    pen.background = background;
  }
}

void Stage::Glyph(std::uint32_t glyph, std::string& out) const {
  if ((glyph & kLineDrawing) != 0) {
    out += static_cast<char>(glyph & 0xFF);
  } else {
    AppendUtf8(glyph, out);
  }
}

// `length` cells of one value from (row, run), the stretch being written
// ending at column `end`: the glyphs, or a repeat, or an erase.
void Stage::WriteRun(const Cell& cell, int row, int run, int length, int end, State& state, std::string& out) {
  const Strings& s = strings;
  const bool blank = IsBlank(cell);
  // An erase leaves blanks in the background colour (bce), or, without
  // colours, blanks in the normal attributes.
  const bool erases = blank && (colours_.on ? s.bce : (cell.style & kReverse) == 0);
  const bool erase_to_end = erases && run + length == kColumnsOf && !s.el.empty() && !wider_;
  const bool may_erase = erases && !s.ech.empty() && length > 4;
  if (state.cursor.row != row || state.cursor.column != run) {
    Motion motion = Move(state.cursor, row, run, true);
    // An erase does not resolve a pending wrap.
    if ((erase_to_end || may_erase) && motion.size == 0) motion = Move(Cursor{}, row, run, false);
    Put(motion.View(), out);
    state.cursor = Cursor{row, run};
  }
  PenTo(state.pen, cell.style, blank, out);
  // A line-drawing glyph needs the alternate set on, every other one off.
  const bool line_drawing = (cell.glyph & kLineDrawing) != 0;
  if (line_drawing_used_ && state.pen.line_drawing != (line_drawing ? 1 : 0)) {
    Put(line_drawing ? s.smacs : s.rmacs, out);
    state.pen.line_drawing = line_drawing ? 1 : 0;
  }
  const std::size_t glyph_bytes = GlyphBytes(cell.glyph);
  const std::size_t written = glyph_bytes * static_cast<std::size_t>(length);
  bool moved = true;
  if (length == 1 || (!erase_to_end && !may_erase && (glyph_bytes > 1 || line_drawing || s.rep.empty()))) {
    for (int k = 0; k < length; ++k) Glyph(cell.glyph, out);
  } else if (erase_to_end && s.el.size() < written) {
    Put(s.el, out);
    moved = false;
  } else {
    std::string shortest;
    bool erased = false;
    bool erased_moves = true;
    if (may_erase) {
      const std::string& erase = Kept(strings.ech_by[static_cast<std::size_t>(length)], s.ech, length);
      const Motion past = run + length < end ? Move(Cursor{row, run}, row, run + length, true) : Motion{};
      if (erase.size() + past.size < written) {
        shortest = erase;
        shortest += past.View();
        erased = true;
        erased_moves = run + length < end;
      }
    }
    if (glyph_bytes == 1 && !line_drawing && !s.rep.empty() && length > 2 && run + length < kColumnsOf) {
      std::string text = cell.glyph == ' ' ? Kept(strings.rep_blank[static_cast<std::size_t>(length)], s.rep, ' ', length)
                                           : Expand(s.rep, static_cast<long>(cell.glyph & 0x7F), length);
      if (!text.empty() && text.size() < (erased ? shortest.size() : written)) {
        shortest = std::move(text);
        erased = true;
        erased_moves = true;
      }
    }
    if (erased) moved = erased_moves;
    if (erased) {
      Put(shortest, out);
    } else {
      for (int k = 0; k < length; ++k) Glyph(cell.glyph, out);
    }
  }
  if (moved) {
    state.cursor.column = run + length;
    if (state.cursor.column >= kColumnsOf && !s.wraps && !wider_) state.cursor = Cursor{};
  }
}

// One row's differing cells: stretches of cells written, joined over a gap of
// cells that already show right where writing them is shorter than moving past.
void Stage::WriteRow(Screen& shown, const Screen& wanted, int row, State& state, std::string& out) {
  const Strings& s = strings;
  const auto at = [row](int column) { return static_cast<std::size_t>(row * kColumnsOf + column); };
  const auto same = [&](int column) {
    if (s.no_wrap_last && row == kRowsOf - 1 && column == kColumnsOf - 1) return true;
    return LooksSame(shown[at(column)], wanted[at(column)]);
  };
  int column = 0;
  while (column < kColumnsOf) {
    if (same(column)) {
      ++column;
      continue;
    }
    int end = column + 1;
    while (end < kColumnsOf) {
      if (!same(end)) {
        ++end;
        continue;
      }
      int gap = end;
      while (gap < kColumnsOf && same(gap)) ++gap;
      if (gap == kColumnsOf) break;
      // Writing the gap over: its glyphs, and a colour change wherever the style changes.
      std::size_t over = 0;
      for (int k = end; k < gap && over < 16; ++k) {
        over += GlyphBytes(wanted[at(k)].glyph);
        if (wanted[at(k)].style != wanted[at(k - 1)].style) over += 6;
      }
      if (wanted[at(gap)].style != wanted[at(gap - 1)].style) over += 6;
      if (over >= Move(Cursor{row, end}, row, gap, true).size) break;
      end = gap;
    }
    int run = column;
    while (run < end) {
      const Cell& cell = wanted[at(run)];
      int length = 1;
      while (run + length < end && wanted[at(run + length)] == cell) ++length;
      WriteRun(cell, row, run, length, end, state, out);
      for (int k = 0; k < length; ++k) shown[at(run + k)] = cell;
      run += length;
    }
    column = end;
  }
}

bool Stage::WriteAll(Screen& shown, const Screen& wanted, State& state, std::string& out, std::size_t limit) {
  for (int row = 0; row < kRowsOf; ++row) {
    const std::size_t first = static_cast<std::size_t>(row * kColumnsOf);
    if (SameRow(&shown[first], &wanted[first])) continue;
    WriteRow(shown, wanted, row, state, out);
    if (out.size() >= limit) return false;
  }
  return true;
}

// Rows top to bottom scrolled by one (up: the top row goes, a blank one comes
// in at the bottom), then the rest written: false where the type cannot.
bool Stage::Scroll(Screen& shown, const Screen& wanted, int top, int bottom, bool up, bool keep_pen,
                   State& state, std::string& out, std::size_t limit) {
  const Strings& s = strings;
  const std::string& feed = up ? s.ind : s.ri;
  if (s.csr.empty() || feed.empty() || (wider_ && s.bce)) return false;
  const int edge = up ? bottom : top;
  // The new row comes in blank in the terminal's own colours; with bce, in
  // the background the pen has (`keep_pen`) or the one most of its blanks want.
  std::uint16_t blank_style = colours_.on ? kDefault : std::uint16_t{0};
  if (!colours_.on) PenTo(state.pen, 0, true, out);  // no reverse on the row scrolled in
  if (s.bce && colours_.on && keep_pen && state.pen.background >= 0) {
    blank_style = static_cast<std::uint16_t>(state.pen.background << 4);
  } else if (s.bce && colours_.on) {
    blank_style = static_cast<std::uint16_t>(MostBackground(wanted, edge) << 4);
    PenTo(state.pen, blank_style, true, out);
    blank_style = static_cast<std::uint16_t>(state.pen.background << 4);
  }
  const int column = state.cursor.row >= 0 && state.cursor.column < kColumnsOf ? state.cursor.column : 0;
  Put(Move(state.cursor, edge, column, false).View(), out);
  state.cursor = Cursor{edge, column};
  const bool keeps = !s.sc.empty() && !s.rc.empty();
  if (keeps) Put(s.sc, out);
  const auto region = static_cast<std::size_t>(top * kRowsOf + bottom);
  Put(Kept(Slot(strings.csr_of, region, kRowsOf * kRowsOf), s.csr, top, bottom), out);
  if (keeps) {
    Put(s.rc, out);
  } else {
    Put(Move(Cursor{}, edge, column, false).View(), out);
  }
  Put(feed, out);
  if (up && feed == "\n" && !s.line_feed_down) state.cursor.column = 0;
  if (keeps) Put(s.sc, out);
  Put(s.csr_whole, out);
  if (keeps) {
    Put(s.rc, out);
  } else {
    state.cursor = Cursor{};
  }
  const auto row_at = [&](int row) { return shown.begin() + row * kColumnsOf; };
  if (up) {
    std::copy(row_at(top + 1), row_at(bottom + 1), row_at(top));
  } else {
    std::copy_backward(row_at(top), row_at(bottom), row_at(bottom + 1));
  }
  std::fill(row_at(edge), row_at(edge + 1), Cell{' ', blank_style});
  return WriteAll(shown, wanted, state, out, limit);
}

void Stage::Update(const Screen& wanted, std::string& out) {
  // A row that looks mostly like a row before: kMostly of its cells or more.
  constexpr int kMostly = 56;
  const auto mostly = [&](int wanted_row, int shown_row) {
    const Cell* before = &shown_[static_cast<std::size_t>(shown_row * kColumnsOf)];
    const Cell* after = &wanted[static_cast<std::size_t>(wanted_row * kColumnsOf)];
    if (SameRow(before, after)) return true;
    int unlike = 0;
    for (int column = 0; column < kColumnsOf && unlike <= kColumnsOf - kMostly; ++column) {
      unlike += !LooksSame(before[column], after[column]);
    }
    return unlike <= kColumnsOf - kMostly;
  };
  std::array<bool, kRows> differs{};
  bool any = false;
  for (int row = 0; row < kRowsOf; ++row) {
    const std::size_t first = static_cast<std::size_t>(row * kColumnsOf);
    differs[static_cast<std::size_t>(row)] = !SameRow(&shown_[first], &wanted[first]);
    any = any || differs[static_cast<std::size_t>(row)];
  }
  if (!any) return;
  // The scrolls first, each on a copy of the screen, then the cells written
  // as they are, on the screen itself; each tried only until it costs more
  // than the cheapest so far. Whichever is sent, the terminal then looks as
  // `wanted` does, cell for cell, so that is what it is taken to show.
  std::string best;
  bool found = false;
  State best_state;
  const auto offer = [&](bool on_a_copy, auto&& attempt) {
    if (on_a_copy) trial_shown_ = shown_;
    State trial_state = state_;
    std::string trial;
    if (attempt(on_a_copy ? trial_shown_ : shown_, trial_state, trial,
                found ? best.size() : std::string::npos) &&
        (!found || trial.size() < best.size())) {
      best = std::move(trial);
      best_state = trial_state;
      found = true;
    }
  };
  // A region whose rows moved by one: the longest runs of changed rows that
  // each look mostly like their neighbour before.
  for (const bool up : {true, false}) {
    int row = 0;
    while (row < kRowsOf) {
      const int from = up ? row + 1 : row - 1;
      const bool moved = differs[static_cast<std::size_t>(row)] && from >= 0 && from < kRowsOf &&
                         mostly(row, from);
      if (!moved) {
        ++row;
        continue;
      }
      int last = row;
      while (last + 1 < kRowsOf && differs[static_cast<std::size_t>(last + 1)] &&
             (up ? last + 2 < kRowsOf && mostly(last + 1, last + 2) : mostly(last + 1, last))) {
        ++last;
      }
      const int top = up ? row : row - 1;
      const int bottom = up ? last + 1 : last;
      // Keeping the pen's background is worth a trial of its own only where
      // the row scrolled in takes the pen's background (bce, colours) and
      // the pen would have to change for the background most blanks want.
      const Pen& pen = state_.pen;
      const bool same_either_way =
          !strings.bce || !colours_.on || pen.background < 0 ||
          (pen.attributes >= 0 && (pen.attributes & kReverse) == 0 &&
           pen.background == MostBackground(wanted, up ? bottom : top));
      for (const bool keep_pen : {true, false}) {
        if (bottom - top < 2 || (!keep_pen && same_either_way)) break;
        offer(true, [&](Screen& shown, State& state, std::string& trial, std::size_t limit) {
          return Scroll(shown, wanted, top, bottom, up, keep_pen, state, trial, limit);
        });
      }
      row = last + 1;
    }
  }
  offer(false, [&](Screen& shown, State& state, std::string& trial, std::size_t limit) {
    return WriteAll(shown, wanted, state, trial, limit);
  });
  out += best;
  // Only the rows that differed were written or can differ.
  for (int row = 0; row < kRowsOf; ++row) {
    if (!differs[static_cast<std::size_t>(row)]) continue;
    const auto first = wanted.begin() + row * kColumnsOf;
    std::copy(first, first + kColumnsOf, shown_.begin() + row * kColumnsOf);
  }
  state_ = best_state;
}

}  // namespace pc::terminal::output
