// The command line, from a table of argument lists.
#include "pc/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pc::command_line::Action;
using pc::command_line::ParseCommandLine;

struct LineCase {
  std::vector<const char*> arguments;  // after the program's name
  Action action;
  const char* folder;   // for kRun; null for the current folder
  const char* problem;  // for kUsageError
};

TEST(CommandLine, DecidesWhatToDo) {
  const LineCase cases[] = {
      {{}, Action::kRun, nullptr, ""},
      {{"examples"}, Action::kRun, "examples", ""},
      {{"-"}, Action::kRun, "-", ""},
      {{"--", "--help"}, Action::kRun, "--help", ""},
      {{"--help"}, Action::kHelp, nullptr, ""},
      {{"diskette", "--help"}, Action::kHelp, nullptr, ""},
      {{"--version"}, Action::kVersion, nullptr, ""},
      {{"--bogus"}, Action::kUsageError, nullptr, "unknown option '--bogus'"},
      {{"-h"}, Action::kUsageError, nullptr, "unknown option '-h'"},
      {{"--bogus", "--help"}, Action::kUsageError, nullptr, "unknown option '--bogus'"},
      {{"-\x1b[2J"}, Action::kUsageError, nullptr, "unknown option '-\\x1B[2J'"},
      {{"one", "two"}, Action::kUsageError, nullptr, "one folder at most, not 2"},
      {{"one", "--", "two", "three"}, Action::kUsageError, nullptr, "one folder at most, not 3"},
  };
  for (const LineCase& c : cases) {
    std::vector<const char*> argv = {"languide"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const auto line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    const std::string shown = argv.size() > 1 ? argv[1] : "(none)";
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.problem, c.problem) << shown;
    if (c.folder == nullptr) {
      EXPECT_EQ(line.folder, nullptr) << shown;
    } else {
      ASSERT_NE(line.folder, nullptr) << shown;
      EXPECT_STREQ(line.folder, c.folder) << shown;
    }
  }
}

TEST(CommandLine, TheTextsEndWithALineEnd) {
  EXPECT_EQ(pc::command_line::kUsage.substr(0, 22), "usage: languide [DIR]\n");
  EXPECT_EQ(pc::command_line::kVersionText.back(), '\n');
  EXPECT_EQ(pc::command_line::kVersionText.substr(0, 9), "languide ");
}

}  // namespace
