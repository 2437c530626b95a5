// The terminal's bytes to BIOS key codes, from tables of cases.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/pc.h"
#include "terminal/keys.h"

namespace {

using pc::keys::DecodeKey;
using pc::keys::kEscDelayMs;
using pc::keys::kSequenceDelayMs;
using pc::keys::kUnknownKey;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Every key that the bytes give, as if the terminal then fell quiet for good.
std::vector<std::uint16_t> DecodeAll(const std::string& text) {
  std::vector<std::uint8_t> pending = Bytes(text);
  std::vector<std::uint16_t> codes;
  while (!pending.empty()) {
    const pc::keys::Decoded key = DecodeKey(pending, kSequenceDelayMs, kEscDelayMs);
    if (key.used == 0) break;
    codes.push_back(key.code);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(key.used));
  }
  return codes;
}

struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<std::uint16_t> codes;
};

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, GivesTheBiosCodes) {
  EXPECT_EQ(DecodeAll(GetParam().bytes), GetParam().codes) << GetParam().name;
}

// The key table of the PC as the terminals here send it.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(
        KeyCase{"arrows", "\x1b[A\x1b[B\x1b[D\x1b[C", {0x4800, 0x5000, 0x4B00, 0x4D00}},
        KeyCase{"arrows, application mode", "\x1bOA\x1bOB\x1bOD\x1bOC", {0x4800, 0x5000, 0x4B00, 0x4D00}},
        KeyCase{"page keys", "\x1b[5~\x1b[6~", {0x4900, 0x5100}},
        KeyCase{"home and end, every form", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
                {0x4700, 0x4F00, 0x4700, 0x4F00, 0x4700, 0x4F00, 0x4700, 0x4F00}},
        KeyCase{"insert, delete", "\x1b[2~\x1b[3~", {0x5200, 0x5300}},
        KeyCase{"F1 to F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
        KeyCase{"F1 to F5, old xterm", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
                {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00}},
        KeyCase{"F1 to F5, Linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
                {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00}},
        KeyCase{"F6 to F12", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
                {0x4000, 0x4100, 0x4200, 0x4300, 0x4400, 0x8500, 0x8600}},
        KeyCase{"Enter as CR and as LF", "\r\n", {0x1C0D, 0x1C0D}},
        KeyCase{"Space, Tab", " \t", {0x3920, 0x0F09}},
        KeyCase{"Backspace as DEL and as BS", "\x7f\b", {0x0E08, 0x0E08}},
        KeyCase{"letters, either case", "aAyY", {0x1E61, 0x1E41, 0x1579, 0x1559}},
        KeyCase{"digits and shifted digits", "1!0)", {0x0231, 0x0221, 0x0B30, 0x0B29}},
        KeyCase{"punctuation", "-=[];'`\\,./", {0x0C2D, 0x0D3D, 0x1A5B, 0x1B5D, 0x273B, 0x2827,
                                                0x2960, 0x2B5C, 0x332C, 0x342E, 0x352F}},
        KeyCase{"Ctrl with letters", "\x01\x13\x11\x1a", {0x1E01, 0x1F13, 0x1011, 0x2C1A}},
        KeyCase{"Alt with letters", "\x1b" "a\x1bY", {0x1E00, 0x1500}},
        KeyCase{"Esc Esc is two Escs", "\x1b\x1b", {0x011B, 0x011B}},
        KeyCase{"Esc and a key that is not a letter, in one read",
                "\x1b\r\x1b \x1b" "1", {0x011B, 0x1C0D, 0x011B, 0x3920, 0x011B, 0x0231}},
        KeyCase{"a modified arrow is one unknown key", "\x1b[1;5Aq", {kUnknownKey, 0x1071}},
        KeyCase{"an unknown sequence is one key", "\x1b[99;7~\x1b[200~", {kUnknownKey, kUnknownKey}},
        KeyCase{"an unknown final letter", "\x1b[Jx", {kUnknownKey, 0x2D78}},
        KeyCase{"a sequence broken by a control", "\x1b[1\r", {kUnknownKey, 0x1C0D}},
        KeyCase{"a sequence broken by Esc", "\x1b[\x1b[A", {kUnknownKey, 0x4800}},
        KeyCase{"UTF-8 character, one key", "\xc3\xa9z", {kUnknownKey, 0x2C7A}},
        KeyCase{"a lone Esc", "\x1b", {0x011B}},
        KeyCase{"keypad Enter, application mode", "\x1bOM", {0x1C0D}},
        KeyCase{"mouse, X10: press and release", "\x1b[M !!\x1b[M#!!", {kUnknownKey, kUnknownKey}},
        KeyCase{"mouse, X10: bytes that look like keys", "\x1b[M\r\r\x1b" "a", {kUnknownKey, 0x1E61}},
        KeyCase{"mouse, X10: coordinates past 95", "\x1b[M \xff\xc0q", {kUnknownKey, 0x1071}},
        KeyCase{"mouse, parameter 1", "\x1b[1M", {kUnknownKey}},
        KeyCase{"mouse, SGR: press and release", "\x1b[<0;12;5M\x1b[<0;12;5m", {kUnknownKey, kUnknownKey}},
        KeyCase{"mouse, urxvt", "\x1b[32;12;5M", {kUnknownKey}},
        KeyCase{"mouse, X10 cut short by the end of input", "\x1b[M ", {kUnknownKey}}));

