// Numbers as FAT volumes and zip archives store them: little-endian, at a
// byte offset that the caller has checked lies within the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pc::diskette {

constexpr std::uint32_t Le16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8);
}
constexpr std::uint32_t Le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return Le16(bytes, at) | Le16(bytes, at + 2) << 16;
}
constexpr std::uint64_t Le64(std::span<const std::uint8_t> bytes, std::size_t at) {
  return Le32(bytes, at) | std::uint64_t{Le32(bytes, at + 4)} << 32;
}

}  // namespace pc::diskette
