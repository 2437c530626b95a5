// The terminal backend: the real program's stand-in for the adapter, the
// BIOS and DOS on a POSIX terminal, on ncursesw. This file: taking the
// terminal over with curses and giving it back, acting on the signals that
// terminal_signals.cpp records, standard output, the end of the process.
//
// Curses tracks the terminal's modes and clears it; the cells go out through
// the output stage (output.h, terminal.h says why); the keys are read raw
// from standard input and decoded by keys.h.
#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "charset/printable.h"
#include "hosted/hosted.h"
#include "pc/pc.h"
#include "terminal/terminal.h"
#include "terminal/video_mode.h"

namespace pc::terminal {

Backend backend;

namespace {

constexpr Session& session = backend.session;

// What the key table needs of the line discipline: no echo, no line editing,
// CR and LF as they come, Ctrl-S and Ctrl-Q as keys (no flow control),
// Ctrl-V and Ctrl-O as keys, Ctrl-C and Ctrl-Z as the signals, Ctrl-\ a key.
void SetInputModes() {
  cbreak();
  noecho();
  nonl();
  termios modes {};
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    modes.c_lflag |= ISIG;
    modes.c_cc[VINTR] = 0x03;
    modes.c_cc[VSUSP] = 0x1A;
    modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  }
  def_prog_mode();
}

bool Capable(const char* name) {
  const char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<char*>(-1);
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// While the cursor is hidden curses need not put it back after a refresh.
void ApplyCursor() {
  curs_set(session.cursor_visible ? 1 : 0);
  leaveok(stdscr, session.cursor_visible ? FALSE : TRUE);
}

// newterm, not initscr: initscr ends the process itself when it cannot
// serve, which would take fatal error 1 and its message away.
bool TakeOver(bool monochrome) {
  CatchSignals();
  termios found {};
  const bool modes_known = tcgetattr(STDIN_FILENO, &found) == 0;
  session.taken_over = newterm(nullptr, stdout, stdin) != nullptr;
  if (!session.taken_over) return false;
  if (modes_known) CatchCrashes(found);
  ArmCrashRestore(true);
  SetInputModes();
  session.alternate_screen = Capable("smcup");
  palette::Palette palette = palette::Palette::kAnsi16;
  if (!monochrome) {
    start_color();
    palette = TerminalPalette();
  }
  SetUpLook({monochrome, palette, LocaleIsUtf8()});
  ApplyCursor();
  return true;
}

video::TerminalFacts GatherFacts() {
  video::TerminalFacts facts {};
  facts.input_is_terminal = isatty(STDIN_FILENO) == 1;
  facts.output_is_terminal = isatty(STDOUT_FILENO) == 1;
  const char* type = std::getenv("TERM");
  facts.type = type != nullptr ? type : "";
  const char* no_color = std::getenv("NO_COLOR");
  facts.no_color = no_color != nullptr ? no_color : "";
  if (!facts.input_is_terminal || !facts.output_is_terminal || facts.type.empty()) return facts;
  const TerminalEntry entry = LookUpTerminal(type);
  facts.type_known = entry.known;
  facts.addresses_cursor = entry.addresses_cursor;
  facts.colours = entry.colours;
  return facts;
}

void WriteAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(descriptor, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Where the terminal has no alternate screen the program's screen is
// cleared, as the PC leaves it blank; endwin restores the modes and the
// cursor and leaves the alternate screen.
void GiveBack() {
  if (!session.taken_over || isendwin()) return;
  ArmCrashRestore(false);
  LeaveToCurses();
  if (!session.alternate_screen) {
    clear();
    refresh();
  }
  curs_set(1);
  endwin();
}

void Suspend() {
  GiveBack();
  StopHere();
  // Continued: the next refresh takes the terminal again (its modes, the
  // alternate screen) and shows the screen whole.
  ArmCrashRestore(true);
  ApplyCursor();
  Repaint();
}

}  // namespace

bool Held() { return session.taken_over && !isendwin(); }

bool TakenOver() { return session.taken_over; }

bool ActOnSignals() {
  bool any = false;
  unsigned char number = 0;
  while (TakeSignal(number)) {
    any = true;
    switch (number) {
      case SIGTSTP: Suspend(); break;
      case SIGCONT:
      case SIGWINCH: Repaint(); break;
      default: EndProcess(128 + number);
    }
  }
  return any;
}

void InputLost() { EndProcess(128 + SIGHUP); }

void SetEndNote(EndNote note) { session.end_note = std::move(note); }

}  // namespace pc::terminal

namespace pc {

using namespace terminal;

std::uint8_t GetVideoMode() {
  std::setlocale(LC_ALL, "");
  const video::VideoDecision decision = video::DecideVideoMode(GatherFacts());
  if (decision.mode == video::kRefusedMode) {
    session.refusal = decision.reason;
    return decision.mode;
  }
  if (!TakeOver(decision.mode == video::kMonoMode)) {
    session.refusal = "languide: the terminal could not be taken over";
    return video::kRefusedMode;
  }
  return decision.mode;
}

void SetCursorShape(std::uint8_t start, std::uint8_t) {
  session.cursor_visible = (start & 0x20) == 0;
  if (Held()) ApplyCursor();
}

void WriteStandardOutput(const char* text, std::int32_t length) {
  if (length > 0) session.standard_output.append(text, static_cast<std::size_t>(length));
}

void EndProcess(int status) {
  GiveBack();
  WriteAll(STDOUT_FILENO, session.standard_output);
  // The refusal may quote TERM.
  if (!session.refusal.empty()) WriteAll(STDERR_FILENO, Printable(session.refusal) + "\n");
  if (session.end_note) WriteAll(STDERR_FILENO, session.end_note(status));
  std::exit(status);
}

}  // namespace pc
