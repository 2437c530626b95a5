// The adapter that a terminal can play, from a table of terminals.
#include "terminal/video_mode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pc::video::DecideVideoMode;
using pc::video::kColourMode;
using pc::video::kMonoMode;
using pc::video::kRefusedMode;
using pc::video::TerminalFacts;

constexpr TerminalFacts kXterm{true, true, "xterm-256color", true, true, 256, ""};

TerminalFacts With(TerminalFacts facts, void (*change)(TerminalFacts&)) {
  change(facts);
  return facts;
}

struct ModeCase {
  const char* name;
  TerminalFacts facts;
  std::uint8_t mode;
  std::string reason;  // for a refusal; empty otherwise
};

class VideoModeTable : public ::testing::TestWithParam<ModeCase> {};

TEST_P(VideoModeTable, DecidesTheMode) {
  const ModeCase& c = GetParam();
  const pc::video::VideoDecision decision = DecideVideoMode(c.facts);
  EXPECT_EQ(decision.mode, c.mode) << c.name;
  EXPECT_EQ(decision.reason, c.reason) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, VideoModeTable,
    ::testing::Values(
        ModeCase{"80 x 25 with colours", kXterm, kColourMode, ""},
        ModeCase{"8 colours", With(kXterm, [](TerminalFacts& f) { f.colours = 8; }), kColourMode, ""},
        ModeCase{"no colours", With(kXterm, [](TerminalFacts& f) { f.colours = -1; }), kMonoMode, ""},
        ModeCase{"too few colours", With(kXterm, [](TerminalFacts& f) { f.colours = 2; }), kMonoMode, ""},
        ModeCase{"NO_COLOR set", With(kXterm, [](TerminalFacts& f) { f.no_color = "1"; }), kMonoMode, ""},
        ModeCase{"standard output not a terminal",
                 With(kXterm, [](TerminalFacts& f) { f.output_is_terminal = false; }), kRefusedMode,
                 "languide: standard output is not a terminal"},
        ModeCase{"standard input not a terminal",
                 With(kXterm, [](TerminalFacts& f) { f.input_is_terminal = false; }), kRefusedMode,
                 "languide: standard input is not a terminal"},
        ModeCase{"TERM unset", With(kXterm, [](TerminalFacts& f) { f.type = ""; f.type_known = false; }),
                 kRefusedMode, "languide: TERM is not set, so the terminal type is unknown"},
        ModeCase{"TERM unknown", With(kXterm, [](TerminalFacts& f) { f.type = "vt999"; f.type_known = false; }),
                 kRefusedMode, "languide: the terminal type 'vt999' is unknown"},
        ModeCase{"no cursor addressing", With(kXterm, [](TerminalFacts& f) { f.type = "glass"; f.addresses_cursor = false; }),
                 kRefusedMode, "languide: the terminal type 'glass' cannot place the cursor"}));

TEST(VideoMode, TheRefusedModeIsOneTheProgramRefuses) {
  EXPECT_NE(kRefusedMode, 2);
  EXPECT_NE(kRefusedMode, 3);
  EXPECT_NE(kRefusedMode, 7);
}

}  // namespace
