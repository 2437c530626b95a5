// The sizes of the platforms of a POSIX host (the terminal program, the
// checker, the in-memory platform of the tests). The reader takes large
// blocks, so that a long file costs few calls; a pane takes small blocks
// while it holds little, so that a short file holds little, and large ones
// (just under 2 MiB, mapped with their pages beside the load) once it holds
// as much, so that a long file takes its memory in a few of them and never
// waits with more than one unused. LANGUIDE_MAX_MEMORY is the user's limit.
// A build may give the reader smaller blocks (LANGUIDE_READER_BLOCK_BYTES):
// the fuzz build does, so that inputs of a few hundred bytes cross them.
#pragma once

#include "pc/pc.h"

#ifndef LANGUIDE_READER_BLOCK_BYTES
#define LANGUIDE_READER_BLOCK_BYTES (256 * 1024)
#endif

namespace pc {

inline constexpr Sizes kSizes = {
    .reader_block_bytes = LANGUIDE_READER_BLOCK_BYTES,
    .small_line_block_bytes = 12 * 1024,
    .large_line_block_bytes = 2 * 1024 * 1024 - 64 * 1024,
    .maps_files = true,
    .limits_memory = true,
};

}  // namespace pc
