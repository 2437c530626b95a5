// A load on the terminal: between its blocks the signals and a lost
// terminal are acted on at once, and a load that runs long shows the screen
// as drawn so far, so that the first page appears while the rest is read.
// A load that ends quickly sends nothing extra: its screen goes out whole at
// the next wait for a key, as every other screen does.
#include <poll.h>
#include <time.h>
#include <unistd.h>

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

}  // namespace

}  // namespace pc::terminal

namespace pc {

using namespace terminal;

// Before the terminal is taken over (the text of a help file printed to
// standard output) there is no screen to show and no terminal to lose: the
// standard input may be anything, closed too.
void LoadProgress(std::int32_t block) {
  if (!TakenOver()) return;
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
