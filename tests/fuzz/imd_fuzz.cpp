// The ImageDisk reader on arbitrary bytes after the file's signature: the
// comment up to its 1Ah, then tracks (sectors_fuzz.h says what holds).
#include <algorithm>

#include "sectors_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file = {'I', 'M', 'D', ' '};
  file.insert(file.end(), data, data + size);
  // An input without the comment's end is all comment.
  if (std::find(data, data + size, 0x1A) == data + size) file.push_back(0x1A);
  sectors_fuzz::Check(file, pc::sectors::Format::kImageDisk);
  return 0;
}
