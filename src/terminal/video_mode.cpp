#include "terminal/video_mode.h"

#include <string>
#include <utility>

namespace pc::video {

namespace {

constexpr std::int32_t kFewestColours = 8;

VideoDecision Refuse(std::string why) { return {kRefusedMode, "languide: " + std::move(why)}; }

}  // namespace

VideoDecision DecideVideoMode(const TerminalFacts& facts) {
  if (!facts.input_is_terminal) return Refuse("standard input is not a terminal");
  if (!facts.output_is_terminal) return Refuse("standard output is not a terminal");
  if (facts.type.empty()) return Refuse("TERM is not set, so the terminal type is unknown");
  const std::string type(facts.type);
  if (!facts.type_known) return Refuse("the terminal type '" + type + "' is unknown");
  if (!facts.addresses_cursor) {
    return Refuse("the terminal type '" + type + "' cannot place the cursor");
  }
  if (facts.colours < kFewestColours || !facts.no_color.empty()) return {kMonoMode, ""};
  return {kColourMode, ""};
}

}  // namespace pc::video
