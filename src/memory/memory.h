// The in-memory backend, for tests: a cell array to inspect, a settable
// video mode, a scripted key queue, and a process end that the test observes
// instead of the process ending.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "hosted/hosted.h"
#include "pc/pc.h"

namespace pc::memory {

// Thrown by EndProcess; the test that ran the program catches it.
struct ProcessEnd {
  int status;
};

// The status the process ends with when the program waits for a key and
// the script has none left.
inline constexpr int kKeysRanOut = 250;

// Back to a machine just switched on: mode 3, the screen blank (20h, 07h),
// the cursor visible (0Dh, 0Eh), no keys, nothing written, no allocation
// failing.
void Reset();

void SetVideoMode(std::uint8_t mode);
void PushKey(std::uint16_t code);
void PushKeys(std::span<const std::uint16_t> codes);
std::size_t KeysLeft();

// Called at every ReadKey, before the key is taken (the screen as the user
// saw it when pressing the key).
void OnReadKey(std::function<void()> hook);
// Called at every LoadProgress, where the terminal acts on the signals.
void OnLoadProgress(std::function<void(std::int32_t block)> hook);

std::uint8_t CharAt(std::int32_t row, std::int32_t column);
std::uint8_t AttribAt(std::int32_t row, std::int32_t column);
// The 80 x 25 screen as kScreenBytes bytes, character then attribute.
std::array<std::uint8_t, kScreenBytes> Screen();

std::uint8_t CursorStart();
std::uint8_t CursorEnd();
bool CursorHidden();

// Everything written to standard output.
const std::string& StandardOutput();

}  // namespace pc::memory
