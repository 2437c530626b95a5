// Terminal input to BIOS key codes (scan code x 256 + ASCII code).
//
// A pure decoder: it looks at the bytes read from the terminal that no key
// has taken yet, and at how long the terminal has been quiet since the last
// of them, and either takes the bytes of one key or says how long to wait
// for more. It knows the sequences that xterm, tmux, screen and the Linux
// console send for the cursor, page and function keys; any other escape
// sequence, a mouse report of any encoding included, is taken whole as one
// unknown key, never as Esc and letters, nor as Enter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pc/pc.h"

namespace pc::keys {

// A key that has no code of its own on the PC: a non-zero scan byte, as
// every key of the keyboard has.
inline constexpr std::uint16_t kUnknownKey = KeyCode(kScanUnknown, 0);

// How long a lone Esc waits for the rest of a sequence, unless the
// environment sets ESCDELAY.
inline constexpr std::int32_t kEscDelayMs = 50;
// The longest Esc delay ESCDELAY can set: a larger value counts as this.
inline constexpr std::int32_t kLongestEscDelayMs = 10000;
// How long the rest of a begun sequence ("Esc [", "Esc O") may take before
// what has come counts as one unknown key.
inline constexpr std::int32_t kSequenceDelayMs = 1000;

struct Decoded {
  std::size_t used;      // bytes taken by the key; 0 when no key is whole yet
  std::uint16_t code;    // the key, when used > 0
  std::int32_t wait_ms;  // when used == 0: how long to wait for more bytes
                         // before asking again; -1 for as long as it takes
};

// `pending` starts at the first byte that no key has taken; `quiet_ms` is
// the time since its last byte arrived.
Decoded DecodeKey(std::span<const std::uint8_t> pending, std::int32_t quiet_ms,
                  std::int32_t esc_delay_ms);

// The Esc delay from the value of ESCDELAY (null when unset): a number of
// milliseconds, at most kLongestEscDelayMs, or kEscDelayMs when unset or not
// a number.
std::int32_t EscDelayFrom(const char* escdelay);

}  // namespace pc::keys
