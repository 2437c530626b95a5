// The data files on a POSIX host: found whatever their case, and opened only
// when they are regular files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