TEST(KeyScanCodes, EveryPrintableCharacterHasOne) {
  for (int ch = 0x20; ch <= 0x7E; ++ch) {
    EXPECT_NE(pc::ScanCodeOf(static_cast<std::uint8_t>(ch)), 0) << ch;
  }
}

TEST(KeyScanCodes, EveryByteGivesANonZeroScanByte) {
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == 0x1B) continue;
    const std::vector<std::uint8_t> one{static_cast<std::uint8_t>(byte)};
    const pc::keys::Decoded key = DecodeKey(one, 0, kEscDelayMs);
    EXPECT_EQ(key.used, 1u) << byte;
    EXPECT_NE(key.code & 0xFF00, 0) << byte;
  }
}

// When the decoder waits, and what it decides when the terminal stays quiet.
struct TimingCase {
  const char* name;
  std::string bytes;
  std::int32_t quiet_ms;
  std::int32_t esc_delay_ms;
  std::size_t used;       // 0: waits
  std::uint16_t code;
  std::int32_t wait_ms;   // when it waits
};

class KeyTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(KeyTiming, WaitsOnlyWhileMoreMayCome) {
  const TimingCase& c = GetParam();
  const pc::keys::Decoded key = DecodeKey(Bytes(c.bytes), c.quiet_ms, c.esc_delay_ms);
  EXPECT_EQ(key.used, c.used) << c.name;
  if (c.used > 0) {
    EXPECT_EQ(key.code, c.code) << c.name;
  } else {
    EXPECT_EQ(key.wait_ms, c.wait_ms) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Timing, KeyTiming,
    ::testing::Values(
        TimingCase{"nothing read: wait without end", "", 0, 50, 0, 0, -1},
        TimingCase{"Esc just come: wait the Esc delay", "\x1b", 0, 50, 0, 0, 50},
        TimingCase{"Esc, part of the delay gone", "\x1b", 30, 50, 0, 0, 20},
        TimingCase{"Esc, the delay over: Esc", "\x1b", 50, 50, 1, 0x011B, 0},
        TimingCase{"ESCDELAY honoured", "\x1b", 50, 200, 0, 0, 150},
        TimingCase{"begun sequence outlasts the Esc delay", "\x1b[", 200, 50, 0, 0, 800},
        TimingCase{"begun sequence, still open", "\x1b[1;", 999, 50, 0, 0, 1},
        TimingCase{"begun sequence never finished: one unknown key", "\x1b[1;", 1000, 50, 4,
                   kUnknownKey, 0},
        TimingCase{"SS3 begun, then nothing", "\x1bO", 1000, 50, 2, kUnknownKey, 0},
        TimingCase{"console prefix waits for its letter", "\x1b[[", 500, 50, 0, 0, 500},
        TimingCase{"a sequence arriving slowly is still whole", "\x1b[A", 5000, 50, 3, 0x4800, 0},
        TimingCase{"mouse report, its bytes still coming", "\x1b[M !", 100, 50, 0, 0, 900},
        TimingCase{"mouse report, the rest never came", "\x1b[M !", 1000, 50, 5, kUnknownKey, 0}));

struct DelayCase {
  const char* value;
  std::int32_t ms;
};

TEST(KeyEscDelay, FromTheEnvironment) {
  const DelayCase cases[] = {{nullptr, 50}, {"", 50}, {"10", 10}, {"0", 0}, {"abc", 50}, {"25ms", 50},
                             {"10000", 10000}, {"10001", 10000}, {"1000000", 10000},
                             {"99999999999999999999", 10000}};
  for (const DelayCase& c : cases) {
    EXPECT_EQ(pc::keys::EscDelayFrom(c.value), c.ms) << (c.value ? c.value : "(unset)");
  }
}

}  // namespace
