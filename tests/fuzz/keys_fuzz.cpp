// The terminal key decoder on arbitrary input: every key it gives has a
// non-zero scan byte (only Ctrl-Break is 0000h), it never takes more bytes
// than wait, and once the input has ended it never waits for ever: a wait
// is always for a positive time, and when the longest delay has passed
// every byte has been decoded.
#include <algorithm>
#include <cstdint>
#include <span>

#include "fuzz.h"
#include "terminal/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte is the Esc delay (ESCDELAY may set 0 to 1020 ms here).
  const std::int32_t esc_delay_ms = data[0] * 4;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  const std::int32_t longest_wait = std::max(esc_delay_ms, pc::keys::kSequenceDelayMs);

  // All the input came at once and nothing comes after it: time passes only
  // while the decoder waits.
  std::size_t taken = 0;
  std::int32_t quiet_ms = 0;
  while (taken < input.size()) {
    const pc::keys::Decoded key = pc::keys::DecodeKey(input.subspan(taken), quiet_ms, esc_delay_ms);
    if (key.used > 0) {
      FUZZ_CHECK(key.used <= input.size() - taken);
      FUZZ_CHECK((key.code & 0xFF00) != 0 || key.code == 0x0000);
      taken += key.used;
      continue;
    }
    FUZZ_CHECK(key.wait_ms > 0);
    quiet_ms += key.wait_ms;
    FUZZ_CHECK(quiet_ms <= longest_wait);
  }
  const pc::keys::Decoded none = pc::keys::DecodeKey({}, quiet_ms, esc_delay_ms);
  FUZZ_CHECK(none.used == 0 && none.wait_ms == -1);
  return 0;
}
