// Diskette images: volumes made by mtools and dosfstools in every diskette
// size and as FAT16, read back; then the same images damaged by hand, each
// damage giving its problem and no read outside the image.
#include "diskette/fat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/images.h"

namespace {

namespace fat = pc::fat;
using Bytes = std::vector<std::uint8_t>;

// The file's bytes, or the problem's text; `claimed`: its chain claimed
// first, on marks of its own.
std::string Read(const Bytes& image, const std::string& path, bool claimed = false) {
  fat::Volume volume{};
  if (const fat::Problem problem = fat::OpenVolume(image, volume); problem != fat::Problem::kNone) {
    return std::string("volume: ") + fat::ProblemText(problem);
  }
  fat::Entry entry{};
  if (const fat::Problem problem = fat::Find(volume, path, entry); problem != fat::Problem::kNone) {
    return fat::ProblemText(problem);
  }
  // One byte more than the file, which must stay as it was.
  Bytes buffer(entry.size + 1, 0xA5);
  std::vector<fat::Mark> marks(fat::MarksNeeded(volume));
  const fat::Claim claim =
      claimed ? fat::ClaimChain(volume, entry.cluster, 1, marks) : fat::Claim{};
  if (const fat::Problem problem = claimed ? fat::ReadFile(volume, entry, claim, buffer)
                                           : fat::ReadFile(volume, entry, buffer);
      problem != fat::Problem::kNone) {
    return fat::ProblemText(problem);
  }
  EXPECT_EQ(buffer.back(), 0xA5) << path;
  return std::string(buffer.begin(), buffer.end() - 1);
}

// The names a directory lists, " " between them.
std::string List(const Bytes& image, const std::string& path) {
  fat::Volume volume{};
  fat::Entry directory{};
  fat::DirectoryReader reader{};
  if (fat::OpenVolume(image, volume) != fat::Problem::kNone ||
      fat::Find(volume, path, directory) != fat::Problem::kNone ||
      fat::OpenDirectory(volume, directory, reader) != fat::Problem::kNone) {
    return "<none>";
  }
  std::string names;
  for (fat::Entry entry{}; fat::NextEntry(volume, reader, entry);) {
    names += (names.empty() ? "" : " ") + std::string(entry.name.data());
  }
  return names;
}

const std::string kMenu = "Installing\r\nNetWare\r\n";
const std::string kPaths = "README.TXT\r\nNETWARE\\NW4.TXT\r\n";
// Long enough to take many clusters of every format.
const std::string kLong = test::NumberedLines("long", 70000);

test::ImageRecipe Diskette(const char* format) {
  return {format,
          {{"MAINMENU.TXT", kMenu},
           {"FILEPATH.LST", kPaths},
           {"README.TXT", "top\r\n"},
           {"NETWARE\\NW4.TXT", "deep\r\n"},
           {"GAP.TXT", std::string(3000, 'g')},
           {"AFTER.TXT", "after\r\n"}},
          {"GAP.TXT"},
          {{"NETWARE\\LONG.TXT", kLong}}};
}

class EveryFormat : public ::testing::TestWithParam<test::ImageFormat> {};

TEST_P(EveryFormat, FilesAtTheTopAndInFolders) {
  const Bytes image = test::MakeImage(Diskette(GetParam().format));
  fat::Volume volume{};
  ASSERT_EQ(fat::OpenVolume(image, volume), fat::Problem::kNone);
  EXPECT_EQ(Read(image, "MAINMENU.TXT"), kMenu);
  EXPECT_EQ(Read(image, "FILEPATH.LST"), kPaths);
  EXPECT_EQ(Read(image, "NETWARE\\NW4.TXT"), "deep\r\n");
  // In the hole GAP.TXT left and on after AFTER.TXT: not in one run.
  EXPECT_EQ(Read(image, "NETWARE\\LONG.TXT"), kLong);
  EXPECT_EQ(List(image, ""), "MAINMENU.TXT FILEPATH.LST README.TXT NETWARE AFTER.TXT");
  EXPECT_EQ(List(image, "NETWARE"), ". .. NW4.TXT LONG.TXT");
}

// A case's words as a test's name: "a chain past" as "AChainPast".
std::string CaseName(const std::string& words) {
  std::string name;
  bool word_start = true;
  for (const char c : words) {
    const auto byte = static_cast<unsigned char>(c);
    if (!std::isalnum(byte)) {
      word_start = true;
      continue;
    }
    name += word_start ? static_cast<char>(std::toupper(byte)) : c;
    word_start = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fat, EveryFormat, ::testing::ValuesIn(test::kImageFormats),
                         [](const auto& p) { return CaseName(p.param.name); });

TEST(Fat, NamesAsDosMatchesThem) {
  const Bytes image = test::MakeImage(
      {"mformat -C -i {} -f 1440 ::",
       {{"README.TXT", "readme"},
        {"NETWARE\\NW4.TXT", "deep"},
        {"NOEXT", "bare"},
        {"LONGNAME.DOC", "cut"},
        {"long file name.text", "long"}},
       {},
       {}});
  const struct {
    const char* path;
    const char* bytes;
  } cases[] = {
      {"README.TXT", "readme"},
      {"readme.txt", "readme"},
      {"\\README.TXT", "readme"},
      {"netware\\Nw4.Txt", "deep"},
      {"NETWARE/NW4.TXT", "deep"},
      {"NETWARE\\\\NW4.TXT", "deep"},
      {"NETWARE\\..\\README.TXT", "readme"},
      {"NETWARE\\.\\NW4.TXT", "deep"},
      {"..\\README.TXT", "no such file"},
      {"NOEXT", "bare"},
      {"NOEXT.", "bare"},
      // DOS cuts the name to 8 characters and the extension to 3.
      {"LONGNAMES.DOCUMENT", "cut"},
      // Long names are not read; the short name mtools gave is.
      {"long file name.text", "no such file"},
      {"LONGFI~1.TEX", "long"},
      {"README.TXT.BAK", "no such file"},
      {".TXT", "no such file"},
      {"NETWARE", "a directory, not a file"},
      {"README.TXT\\NW4.TXT", "a part of the path is a file"},
      {"MISSING.TXT", "no such file"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(image, c.path), c.bytes) << c.path;
}

TEST(Fat, ExactMatchGoesFirst) {
  Bytes image = test::MakeImage({"mformat -C -i {} -f 360 ::",
                                 {{"README.TXT", "upper"}, {"READMF.TXT", "lower"}}, {}, {}});
  // A name DOS would not write, in lower case, beside the upper-case one.
  const std::string_view raw_name = "READMF  TXT";
  const auto at = std::search(image.begin(), image.end(), raw_name.begin(), raw_name.end());
  ASSERT_NE(at, image.end());
  std::memcpy(&*at, "readme  txt", 11);
  EXPECT_EQ(Read(image, "readme.txt"), "lower");
  EXPECT_EQ(Read(image, "README.TXT"), "upper");
  EXPECT_EQ(Read(image, "ReadMe.Txt"), "upper");  // equal to both: the first in byte order
}

TEST(Fat, Dos1DiskettesWithoutParameterBlock) {
  for (const char* size : {"160", "180", "320", "360"}) {
    Bytes image = test::MakeImage(
        {(std::string("mformat -C -i {} -f ") + size + " ::").c_str(), {{"A.TXT", "dos 1"}}, {}, {}});
    std::fill(image.begin() + 3, image.begin() + 62, 0);
    EXPECT_EQ(Read(image, "A.TXT"), "dos 1") << size;
  }
}

// Damage made by hand to a 1.44 MB image (or a FAT16 one) that holds a
// file of three clusters at the top and one in a folder.
struct Damage {
  const char* what;
  const char* format;
  std::function<void(Bytes& image, const fat::Volume& volume)> damage;
  const char* path;
  std::string result;
  friend void PrintTo(const Damage& d, std::ostream* os) { *os << d.what; }
};

std::size_t SlotOf(const Bytes& image, const char* raw_name) {
  const auto at = std::search(image.begin(), image.end(), raw_name, raw_name + 11);
  EXPECT_NE(at, image.end()) << raw_name;
  return static_cast<std::size_t>(at - image.begin());
}

std::uint32_t ClusterOf(const Bytes& image, const char* raw_name) {
  const std::size_t slot = SlotOf(image, raw_name);
  // The high 16 bits a FAT32 entry keeps at byte 20 are 0 in the others.
  return static_cast<std::uint32_t>(image[slot + 26] | image[slot + 27] << 8 |
                                    image[slot + 20] << 16 | image[slot + 21] << 24);
}

void SetLe(Bytes& image, std::size_t at, std::uint32_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) image[at + static_cast<std::size_t>(k)] =
      static_cast<std::uint8_t>(value >> (8 * k));
}

// Sets the entry of `cluster` in every copy of the FAT.
void SetFat(Bytes& image, const fat::Volume& volume, std::uint32_t cluster, std::uint32_t value) {
  for (std::uint32_t fat = volume.fat_offset; fat < volume.root_offset;
       fat += (volume.root_offset - volume.fat_offset) / image[16]) {
    if (volume.fat_bits == 32) {
      SetLe(image, fat + cluster * 4, value, 4);
      continue;
    }
    if (volume.fat_bits == 16) {
      SetLe(image, fat + cluster * 2, value, 2);
      continue;
    }
    const std::size_t at = fat + cluster + cluster / 2;
    std::uint32_t pair = static_cast<std::uint32_t>(image[at] | image[at + 1] << 8);
    pair = (cluster & 1) != 0 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value;
    SetLe(image, at, pair, 2);
  }
}

constexpr const char* k144 = "mformat -C -i {} -f 1440 ::";
constexpr const char* kFat16 = "mkfs.fat -C -F 16 -s 1 {} 8192 >/dev/null";
constexpr const char* kFat32 = "mkfs.fat -C -F 32 -s 1 {} 34000 >/dev/null";
const std::string kThree = test::NumberedLines("three", 1500);  // 512-byte clusters

const std::vector<Damage> kDamages = {
    {"nothing", k144, [](Bytes&, const fat::Volume&) {}, "THREE.TXT", kThree},
    {"a chain that comes back to its start", k144,
     [](Bytes& image, const fat::Volume& volume) {
       const std::uint32_t first = ClusterOf(image, "THREE   TXT");
       SetFat(image, volume, first + 2, first);
     },
     "THREE.TXT", "its cluster chain loops"},
    {"a cluster that is its own next", kFat16,
     [](Bytes& image, const fat::Volume& volume) {
       const std::uint32_t first = ClusterOf(image, "THREE   TXT");
       SetFat(image, volume, first, first);
     },
     "THREE.TXT", "its cluster chain loops"},
    {"a chain past the last cluster", k144,
     [](Bytes& image, const fat::Volume& volume) {
       SetFat(image, volume, ClusterOf(image, "THREE   TXT"), volume.clusters + 2);
     },
     "THREE.TXT", "its clusters leave the volume"},
    {"a first cluster past the volume", kFat16,
     [](Bytes& image, const fat::Volume&) {
       SetLe(image, SlotOf(image, "THREE   TXT") + 26, 0xFFF0, 2);
     },
     "THREE.TXT", "its clusters leave the volume"},
    {"a first cluster of 1", k144,
     [](Bytes& image, const fat::Volume&) { SetLe(image, SlotOf(image, "THREE   TXT") + 26, 1, 2); },
     "THREE.TXT", "its clusters leave the volume"},
    {"a free cluster in the chain", k144,
     [](Bytes& image, const fat::Volume& volume) {
       SetFat(image, volume, ClusterOf(image, "THREE   TXT") + 1, 0);
     },
     "THREE.TXT", "its cluster chain is broken"},
    {"a bad cluster in the chain", kFat16,
     [](Bytes& image, const fat::Volume& volume) {
       SetFat(image, volume, ClusterOf(image, "THREE   TXT"), 0xFFF7);
     },
     "THREE.TXT", "its cluster chain is broken"},
    {"a size beyond the volume", k144,
     [](Bytes& image, const fat::Volume&) {
       SetLe(image, SlotOf(image, "THREE   TXT") + 28, 0xFFFFFFFF, 4);
     },
     "THREE.TXT", "its size is more than the volume holds"},
    {"a size beyond its chain", k144,
     [](Bytes& image, const fat::Volume&) {
       SetLe(image, SlotOf(image, "THREE   TXT") + 28, 10000, 4);
     },
     "THREE.TXT", "its cluster chain is broken"},
    {"a folder whose chain loops", k144,
     [](Bytes& image, const fat::Volume& volume) {
       const std::uint32_t folder = ClusterOf(image, "NETWARE    ");
       SetFat(image, volume, folder, folder);
     },
     "NETWARE\\NW4.TXT", "its cluster chain loops"},
    {"a folder that holds itself", k144,
     [](Bytes& image, const fat::Volume&) {
       // NW4.TXT becomes a folder: the folder NETWARE again.
       const std::size_t slot = SlotOf(image, "NW4     TXT");
       image[slot + 11] = fat::kAttribDirectory;
       SetLe(image, slot + 26, ClusterOf(image, "NETWARE    "), 2);
     },
     "NETWARE\\NW4.TXT\\NW4.TXT\\NW4.TXT\\NW4.TXT\\THREE.TXT", "no such file"},
    {"an empty file with a broken cluster", k144,
     [](Bytes& image, const fat::Volume&) {
       SetLe(image, SlotOf(image, "THREE   TXT") + 28, 0, 4);
       SetLe(image, SlotOf(image, "THREE   TXT") + 26, 0xFFF, 2);
     },
     "THREE.TXT", ""},
    {"an image cut in the data", k144,
     [](Bytes& image, const fat::Volume& volume) {
       image.resize(volume.data_offset + 1024);
     },
     "THREE.TXT", "its clusters lie past the end of the image"},
    {"an image cut in the root directory", k144,
     [](Bytes& image, const fat::Volume& volume) { image.resize(volume.root_offset + 100); },
     "THREE.TXT", "volume: the image ends before its root directory"},
    {"an image cut in the boot sector", k144,
     [](Bytes& image, const fat::Volume&) { image.resize(200); }, "THREE.TXT",
     "volume: not a FAT12, FAT16 or FAT32 volume"},
    {"an image of zeros", k144,
     [](Bytes& image, const fat::Volume&) { std::fill(image.begin(), image.end(), 0); },
     "THREE.TXT", "volume: not a FAT12, FAT16 or FAT32 volume"},
    {"sectors of 3 bytes", k144, [](Bytes& image, const fat::Volume&) { SetLe(image, 11, 3, 2); },
     "THREE.TXT", "volume: not a FAT12, FAT16 or FAT32 volume"},
    {"clusters of 3 sectors", k144, [](Bytes& image, const fat::Volume&) { image[13] = 3; },
     "THREE.TXT", "volume: not a FAT12, FAT16 or FAT32 volume"},
    {"no FAT", k144, [](Bytes& image, const fat::Volume&) { image[16] = 0; }, "THREE.TXT",
     "volume: not a FAT12, FAT16 or FAT32 volume"},
    {"FATs that fill the volume", k144,
     [](Bytes& image, const fat::Volume&) { SetLe(image, 22, 0xFFFF, 2); }, "THREE.TXT",
     "volume: not a FAT12, FAT16 or FAT32 volume"},
    {"a FAT too small for the clusters", k144,
     [](Bytes& image, const fat::Volume&) { SetLe(image, 22, 1, 2); }, "THREE.TXT",
     "volume: not a FAT12, FAT16 or FAT32 volume"},
    {"a root of 65535 entries", k144,
     [](Bytes& image, const fat::Volume&) { SetLe(image, 17, 0xFFFF, 2); }, "THREE.TXT",
     "volume: not a FAT12, FAT16 or FAT32 volume"},
    {"more sectors than 4 GiB holds", k144,
     [](Bytes& image, const fat::Volume&) {
       SetLe(image, 19, 0, 2);
       SetLe(image, 32, 0xFFFFFFFF, 4);
     },
     "THREE.TXT", "volume: a volume of 4 GiB or more, not read"},
    {"sectors for more clusters than FAT16 counts", kFat16,
     [](Bytes& image, const fat::Volume&) {
       SetLe(image, 19, 0, 2);
       SetLe(image, 32, 0x00200000, 4);
     },
     "THREE.TXT", "volume: a volume of 4 GiB or more, not read"},
    {"no sectors per FAT, but root entries as FAT16 has", kFat16,
     [](Bytes& image, const fat::Volume&) { SetLe(image, 22, 0, 2); }, "THREE.TXT",
     "volume: not a FAT12, FAT16 or FAT32 volume"},
    {"a FAT32 chain that comes back to its start", kFat32,
     [](Bytes& image, const fat::Volume& volume) {
       const std::uint32_t first = ClusterOf(image, "THREE   TXT");
       SetFat(image, volume, first + 2, first);
     },
     "THREE.TXT", "its cluster chain loops"},
    {"FAT32 entries' top 4 bits, which are not the cluster's", kFat32,
     [](Bytes& image, const fat::Volume& volume) {
       const std::uint32_t first = ClusterOf(image, "THREE   TXT");
       SetFat(image, volume, first, 0xF0000000 | (first + 1));
       SetFat(image, volume, first + 2, 0xAFFFFFFF);
     },
     "THREE.TXT", kThree},
    {"a FAT32 first cluster in the high 16 bits", kFat32,
     [](Bytes& image, const fat::Volume&) { image[SlotOf(image, "THREE   TXT") + 21] = 0x01; },
     "THREE.TXT", "its clusters leave the volume"},
    {"a FAT32 folder whose chain is broken", kFat32,
     [](Bytes& image, const fat::Volume& volume) {
       SetFat(image, volume, ClusterOf(image, "NETWARE    "), 0);
     },
     "NETWARE\\NW4.TXT", "its cluster chain is broken"},
    {"a FAT32 root cluster outside the volume", kFat32,
     [](Bytes& image, const fat::Volume& volume) { SetLe(image, 44, volume.clusters + 2, 4); },
     "THREE.TXT", "volume: not a FAT12, FAT16 or FAT32 volume"},
    {"a FAT32 FAT of 2^32 sectors", kFat32,
     [](Bytes& image, const fat::Volume&) { SetLe(image, 36, 0xFFFFFFFF, 4); }, "THREE.TXT",
     "volume: not a FAT12, FAT16 or FAT32 volume"},
    {"a volume larger than the image", k144,
     [](Bytes& image, const fat::Volume&) { SetLe(image, 19, 3000, 2); }, "THREE.TXT",
     kThree},
};

class Damaged : public ::testing::TestWithParam<Damage> {};

TEST_P(Damaged, GivesItsProblem) {
  const Damage& d = GetParam();
  // Each format's image made once, every case damaging a copy.
  static std::map<std::string, Bytes> made;
  auto [at, first] = made.try_emplace(d.format);
  if (first) {
    at->second = test::MakeImage(
        {d.format, {{"THREE.TXT", kThree}, {"NETWARE\\NW4.TXT", "deep"}}, {}, {}});
  }
  Bytes image = at->second;
  fat::Volume volume{};
  ASSERT_EQ(fat::OpenVolume(image, volume), fat::Problem::kNone);
  d.damage(image, volume);
  // Exactly as long as the image: a read past it is AddressSanitizer's.
  image.shrink_to_fit();
  EXPECT_EQ(Read(image, d.path), d.result) << d.what;
  // Read once more through its claimed chain, as the reader of a whole
  // volume reads it: the same answer.
  EXPECT_EQ(Read(image, d.path, true), d.result) << d.what << ", claimed";
}

INSTANTIATE_TEST_SUITE_P(Fat, Damaged, ::testing::ValuesIn(kDamages),
                         [](const auto& p) { return CaseName(p.param.what); });

// Two chains claimed on the same marks, FIRST.TXT's (three clusters) and
// then the one from `second`'s first cluster, after `link` set the FAT.
struct Crossing {
  const char* what;
  // Returns the second chain's first cluster; `first` is FIRST.TXT's.
  std::function<std::uint32_t(Bytes& image, const fat::Volume& volume, std::uint32_t first,
                              std::uint32_t own)>
      link;
  fat::Claim first_claim;
  fat::Claim second_claim;
  friend void PrintTo(const Crossing& c, std::ostream* os) { *os << c.what; }
};

const std::vector<Crossing> kCrossings = {
    {"a chain of its own", [](Bytes&, const fat::Volume&, std::uint32_t,
                              std::uint32_t own) { return own; },
     {fat::Problem::kNone, 3, 3, 0}, {fat::Problem::kNone, 1, 1, 0}},
    {"the same first cluster", [](Bytes&, const fat::Volume&, std::uint32_t first,
                                  std::uint32_t) { return first; },
     {fat::Problem::kNone, 3, 3, 0}, {fat::Problem::kNone, 3, 0, 1}},
    {"a cluster of its own, then the other's second",
     [](Bytes& image, const fat::Volume& volume, std::uint32_t first, std::uint32_t own) {
       SetFat(image, volume, own, first + 1);
       return own;
     },
     {fat::Problem::kNone, 3, 3, 0}, {fat::Problem::kNone, 3, 1, 1}},
    {"into the other's loop",
     [](Bytes& image, const fat::Volume& volume, std::uint32_t first, std::uint32_t own) {
       SetFat(image, volume, first + 2, first + 1);
       SetFat(image, volume, own, first + 2);
       return own;
     },
     {fat::Problem::kChainLoops, 0, 3, 0}, {fat::Problem::kChainLoops, 0, 1, 1}},
    {"into the other's broken end",
     [](Bytes& image, const fat::Volume& volume, std::uint32_t first, std::uint32_t own) {
       SetFat(image, volume, first + 2, 0);
       SetFat(image, volume, own, first + 2);
       return own;
     },
     {fat::Problem::kChainBroken, 0, 3, 0}, {fat::Problem::kChainBroken, 0, 1, 1}},
    {"a loop of its own",
     [](Bytes& image, const fat::Volume& volume, std::uint32_t, std::uint32_t own) {
       SetFat(image, volume, own, own);
       return own;
     },
     {fat::Problem::kNone, 3, 3, 0}, {fat::Problem::kChainLoops, 0, 1, 0}},
    {"a first cluster outside the volume",
     [](Bytes&, const fat::Volume& volume, std::uint32_t, std::uint32_t) {
       return volume.clusters + 2;
     },
     {fat::Problem::kNone, 3, 3, 0}, {fat::Problem::kChainOutOfVolume, 0, 0, 0}},
};

class Crossed : public ::testing::TestWithParam<Crossing> {};

bool SameClaim(const fat::Claim& a, const fat::Claim& b) {
  return a.problem == b.problem && a.length == b.length && a.own == b.own && a.shared == b.shared;
}

std::string ClaimText(const fat::Claim& c) {
  return std::string(fat::ProblemText(c.problem)) + ", length " + std::to_string(c.length) +
         ", own " + std::to_string(c.own) + ", shared with " + std::to_string(c.shared);
}

TEST_P(Crossed, EachChainToldApartByItsFirstClaimant) {
  const Crossing& c = GetParam();
  Bytes image = test::MakeImage(
      {k144, {{"FIRST.TXT", std::string(1500, 'f')}, {"SECOND.TXT", "second"}}, {}, {}});
  fat::Volume volume{};
  ASSERT_EQ(fat::OpenVolume(image, volume), fat::Problem::kNone);
  const std::uint32_t first = ClusterOf(image, "FIRST   TXT");
  const std::uint32_t second = c.link(image, volume, first, ClusterOf(image, "SECOND  TXT"));
  ASSERT_EQ(fat::OpenVolume(image, volume), fat::Problem::kNone);
  std::vector<fat::Mark> marks(fat::MarksNeeded(volume));
  const fat::Claim a = fat::ClaimChain(volume, first, 1, marks);
  const fat::Claim b = fat::ClaimChain(volume, second, 2, marks);
  EXPECT_PRED2(SameClaim, a, c.first_claim) << ClaimText(a);
  EXPECT_PRED2(SameClaim, b, c.second_claim) << ClaimText(b);
  // Claimed in the other order, the second chain's answer is as when alone.
  std::vector<fat::Mark> fresh(fat::MarksNeeded(volume));
  const fat::Claim alone = fat::ClaimChain(volume, second, 2, fresh);
  EXPECT_EQ(alone.problem, b.problem) << ClaimText(alone);
  EXPECT_EQ(alone.length, b.length) << ClaimText(alone);
}

INSTANTIATE_TEST_SUITE_P(Fat, Crossed, ::testing::ValuesIn(kCrossings),
                         [](const auto& p) { return CaseName(p.param.what); });

TEST(Fat, BufferTooSmallIsRefusedUntouched) {
  const Bytes image = test::MakeImage({k144, {{"A.TXT", "12345"}}, {}, {}});
  fat::Volume volume{};
  fat::Entry entry{};
  ASSERT_EQ(fat::OpenVolume(image, volume), fat::Problem::kNone);
  ASSERT_EQ(fat::Find(volume, "A.TXT", entry), fat::Problem::kNone);
  Bytes buffer(4, 0);
  EXPECT_EQ(fat::ReadFile(volume, entry, buffer), fat::Problem::kBufferTooSmall);
  EXPECT_EQ(buffer, Bytes(4, 0));
}

}  // namespace
