#include "terminal/keys.h"

#include "pc/pc.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace pc::keys {

namespace {

constexpr std::uint8_t kEsc = kAsciiEsc;

constexpr std::uint16_t Extended(std::uint8_t scan) { return KeyCode(scan, 0); }
constexpr std::uint16_t FunctionKey(int number) {
  return Extended(static_cast<std::uint8_t>(kScanF1 + number - 1));
}

constexpr std::uint16_t kEscKey = KeyCode(kScanEsc, kAsciiEsc);
constexpr std::uint16_t kEnter = KeyCode(kScanEnter, kAsciiEnter);
constexpr std::uint16_t kTab = KeyCode(kScanTab, kAsciiTab);
constexpr std::uint16_t kBackspace = KeyCode(kScanBackspace, kAsciiBackspace);
constexpr std::uint16_t kUp = Extended(kScanUp), kDown = Extended(kScanDown),
                        kLeft = Extended(kScanLeft), kRight = Extended(kScanRight);
constexpr std::uint16_t kHome = Extended(kScanHome), kEnd = Extended(kScanEnd),
                        kPgUp = Extended(kScanPgUp), kPgDn = Extended(kScanPgDn);
constexpr std::uint16_t kInsert = Extended(kScanInsert), kDelete = Extended(kScanDelete),
                        kCentre = Extended(kScanCentre);
constexpr std::uint16_t kShiftTab = Extended(kScanTab);
constexpr std::uint16_t kF1 = FunctionKey(1), kF2 = FunctionKey(2), kF3 = FunctionKey(3),
                        kF4 = FunctionKey(4), kF5 = FunctionKey(5), kF6 = FunctionKey(6),
                        kF7 = FunctionKey(7), kF8 = FunctionKey(8), kF9 = FunctionKey(9),
                        kF10 = FunctionKey(10), kF11 = Extended(kScanF11),
                        kF12 = Extended(kScanF12);

// The final letter of "Esc [ letter", "Esc O letter" and their forms with a
// parameter of 1.
struct LetterKey {
  char letter;
  std::uint16_t code;
};
constexpr std::array<LetterKey, 12> kLetterKeys = {{
    {'A', kUp}, {'B', kDown}, {'C', kRight}, {'D', kLeft}, {'E', kCentre},
    {'H', kHome}, {'F', kEnd}, {'P', kF1}, {'Q', kF2}, {'R', kF3}, {'S', kF4},
    {'Z', kShiftTab},
}};

// The number of "Esc [ number ~".
struct TildeKey {
  std::int32_t number;
  std::uint16_t code;
};
constexpr std::array<TildeKey, 20> kTildeKeys = {{
    {1, kHome},   {2, kInsert}, {3, kDelete}, {4, kEnd},   {5, kPgUp},
    {6, kPgDn},   {7, kHome},   {8, kEnd},    {11, kF1},   {12, kF2},
    {13, kF3},    {14, kF4},    {15, kF5},    {17, kF6},   {18, kF7},
    {19, kF8},    {20, kF9},    {21, kF10},   {23, kF11},  {24, kF12},
}};

// The Linux console's F1 to F5: "Esc [ [ A" to "Esc [ [ E".
constexpr std::string_view kConsoleFunctionLetters = "ABCDE";
constexpr std::array<std::uint16_t, 5> kConsoleFunctionKeys = {kF1, kF2, kF3, kF4, kF5};

// A sequence longer than this is nothing a key sends; it is cut off here.
constexpr std::size_t kLongestSequence = 32;
// "Esc [ M" and the three bytes of an X10 mouse report.
constexpr std::size_t kMouseReportLength = 6;

constexpr Decoded Key(std::size_t used, std::uint16_t code) { return {used, code, 0}; }
constexpr Decoded Wait(std::int32_t ms) { return {0, 0, ms}; }

// `introducer` is '[' or 'O'. "Esc O M" is the keypad's Enter in
// application mode; "Esc [ M" and "Esc [ 1 M" are mouse reports, no key.
std::uint16_t LetterCode(std::uint8_t introducer, std::uint8_t letter) {
  for (const LetterKey& key : kLetterKeys) {
    if (static_cast<std::uint8_t>(key.letter) == letter) return key.code;
  }
  if (letter == 'M' && introducer == 'O') return kEnter;
  return kUnknownKey;
}

std::uint16_t TildeCode(std::int32_t number) {
  for (const TildeKey& key : kTildeKeys) {
    if (key.number == number) return key.code;
  }
  return kUnknownKey;
}

// A single byte that is not Esc.
std::uint16_t PlainKey(std::uint8_t byte) {
  if (byte == kAsciiEnter || byte == 0x0A) return kEnter;
  if (byte == kAsciiTab) return kTab;
  if (byte == kAsciiBackspace || byte == 0x7F) return kBackspace;
  if (byte == 0x00) return 0x0300;  // Ctrl-@, as Ctrl-2 on the PC
  if (byte <= 0x1A) return static_cast<std::uint16_t>(ScanCodeOf(byte + 0x60) << 8 | byte);
  if (byte == 0x1C) return 0x2B1C;  // Ctrl-backslash
  if (byte == 0x1D) return 0x1B1D;  // Ctrl-]
  if (byte == 0x1E) return 0x071E;  // Ctrl-^
  if (byte == 0x1F) return 0x0C1F;  // Ctrl-_
  if (byte < 0x7F) return static_cast<std::uint16_t>(ScanCodeOf(byte) << 8 | byte);
  return kUnknownKey;
}

// Esc and a letter: the letter's key with Alt held, ASCII 00h and the key's
// scan code.
std::uint16_t AltKey(std::uint8_t letter) { return PlainKey(letter) & 0xFF00; }

// The parameters of a control sequence: "1;5" gives first 1, count 2.
struct Parameters {
  std::int32_t first = 0;
  std::int32_t count = 0;
  bool plain = true;  // only digits and ';' (no private markers)
};

Parameters ReadParameters(std::span<const std::uint8_t> bytes) {
  Parameters parameters;
  bool in_first = true;
  for (const std::uint8_t byte : bytes) {
    if (byte >= '0' && byte <= '9') {
      if (parameters.count == 0) parameters.count = 1;
      if (in_first && parameters.first < 10000) {
        parameters.first = parameters.first * 10 + (byte - '0');
      }
    } else if (byte == ';') {
      parameters.count += parameters.count == 0 ? 2 : 1;
      in_first = false;
    } else {
      parameters.plain = false;
    }
  }
  return parameters;
}

// The code of a whole sequence "Esc [ ... final" or "Esc O ... final";
// `middle` holds what lies between the introducer and the final byte.
std::uint16_t SequenceCode(std::uint8_t introducer, std::span<const std::uint8_t> middle,
                           std::uint8_t final) {
  const Parameters parameters = ReadParameters(middle);
  // Modifiers, and the mouse reports "Esc [ < b;x;y M" and "Esc [ b;x;y M".
  if (!parameters.plain || parameters.count > 1) return kUnknownKey;
  if (final == '~') return TildeCode(parameters.first);
  if (parameters.count == 1 && parameters.first != 1) return kUnknownKey;
  return LetterCode(introducer, final);
}

// The bytes after "Esc [" or "Esc O": where the sequence ends (the index of
// its final byte in `rest`), or that it is cut short by a byte that no
// sequence holds, or that it is not whole yet.
struct SequenceEnd {
  enum { kWhole, kBroken, kOpen } state;
  std::size_t final_index;  // kWhole: the final byte; kBroken: the stray byte
};

SequenceEnd FindSequenceEnd(std::span<const std::uint8_t> rest) {
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::uint8_t byte = rest[i];
    if (byte >= 0x40 && byte <= 0x7E) return {SequenceEnd::kWhole, i};
    if (byte < 0x20 || byte > 0x7E) return {SequenceEnd::kBroken, i};
  }
  return {SequenceEnd::kOpen, rest.size()};
}

