// libarchive, loaded when the first archive asks for it (archive_library.cpp):
// a start on a folder, an image or a zip's listing maps none of it, nor the
// libraries it brings (libxml2, ICU, the compressors).
#pragma once

#include <string>

namespace pc::diskette {

// Loads libarchive on the first call; empty once it is loaded, otherwise
// why it cannot be ("libarchive.so.13 is not installed").
std::string ArchiveLibraryProblem();

}  // namespace pc::diskette
