// What the compiler's code calls on DOS where no C or C++ runtime library is
// linked: the memory functions, the hooks for static objects, and the
// library's error paths (which the system's code never takes: it neither
// throws nor asks the library to check bounds).
#include <cstddef>
#include <cstdint>

#include "pc/pc.h"

namespace {

// Status of an end that only a fault inside the program can cause.
constexpr int kInternalFault = 255;

[[noreturn]] void Fault(const char* text, std::int32_t length) {
  pc::WriteStandardOutput(text, length);
  pc::WriteStandardOutput("\n", 1);
  pc::EndProcess(kInternalFault);
}

}  // namespace

extern "C" {

// These loops are built with -fno-tree-loop-distribute-patterns, so the
// compiler cannot turn them back into calls to themselves.
void* memcpy(void* to, const void* from, std::size_t bytes) {
  auto* d = static_cast<std::uint8_t*>(to);
  const auto* s = static_cast<const std::uint8_t*>(from);
  while (bytes-- != 0) *d++ = *s++;
  return to;
}

void* memmove(void* to, const void* from, std::size_t bytes) {
  auto* d = static_cast<std::uint8_t*>(to);
  const auto* s = static_cast<const std::uint8_t*>(from);
  if (d <= s) return memcpy(to, from, bytes);
  while (bytes-- != 0) d[bytes] = s[bytes];
  return to;
}

void* memset(void* to, int value, std::size_t bytes) {
  auto* d = static_cast<std::uint8_t*>(to);
  while (bytes-- != 0) *d++ = static_cast<std::uint8_t>(value);
  return to;
}

int memcmp(const void* a, const void* b, std::size_t bytes) {
  const auto* x = static_cast<const std::uint8_t*>(a);
  const auto* y = static_cast<const std::uint8_t*>(b);
  for (; bytes != 0; --bytes, ++x, ++y) {
    if (*x != *y) return *x < *y ? -1 : 1;
  }
  return 0;
}

std::size_t strlen(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// Static objects are never destroyed: the process ends through DOS.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }

void __cxa_pure_virtual() { Fault(" Pure virtual call !", 20); }

}  // extern "C"

// The library's error paths.
namespace std {
[[noreturn]] void __throw_length_error(const char*) { Fault(" Length error !", 15); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { Fault(" Out of range !", 15); }
[[noreturn]] void __throw_bad_alloc() { Fault(" Out of memory !", 16); }
[[noreturn]] void __throw_bad_function_call() { Fault(" Bad function call !", 20); }
}  // namespace std

// The system's code places its objects itself (placement new) and never
// uses the global heap operators; these stand in should a library template
// name them.
void* operator new(std::size_t bytes) {
  void* block = pc::Allocate(bytes);
  if (block == nullptr) std::__throw_bad_alloc();
  return block;
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void operator delete(void* block) noexcept { pc::Release(block); }
void operator delete(void* block, std::size_t) noexcept { pc::Release(block); }
void operator delete[](void* block) noexcept { pc::Release(block); }
void operator delete[](void* block, std::size_t) noexcept { pc::Release(block); }
