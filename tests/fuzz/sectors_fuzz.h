// What the fuzz targets of the archival image readers share (imd_fuzz.cpp,
// td0_fuzz.cpp, cqm_fuzz.cpp): the input, made a file of the target's
// format, read as the diskette held reads it. Whatever its bytes:
//   - FormatOf knows the file as the target's format;
//   - Measure ends, and an image it finds is no larger than the limit;
//   - Expand lays it out in room of exactly its size without a problem
//     (the walk is the same), writing nothing past it (AddressSanitizer),
//     and gives the same bytes when run again;
//   - Expand refuses room one byte short.
// Every walk is bounded by the file and the limit, so a hostile stream
// ends as fast as any.
#pragma once

#include <cstdint>
#include <vector>

#include "diskette/sectors.h"
#include "fuzz.h"

namespace sectors_fuzz {

namespace sectors = pc::sectors;

// Small enough that a fuzzed geometry costs little memory, large enough
// for every diskette of the seeds.
constexpr std::uint64_t kLimit = 4 << 20;

inline void Check(const std::vector<std::uint8_t>& file, sectors::Format format) {
  FUZZ_CHECK(sectors::FormatOf(file) == format);
  sectors::Geometry geometry{};
  if (sectors::Measure(file, kLimit, geometry) != sectors::Problem::kNone) return;
  FUZZ_CHECK(geometry.Bytes() <= kLimit);
  std::vector<std::uint8_t> raw(geometry.Bytes());
  FUZZ_CHECK(sectors::Expand(file, geometry, raw) == sectors::Problem::kNone);
  std::vector<std::uint8_t> again(geometry.Bytes(), 0xA5);
  FUZZ_CHECK(sectors::Expand(file, geometry, again) == sectors::Problem::kNone);
  FUZZ_CHECK(raw == again);
  if (!raw.empty()) {
    raw.pop_back();
    FUZZ_CHECK(sectors::Expand(file, geometry, raw) == sectors::Problem::kBufferTooSmall);
  }
}

}  // namespace sectors_fuzz
