// The terminal backend's signals. Handlers only write the signal's number
// into a pipe; the wait for a key watches that pipe and acts (ends,
// suspends, repaints) outside the handler (terminal.cpp). Only a crash,
// which cannot come back to the loop, gives the terminal back in its
// handler.
#include <curses.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <string>

#include "diskette/host_files.h"
#include "terminal/terminal.h"

namespace pc::terminal {

namespace {

// Every signal whose default would end the program is caught, so that the
// loop gives the terminal back before it ends with 128 + the signal's number.
constexpr int kCaughtSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGPIPE,
                                  SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM, SIGPROF,
                                  SIGXCPU, SIGXFSZ,   SIGTSTP, SIGCONT, SIGWINCH};

// A crash cannot wait for the loop: its handler puts the terminal's modes
// back and sends the strings that leave the alternate screen and show the
// cursor, all prepared while the terminal was taken over, with nothing but
// tcsetattr and write; then the signal's earlier action (the default, or a
// sanitizer's report) ends the process by the same signal.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct CrashRestore {
  bool ready;                   // the fields below are set
  volatile sig_atomic_t armed;  // the terminal is taken over
  termios modes;                // the terminal's modes as they were found
  std::array<char, 256> text;   // leave the alternate screen, show the cursor
  std::size_t length;           // the bytes of text that are sent
  struct sigaction earlier[std::size(kCrashSignals)];  // each signal's action before
};

// What the handlers read, in one record of plain fields: each set before the
// handler that reads it is installed, and never destroyed, so that a signal
// finds it whole up to the process's last instruction. The one field a
// handler reads while the program changes it, crash.armed, is a volatile
// sig_atomic_t.
struct Handlers {
  int signal_pipe[2];  // each caught signal's number is written into [1]; the
                       // wait for a key reads [0]; -1 while there is none
  volatile sig_atomic_t recorded;  // set after a number is written: the pipe is
                                   // read only then, not at every wait
  CrashRestore crash;  // the terminal given back on a crash
};
Handlers handlers{{-1, -1}, 0, {}};

void RecordSignal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = write(handlers.signal_pipe[1], &byte, 1);
  handlers.recorded = 1;
  errno = saved;
}

void Catch(int number) {
  struct sigaction action {};
  action.sa_handler = RecordSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(number, &action, nullptr);
}

}  // namespace

// Before newterm, so that curses installs no handlers of its own. A signal
// that was ignored when the program started (nohup, a background job, a
// parent that ignores SIGPIPE) stays ignored, but SIGTERM and the
// job-control signals are always caught.
void CatchSignals() {
  if (pipe2(handlers.signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  for (const int number : kCaughtSignals) {
    struct sigaction old {};
    sigaction(number, nullptr, &old);
    const bool always = number == SIGTERM || number == SIGTSTP || number == SIGCONT ||
                        number == SIGWINCH;
    if (!always && old.sa_handler == SIG_IGN) continue;
    Catch(number);
  }
}

namespace {

void RestoreAfterCrash(int number, siginfo_t*, void*) {
  CrashRestore& crash = handlers.crash;
  if (crash.armed != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &crash.modes);
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, crash.text.data(), crash.length);
  }
  for (std::size_t k = 0; k < std::size(kCrashSignals); ++k) {
    if (kCrashSignals[k] == number) sigaction(number, &crash.earlier[k], nullptr);
  }
  // Blocked until this handler returns; a fault comes back by itself.
  raise(number);
}

// A capability's string without its padding ("$<5>"), which only tputs
// understands.
void AppendCapability(const char* name, std::string& text) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  for (const char* c = value; *c != '\0'; ++c) {
    if (c[0] == '$' && c[1] == '<') {
      while (*c != '\0' && *c != '>') ++c;
      if (*c == '\0') break;
      continue;
    }
    text += *c;
  }
}

}  // namespace

// After newterm: the strings come from the terminal's entry.
void CatchCrashes(const termios& found) {
  CrashRestore& crash = handlers.crash;
  std::string text;
  AppendCapability("sgr0", text);
  AppendCapability("cnorm", text);
  AppendCapability("rmcup", text);
  crash.length = std::min(text.size(), crash.text.size());
  std::copy_n(text.begin(), crash.length, crash.text.begin());
  crash.modes = found;
  crash.ready = true;
  // A stack of its own, so that even a stack overflow is handled (unless a
  // sanitizer brought one already).
  static std::array<char, 64 * 1024> crash_stack;
  stack_t current {};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t own {};
    own.ss_sp = crash_stack.data();
    own.ss_size = crash_stack.size();
    sigaltstack(&own, nullptr);
  }
  for (std::size_t k = 0; k < std::size(kCrashSignals); ++k) {
    struct sigaction action {};
    action.sa_sigaction = RestoreAfterCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_SIGINFO;
    sigaction(kCrashSignals[k], &action, &crash.earlier[k]);
  }
  // Help files mapped from now on: the bus error of one cut short is mended
  // before it reaches the handlers above.
  pc::diskette::SetFileMapping(true);
}

void ArmCrashRestore(bool armed) { handlers.crash.armed = armed && handlers.crash.ready ? 1 : 0; }

void StopHere() {
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  Catch(SIGTSTP);
}

int SignalDescriptor() { return handlers.signal_pipe[0]; }

// Read while the flag is set; once the pipe is found empty the flag is
// cleared and the pipe read once more, so that a signal recorded meanwhile
// is neither lost nor left in the pipe.
bool TakeSignal(unsigned char& number) {
  if (handlers.signal_pipe[0] < 0 || handlers.recorded == 0) return false;
  if (read(handlers.signal_pipe[0], &number, 1) == 1) return true;
  handlers.recorded = 0;
  if (read(handlers.signal_pipe[0], &number, 1) != 1) return false;
  handlers.recorded = 1;  // more may follow
  return true;
}

}  // namespace pc::terminal
