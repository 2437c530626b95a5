// The page's sizes: the module's memory grows in 64 KiB pages up to its
// maximum (256 MiB), so the reader takes 64 KiB at a time and a long file's
// lines come in blocks of 1 MiB, after small ones of 12 KiB while a pane
// holds little. Files are handed over in blocks, never mapped; the limit is
// the module's memory itself, past which an allocation gives null.
#pragma once

#include "pc/pc.h"

namespace pc {

inline constexpr Sizes kSizes = {
    .reader_block_bytes = 64 * 1024,
    .small_line_block_bytes = 12 * 1024,
    .large_line_block_bytes = 1024 * 1024,
    .maps_files = false,
    .limits_memory = false,
};

}  // namespace pc
