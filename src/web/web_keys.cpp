// The page's keys: a browser's KeyboardEvent to the code the BIOS gives for
// that key (scan code x 256 + ASCII code), from the PC's own key names
// (pc.h). The page hands each event's `key` and `code` over and takes the
// code back: no key's number lives in the page.
#include <array>
#include <cstdint>
#include <string_view>

#include "pc/pc.h"
#include "web/web.h"

namespace {

constexpr std::int32_t kLeaveToBrowser = -1;

constexpr std::uint16_t Extended(std::uint8_t scan) { return pc::KeyCode(scan, 0); }
constexpr std::uint16_t FunctionKey(int number) {
  return Extended(static_cast<std::uint8_t>(pc::kScanF1 + number - 1));
}

struct NamedKey {
  std::string_view name;
  std::uint16_t code;
};

// The keys that KeyboardEvent.key names, with their codes.
constexpr std::array<NamedKey, 29> kNamedKeys = {{
    {"ArrowUp", Extended(pc::kScanUp)},
    {"ArrowDown", Extended(pc::kScanDown)},
    {"ArrowLeft", Extended(pc::kScanLeft)},
    {"ArrowRight", Extended(pc::kScanRight)},
    {"PageUp", Extended(pc::kScanPgUp)},
    {"PageDown", Extended(pc::kScanPgDn)},
    {"Home", Extended(pc::kScanHome)},
    {"End", Extended(pc::kScanEnd)},
    {"Insert", Extended(pc::kScanInsert)},
    {"Delete", Extended(pc::kScanDelete)},
    {"F1", FunctionKey(1)},
    {"F2", FunctionKey(2)},
    {"F3", FunctionKey(3)},
    {"F4", FunctionKey(4)},
    {"F5", FunctionKey(5)},
    {"F6", FunctionKey(6)},
    {"F7", FunctionKey(7)},
    {"F8", FunctionKey(8)},
    {"F9", FunctionKey(9)},
    {"F10", FunctionKey(10)},
    {"F11", Extended(pc::kScanF11)},
    {"F12", Extended(pc::kScanF12)},
    {"Enter", pc::KeyCode(pc::kScanEnter, pc::kAsciiEnter)},
    {"Escape", pc::KeyCode(pc::kScanEsc, pc::kAsciiEsc)},
    {" ", pc::KeyCode(pc::ScanCodeOf(pc::kAsciiSpace), pc::kAsciiSpace)},
    {"Tab", pc::KeyCode(pc::kScanTab, pc::kAsciiTab)},
    {"Backspace", pc::KeyCode(pc::kScanBackspace, pc::kAsciiBackspace)},
    {"Clear", Extended(pc::kScanCentre)},  // keypad 5 with NumLock off
    {"Cancel", pc::KeyCode(0, 0)},         // Ctrl-Break
}};
constexpr std::uint16_t kShiftTab = Extended(pc::kScanTab);

struct PadKey {
  std::string_view code;
  std::uint8_t scan;
};
// The keypad's keys that type a character (with NumLock on), by
// KeyboardEvent.code: the character with the keypad key's own scan code.
constexpr std::array<PadKey, 15> kPadKeys = {{
    {"Numpad7", pc::kScanHome},
    {"Numpad8", pc::kScanUp},
    {"Numpad9", pc::kScanPgUp},
    {"NumpadSubtract", pc::kScanPadMinus},
    {"Numpad4", pc::kScanLeft},
    {"Numpad5", pc::kScanCentre},
    {"Numpad6", pc::kScanRight},
    {"NumpadAdd", pc::kScanPadPlus},
    {"Numpad1", pc::kScanEnd},
    {"Numpad2", pc::kScanDown},
    {"Numpad3", pc::kScanPgDn},
    {"Numpad0", pc::kScanInsert},
    {"NumpadDecimal", pc::kScanDelete},
    {"NumpadMultiply", pc::kScanPadStar},
    {"NumpadDivide", pc::ScanCodeOf('/')},
}};

// The one character that `text` (UTF-8) holds, or -1 when it holds none or
// more, or one that a KeyboardEvent's key writes as two UTF-16 units.
std::int32_t OneCharacter(std::string_view text) {
  if (text.empty()) return -1;
  // The first byte says how many bytes the character takes.
  const auto lead = static_cast<std::uint8_t>(text[0]);
  std::size_t length = 0;
  if (lead < 0x80) {
    length = 1;
  } else if (lead >= 0xC0 && lead < 0xE0) {
    length = 2;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
  }
  if (length == 0 || length != text.size()) return -1;
  std::int32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) {
    code = code << 6 | (static_cast<std::uint8_t>(text[k]) & 0x3F);
  }
  return code;
}

constexpr bool IsLetter(std::int32_t ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

std::int32_t CodeOf(std::string_view key, std::string_view code, std::uint32_t modifiers) {
  for (const NamedKey& named : kNamedKeys) {
    if (key != named.name) continue;
    if (named.code == pc::KeyCode(pc::kScanTab, pc::kAsciiTab) &&
        (modifiers & kModifierShift) != 0) {
      return kShiftTab;
    }
    return named.code;
  }
  if ((modifiers & kModifierMeta) != 0) return kLeaveToBrowser;
  const std::int32_t ch = OneCharacter(key);
  if (ch < 0) return kLeaveToBrowser;
  if (ch > 0x7E) return pc::KeyCode(pc::kScanUnknown, 0);
  if (ch < 0x20) return kLeaveToBrowser;
  const auto ascii = static_cast<std::uint8_t>(ch);
  for (const PadKey& pad : kPadKeys) {
    if (code == pad.code) return pc::KeyCode(pad.scan, ascii);
  }
  const std::uint8_t scan = pc::ScanCodeOf(ascii);
  // AltGr, which some systems report as Ctrl and Alt, types characters.
  if ((modifiers & kModifierAltGraph) != 0) return pc::KeyCode(scan, ascii);
  if ((modifiers & kModifierAlt) != 0 && IsLetter(ch)) return pc::KeyCode(scan, 0);
  // Ctrl with a letter: ASCII 01h to 1Ah.
  if ((modifiers & kModifierControl) != 0 && IsLetter(ch)) {
    return pc::KeyCode(scan, static_cast<std::uint8_t>(ascii & 0x1F));
  }
  if ((modifiers & (kModifierControl | kModifierAlt)) != 0) return kLeaveToBrowser;
  return pc::KeyCode(scan, ascii);
}

std::array<char, kKeyRoomBytes> key_room{};

}  // namespace

extern "C" {

char* languide_key_room() { return key_room.data(); }

std::int32_t languide_key(std::uint32_t key_length, std::uint32_t code_offset,
                          std::uint32_t code_length, std::uint32_t modifiers) {
  if (key_length > key_room.size() || code_offset > key_room.size() ||
      code_length > key_room.size() - code_offset) {
    return kLeaveToBrowser;
  }
  return CodeOf({key_room.data(), key_length}, {key_room.data() + code_offset, code_length},
                modifiers);
}

}  // extern "C"
