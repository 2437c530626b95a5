// Diskette sources: the same diskette as a folder, images and archives of
// every kind made by the tools people use, each giving the same files;
// which folder or image of an archive is opened; the budget; sources that
// are none of the three.
#include "diskette/diskette.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "diskette/held.h"
#include "hosted/hosted.h"
#include "support/images.h"

namespace {

namespace diskette = pc::diskette;
using test::Quoted;
using test::Shell;

const test::Files kFiles = {
    {"MAINMENU.TXT", "Installing\r\nNetWare\r\n"},
    {"FILEPATH.LST", "README.TXT\r\nNETWARE\\NW4.TXT\r\n"},
    {"README.TXT", "top\r\n"},
    {"NETWARE\\NW4.TXT", "deep\r\n"},
};

// The other diskettes the archive holds, as strings.
std::vector<std::string> Others() {
  const std::span<const std::string_view> others = diskette::Current().others;
  return {others.begin(), others.end()};
}

// The file's bytes as the diskette gives them, or "<none>".
std::string Contents(std::string_view dos_name) {
  const diskette::Found found = diskette::Find(dos_name);
  if (found.match == diskette::Match::kNone) return "<none>";
  EXPECT_EQ(found.bytes.bytes[found.bytes.size], 0);  // the slack after the file
  return std::string(reinterpret_cast<const char*>(found.bytes.bytes),
                     static_cast<std::size_t>(found.bytes.size));
}

// The open image's one damaged (or cross-linked) file.
void ExpectTheOneDamage(std::string_view path, pc::fat::Problem problem, std::string_view other) {
  const std::span<const diskette::Damage> damaged = diskette::Current().damaged;
  ASSERT_EQ(damaged.size(), 1u);
  EXPECT_EQ(damaged[0].path, path);
  EXPECT_EQ(damaged[0].problem, problem);
  EXPECT_EQ(damaged[0].other, other);
}

// Writes `files` into `folder` as a host holds them.
void WriteFolder(const std::filesystem::path& folder, const test::Files& files) {
  for (const auto& [name, bytes] : files) {
    std::string host = name;
    std::replace(host.begin(), host.end(), '\\', '/');
    std::filesystem::create_directories((folder / host).parent_path());
    std::ofstream(folder / host, std::ios::binary) << bytes;
  }
}

class Sources : public ::testing::Test {
 protected:
  void TearDown() override {
    diskette::Close();
    std::filesystem::current_path(start_);
    pc::hosted::SetMemoryBudget(0);
  }
  std::filesystem::path Path(const std::string& name) const { return scratch_.Path() / name; }
  // Writes `image` to a file and opens it.
  bool OpensAsImage(const std::vector<std::uint8_t>& image) const {
    std::ofstream(Path("disk.img"), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    return diskette::Open(Path("disk.img").c_str()).outcome == diskette::Outcome::kOpened;
  }
  // The archive `name` made by `command` run in a folder that holds the
  // diskette's files under `inside` ("" at the top).
  std::string Archive(const std::string& name, const std::string& command,
                      const std::string& inside = "") {
    const std::filesystem::path files = Path("files-" + name);
    WriteFolder(files / inside, kFiles);
    const std::string archive = Path(name).string();
    std::string line = command;
    line.replace(line.find("{}"), 2, Quoted(archive));
    EXPECT_TRUE(Shell("cd " + Quoted(files.string()) + " && " + line + " >/dev/null")) << line;
    return archive;
  }

  test::ScratchFolder scratch_;
  std::filesystem::path start_ = std::filesystem::current_path();
};

void ExpectTheDiskette(const std::string& source, diskette::Kind kind) {
  const diskette::Opening opening = diskette::Open(source.c_str());
  ASSERT_EQ(opening.outcome, diskette::Outcome::kOpened) << source << ": " << opening.problem;
  EXPECT_EQ(diskette::Current().kind, kind) << source;
  for (const auto& [name, bytes] : kFiles) {
    if (kind == diskette::Kind::kFolder) continue;  // read by the platform's files
    EXPECT_EQ(Contents(name), bytes) << source << " " << name;
  }
  if (kind != diskette::Kind::kFolder) {
    EXPECT_EQ(Contents("netware\\nw4.txt"), "deep\r\n") << source;
    EXPECT_EQ(Contents("NETWARE\\..\\README.TXT"), "top\r\n") << source;
    EXPECT_EQ(Contents("..\\README.TXT"), "<none>") << source;
    EXPECT_EQ(Contents("\\README.TXT"), "<none>") << source;
    EXPECT_EQ(Contents("NETWARE"), "<none>") << source;
    EXPECT_EQ(Contents("MISSING.TXT"), "<none>") << source;
  }
}

// Every kind of archive that its usual tool makes, the files at the top.
TEST_F(Sources, EveryArchiveFormat) {
  const struct {
    const char* name;
    const char* command;
  } kinds[] = {
      {"driver.zip", "zip -qr {} ."},
      {"driver.7z", "7z a {} ."},
      {"driver.lzh", "lha aq {} MAINMENU.TXT FILEPATH.LST README.TXT NETWARE"},
      {"driver.cab", "gcab -c {} MAINMENU.TXT FILEPATH.LST README.TXT NETWARE/NW4.TXT"},
      {"driver.tar", "tar cf {} ."},
      {"driver.tgz", "tar czf {} ."},
      {"driver.tar.bz2", "tar cjf {} ."},
      {"driver.tar.xz", "tar cJf {} ."},
      {"driver.iso", "bsdtar --format iso9660 -cf {} ."},
  };
  for (const auto& kind : kinds) {
    ExpectTheDiskette(Archive(kind.name, kind.command), diskette::Kind::kArchive);
    EXPECT_EQ(diskette::Current().inner, "") << kind.name;
  }
}

TEST_F(Sources, KindsAreToldApartByContentNotName) {
  const std::string zip = Archive("driver.zip", "zip -qr {} .");
  std::filesystem::rename(zip, Path("DISK1.IMG"));
  ExpectTheDiskette(Path("DISK1.IMG").string(), diskette::Kind::kArchive);
  const std::vector<std::uint8_t> image =
      test::MakeImage({"mformat -C -i {} -f 1440 ::", kFiles, {}, {}});
  std::ofstream(Path("driver.zip"), std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  ExpectTheDiskette(Path("driver.zip").string(), diskette::Kind::kImage);
  WriteFolder(Path("folder.img"), kFiles);
  ExpectTheDiskette(Path("folder.img").string(), diskette::Kind::kFolder);
  EXPECT_EQ(std::filesystem::current_path(), Path("folder.img"));
}

TEST_F(Sources, TheFirstFolderThatHoldsTheMenu) {
  const std::string zip = Archive("driver.zip", "zip -qr {} .", "Driver");
  ExpectTheDiskette(zip, diskette::Kind::kArchive);
  EXPECT_EQ(diskette::Current().inner, "Driver/");
  ASSERT_TRUE(Shell("cd " + Quoted(scratch_.Path().string()) +
                    " && mkdir -p more/B/Later more/A && echo x > more/A/readme && " +
                    "echo y > more/B/Later/mainmenu.txt && cd more && zip -qr " + Quoted(zip) + " ."));
  ASSERT_EQ(diskette::Open(zip.c_str()).outcome, diskette::Outcome::kOpened);
  // "B/Later/" comes before "Driver/" in name order.
  EXPECT_EQ(diskette::Current().inner, "B/Later/");
  EXPECT_EQ(Contents("MAINMENU.TXT"), "y\n");
  EXPECT_EQ(Others(), std::vector<std::string>{"Driver/"});
}

TEST_F(Sources, AnArchiveOfImagesOpensTheFirstThatHoldsADiskette) {
  const std::filesystem::path folder = Path("images");
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& name, const test::Files& files) {
    const std::vector<std::uint8_t> image =
        test::MakeImage({"mformat -C -i {} -f 360 ::", files, {}, {}});
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
  };
  write("DISK0.IMG", {{"SETUP.EXE", "MZ"}});
  write("DISK2.IMG", {{"MAINMENU.TXT", "second\r\n"}});
  write("DISK1.IMA", kFiles);
  // Larger than an image read whole at once: its first bytes are judged
  // before it is read whole, after the smaller image behind it.
  std::filesystem::resize_file(folder / "DISK1.IMA", diskette::kWholeImagesBelow + 1);
  std::ofstream(folder / "A-README.TXT") << "not an image";
  for (const std::string_view make : {"7z a {} . >/dev/null", "zip -q -r {} ."}) {
    const std::string archive = Path("disks").string() + (make[0] == '7' ? ".7z" : ".zip");
    std::string command(make);
    command.replace(command.find("{}"), 2, Quoted(archive));
    ASSERT_TRUE(Shell("cd " + Quoted(folder.string()) + " && " + command));
    ExpectTheDiskette(archive, diskette::Kind::kArchive);
    EXPECT_EQ(diskette::Current().inner, "DISK1.IMA") << archive;
    EXPECT_EQ(Others(), std::vector<std::string>{"DISK2.IMG"}) << archive;
  }
}

TEST_F(Sources, DamagedFilesOfAnImageAreNamed) {
  std::vector<std::uint8_t> image =
      test::MakeImage({"mformat -C -i {} -f 1440 ::", kFiles, {}, {}});
  // README.TXT's first cluster made its own next.
  const std::string_view raw_name = "README  TXT";
  const auto slot = std::search(image.begin(), image.end(), raw_name.begin(), raw_name.end());
  ASSERT_NE(slot, image.end());
  const std::uint32_t cluster = slot[26] | slot[27] << 8;
  const std::size_t at = 512 + cluster + cluster / 2;
  std::uint32_t pair = image[at] | image[at + 1] << 8;
  pair = (cluster & 1) != 0 ? (pair & 0x000F) | cluster << 4 : (pair & 0xF000) | cluster;
  image[at] = static_cast<std::uint8_t>(pair);
  image[at + 1] = static_cast<std::uint8_t>(pair >> 8);
  ASSERT_TRUE(OpensAsImage(image));
  EXPECT_EQ(Contents("README.TXT"), "<none>");
  EXPECT_EQ(Contents("NETWARE\\NW4.TXT"), "deep\r\n");
  ExpectTheOneDamage("README.TXT", pc::fat::Problem::kChainLoops, "");
}

TEST_F(Sources, CrossLinkedFilesOfAnImageReadEachItsOwnSize) {
  test::Files files = kFiles;
  files.push_back({"SHORT.TXT", "s"});
  std::vector<std::uint8_t> image = test::MakeImage({"mformat -C -i {} -f 1440 ::", files, {}, {}});
  // SHORT.TXT starts on README.TXT's first cluster, 3 bytes long.
  const auto slot_of = [&](std::string_view raw_name) {
    return std::search(image.begin(), image.end(), raw_name.begin(), raw_name.end());
  };
  const auto readme = slot_of("README  TXT");
  const auto short_file = slot_of("SHORT   TXT");
  ASSERT_NE(readme, image.end());
  ASSERT_NE(short_file, image.end());
  std::copy(readme + 26, readme + 28, short_file + 26);
  short_file[28] = 3;
  ASSERT_TRUE(OpensAsImage(image));
  EXPECT_EQ(Contents("README.TXT"), "top\r\n");
  EXPECT_EQ(Contents("SHORT.TXT"), "top");
  ExpectTheOneDamage("SHORT.TXT", pc::fat::Problem::kCrossLinked, "README.TXT");
}

TEST_F(Sources, WhatIsNoDiskette) {
  std::ofstream(Path("notes.txt")) << "just text\n";
  std::ofstream(Path("empty"));
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  const std::string no_menu = Path("nomenu.zip").string();
  ASSERT_TRUE(Shell("cd " + Quoted(scratch_.Path().string()) + " && zip -q " + Quoted(no_menu) +
                    " notes.txt"));
  const struct {
    std::string source;
    std::string problem;
  } cases[] = {
      {Path("notes.txt").string(), "is not a folder, a diskette image or an archive"},
      {Path("empty").string(), "holds no MAINMENU.TXT, nor a diskette image with one"},
      {Path("fifo").string(), "not a folder, a diskette image or an archive"},
      {"/dev/null", "not a folder, a diskette image or an archive"},
      {Path("missing").string(), "No such file or directory"},
      {no_menu, "holds no MAINMENU.TXT, nor a diskette image with one"},
  };
  for (const auto& c : cases) {
    const diskette::Opening opening = diskette::Open(c.source.c_str());
    EXPECT_EQ(opening.outcome, diskette::Outcome::kUnreadable) << c.source;
    EXPECT_NE(opening.problem.find(c.problem), std::string::npos) << opening.problem;
    EXPECT_FALSE(diskette::InMemory());
  }
}

// 1 GiB of line ends in a few MB: the budget ends it, soon and with little
// memory.
TEST_F(Sources, AnArchiveBombMeetsTheBudget) {
  const std::string bomb = Path("bomb.zip").string();
  ASSERT_TRUE(Shell(
      "python3 -c \"import sys, zipfile\n"
      "with zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
      "    z.writestr('MAINMENU.TXT', 'Bomb\\r\\n')\n"
      "    with z.open('BIG.TXT', 'w', force_zip64=True) as w:\n"
      "        for _ in range(1024): w.write(b'\\n' * (1 << 20))\n\" > " + Quoted(bomb)));
  EXPECT_LT(std::filesystem::file_size(bomb), 8u << 20);
  pc::hosted::SetMemoryBudget(64u << 20);
  pc::hosted::ResetHeapPeak();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(diskette::Open(bomb.c_str()).outcome, diskette::Outcome::kOutOfMemory);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_LE(pc::hosted::Heap().peak_bytes, 64u << 20);
  EXPECT_FALSE(diskette::InMemory());
}

}  // namespace
