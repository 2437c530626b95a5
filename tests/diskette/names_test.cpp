#include "diskette/names.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using pc::names::HostPath;
using pc::names::MatchPart;

// A host tree as its directories' listings.
const std::map<std::string, std::vector<std::string>> kTree = {
    {".",
     {".", "..", "MAINMENU.TXT", "mainmenu.txt", "filepath.lst", "netware", "Docs", "DOCS",
      "new\n", "v1.0", "plain.txt"}},
    {"netware", {"nw4.txt", "sub"}},
    {"netware/sub", {"Deep.Txt"}},
    {"Docs", {"a.txt"}},
    {"DOCS", {"b.txt"}},
    {"v1.0", {"help.txt"}},
    {"netware/..", {"plain.txt"}},
    {"netware/sub/../..", {"plain.txt"}},
    {"..", {"up.txt"}},
    {"/", {"etc", "tmp"}},
    {"/etc", {"Hosts"}},
};

std::vector<std::string> List(const std::string& directory) {
  const auto found = kTree.find(directory);
  return found == kTree.end() ? std::vector<std::string>{} : found->second;
}

struct NameCase {
  const char* dos_name;
  std::optional<std::string> path;
  friend void PrintTo(const NameCase& c, std::ostream* os) {
    for (const char* p = c.dos_name; *p != '\0'; ++p) {
      if (*p == '\n') {
        *os << "<LF>";
      } else {
        *os << *p;
      }
    }
  }
};

class HostPaths : public ::testing::TestWithParam<NameCase> {};

TEST_P(HostPaths, FindTheirFile) { EXPECT_EQ(HostPath(GetParam().dos_name, List), GetParam().path); }

INSTANTIATE_TEST_SUITE_P(
    Cases, HostPaths,
    ::testing::Values(
        // The fixed names, an exact match first.
        NameCase{"MAINMENU.TXT", "MAINMENU.TXT"},
        NameCase{"mainmenu.txt", "mainmenu.txt"},
        NameCase{"MainMenu.Txt", "MAINMENU.TXT"},  // no exact match: the first in byte order
        NameCase{"FILEPATH.LST", "filepath.lst"},
        // Paths with either separator, every part without regard to case.
        NameCase{"NETWARE\\NW4.TXT", "netware/nw4.txt"},
        NameCase{"netware/nw4.txt", "netware/nw4.txt"},
        NameCase{"NetWare\\SUB\\deep.txt", "netware/sub/Deep.Txt"},
        NameCase{"NETWARE\\\\NW4.TXT", "netware/nw4.txt"},
        NameCase{".\\PLAIN.TXT", "./plain.txt"},
        // Docs and DOCS are two directories: an exact part picks its own;
        // any other spelling picks one of them, the first in byte order.
        NameCase{"Docs\\A.TXT", "Docs/a.txt"},
        NameCase{"DOCS\\B.TXT", "DOCS/b.txt"},
        NameCase{"docs\\B.TXT", "DOCS/b.txt"},
        NameCase{"docs\\A.TXT", std::nullopt},
        // ".." stands for itself, within the diskette; a name from the root,
        // or one that climbs above the diskette's folder, finds nothing.
        NameCase{"NETWARE\\..\\PLAIN.TXT", "netware/../plain.txt"},
        NameCase{"NETWARE\\SUB\\..\\..\\PLAIN.TXT", "netware/sub/../../plain.txt"},
        NameCase{"..\\UP.TXT", std::nullopt},
        NameCase{"NETWARE\\..\\..\\UP.TXT", std::nullopt},
        NameCase{".\\..\\UP.TXT", std::nullopt},
        NameCase{"\\ETC\\HOSTS", std::nullopt},
        NameCase{"/etc/hosts", std::nullopt},
        // A "." inside a directory part.
        NameCase{"V1.0\\HELP.TXT", "v1.0/help.txt"},
        // An LF that the name rule left in the name finds only a file of that name.
        NameCase{"NEW\n", "new\n"},
        NameCase{"PLAIN.TX\n", std::nullopt},
        NameCase{"PLAIN.TXT\n", std::nullopt},
        // Nothing to find.
        NameCase{"", std::nullopt},
        NameCase{"MISSING.TXT", std::nullopt},
        NameCase{"NOPE\\NW4.TXT", std::nullopt},
        NameCase{"NETWARE\\", std::nullopt},
        NameCase{"\\", std::nullopt},
        NameCase{"PLAIN.TXT\\X", std::nullopt}));

TEST(MatchPart, PrefersTheExactEntry) {
  EXPECT_EQ(MatchPart("Read.Me", {"README", "Read.Me", "READ.ME"}), "Read.Me");
  EXPECT_EQ(MatchPart("read.me", {"Read.Me", "READ.ME"}), "READ.ME");
  EXPECT_EQ(MatchPart("read.me", {"readme"}), std::nullopt);
  // Only ASCII letters fold: code page bytes compare as they are.
  EXPECT_EQ(MatchPart("\x80.TXT", {"\x80.txt"}), "\x80.txt");
  EXPECT_EQ(MatchPart("\x80.TXT", {"\x87.TXT"}), std::nullopt);
  EXPECT_EQ(MatchPart("A", {"a", "b"}), "a");
  EXPECT_EQ(MatchPart("@", {"`"}), std::nullopt);
}

}  // namespace
