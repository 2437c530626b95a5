// What the fuzz targets share: a finding ends the run at once, with a line
// that says which property failed, so that libFuzzer keeps the input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/text.h"

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

// A data file made from a fuzzed input: `choice` (a byte of the input)
// says whether `rest` stands alone or lies across the end of the reader's
// first block (kReaderBlockBytes), its middle on the block's end, after a
// filler of CR bytes, of short lines or of one long line. So every input,
// however short, also meets the reader where a block ends.
inline std::string AcrossBlocks(std::uint8_t choice, std::string_view rest) {
  const std::size_t half = rest.size() / 2;
  const std::size_t block = static_cast<std::size_t>(kReaderBlockBytes);
  const std::size_t filler = half < block ? block - half : 0;
  std::string bytes;
  switch ((choice >> 4) & 3) {
    case 0: break;
    case 1: bytes.assign(filler, '\r'); break;
    case 2:
      for (std::size_t k = 0; k < filler; ++k) bytes += k % 9 == 8 ? '\n' : 'a';
      break;
    default: bytes.assign(filler, 'x'); break;
  }
  bytes += rest;
  return bytes;
}
