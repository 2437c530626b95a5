// The readers of archival images on files made by hand: small ones that
// lay out as they should, and a table of damaged and hostile ones, each
// with the problem it gives. Images made by the tools people make them
// with are compared with their raw images in test_sector_images.py.
#include "diskette/sectors.h"

#include <gtest/gtest.h>

#include "diskette/sector_layout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace sectors = pc::sectors;
using sectors::Problem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kLimit = 64 << 20;

// Grown and copied in two steps: GCC 12's LTO warns of a read past an
// empty source in vector::insert of a range where there is none.
void Append(Bytes& to, const Bytes& more) {
  const std::size_t at = to.size();
  to.resize(at + more.size());
  std::copy(more.begin(), more.end(), to.begin() + static_cast<std::ptrdiff_t>(at));
}

std::uint16_t Crc(const Bytes& bytes) { return sectors::TeledCrc(bytes); }

// --- ImageDisk ---

Bytes ImdHeader() {
  const std::string text = "IMD 1.18: 02/01/2027 12:00:00\r\nmade by hand\x1A";
  return Bytes(text.begin(), text.end());
}

// A track of `count` sectors numbered from 1, each a record of type
// `type` (2: filled with its number; 1: its number, then its bytes' place).
Bytes ImdTrack(std::uint8_t cylinder, std::uint8_t head, std::uint32_t count, std::uint8_t code,
               std::uint8_t type = 2, std::uint8_t mode = 5) {
  Bytes track = {mode, cylinder, head, static_cast<std::uint8_t>(count), code};
  for (std::uint32_t k = 0; k < count; ++k) track.push_back(static_cast<std::uint8_t>(k + 1));
  for (std::uint32_t k = 0; k < count; ++k) {
    track.push_back(type);
    if (type % 2 == 0 && type != 0) {
      track.push_back(static_cast<std::uint8_t>(k + 1));
    } else if (type % 2 == 1) {
      for (std::uint32_t n = 0; n < (128u << code); ++n) {
        track.push_back(static_cast<std::uint8_t>(n == 0 ? k + 1 : n));
      }
    }
  }
  return track;
}

Bytes Imd(const std::vector<Bytes>& tracks) {
  Bytes file = ImdHeader();
  for (const Bytes& track : tracks) Append(file, track);
  return file;
}

// --- Teledisk, the normal form ---

// The header of a single-sided diskette (`sides` 1).
Bytes TdHeader(std::uint8_t version = 0x15, char t = 'T', std::uint8_t sides = 1) {
  Bytes header = {static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(t == 'T' ? 'D' : 'd'),
                  0, 0, version, 2, 4, 0, 0, sides};
  const std::uint16_t crc = Crc(header);
  header.push_back(static_cast<std::uint8_t>(crc));
  header.push_back(static_cast<std::uint8_t>(crc >> 8));
  return header;
}

Bytes TdTrackHeader(std::uint8_t count, std::uint8_t cylinder, std::uint8_t head) {
  Bytes header = {count, cylinder, head};
  header.push_back(static_cast<std::uint8_t>(Crc(header)));
  return header;
}

// A sector of 512 bytes of `fill`, its data as one run of encoding 1 (or
// `data`, encoded as `encoding`, when given).
Bytes TdSector(std::uint8_t cylinder, std::uint8_t head, std::uint8_t number, std::uint8_t fill,
               std::uint8_t encoding = 1, Bytes data = {}) {
  const Bytes sector(512, fill);
  if (data.empty()) data = {0x00, 0x01, fill, fill};  // 256 times the pattern
  Bytes record = {cylinder, head, number, 2, 0, static_cast<std::uint8_t>(Crc(sector))};
  const auto block = static_cast<std::uint16_t>(data.size() + 1);
  Append(record, {static_cast<std::uint8_t>(block), static_cast<std::uint8_t>(block >> 8),
                  encoding});
  Append(record, data);
  return record;
}

