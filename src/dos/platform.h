// The DOS program's sizes: its data, heap and stack share one 64 KiB
// segment, so the reader's three streams take 1.5 KiB and a pane's blocks
// stay at 1.5 KiB; files are read in blocks, never mapped; the memory is
// the PC's, with no limit of the user's.
#pragma once

#include "pc/pc.h"

namespace pc {

inline constexpr Sizes kSizes = {
    .reader_block_bytes = 512,
    .small_line_block_bytes = 1536,
    .large_line_block_bytes = 1536,
    .maps_files = false,
    .limits_memory = false,
};

}  // namespace pc
