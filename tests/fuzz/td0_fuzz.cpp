// The Teledisk reader on arbitrary bytes as the file, its header's CRC made
// right, so that every header's fields are reached: the normal form and
// the advanced compression alike (sectors_fuzz.h says what holds).
#include "sectors_fuzz.h"

namespace {

// Teledisk's CRC: polynomial A097h, preset 0, the most significant bit first.
std::uint16_t Crc(const std::uint8_t* bytes, std::size_t size) {
  std::uint16_t crc = 0;
  for (std::size_t k = 0; k < size; ++k) {
    crc = static_cast<std::uint16_t>(crc ^ bytes[k] << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0xA097 : crc << 1);
    }
  }
  return crc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHeaderBytes = 12;
  if (size < kHeaderBytes) return 0;
  std::vector<std::uint8_t> file(data, data + size);
  // The first byte's case says which form: "TD" or "td".
  const bool advanced = (file[0] & 0x20) != 0;
  file[0] = advanced ? 't' : 'T';
  file[1] = advanced ? 'd' : 'D';
  const std::uint16_t crc = Crc(file.data(), 10);
  file[10] = static_cast<std::uint8_t>(crc);
  file[11] = static_cast<std::uint8_t>(crc >> 8);
  sectors_fuzz::Check(file, pc::sectors::Format::kTeledisk);
  return 0;
}
