// The Teledisk reader on arbitrary bytes as the file, its header's CRC made
// right, so that every header's fields are reached: the normal form and
// the advanced compression alike (sectors_fuzz.h says what holds).
#include "diskette/sector_layout.h"
#include "sectors_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHeaderBytes = 12;
  if (size < kHeaderBytes) return 0;
  std::vector<std::uint8_t> file(data, data + size);
  // The first byte's case says which form: "TD" or "td".
  const bool advanced = (file[0] & 0x20) != 0;
  file[0] = advanced ? 't' : 'T';
  file[1] = advanced ? 'd' : 'D';
  const std::uint16_t crc = pc::sectors::TeledCrc({file.data(), 10});
  file[10] = static_cast<std::uint8_t>(crc);
  file[11] = static_cast<std::uint8_t>(crc >> 8);
  sectors_fuzz::Check(file, pc::sectors::Format::kTeledisk);
  return 0;
}
