// The searches of the text-mode reader on a hosted system: the C library's
// memchr, and the line-break search 16 bytes at a time where the processor
// compares them so.
#include <algorithm>
#include <cstring>

#include "pc.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pc {

namespace {

constexpr std::uint8_t kLF = 0x0A;
constexpr std::uint8_t kCR = 0x0D;
constexpr std::uint8_t kEndOfText = 0x1A;

bool LineBreak(std::uint8_t byte) { return byte == kLF || byte == kCR || byte == kEndOfText; }

}  // namespace

const char* FindByte(const char* from, const char* to, char byte) {
  const void* found = std::memchr(from, static_cast<unsigned char>(byte),
                                  static_cast<std::size_t>(to - from));
  return found != nullptr ? static_cast<const char*>(found) : to;
}

#if defined(__SSE2__)
// The last 16 bytes compared may reach past `to`, never past `bound`.
const std::uint8_t* FindLineBreak(const std::uint8_t* from, const std::uint8_t* to,
                                  const std::uint8_t* bound) {
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLF));
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCR));
  const __m128i eot = _mm_set1_epi8(static_cast<char>(kEndOfText));
  for (; from < to; from += 16) {
    if (bound - from < 16) return std::find_if(from, to, LineBreak);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)),
                                      _mm_cmpeq_epi8(bytes, eot));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return std::min(from + __builtin_ctz(static_cast<unsigned>(mask)), to);
  }
  return to;
}
#else
const std::uint8_t* FindLineBreak(const std::uint8_t* from, const std::uint8_t* to,
                                  const std::uint8_t*) {
  return std::find_if(from, to, LineBreak);
}
#endif

}  // namespace pc