// "Esc [ [ letter", the Linux console's F1 to F5.
Decoded ConsoleFunctionKey(std::span<const std::uint8_t> pending, std::int32_t quiet_ms) {
  if (pending.size() < 4) {
    if (quiet_ms >= kSequenceDelayMs) return Key(pending.size(), kUnknownKey);
    return Wait(kSequenceDelayMs - quiet_ms);
  }
  const std::size_t index = kConsoleFunctionLetters.find(static_cast<char>(pending[3]));
  if (index == std::string_view::npos) {
    return pending[3] >= 0x20 && pending[3] <= 0x7E ? Key(4, kUnknownKey) : Key(3, kUnknownKey);
  }
  return Key(4, kConsoleFunctionKeys[index]);
}

// "Esc [ M" and three bytes of any value (button, column, row): a mouse
// report of the X10 encoding, which terminals send when an earlier program
// left mouse tracking on. One unknown key, its bytes taken whole.
Decoded MouseReport(std::span<const std::uint8_t> pending, std::int32_t quiet_ms) {
  if (pending.size() >= kMouseReportLength) return Key(kMouseReportLength, kUnknownKey);
  if (quiet_ms >= kSequenceDelayMs) return Key(pending.size(), kUnknownKey);
  return Wait(kSequenceDelayMs - quiet_ms);
}

