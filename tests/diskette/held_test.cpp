// The diskette held in memory: its tree's lookups by the name rules, the
// count of every entry against the budget, and zips as the tools make them
// (zip64 records, a program before the archive, members packed by other
// methods, members that cannot be read).
#include "diskette/held.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "diskette/counted.h"
#include "diskette/diskette.h"
#include "diskette/tree.h"
#include "diskette/zip.h"
#include "hosted/hosted.h"
#include "support/images.h"

namespace {

namespace diskette = pc::diskette;
using diskette::Tree;
using test::Quoted;
using test::Shell;

// A tree of these files (a trailing `/`: an empty folder), each file's
// source its place in the list.
void Build(Tree& tree, std::initializer_list<std::string_view> paths, Tree::Names names) {
  std::uint32_t k = 0;
  for (const std::string_view path : paths) {
    const bool ok = path.back() == '/' ? tree.AddFolder(path.substr(0, path.size() - 1))
                                       : tree.AddFile(path, 0, k, nullptr, false);
    ASSERT_TRUE(ok) << path;
    ++k;
  }
  ASSERT_TRUE(tree.Finish(names));
}

// What a DOS name finds: the file's path and source, "(folded)" after it
// when found only with its case folded; "-" for nothing.
std::string Finds(const Tree& tree, std::string_view dos_name) {
  const Tree::Lookup found = tree.Find(dos_name);
  if (found.entry == diskette::kNoEntry) return "-";
  std::string path(tree.PathLength(found.entry), '\0');
  tree.WritePath(found.entry, path.data());
  return path + " #" + std::to_string(tree[found.entry].source) + (found.folded ? " (folded)" : "");
}

TEST(Tree, FindsNamesByTheRules) {
  Tree tree;
  Build(tree,
        {"MAINMENU.TXT", "mainmenu.txt", "Docs/a.txt", "DOCS/b.txt", "netware/nw4.txt",
         "netware/sub/Deep.Txt", "A", "A/B", "A-C", "TWICE.TXT", "v1.0/help.txt", "TWICE.TXT",
         "empty/"},
        Tree::Names::kAsWritten);
  const struct {
    std::string_view name;
    std::string finds;
  } cases[] = {
      {"MAINMENU.TXT", "MAINMENU.TXT #0"},
      {"mainmenu.txt", "mainmenu.txt #1"},
      {"MainMenu.Txt", "MAINMENU.TXT #0 (folded)"},  // the first in byte order
      {"NETWARE\\NW4.TXT", "netware/nw4.txt #4 (folded)"},
      {"netware/sub/deep.txt", "netware/sub/Deep.Txt #5 (folded)"},
      {"NETWARE\\\\NW4.TXT", "netware/nw4.txt #4 (folded)"},
      {"Docs\\A.TXT", "Docs/a.txt #2 (folded)"},
      {"docs\\B.TXT", "DOCS/b.txt #3 (folded)"},  // "DOCS" before "Docs" in byte order
      {"docs\\A.TXT", "-"},
      {"netware\\..\\A", "A #6"},  // a file beside a folder of its name
      {"A\\B", "A/B #7"},
      {"A-C", "A-C #8"},
      {"TWICE.TXT", "TWICE.TXT #11"},  // the last copy
      {"V1.0\\HELP.TXT", "v1.0/help.txt #10 (folded)"},
      {".\\MAINMENU.TXT", "MAINMENU.TXT #0"},
      {"..\\MAINMENU.TXT", "-"},
      {"netware\\..\\..\\MAINMENU.TXT", "-"},
      {"\\MAINMENU.TXT", "-"},
      {"netware", "-"},  // a folder
      {"empty", "-"},
      {"netware\\", "-"},
      {"netware\\.", "-"},
      {"MAINMENU.TXT\\X", "-"},
      {"", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(Finds(tree, c.name), c.finds) << c.name;
}

TEST(Tree, CutsEveryPartAsDosDoesOnAnImage) {
  Tree tree;
  Build(tree, {"LONGFILE.TXT", "NETWARE/NW4.TXT", "SUBDIREC/FILE.TXT", "R"}, Tree::Names::kDos);
  EXPECT_EQ(Finds(tree, "LONGFILENAME.TXT"), "LONGFILE.TXT #0");
  EXPECT_EQ(Finds(tree, "longfile.txtx"), "LONGFILE.TXT #0 (folded)");
  EXPECT_EQ(Finds(tree, "SUBDIRECTORY\\FILE.TXT"), "SUBDIREC/FILE.TXT #2");
  EXPECT_EQ(Finds(tree, "NETWARE\\..\\R"), "R #3");
  EXPECT_EQ(Finds(tree, "A.B.C"), "-");  // DOS refuses a second dot
}

TEST(Tree, TheRootIsTheDiskettesTop) {
  Tree tree;
  Build(tree, {"README.TXT", "DRIVER/MAINMENU.TXT", "DRIVER/SUB/NW4.TXT"}, Tree::Names::kAsWritten);
  const diskette::EntryId driver = tree.FindPath("DRIVER/SUB/NW4.TXT");
  ASSERT_NE(driver, diskette::kNoEntry);
  tree.SetRoot(tree[tree[driver].parent].parent);
  EXPECT_EQ(Finds(tree, "MAINMENU.TXT"), "MAINMENU.TXT #1");
  EXPECT_EQ(Finds(tree, "SUB\\NW4.TXT"), "SUB/NW4.TXT #2");
  EXPECT_EQ(Finds(tree, "..\\README.TXT"), "-");
}

// Every entry counts: 200,000 empty files take tens of MB of records and
// names; a budget of 4 MiB ends the tree, and all of it is given back.
TEST(Tree, EveryEntryCountsAgainstTheBudget) {
  pc::hosted::SetMemoryBudget(4u << 20);
  const std::size_t before = pc::hosted::Heap().live_bytes;
  {
    Tree tree;
    bool added = true;
    char name[16];
    for (int k = 0; added && k < 200000; ++k) {
      std::snprintf(name, sizeof name, "F/%07d", k);
      added = tree.AddFile(name, 0, 0, nullptr, false);
    }
    EXPECT_FALSE(added && tree.Finish(Tree::Names::kAsWritten));
    EXPECT_LE(pc::hosted::Heap().live_bytes, 4u << 20);
  }
  EXPECT_EQ(pc::hosted::Heap().live_bytes, before);
  pc::hosted::SetMemoryBudget(0);
}

class Zips : public ::testing::Test {
 protected:
  void TearDown() override {
    diskette::Close();
    pc::hosted::SetMemoryBudget(0);
  }
  std::string Path(const std::string& name) const { return (scratch_.Path() / name).string(); }
  // A zip made by python's zipfile: `script` writes into the ZipFile `z`.
  std::string Python(const std::string& name, const std::string& script) {
    const std::string path = Path(name);
    EXPECT_TRUE(Shell("python3 -c " +
                      Quoted("import zipfile, sys\nwith zipfile.ZipFile(sys.argv[1], 'w', "
                             "zipfile.ZIP_DEFLATED) as z:\n" +
                             script) +
                      " " + Quoted(path)));
    return path;
  }
  static std::string Contents(std::string_view dos_name) {
    const diskette::Found found = diskette::Find(dos_name);
    if (found.match == diskette::Match::kNone) return "<none>";
    return {reinterpret_cast<const char*>(found.bytes.bytes),
            static_cast<std::size_t>(found.bytes.size)};
  }
  test::ScratchFolder scratch_;
};

constexpr const char* kMenu = "    z.writestr('MAINMENU.TXT', 'menu\\r\\n')\n";

TEST_F(Zips, OpenAsTheToolsMakeThem) {
  const std::string plain =
      Python("plain.zip", std::string(kMenu) + "    z.writestr('A.TXT', 'a')\n");
  // A program's bytes before the archive, its offsets not moved: as a
  // self-extracting archive is.
  ASSERT_TRUE(Shell("head -c 3000 /dev/zero > " + Quoted(Path("stub")) + " && cat " +
                    Quoted(Path("stub")) + " " + Quoted(plain) + " > " +
                    Quoted(Path("program.exe"))));
  // zip64 records for the sizes and the end, and a comment.
  const std::string wide =
      Python("wide.zip", std::string(kMenu) +
                             "    with z.open('A.TXT', 'w', force_zip64=True) as w: w.write(b'a')\n"
                             "    z.comment = b'a comment'\n");
  // Members packed with bzip2 and LZMA, which the terminal program unpacks
  // through libarchive.
  const std::string methods =
      Python("methods.zip", std::string(kMenu) +
                                "    z.writestr('A.TXT', 'a', zipfile.ZIP_BZIP2)\n"
                                "    z.writestr('B.TXT', 'b', zipfile.ZIP_LZMA)\n");
  for (const std::string& zip : {plain, Path("program.exe"), wide, methods}) {
    const diskette::Opening opening = diskette::Open(zip.c_str());
    ASSERT_EQ(opening.outcome, diskette::Outcome::kOpened) << zip << ": " << opening.problem;
    EXPECT_EQ(Contents("MAINMENU.TXT"), "menu\r\n") << zip;
    EXPECT_EQ(Contents("a.txt"), "a") << zip;
  }
  EXPECT_EQ(Contents("B.TXT"), "b");
}

// A member that cannot be read is left out, as a file that cannot be
// opened; the rest of the diskette opens.
TEST_F(Zips, LeaveOutTheMembersThatCannotBeRead) {
  std::string zip = Python("damaged.zip", std::string(kMenu) +
                                              "    z.writestr('GOOD.TXT', 'good ' * 100)\n"
                                              "    z.writestr('CHANGED.TXT', 'changed ' * 100)\n"
                                              "    z.writestr('LOCKED.TXT', 'locked')\n");
  std::ifstream in(zip, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  in.close();
  // CHANGED.TXT's packed bytes altered; LOCKED.TXT marked encrypted.
  const std::size_t changed = bytes.find("CHANGED.TXT") + 11;
  bytes[changed + 4] = static_cast<char>(bytes[changed + 4] ^ 0x55);
  const std::size_t locked = bytes.rfind("PK\x01\x02", bytes.rfind("LOCKED.TXT"));
  bytes[locked + 8] = static_cast<char>(bytes[locked + 8] | 1);
  std::ofstream(zip, std::ios::binary) << bytes;
  ASSERT_EQ(diskette::Open(zip.c_str()).outcome, diskette::Outcome::kOpened);
  EXPECT_EQ(Contents("GOOD.TXT").substr(0, 5), "good ");
  EXPECT_EQ(Contents("CHANGED.TXT"), "<none>");
  EXPECT_EQ(Contents("LOCKED.TXT"), "<none>");
  // The encrypted one named for the checker, by its path from the top.
  const std::vector<std::string_view> encrypted(diskette::EncryptedFiles().begin(),
                                                diskette::EncryptedFiles().end());
  EXPECT_EQ(encrypted, std::vector<std::string_view>{"LOCKED.TXT"});
}

// The diskette's members are unpacked ahead, on a thread of their own, and
// each is seen only once it is whole: a large member damaged at its end (its
// CRC, or its size, not what the directory says) is a file that cannot be
// opened, however far its unpacking had come; the diskette closes while its
// unpacking runs.
TEST_F(Zips, ShowAMemberOnlyOnceItIsWhole) {
  const std::string lines = R"(''.join('line %d\r\n' % k for k in range(300000)))";
  std::string zip = Python("large.zip", std::string(kMenu) + "    text = " + lines + "\n" +
                                            "    for name in ('LARGE.TXT', 'CRC.TXT', 'SIZE.TXT'):"
                                            " z.writestr(name, text)\n");
  std::string text;
  for (int k = 0; k < 300000; ++k) text += "line " + std::to_string(k) + "\r\n";
  std::ifstream in(zip, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  in.close();
  // In the central directory: CRC.TXT's CRC, and SIZE.TXT's size one short.
  const auto record = [&](const char* name) {
    return bytes.rfind("PK\x01\x02", bytes.rfind(name));
  };
  bytes[record("CRC.TXT") + 16] = static_cast<char>(bytes[record("CRC.TXT") + 16] ^ 1);
  bytes[record("SIZE.TXT") + 24] = static_cast<char>(bytes[record("SIZE.TXT") + 24] - 1);
  std::ofstream(zip, std::ios::binary) << bytes;
  for (int k = 0; k < 20; ++k) {
    ASSERT_EQ(diskette::Open(zip.c_str()).outcome, diskette::Outcome::kOpened);
    diskette::Close();
  }
  ASSERT_EQ(diskette::Open(zip.c_str()).outcome, diskette::Outcome::kOpened);
  EXPECT_TRUE(Contents("LARGE.TXT") == text);
  for (const char* damaged : {"CRC.TXT", "SIZE.TXT", "CRC.TXT"}) {
    EXPECT_EQ(Contents(damaged), "<none>") << damaged;
  }
}

// A DOS 1 diskette has no parameter block: it is told by its size alone,
// as a source of its own and inside an archive.
TEST_F(Zips, ADos1DisketteOpensAloneAndInAnArchive) {
  std::vector<std::uint8_t> image =
      test::MakeImage({"mformat -C -i {} -f 160 ::",
                       {{"MAINMENU.TXT", "menu\r\n"}, {"README.TXT", "dos 1\r\n"}},
                       {},
                       {}});
  ASSERT_EQ(image.size(), 163840u);
  std::fill(image.begin(), image.begin() + 62,
            std::uint8_t{0});  // the jump and the parameter block
  std::ofstream(Path("DOS1.IMG"), std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  ASSERT_TRUE(Shell("cd " + Quoted(scratch_.Path().string()) + " && zip -q DOS1.ZIP DOS1.IMG"));
  for (const std::string& source : {Path("DOS1.IMG"), Path("DOS1.ZIP")}) {
    const diskette::Opening opening = diskette::Open(source.c_str());
    ASSERT_EQ(opening.outcome, diskette::Outcome::kOpened) << source << ": " << opening.problem;
    EXPECT_EQ(Contents("readme.txt"), "dos 1\r\n") << source;
  }
}

TEST(ZipReader, FindsNoDirectoryWhereThereIsNone) {
  const std::uint8_t end[22] = {0x50, 0x4B, 0x05, 0x06};
  pc::zip::Directory directory{};
  EXPECT_TRUE(pc::zip::FindDirectory(end, sizeof end, directory));
  EXPECT_EQ(directory.size, 0u);
  // Bytes after the end record that its comment does not account for.
  const std::uint8_t trailing[24] = {0x50, 0x4B, 0x05, 0x06};
  EXPECT_FALSE(pc::zip::FindDirectory(trailing, sizeof trailing, directory));
  // A directory that would lie before the archive's start.
  std::uint8_t lying[22] = {0x50, 0x4B, 0x05, 0x06};
  lying[12] = 0x40;
  EXPECT_FALSE(pc::zip::FindDirectory(lying, sizeof lying, directory));
  EXPECT_EQ(pc::zip::Crc32(0, {reinterpret_cast<const std::uint8_t*>("123456789"), 9}),
            0xCBF43926u);
}

}  // namespace

namespace {

// Files handed over as the page hands a dropped folder over, then opened.
using Handed = std::pair<std::string_view, std::string_view>;  // a path and its text

diskette::Opened HandOverAndOpen(std::initializer_list<Handed> files) {
  for (const auto& [path, text] : files) {
    std::uint8_t* const bytes = diskette::NewFileBytes(text.size());
    std::copy(text.begin(), text.end(), bytes);
    EXPECT_TRUE(diskette::HandOver(path, bytes, static_cast<std::uint32_t>(text.size())));
  }
  return diskette::OpenHandedOver(diskette::WithoutDiskette::kRefused);
}

std::string Joined(std::span<const std::string_view> paths) {
  std::string joined;
  for (const std::string_view path : paths) {
    joined += (joined.empty() ? "" : " ") + std::string(path);
  }
  return joined;
}

}  // namespace

// Many diskettes in what the page is handed: every one listed, in name
// order, and the one named opened, in its own spelling or another case.
TEST(ManyDiskettes, ListedAndNamed) {
  const auto files = {Handed{"A/DISK2/MAINMENU.TXT", "two"},
                      {"A/DISK1/MAINMENU.TXT", "one"},
                      {"A/DISK1/mainmenu.txt", "one again"},
                      {"A/OTHER.TXT", "other"},
                      {"A/DISK3/SUB/MAINMENU.TXT", "three"}};
  ASSERT_EQ(HandOverAndOpen(files), diskette::Opened::kOpened);
  EXPECT_EQ(Joined(diskette::Diskettes()), "A/DISK1 A/DISK2 A/DISK3/SUB");
  EXPECT_EQ(diskette::Inner(), "A/DISK1/");
  for (const auto& [named, menu] : {std::pair<const char*, const char*>{"A/DISK2", "two"},
                                    {"a/disk3/sub/", "three"},
                                    {"./A/DISK1", "one"}}) {
    ASSERT_TRUE(diskette::NameDiskette(named));
    ASSERT_EQ(HandOverAndOpen(files), diskette::Opened::kOpened) << named;
    const diskette::HeldFile found = diskette::FindHeld("MAINMENU.TXT");
    ASSERT_NE(found.entry, diskette::kNoEntry) << named;
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(found.bytes),
                               static_cast<std::size_t>(found.size)),
              menu)
        << named;
  }
  // A name that finds nothing, or climbs, opens nothing.
  ASSERT_TRUE(diskette::NameDiskette("A/DISK4"));
  EXPECT_EQ(HandOverAndOpen(files), diskette::Opened::kUnreadable);
  EXPECT_EQ(diskette::WhyUnreadable(), diskette::Refusal::kNoDiskette);
  EXPECT_FALSE(diskette::NameDiskette("../A"));
  ASSERT_TRUE(diskette::NameDiskette(""));
  diskette::LetGo();
}

// What an archive held in an archive is told apart by: its first bytes, and
// a zip behind a program by its end record when the bytes are whole.
TEST(NestedArchives, ToldApartByTheirFirstBytes) {
  const auto bytes = [](std::string_view text, std::size_t at = 0) {
    std::vector<std::uint8_t> out(at + text.size() + 600, 0);
    std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
  };
  // A program, then an empty zip's end record (22 bytes).
  // Made at its whole size at once: GCC 12's link-time checks take a copy
  // into a grown vector for a read past an empty one.
  const std::size_t record = bytes("MZ").size();
  std::vector<std::uint8_t> self_extracting(record + 22, 0);
  self_extracting[0] = 'M';
  self_extracting[1] = 'Z';
  self_extracting[record] = 'P';
  self_extracting[record + 1] = 'K';
  self_extracting[record + 2] = 5;
  self_extracting[record + 3] = 6;
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool archive;
  } cases[] = {
      {"zip", bytes("PK\x03\x04"), true},
      {"7z", bytes("7z\xBC\xAF\x27\x1C"), true},
      {"cab", bytes("MSCF"), true},
      {"gzip", bytes("\x1F\x8B"), true},
      {"xz", bytes("\xFD" "7zXZ"), true},
      {"LHA", bytes("\x20\x01-lh5-"), true},
      {"tar", bytes("ustar", 257), true},
      {"a zip behind a program", self_extracting, true},
      {"a program alone", bytes("MZ"), false},
      {"text", bytes("MAINMENU"), false},
      {"zeros", bytes(""), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(diskette::LooksLikeArchive(c.bytes, c.bytes.size()), c.archive) << c.what;
  }
  // Only its first bytes: a program's end record is not looked for.
  EXPECT_FALSE(diskette::LooksLikeArchive(self_extracting, self_extracting.size() + 1));
}
