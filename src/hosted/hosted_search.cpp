// The line-break search of the text-mode reader on a hosted system, 32 or
// 16 bytes at a time where the processor compares them so. Each width is a
// function of its own (hosted.h), which the tests run by name whatever the
// processor the tests run on would choose.
#include "hosted/hosted.h"
#include "pc/pc.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace pc {

namespace hosted {

const std::uint8_t* FindLineBreakByBytes(const std::uint8_t* from, const std::uint8_t* to,
                                         const std::uint8_t*) {
  return pc::FindLineBreakByBytes(from, to);
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
// 32 bytes at a time where the processor has AVX2: a line of text takes one
// or two comparisons. The last 32 bytes compared may reach past `to`, never
// past `bound`.
__attribute__((target("avx2"))) const std::uint8_t* FindLineBreak32(const std::uint8_t* from,
                                                                   const std::uint8_t* to,
                                                                   const std::uint8_t* bound) {
  const __m256i lf = _mm256_set1_epi8(static_cast<char>(kLineFeed));
  const __m256i cr = _mm256_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m256i eot = _mm256_set1_epi8(static_cast<char>(kEndOfText));
  for (; from < to; from += 32) {
    if (bound - from < 32) return pc::FindLineBreakByBytes(from, to);
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const __m256i hits = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(bytes, lf), _mm256_cmpeq_epi8(bytes, cr)),
        _mm256_cmpeq_epi8(bytes, eot));
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
    if (mask != 0) return std::min(from + __builtin_ctz(mask), to);
  }
  return to;
}

// 16 bytes at a time: every x86-64 processor has SSE2.
const std::uint8_t* FindLineBreak16(const std::uint8_t* from, const std::uint8_t* to,
                                    const std::uint8_t* bound) {
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLineFeed));
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m128i eot = _mm_set1_epi8(static_cast<char>(kEndOfText));
  for (; from < to; from += 16) {
    if (bound - from < 16) return pc::FindLineBreakByBytes(from, to);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)),
                                      _mm_cmpeq_epi8(bytes, eot));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return std::min(from + __builtin_ctz(static_cast<unsigned>(mask)), to);
  }
  return to;
}

bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#else
const std::uint8_t* FindLineBreak32(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*) {
  return nullptr;
}
const std::uint8_t* FindLineBreak16(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*) {
  return nullptr;
}
bool HasAvx2() { return false; }
#endif

}  // namespace hosted

namespace {

// Chosen once, at start.
const hosted::LineBreakSearch chosen = [] {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
  return hosted::HasAvx2() ? hosted::FindLineBreak32 : hosted::FindLineBreak16;
#else
  return hosted::FindLineBreakByBytes;
#endif
}();

}  // namespace

const std::uint8_t* FindLineBreak(const std::uint8_t* from, const std::uint8_t* to,
                                  const std::uint8_t* bound) {
  return chosen(from, to, bound);
}

}  // namespace pc
