// The page's sizes: the module's memory grows in 64 KiB pages up to its
// maximum (256 MiB), so the reader takes 64 KiB at a time and a long file's
// lines come in blocks of 1 MiB, after small ones of 12 KiB while a pane
// holds little. Files are handed over in blocks, never mapped. The page's
// budget is the module's memory itself: everything the page holds of a
// diskette (the source's bytes, names, folder records, listings) and of its
// text lies in it, and past it an allocation gives null, so that an opening
// ends the program for want of memory (status 6) as the terminal's does.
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