Bytes Td(const std::vector<Bytes>& parts, bool ended = true) {
  Bytes file = TdHeader();
  for (const Bytes& part : parts) Append(file, part);
  if (ended) file.push_back(0xFF);
  return file;
}

// --- CopyQM ---

Bytes Cqm(std::uint16_t sector_bytes, std::uint16_t per_track, std::uint16_t heads,
          std::uint8_t cylinders, const Bytes& runs) {
  Bytes header(133, 0);
  header[0] = 'C';
  header[1] = 'Q';
  header[2] = 0x14;
  header[3] = static_cast<std::uint8_t>(sector_bytes);
  header[4] = static_cast<std::uint8_t>(sector_bytes >> 8);
  header[0x10] = static_cast<std::uint8_t>(per_track);
  header[0x12] = static_cast<std::uint8_t>(heads);
  header[0x5A] = cylinders;
  std::uint8_t sum = 0;
  for (const std::uint8_t byte : header) sum = static_cast<std::uint8_t>(sum + byte);
  header[132] = static_cast<std::uint8_t>(-sum);
  Append(header, runs);
  return header;
}

Bytes Read(const Bytes& file, sectors::Geometry& geometry) {
  EXPECT_EQ(sectors::Measure(file, kLimit, geometry), Problem::kNone);
  Bytes raw(geometry.Bytes());
  EXPECT_EQ(sectors::Expand(file, geometry, raw), Problem::kNone);
  return raw;
}

TEST(Sectors, TellsTheFormatsApartByTheirFirstBytes) {
  EXPECT_EQ(sectors::FormatOf(Imd({})), sectors::Format::kImageDisk);
  EXPECT_EQ(sectors::FormatOf(Td({})), sectors::Format::kTeledisk);
  EXPECT_EQ(sectors::FormatOf(TdHeader(0x15, 't')), sectors::Format::kTeledisk);
  EXPECT_EQ(sectors::FormatOf(Cqm(512, 9, 2, 1, {})), sectors::Format::kCopyQm);
  Bytes bad_crc = Td({});
  bad_crc[10] ^= 1;
  Bytes bad_sum = Cqm(512, 9, 2, 1, {});
  bad_sum[5] ^= 1;
  const Bytes no_comment_end = {'I', 'M', 'D', ' ', '1'};
  for (const Bytes& other : {bad_crc, bad_sum, no_comment_end, Bytes{0xEB, 0x3C, 0x90}}) {
    EXPECT_EQ(sectors::FormatOf(other), sectors::Format::kNone);
  }
}

TEST(Sectors, LaysImageDiskSectorsOutByCylinderHeadAndNumber) {
  // Two heads of two cylinders, the tracks out of order, one track's
  // sectors as their bytes and the others filled.
  sectors::Geometry geometry{};
  const Bytes raw = Read(Imd({ImdTrack(1, 1, 3, 2), ImdTrack(0, 0, 3, 2, 1), ImdTrack(0, 1, 3, 2),
                              ImdTrack(1, 0, 3, 2, 0)}),
                         geometry);
  EXPECT_EQ(geometry.cylinders, 2u);
  EXPECT_EQ(geometry.heads, 2u);
  EXPECT_EQ(geometry.sectors, 3u);
  EXPECT_EQ(geometry.first_sector, 1u);
  EXPECT_EQ(geometry.sector_bytes, 512u);
  ASSERT_EQ(raw.size(), 12u * 512);
  EXPECT_EQ(raw[0], 1);
  EXPECT_EQ(raw[1], 1);  // its bytes: the number, then 1, 2, ...
  EXPECT_EQ(raw[2 * 512 + 5], 5);
  EXPECT_EQ(raw[3 * 512 + 100], 1);       // cylinder 0, head 1, sector 1: filled
  EXPECT_EQ(raw[6 * 512 + 100], 0);       // cylinder 1, head 0: no data, zeros
  EXPECT_EQ(raw[11 * 512 + 511], 3);      // cylinder 1, head 1, sector 3
}

