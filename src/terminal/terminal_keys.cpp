// The keyboard service on the terminal: bytes read raw from standard input,
// decoded into key codes (keys.h), queued until the program takes them.
//
// Waiting blocks in poll on the terminal and on the signal pipe, with no
// timeout but the Esc delay, so an idle program uses no processor time.
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <span>
#include <vector>

#include "pc/pc.h"
#include "terminal/keys.h"
#include "terminal/terminal.h"

namespace pc::terminal {

namespace {

constexpr Keyboard& keyboard = backend.keyboard;

std::int64_t NowMs() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::int32_t QuietMs() {
  const std::int64_t quiet = NowMs() - keyboard.last_byte_ms;
  return quiet > 100000 ? 100000 : static_cast<std::int32_t>(quiet);
}

// Takes every whole key from the pending bytes; the wait that the rest needs.
std::int32_t DecodePending() {
  for (;;) {
    const keys::Decoded key = keys::DecodeKey(keyboard.pending, QuietMs(), keyboard.esc_delay_ms);
    if (key.used == 0) return key.wait_ms;
    keyboard.queue.push_back(key.code);
    keyboard.pending.erase(keyboard.pending.begin(),
                           keyboard.pending.begin() + static_cast<std::ptrdiff_t>(key.used));
  }
}

void ReadInput() {
  std::uint8_t bytes[256];
  const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (count <= 0) InputLost();  // end of input, or the terminal hung up
  keyboard.pending.insert(keyboard.pending.end(), bytes, bytes + count);
  keyboard.last_byte_ms = NowMs();
}

// Until a key is queued (true) or a signal has been acted on (false).
bool WaitForKey() {
  if (keyboard.esc_delay_ms < 0) {
    keyboard.esc_delay_ms = keys::EscDelayFrom(std::getenv("ESCDELAY"));
  }
  for (;;) {
    if (ActOnSignals()) return !keyboard.queue.empty();
    const std::int32_t wait_ms = DecodePending();
    if (!Fits()) keyboard.queue.clear();  // typed blind, on the note of a terminal too small
    if (!keyboard.queue.empty()) return true;
    Flush();
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {SignalDescriptor(), POLLIN, 0}};
    // A wait for more bytes lasts at least 1 ms, so that no wait ever spins;
    // -1 waits for as long as it takes.
    if (poll(watched, 2, wait_ms < 0 ? -1 : std::max(wait_ms, 1)) < 0) {
      if (errno == EINTR) continue;
      InputLost();
    }
    if ((watched[0].revents & POLLIN) != 0) {
      ReadInput();
    } else if ((watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      InputLost();
    }
  }
}

}  // namespace

}  // namespace pc::terminal

namespace pc {

using namespace terminal;

bool KeyWaiting(std::uint16_t& code) {
  if (keyboard.queue.empty() && !WaitForKey()) return false;
  code = keyboard.queue.front();
  return true;
}

std::uint16_t ReadKey() {
  while (keyboard.queue.empty()) WaitForKey();
  const std::uint16_t code = keyboard.queue.front();
  keyboard.queue.pop_front();
  return code;
}

}  // namespace pc
