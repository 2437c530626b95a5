// The data files on a POSIX host: found whatever their case, opened only
// when they are regular files, and mapped whole where mapping is on.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/inotify.h>
#include <sys/syscall.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <thread>
#include <filesystem>
#include <string>

#include "diskette/host_files.h"
#include "diskette/names.h"
#include "hosted/hosted.h"
#include "memory/memory.h"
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

// Names stay on the diskette (the current directory): an absolute name, a
// `..` above its folder or a link that leads out finds nothing, though the
// file is there; links and `..` within the folder are followed.
TEST(PosixFiles, NamesStayOnTheDiskette) {
  test::Diskette disk;
  disk.Write("inside/deep/file.txt", "deep");
  disk.Write("sub/file.txt", "sub");
  const std::filesystem::path outside = disk.Path() / "outside.txt";
  disk.Write("outside.txt", "secret");
  const std::filesystem::path top = disk.Path() / "top";
  std::filesystem::create_directory(top);
  std::filesystem::rename(disk.Path() / "inside", top / "inside");
  std::filesystem::rename(disk.Path() / "sub", top / "sub");
  std::filesystem::current_path(top);
  std::filesystem::create_symlink("../outside.txt", top / "up.txt");
  std::filesystem::create_symlink(outside, top / "absolute.txt");
  std::filesystem::create_symlink("..", top / "parent");
  std::filesystem::create_symlink("inside/deep", top / "deep");
  std::filesystem::create_symlink("../../sub/file.txt", top / "inside" / "deep" / "back.txt");
  std::filesystem::create_symlink(".", top / "a");
  struct Case {
    const char* name;
    const char* contents;
  };
  for (const Case& c : std::initializer_list<Case>{
           {outside.c_str(), "<none>"},
           {"..\\OUTSIDE.TXT", "<none>"},
           {"SUB\\..\\..\\OUTSIDE.TXT", "<none>"},
           {"\\SUB\\FILE.TXT", "<none>"},
           {"UP.TXT", "<none>"},
           {"ABSOLUTE.TXT", "<none>"},
           {"PARENT\\OUTSIDE.TXT", "<none>"},
           {"PARENT\\TOP\\SUB\\FILE.TXT", "<none>"},
           {"INSIDE\\..\\SUB\\FILE.TXT", "sub"},
           {"DEEP\\FILE.TXT", "deep"},
           {"DEEP\\BACK.TXT", "sub"},
           {"A\\A\\A\\SUB\\FILE.TXT", "sub"},
           {"DEEP\\..\\SUB\\FILE.TXT", "<none>"},  // `..` from where DEEP leads: inside
       }) {
    EXPECT_EQ(Contents(c.name), c.contents) << c.name;
  }
  EXPECT_EQ(pc::names::ReachOf("up.txt"), pc::names::Reach::kOutside);
  EXPECT_EQ(pc::names::ReachOf("parent/outside.txt"), pc::names::Reach::kOutside);
  EXPECT_EQ(pc::names::ReachOf("deep/back.txt"), pc::names::Reach::kInside);
  EXPECT_EQ(pc::names::ReachOf("missing.txt"), pc::names::Reach::kNone);
  EXPECT_TRUE(pc::names::ListHostDirectory("parent").empty());
}