TEST(Sectors, ExpandsTeledisksEncodings) {
  Bytes literal(512);
  for (std::size_t k = 0; k < literal.size(); ++k) literal[k] = static_cast<std::uint8_t>(k * 7);
  // Encoding 2: a literal block of 2, a run of 4-byte blocks 127 times, a literal of 2.
  const Bytes runs = {0, 2, 9, 9, 2, 127, 9, 9, 9, 9, 0, 2, 9, 9};
  Bytes record = {0, 0, 2, 2, 0, static_cast<std::uint8_t>(Crc(Bytes(512, 9)))};
  Append(record, {static_cast<std::uint8_t>(runs.size() + 1), 0, 2});
  Append(record, runs);
  Bytes raw_record = {0, 0, 3, 2, 0, static_cast<std::uint8_t>(Crc(literal)), 1, 2, 0};
  Append(raw_record, literal);
  sectors::Geometry geometry{};
  const Bytes raw =
      Read(Td({TdTrackHeader(3, 0, 0), TdSector(0, 0, 1, 0xE5), record, raw_record}), geometry);
  ASSERT_EQ(raw.size(), 3u * 512);
  EXPECT_EQ(raw[511], 0xE5);
  EXPECT_EQ(Bytes(raw.begin() + 512, raw.begin() + 1024), Bytes(512, 9));
  EXPECT_EQ(Bytes(raw.begin() + 1024, raw.end()), literal);
}

TEST(Sectors, LaysOutBothSidesWhereTheTeledisksHeaderSaysSo) {
  // Read by DOS allocation: no sector of the second side is in the file.
  Bytes file = TdHeader(0x15, 'T', 2);
  Append(file, TdTrackHeader(1, 0, 0));
  Append(file, TdSector(0, 0, 1, 0x11));
  file.push_back(0xFF);
  sectors::Geometry geometry{};
  EXPECT_EQ(Read(file, geometry).size(), 2u * 512);
  EXPECT_EQ(geometry.heads, 2u);
}

TEST(Sectors, ExpandsCopyQmRuns) {
  // Three bytes as they are, then 1021 times 0x5A: two sectors of 512.
  const Bytes runs = {3, 0, 1, 2, 3, 0x03, 0xFC, 0x5A};
  sectors::Geometry geometry{};
  const Bytes raw = Read(Cqm(512, 2, 1, 1, runs), geometry);
  ASSERT_EQ(raw.size(), 1024u);
  EXPECT_EQ(raw[2], 3);
  EXPECT_EQ(raw[3], 0x5A);
  EXPECT_EQ(raw[1023], 0x5A);
}

struct Damaged {
  const char* name;
  Bytes file;
  Problem problem;
};

void PrintTo(const Damaged& damaged, std::ostream* os) { *os << damaged.name; }

