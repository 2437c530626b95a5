// The CopyQM reader on arbitrary bytes as the file, its signature and its
// header's checksum made right, so that every header's fields are reached
// (sectors_fuzz.h says what holds).
#include "sectors_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHeaderBytes = 133;
  if (size < kHeaderBytes) return 0;
  std::vector<std::uint8_t> file(data, data + size);
  file[0] = 'C';
  file[1] = 'Q';
  file[2] = 0x14;
  std::uint8_t sum = 0;
  for (std::size_t k = 0; k + 1 < kHeaderBytes; ++k) sum = static_cast<std::uint8_t>(sum + file[k]);
  file[kHeaderBytes - 1] = static_cast<std::uint8_t>(-sum);
  sectors_fuzz::Check(file, pc::sectors::Format::kCopyQm);
  return 0;
}
