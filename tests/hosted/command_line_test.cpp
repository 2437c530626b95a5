// The command line, from tables of argument lists: the viewer's, and the
// convention every program's command line follows, on a syntax with options
// of its own.
#include "terminal/viewer_options.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using pc::command_line::Action;
using pc::command_line::CommandLine;
using pc::command_line::ParseCommandLine;
using pc::command_line::Syntax;

struct LineCase {
  std::vector<const char*> arguments;  // after the program's name
  Action action;
  const char* operand;  // for kRun; null for none
  const char* problem;  // for kUsageError
};

CommandLine Parse(const Syntax& syntax, const std::vector<const char*>& arguments) {
  std::vector<const char*> argv = {"languide"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return ParseCommandLine(syntax, static_cast<int>(argv.size()), argv.data());
}

void ExpectLine(const CommandLine& line, const LineCase& c) {
  const std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
  EXPECT_EQ(line.action, c.action) << shown;
  EXPECT_EQ(line.problem, c.problem) << shown;
  if (c.operand == nullptr) {
    EXPECT_EQ(line.operand, nullptr) << shown;
  } else {
    ASSERT_NE(line.operand, nullptr) << shown;
    EXPECT_STREQ(line.operand, c.operand) << shown;
  }
}

TEST(CommandLine, DecidesWhatToDo) {
  const LineCase cases[] = {
      {{}, Action::kRun, nullptr, ""},
      {{"examples"}, Action::kRun, "examples", ""},
      {{"-"}, Action::kRun, "-", ""},
      {{"--", "--help"}, Action::kRun, "--help", ""},
      {{"--", "-x"}, Action::kRun, "-x", ""},
      {{"--help"}, Action::kHelp, nullptr, ""},
      {{"diskette", "--help"}, Action::kHelp, nullptr, ""},
      {{"--version"}, Action::kVersion, nullptr, ""},
      {{"--bogus"}, Action::kUsageError, nullptr, "unknown option '--bogus'"},
      {{"-h"}, Action::kUsageError, nullptr, "unknown option '-h'"},
      {{"--help=x"}, Action::kUsageError, nullptr, "unknown option '--help=x'"},
      {{"--bogus", "--help"}, Action::kUsageError, nullptr, "unknown option '--bogus'"},
      {{"-\x1b[2J"}, Action::kUsageError, nullptr, "unknown option '-\\x1B[2J'"},
      {{"one", "two"}, Action::kUsageError, nullptr, "one folder at most, not 2"},
      {{"one", "--", "two", "three"}, Action::kUsageError, nullptr, "one folder at most, not 3"},
  };
  for (const LineCase& c : cases) ExpectLine(Parse(pc::command_line::kViewer, c.arguments), c);
}

// A program's own options: a flag and one that takes a value, in both forms.
constexpr std::array<pc::command_line::Option, 2> kOptions = {{{"--list", false}, {"--print", true}}};
constexpr Syntax kWithOptions = {"languide", "usage\n", "source", kOptions, false};

TEST(CommandLine, OptionsOfAProgramsOwn) {
  struct OptionCase {
    LineCase line;
    std::vector<std::pair<std::size_t, const char*>> given;  // option, value (null for none)
  };
  const OptionCase cases[] = {
      {{{"--list"}, Action::kRun, nullptr, ""}, {{0, nullptr}}},
      {{{"--print", "3", "disk"}, Action::kRun, "disk", ""}, {{1, "3"}}},
      {{{"--print=3", "--list"}, Action::kRun, nullptr, ""}, {{1, "3"}, {0, nullptr}}},
      {{{"--print="}, Action::kRun, nullptr, ""}, {{1, ""}}},
      {{{"--print", "--list"}, Action::kRun, nullptr, ""}, {{1, "--list"}}},
      {{{"--", "--list"}, Action::kRun, "--list", ""}, {}},
      {{{"--print"}, Action::kUsageError, nullptr, "the option '--print' needs a value"}, {}},
      {{{"--list=1"}, Action::kUsageError, nullptr, "the option '--list' takes no value"}, {}},
      {{{"--lis"}, Action::kUsageError, nullptr, "unknown option '--lis'"}, {}},
      {{{"a", "b"}, Action::kUsageError, nullptr, "one source at most, not 2"}, {}},
  };
  for (const OptionCase& c : cases) {
    const CommandLine line = Parse(kWithOptions, c.line.arguments);
    ExpectLine(line, c.line);
    if (c.line.action != Action::kRun) continue;
    ASSERT_EQ(line.given.size(), c.given.size()) << c.line.arguments[0];
    for (std::size_t k = 0; k < c.given.size(); ++k) {
      EXPECT_EQ(line.given[k].option, c.given[k].first) << c.line.arguments[0];
      if (c.given[k].second == nullptr) {
        EXPECT_EQ(line.given[k].value, nullptr) << c.line.arguments[0];
      } else {
        ASSERT_NE(line.given[k].value, nullptr) << c.line.arguments[0];
        EXPECT_STREQ(line.given[k].value, c.given[k].second) << c.line.arguments[0];
      }
    }
  }
}

TEST(CommandLine, TheTextsEndWithALineEnd) {
  const Syntax& viewer = pc::command_line::kViewer;
  EXPECT_EQ(viewer.usage.substr(0, 63),
            "usage: languide [--codepage N] [--diskette PATH] [--] [SOURCE]\n");
  EXPECT_EQ(viewer.usage.back(), '\n');
  EXPECT_EQ(pc::command_line::VersionText(viewer), "languide " + std::string(pc::command_line::kVersion) + "\n");
}

// Where the example diskette and the manual are, for the program that runs:
// those of its source tree when the file beside it in the build tree names
// one, else the installed ones; a path a shell would split, quoted.
TEST(CommandLine, DirectionsToTheExampleDisketteAndTheManual) {
  const std::string installed = "languide " + std::string(pc::command_line::kExampleDiskette);
  struct DirectionsCase {
    const char* executable;
    const char* source_tree;  // the file beside the executable; "": none
    std::string example_diskette;
    std::string manual;
  };
  const DirectionsCase cases[] = {
      {"/usr/bin/languide", "", installed, "man languide"},
      {"/b/src/languide", "/s/tree\n", "/b/src/languide /s/tree/examples", "man /s/tree/doc/languide.1"},
      {"/b/src/languide", "/s/tree/", "/b/src/languide /s/tree/examples", "man /s/tree/doc/languide.1"},
      {"/b/src/languide", "/s/tree\nmore\n", "/b/src/languide /s/tree/examples", "man /s/tree/doc/languide.1"},
      {"/my build/languide", "/it's here\n", "'/my build/languide' '/it'\\''s here/examples'",
       "man '/it'\\''s here/doc/languide.1'"},
      {"/b/languide", "/s/\x1b[2J\n", "/b/languide '/s/\\x1B[2J/examples'", "man '/s/\\x1B[2J/doc/languide.1'"},
      {"/b/src/languide", "s/tree\n", installed, "man languide"},
      {"/b/src/languide", "\n/s/tree\n", installed, "man languide"},
      {"", "/s/tree\n", installed, "man languide"},
  };
  for (const DirectionsCase& c : cases) {
    const auto directions = pc::command_line::DirectionsOf(pc::command_line::kViewer, c.executable, c.source_tree);
    EXPECT_EQ(directions.example_diskette, c.example_diskette) << c.source_tree;
    EXPECT_EQ(directions.manual, c.manual) << c.source_tree;
  }
  // The checker's manual is its own; only the viewer's usage names the example diskette.
  constexpr Syntax kChecker = {"languide-check", "usage\n", "folder", {}, false};
  const auto checker = pc::command_line::DirectionsOf(kChecker, "/b/languide-check", "/s\n");
  EXPECT_EQ(checker.manual, "man /s/doc/languide-check.1");
  EXPECT_EQ(pc::command_line::UsageEnd(kChecker, checker), "The manual: man /s/doc/languide-check.1\n");
  EXPECT_EQ(pc::command_line::UsageEnd(pc::command_line::kViewer, {installed, "man languide"}),
            "The example diskette: " + installed + "\nThe manual: man languide\n");
  // This test program has no file beside it: it is told the installed ones.
  EXPECT_EQ(pc::command_line::RunningDirections(pc::command_line::kViewer).example_diskette, installed);
}

// The viewer's own options and LANGUIDE_CODEPAGE, which --codepage overrides.
TEST(CommandLine, TheViewersOwnOptions) {
  using pc::command_line::Mode;
  struct RequestCase {
    std::vector<const char*> arguments;
    const char* variable;  // LANGUIDE_CODEPAGE; null: not set
    Mode mode;
    std::int64_t entry;
    std::uint16_t code_page;
    std::string problem;
  };
  const std::string known = "; known: 437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869";
  const RequestCase cases[] = {
      {{}, nullptr, Mode::kView, 0, 437, ""},
      {{"--list"}, nullptr, Mode::kList, 0, 437, ""},
      {{"--print", "3"}, nullptr, Mode::kPrint, 3, 437, ""},
      {{"--print=12", "disk"}, nullptr, Mode::kPrint, 12, 437, ""},
      {{"--print", "007"}, nullptr, Mode::kPrint, 7, 437, ""},
      {{"--print", "1", "--print", "2"}, nullptr, Mode::kPrint, 2, 437, ""},
      {{"--codepage", "866"}, nullptr, Mode::kView, 0, 866, ""},
      {{"--codepage=850", "--list"}, nullptr, Mode::kList, 0, 850, ""},
      {{"--codepage", "437", "--codepage", "869"}, nullptr, Mode::kView, 0, 869, ""},
      {{}, "866", Mode::kView, 0, 866, ""},
      {{}, "", Mode::kView, 0, 437, ""},
      {{"--codepage", "866"}, "852", Mode::kView, 0, 866, ""},
      {{"--codepage", "866"}, "bogus", Mode::kView, 0, 866, ""},
      {{"--codepage", "1252"}, nullptr, Mode::kView, 0, 437, "--codepage: unknown code page '1252'" + known},
      {{"--codepage="}, nullptr, Mode::kView, 0, 437, "--codepage: unknown code page ''" + known},
      {{"--codepage", "cp866"}, nullptr, Mode::kView, 0, 437, "--codepage: unknown code page 'cp866'" + known},
      {{"--codepage", "-866"}, nullptr, Mode::kView, 0, 437, "--codepage: unknown code page '-866'" + known},
      {{"--codepage", "1000000000866"}, nullptr, Mode::kView, 0, 437,
       "--codepage: unknown code page '1000000000866'" + known},
      {{"--list"}, "8\x1b[2J", Mode::kList, 0, 437,
       "LANGUIDE_CODEPAGE: unknown code page '8\\x1B[2J'" + known},
      {{"--print", "0"}, nullptr, Mode::kPrint, 0, 437,
       "--print takes the number of a main menu entry, from 1, not '0'"},
      {{"--print", "two"}, nullptr, Mode::kPrint, -1, 437,
       "--print takes the number of a main menu entry, from 1, not 'two'"},
      {{"--print", "9999999999"}, nullptr, Mode::kPrint, -1, 437,
       "--print takes the number of a main menu entry, from 1, not '9999999999'"},
      {{"--list", "--print", "2"}, nullptr, Mode::kView, 0, 437, "--list and --print cannot be given together"},
  };
  for (const RequestCase& c : cases) {
    const CommandLine line = Parse(pc::command_line::kViewer, c.arguments);
    const std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
    ASSERT_EQ(line.action, Action::kRun) << shown;
    const auto request = pc::command_line::ReadViewerRequest(line, c.variable);
    EXPECT_EQ(request.problem, c.problem) << shown;
    if (!c.problem.empty()) continue;
    EXPECT_EQ(request.mode, c.mode) << shown;
    EXPECT_EQ(request.entry, c.entry) << shown;
    EXPECT_EQ(request.code_page, c.code_page) << shown;
  }
}

}  // namespace
