// The data files on a POSIX host: found whatever their case, opened only
// when they are regular files, and mapped whole where mapping is on.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "pc/hosted.h"
#include "pc/pc.h"
#include "support/machine.h"

namespace {

// Everything the file gives, or "<none>" when it cannot be opened.
std::string Contents(const char* name) {
  const pc::File file = pc::OpenFile(name);
  if (file == pc::kNoFile) return "<none>";
  std::string bytes;
  std::uint8_t buffer[3];
  for (std::int32_t got; (got = pc::ReadFile(file, buffer, 3)) > 0;) {
    bytes.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
  }
  pc::CloseFile(file);
  return bytes;
}

TEST(PosixFiles, FindTheNamedFileWhateverItsCase) {
  test::Diskette disk;
  disk.Write("mainmenu.txt", "lower");
  disk.Write("netware/nw4.txt", "deep\r\n");
  EXPECT_EQ(Contents("MAINMENU.TXT"), "lower");
  EXPECT_EQ(Contents("NETWARE\\NW4.TXT"), "deep\r\n");
  EXPECT_EQ(Contents((disk.Path() / "netware" / "nw4.txt").c_str()), "deep\r\n");
  EXPECT_EQ(Contents("NETWARE\\NW5.TXT"), "<none>");
  EXPECT_EQ(Contents(""), "<none>");
}

TEST(PosixFiles, ExactMatchGoesFirst) {
  test::Diskette disk;
  disk.Write("readme.txt", "lower");
  disk.Write("README.TXT", "upper");
  EXPECT_EQ(Contents("readme.txt"), "lower");
  EXPECT_EQ(Contents("README.TXT"), "upper");
}

TEST(PosixFiles, FollowSymbolicLinksToFiles) {
  test::Diskette disk;
  disk.Write("target.txt", "linked");
  std::filesystem::create_symlink("target.txt", disk.Path() / "link.txt");
  EXPECT_EQ(Contents("LINK.TXT"), "linked");
}

// None of these is ever opened, so none can block or act.
TEST(PosixFiles, OnlyRegularFilesOpen) {
  test::Diskette disk;
  std::filesystem::create_directory(disk.Path() / "folder.txt");
  ASSERT_EQ(mkfifo((disk.Path() / "fifo.txt").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", disk.Path() / "null.txt");
  EXPECT_EQ(Contents("FOLDER.TXT"), "<none>");
  EXPECT_EQ(Contents("FIFO.TXT"), "<none>");
  EXPECT_EQ(Contents("NULL.TXT"), "<none>");
  EXPECT_EQ(Contents("/dev/null"), "<none>");
}

TEST(PosixFiles, UnreadableFileCannotBeOpened) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  test::Diskette disk;
  disk.Write("secret.txt", "x");
  std::filesystem::permissions(disk.Path() / "secret.txt", std::filesystem::perms::none);
  EXPECT_EQ(Contents("SECRET.TXT"), "<none>");
}

TEST(PosixFiles, OpenFilesAreNotInherited) {
  test::Diskette disk;
  disk.Write("a.txt", "x");
  const pc::File file = pc::OpenFile("A.TXT");
  ASSERT_NE(file, pc::kNoFile);
  EXPECT_NE(fcntl(file, F_GETFD) & FD_CLOEXEC, 0);
  pc::CloseFile(file);
}

// ---------------------------------------------------------------------------
// Mapped files

std::string Patterned(std::size_t size) {
  std::string bytes(size, ' ');
  for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>('a' + k % 23);
  return bytes;
}

// The bytes of a mapping and the kFileSlack after them, read one by one.
std::string MappedBytes(const pc::FileBytes& mapped) {
  std::string bytes;
  const volatile std::uint8_t* const from = mapped.bytes;
  for (std::int32_t k = 0; k < mapped.size + pc::kFileSlack; ++k) {
    bytes += static_cast<char>(from[k]);
  }
  return bytes;
}

std::string WithSlack(std::string bytes) { return bytes + std::string(pc::kFileSlack, '\0'); }

class MappedFile : public ::testing::TestWithParam<std::size_t> {};

// Readable until UnmapFile, after CloseFile too.
TEST_P(MappedFile, IsItsBytesAndZerosAfter) {
  test::Diskette disk;
  const std::string bytes = Patterned(GetParam());
  disk.Write("file.txt", bytes);
  const test::FileMapping mapping(true);
  const pc::File file = pc::OpenFile("FILE.TXT");
  const pc::FileBytes mapped = pc::MapFile(file);
  pc::CloseFile(file);
  ASSERT_NE(mapped.bytes, nullptr);
  EXPECT_EQ(mapped.size, static_cast<std::int32_t>(bytes.size()));
  EXPECT_EQ(MappedBytes(mapped), WithSlack(bytes));
  pc::UnmapFile(mapped);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MappedFile, ::testing::Values(1, 4095, 4096, 4097, 100000));

TEST(MappedFiles, OnlyRegularFilesWithBytesWhileMappingIsOn) {
  test::Diskette disk;
  disk.Write("file.txt", "bytes");
  disk.Write("empty.txt", "");
  ASSERT_EQ(mkfifo((disk.Path() / "fifo.txt").c_str(), 0600), 0);
  const int fifo = open((disk.Path() / "fifo.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  const pc::File file = pc::OpenFile("FILE.TXT");
  const pc::File empty = pc::OpenFile("EMPTY.TXT");
  EXPECT_EQ(pc::MapFile(file).bytes, nullptr) << "mapping off";
  const test::FileMapping mapping(true);
  for (const pc::File unmapped : {empty, fifo, pc::kNoFile}) {
    const pc::FileBytes none = pc::MapFile(unmapped);
    EXPECT_EQ(none.bytes, nullptr) << unmapped;
    EXPECT_EQ(none.size, 0) << unmapped;
    pc::UnmapFile(none);
  }
  close(fifo);
  pc::CloseFile(empty);
  pc::CloseFile(file);
}

// Each mapping given back can be had again; the mend knows only the
// mappings that are there.
TEST(MappedFiles, UnmapFileGivesTheMappingBack) {
  test::Diskette disk;
  disk.Write("file.txt", Patterned(5000));
  const test::FileMapping mapping(true);
  const pc::File file = pc::OpenFile("FILE.TXT");
  for (int round = 0; round < 20; ++round) {
    const pc::FileBytes mapped = pc::MapFile(file);
    ASSERT_NE(mapped.bytes, nullptr) << "round " << round;
    pc::UnmapFile(mapped);
    EXPECT_FALSE(pc::hosted::MendFileFault(mapped.bytes + 10)) << "round " << round;
  }
  pc::CloseFile(file);
  const int on_the_stack = 0;
  EXPECT_FALSE(pc::hosted::MendFileFault(&on_the_stack));
}

// A SIGBUS handler as the terminal backend has one, for the test's life;
// a fault it cannot mend ends the test program.
class MendingFaults {
 public:
  MendingFaults() {
    struct sigaction action {};
    action.sa_sigaction = Mend;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGBUS, &action, &earlier_);
  }
  ~MendingFaults() { sigaction(SIGBUS, &earlier_, nullptr); }
  MendingFaults(const MendingFaults&) = delete;
  MendingFaults& operator=(const MendingFaults&) = delete;

 private:
  static void Mend(int, siginfo_t* info, void*) {
    if (!pc::hosted::MendFileFault(info->si_addr)) signal(SIGBUS, SIG_DFL);
  }
  struct sigaction earlier_ {};
};

// Another program cuts the mapped file short: what it lost reads as zeros,
// what it kept as before.
class CutShort : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CutShort, FileReadsAsZerosWhereItsBytesWent) {
  test::Diskette disk;
  const std::string bytes = Patterned(5 * 4096 + 100);
  disk.Write("file.txt", bytes);
  const test::FileMapping mapping(true);
  const pc::File file = pc::OpenFile("FILE.TXT");
  const pc::FileBytes mapped = pc::MapFile(file);
  ASSERT_NE(mapped.bytes, nullptr);
  const int other = open((disk.Path() / "file.txt").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(ftruncate(other, static_cast<off_t>(GetParam())), 0);
  close(other);
  {
    const MendingFaults mending;
    std::string expected = bytes.substr(0, GetParam());
    expected.resize(bytes.size(), '\0');
    EXPECT_EQ(MappedBytes(mapped), WithSlack(expected));
  }
  pc::UnmapFile(mapped);
  pc::CloseFile(file);
}

INSTANTIATE_TEST_SUITE_P(Lengths, CutShort, ::testing::Values(0, 6000, 3 * 4096));

}  // namespace