std::vector<Damaged> DamagedFiles() {
  // A track that claims 255 sectors of 8 KiB, on every track of a diskette.
  std::vector<Bytes> huge;
  for (std::uint8_t cylinder = 0; cylinder < 80; ++cylinder) {
    for (std::uint8_t head = 0; head < 2; ++head) huge.push_back(ImdTrack(cylinder, head, 255, 6));
  }
  // The same sector, filled from one byte, a million times over.
  Bytes again = Imd({});
  for (int k = 0; k < 1'000'000 / 255; ++k) Append(again, ImdTrack(0, 0, 255, 6));
  std::vector<Bytes> same_sector = {TdTrackHeader(250, 0, 0)};  // 255 ends the tracks
  for (int k = 0; k < 250; ++k) same_sector.push_back(TdSector(0, 0, 1, 0));
  std::vector<Bytes> repeated;
  for (int k = 0; k < 400; ++k) repeated.insert(repeated.end(), same_sector.begin(), same_sector.end());
  Bytes wrong_crc = TdSector(0, 0, 1, 7);
  wrong_crc[5] ^= 1;
  Bytes bad_track = TdTrackHeader(1, 0, 0);
  bad_track[3] ^= 1;
  Bytes cut = Imd({ImdTrack(0, 0, 2, 2, 1)});
  cut.resize(cut.size() - 1);
  return {
      {"an ImageDisk file cut inside a sector", cut, Problem::kTruncated},
      {"an ImageDisk track of mode 6", Imd({ImdTrack(0, 0, 1, 2, 2, 6)}), Problem::kTrackDamaged},
      {"an ImageDisk track of size code 7", Imd({ImdTrack(0, 0, 1, 7)}), Problem::kTrackDamaged},
      {"an ImageDisk head 2", Imd({ImdTrack(0, 2, 1, 2)}), Problem::kTrackDamaged},
      {"an ImageDisk record of type 9", Imd({ImdTrack(0, 0, 1, 2, 9)}), Problem::kSectorDamaged},
      {"every ImageDisk track 255 sectors of 8 KiB", Imd(huge), Problem::kTooLarge},
      {"one ImageDisk sector a million times", again, Problem::kTooLarge},
      {"a Teledisk track header that fails its CRC", Td({bad_track}), Problem::kTrackDamaged},
      {"a Teledisk sector that fails its CRC", Td({TdTrackHeader(1, 0, 0), wrong_crc}),
       Problem::kCheckFailed},
      {"a Teledisk pattern past its sector",
       Td({TdTrackHeader(1, 0, 0), TdSector(0, 0, 1, 0, 1, {0x01, 0x01, 0, 0})}),
       Problem::kSectorDamaged},
      {"a Teledisk run past its sector",
       Td({TdTrackHeader(1, 0, 0), TdSector(0, 0, 1, 0, 2, {1, 255, 0, 0, 1, 2, 0, 0})}),
       Problem::kSectorDamaged},
      {"a Teledisk encoding 3", Td({TdTrackHeader(1, 0, 0), TdSector(0, 0, 1, 0, 3)}),
       Problem::kSectorDamaged},
      {"a Teledisk file without its end", Td({TdTrackHeader(1, 0, 0), TdSector(0, 0, 1, 0)}, false),
       Problem::kTruncated},
      {"the same Teledisk sector 100000 times", Td(repeated), Problem::kTooLarge},
      {"Teledisk 1.x's compression", TdHeader(0x10, 't'), Problem::kUnsupported},
      {"a CopyQM sector of 100 bytes", Cqm(100, 9, 2, 40, {}), Problem::kHeaderDamaged},
      {"CopyQM runs past the stated diskette", Cqm(512, 1, 1, 1, {0x00, 0xF0, 0}),
       Problem::kTooLarge},
      {"a CopyQM run cut short", Cqm(512, 1, 1, 1, {10, 0, 1, 2}), Problem::kTruncated},
  };
}

class DamagedSectors : public testing::TestWithParam<Damaged> {};

TEST_P(DamagedSectors, GiveTheirProblem) {
  const Damaged& damaged = GetParam();
  ASSERT_NE(sectors::FormatOf(damaged.file), sectors::Format::kNone);
  sectors::Geometry geometry{};
  EXPECT_EQ(sectors::Measure(damaged.file, kLimit, geometry), damaged.problem);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedSectors, testing::ValuesIn(DamagedFiles()));

TEST(Sectors, ExpandWantsRoomForTheWholeImage) {
  const Bytes file = Imd({ImdTrack(0, 0, 2, 2)});
  sectors::Geometry geometry{};
  ASSERT_EQ(sectors::Measure(file, kLimit, geometry), Problem::kNone);
  Bytes raw(geometry.Bytes() - 1);
  EXPECT_EQ(sectors::Expand(file, geometry, raw), Problem::kBufferTooSmall);
}

}  // namespace