// The name swapped again and again, between a regular file and a link to a
// FIFO, while it is opened: the FIFO is never opened (an open of it, even
// one that does not block, is what the kernel reports to inotify).
TEST(PosixFiles, ANameSwappedForALinkNeverOpensWhatItLeadsTo) {
  test::Diskette disk;
  disk.Write("file.txt", "text");
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, "fifo", IN_OPEN), 0);
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    for (bool link = false; !stop; link = !link) {
      unlink("next.txt");
      if (link) {
        EXPECT_EQ(symlink("fifo", "next.txt"), 0);
      } else {
        const int fd = open("next.txt", O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        close(fd);
      }
      rename("next.txt", "swapped.txt");
    }
  });
  int opened = 0;
  for (int k = 0; k < 5000; ++k) {
    const pc::File file = pc::OpenFile("SWAPPED.TXT");
    if (file == pc::kNoFile) continue;
    ++opened;
    struct stat status {};
    EXPECT_EQ(fstat(file, &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    pc::CloseFile(file);
  }
  stop = true;
  swapper.join();
  std::array<char, 4096> events{};
  EXPECT_LE(read(watch, events.data(), events.size()), 0) << "the FIFO was opened";
  close(watch);
  EXPECT_GT(opened, 0);
}

// A name whose parts must be looked for among many entries: the listing acts
// on the signals as it goes (LoadProgress, every few thousand entries), and
// a folder is listed once however many parts lead into it again.
TEST(PosixFiles, LongLookUpsActOnSignalsAndListAFolderOnce) {
  test::Diskette disk;
  constexpr int kEntries = 20000;
  for (int k = 0; k < kEntries; ++k) {
    const int fd = open(("f" + std::to_string(k)).c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  std::filesystem::create_symlink(".", disk.Path() / "a");
  disk.Write("help.txt", "x");
  int progress = 0;
  pc::memory::OnLoadProgress([&](std::int32_t) { ++progress; });
  std::string name;
  for (int k = 0; k < 36; ++k) name += "A\\";
  EXPECT_EQ(Contents((name + "HELP.TXT").c_str()), "x");
  pc::memory::OnLoadProgress(nullptr);
  EXPECT_GE(progress, kEntries / 4096);
  EXPECT_LE(progress, 2 * (kEntries / 4096 + 1)) << "the folder listed again and again";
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
    EXPECT_FALSE(pc::diskette::MendFileFault(mapped.bytes + 10)) << "round " << round;
  }
  pc::CloseFile(file);
  const int on_the_stack = 0;
  EXPECT_FALSE(pc::diskette::MendFileFault(&on_the_stack));
}

// Another program cuts the mapped file short: what it kept reads as before,
// the zeros of its last page after it; the first page it lost, read, reads
// as 1Ah bytes (the text ends there), and zeros follow. The handler that
// mends it came with the mapping.
class CutShort : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CutShort, FileReadsAsTheEndOfTheTextWhereItsBytesWent) {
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
  EXPECT_EQ(pc::MappedSize(mapped, file), static_cast<std::int32_t>(GetParam()));
  std::string expected = bytes.substr(0, GetParam());
  expected.resize((GetParam() + 4095) / 4096 * 4096, '\0');
  expected.append(4096, '\x1A');
  expected.resize(bytes.size() + pc::kFileSlack, '\0');
  EXPECT_EQ(MappedBytes(mapped), expected);
  pc::UnmapFile(mapped);
  pc::CloseFile(file);
}

// Only a bus error that the kernel raised for a lost page is mended: one
// sent or queued with the mapping's address, as any program may, ends the
// program as it would without a mapping.
void SendBusError(const void* address, bool queued) {
  if (!queued) {
    kill(getpid(), SIGBUS);
    return;
  }
  siginfo_t info {};
  info.si_signo = SIGBUS;
  info.si_code = SI_QUEUE;
  info.si_addr = const_cast<void*>(address);
  syscall(SYS_rt_sigqueueinfo, getpid(), SIGBUS, &info);
}

TEST(MappedFilesDeathTest, ABusErrorSentByAProgramIsNotMended) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::Diskette disk;
  disk.Write("file.txt", Patterned(5000));
  const test::FileMapping mapping(true);
  const pc::File file = pc::OpenFile("FILE.TXT");
  const pc::FileBytes mapped = pc::MapFile(file);
  ASSERT_NE(mapped.bytes, nullptr);
  for (const bool queued : {false, true}) {
    EXPECT_DEATH(
        {
          SendBusError(mapped.bytes + 100, queued);
          std::_Exit(0);
        },
        "")
        << (queued ? "queued" : "sent");
  }
  // The mapping is whole: nothing was mended in this process.
  EXPECT_EQ(MappedBytes(mapped), WithSlack(Patterned(5000)));
  pc::UnmapFile(mapped);
  pc::CloseFile(file);
}

INSTANTIATE_TEST_SUITE_P(Lengths, CutShort, ::testing::Values(0, 6000, 3 * 4096));

}  // namespace
