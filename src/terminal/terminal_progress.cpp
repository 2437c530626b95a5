// A load on the terminal: between its blocks the signals and a lost
// terminal are acted on at once, and a load that runs long shows the screen
// as drawn so far, so that the first page appears while the rest is read.
// A load that ends quickly sends nothing extra: its screen goes out whole at
// the next wait for a key, as every other screen does.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "pc/pc.h"
#include "terminal/terminal.h"

namespace pc::terminal {

namespace {

// How long a load runs before its screen is first shown, and how often it is
// shown again while the load goes on.
constexpr std::int64_t kFirstShowMs = 5;
constexpr std::int64_t kShowEveryMs = 100;

constexpr Picture& picture = backend.picture;

std::int64_t NowMs() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The terminal hung up or went away. Keys typed meanwhile stay unread in
// the terminal, for the waits after the load.
bool TerminalLost() {
  pollfd input = {STDIN_FILENO, 0, 0};
  return poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Before the terminal is taken over, a long load is seen on standard error.
constexpr std::int64_t kFirstEarlyShowMs = 500;
std::int64_t early_show_ms = 0;  // when the line is shown next
bool early_shown = false;        // the line stands on the terminal

void WriteError(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(STDERR_FILENO, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

void ShowEarlyProgress(std::int32_t block) {
  constexpr char kClear[] = "\r                                        \r";
  if (block < 0) {
    if (early_shown) WriteError(kClear, sizeof kClear - 1);
    early_shown = false;
    return;
  }
  const std::int64_t now = NowMs();
  if (block == 0) {
    early_show_ms = now + kFirstEarlyShowMs;
    return;
  }
  if (now < early_show_ms || isatty(STDERR_FILENO) == 0) return;
  early_show_ms = now + kShowEveryMs;
  const std::int64_t mib =
      static_cast<std::int64_t>(block) * kSizes.reader_block_bytes / (1024 * 1024);
  char line[64];
  const int length = snprintf(line, sizeof line, "\rlanguide: reading, %lld MiB so far",
                              static_cast<long long>(mib));
  if (length > 0) WriteError(line, static_cast<std::size_t>(length));
  early_shown = true;
}

}  // namespace

}  // namespace pc::terminal

namespace pc {

using namespace terminal;

// Before the terminal is taken over (the diskette's files read from an
// archive, the text of a help file printed to standard output) there is no
// screen to show and no terminal to lose: the standard input may be
// anything, closed too. A load that runs long there (block counting blocks
// of kSizes.reader_block_bytes; a negative one ends the load) shows one line
// on standard error, when that is a terminal, of how far it has come, and
// clears it at its end.
void LoadProgress(std::int32_t block) {
  if (!TakenOver()) {
    ShowEarlyProgress(block);
    return;
  }
  ActOnSignals();
  if (TerminalLost()) InputLost();
  const std::int64_t now = NowMs();
  if (block == 0) {
    picture.next_show_ms = now + kFirstShowMs;
  } else if (now >= picture.next_show_ms) {
    Flush();
    picture.next_show_ms = now + kShowEveryMs;
  }
}

}  // namespace pc