// `pending` begins with Esc and an introducer ('[' or 'O').
Decoded EscapeSequence(std::span<const std::uint8_t> pending, std::int32_t quiet_ms) {
  const std::span<const std::uint8_t> rest = pending.subspan(2);
  if (pending[1] == '[' && !rest.empty() && rest[0] == '[') {
    return ConsoleFunctionKey(pending, quiet_ms);
  }
  if (pending[1] == '[' && !rest.empty() && rest[0] == 'M') return MouseReport(pending, quiet_ms);
  const SequenceEnd end = FindSequenceEnd(rest);
  if (end.state == SequenceEnd::kWhole) {
    return Key(2 + end.final_index + 1,
               SequenceCode(pending[1], rest.first(end.final_index), rest[end.final_index]));
  }
  if (end.state == SequenceEnd::kBroken) return Key(2 + end.final_index, kUnknownKey);
  if (pending.size() >= kLongestSequence || quiet_ms >= kSequenceDelayMs) {
    return Key(pending.size(), kUnknownKey);
  }
  return Wait(kSequenceDelayMs - quiet_ms);
}

Decoded StartingWithEsc(std::span<const std::uint8_t> pending, std::int32_t quiet_ms,
                        std::int32_t esc_delay_ms) {
  if (pending.size() == 1) {
    if (quiet_ms >= esc_delay_ms) return Key(1, kEscKey);
    return Wait(esc_delay_ms - quiet_ms);
  }
  const std::uint8_t second = pending[1];
  if (second == '[' || second == 'O') return EscapeSequence(pending, quiet_ms);
  // Only a letter makes an Alt key with the Esc before it. Anything else that
  // came in the same read (Esc and Enter typed quickly over a slow link) is
  // Esc and then that key, so that neither is lost.
  const bool letter = (second >= 'a' && second <= 'z') || (second >= 'A' && second <= 'Z');
  if (!letter) return Key(1, kEscKey);
  return Key(2, AltKey(second));
}

// A character typed in UTF-8 (or any byte from 80h on): one unknown key,
// with the continuation bytes that have come with it.
Decoded HighByte(std::span<const std::uint8_t> pending) {
  std::size_t used = 1;
  while (used < pending.size() && used < 4 && (pending[used] & 0xC0) == 0x80) ++used;
  return Key(used, kUnknownKey);
}

}  // namespace

Decoded DecodeKey(std::span<const std::uint8_t> pending, std::int32_t quiet_ms,
                  std::int32_t esc_delay_ms) {
  if (pending.empty()) return Wait(-1);
  const std::uint8_t first = pending[0];
  if (first == kEsc) return StartingWithEsc(pending, quiet_ms, esc_delay_ms);
  if (first >= 0x80) return HighByte(pending);
  return Key(1, PlainKey(first));
}

std::int32_t EscDelayFrom(const char* escdelay) {
  if (escdelay == nullptr || *escdelay == '\0') return kEscDelayMs;
  std::int32_t ms = 0;
  for (const char* digit = escdelay; *digit != '\0'; ++digit) {
    if (*digit < '0' || *digit > '9') return kEscDelayMs;
    if (ms <= kLongestEscDelayMs) ms = ms * 10 + (*digit - '0');
  }
  return std::min(ms, kLongestEscDelayMs);
}

}  // namespace pc::keys
