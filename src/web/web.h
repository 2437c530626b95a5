// The browser platform: the system's own code built for WebAssembly, its
// platform layer (web_pc.cpp) reaching the page through the imports below,
// and the page (page.html, page.js) reaching the program through the
// exports. The page waits for keys through asyncify: the program's key wait
// (wait_key) unwinds the module's stack back to the page, which rewinds it
// when a key comes, so that nothing runs while the program waits.
//
// The page only draws, takes keys and hands bytes over: the diskette is
// read by the diskette room's own code (diskette/held.h) inside the module,
// its keys decoded by the module (web_keys.cpp).
#pragma once

#include <cstdint>

// What the page gives the module (module "env").
extern "C" {
// Unwinds to the page until a key is in the queue (asyncify).
[[clang::import_module("env"), clang::import_name("wait_key")]] void WaitKey();
// Standard output, shown on the screen once the program has ended.
[[clang::import_module("env"), clang::import_name("write_output")]] void PageWriteOutput(
    const char* text, std::int32_t length);
// The end of the program: the page never returns here.
[[clang::import_module("env"), clang::import_name("end_process")]] void PageEndProcess(
    std::int32_t status);
}

// What the module gives the page, beside its memory and its stack pointer.
// The page makes one instance of the module for its life: each run of the
// program starts from languide_reset, as a PC switched on afresh.
extern "C" {
// Every global of the program, of the PC and of the diskette back to the
// start, the memory they held given back. The page sets the stack pointer
// back first: a run that ended, faulted or was left waiting leaves it deep.
void languide_reset();
// Runs the program; it leaves through end_process, or unwinds at wait_key.
// After an opening that ran out of memory, it ends at once for want of it,
// as the terminal program does (status 6).
void languide_main();
// The cell memory (pc::kByteCount bytes, character then attribute).
const std::uint8_t* languide_cells();
// The cursor shape as start x 256 + end; bit 5 of start hides it.
std::uint32_t languide_cursor();
// Queues a key code; false when the queue is full (the PC's 15 keys).
bool languide_push_key(std::uint16_t code);
// The asyncify data: its two pointers, then the room for the saved stack.
std::uint8_t* languide_asyncify_data();
// The Unicode character that shows code page 437 code `code`.
std::uint32_t languide_unicode(std::uint32_t code);
// The PC's 16 colours as 0xRRGGBB.
const std::uint32_t* languide_palette();

// Keys (web_keys.cpp): the BIOS's code of a KeyboardEvent, from its `key`
// and `code` (UTF-8, in the room languide_key_room gives) and the
// modifiers held (kModifier* bits); -1 for a key the page leaves to the
// browser.
inline constexpr std::uint32_t kModifierShift = 1;
inline constexpr std::uint32_t kModifierControl = 2;
inline constexpr std::uint32_t kModifierAlt = 4;
inline constexpr std::uint32_t kModifierMeta = 8;
inline constexpr std::uint32_t kModifierAltGraph = 16;
inline constexpr std::uint32_t kKeyRoomBytes = 64;
char* languide_key_room();
std::int32_t languide_key(std::uint32_t key_length, std::uint32_t code_offset,
                          std::uint32_t code_length, std::uint32_t modifiers);

// The diskette (web_source.cpp), handed over before the program runs.
// Each opening gives one of these:
inline constexpr std::int32_t kSourceOpened = 0;
inline constexpr std::int32_t kSourceAsks = 1;  // unpack languide_asks(), then languide_continue()
inline constexpr std::int32_t kSourceRefused = 2;  // languide_problem() says why
inline constexpr std::int32_t kSourceOutOfMemory = 3;  // then languide_main ends for want of it
// Room for `size` bytes that the page hands over (a file's bytes, a path),
// zeros after them; null when the memory cannot be had, and the opening
// that it is for then runs out of memory.
std::uint8_t* languide_room(std::uint32_t size);
// One file, an image or a zip archive, its bytes in a room (taken; null
// for a room that could not be had).
std::int32_t languide_open_file(std::uint8_t* bytes, std::uint32_t size);
// The files of a folder, one by one (path and bytes in rooms, both taken,
// either may be null); false when the memory cannot be had, and the page
// hands over no more. Then opened as a whole.
bool languide_hand_over(char* path, std::uint32_t path_length, std::uint8_t* bytes,
                        std::uint32_t size);
std::int32_t languide_open_folder();
// What the opening asks the page to unpack: each record whether its bytes
// are deflated (the only method the page unpacks), the packed bytes and
// their size, the room for `size` unpacked bytes (all of the member, or its
// first bytes when not `whole`), and `given`, which the page sets to 1 once
// the room holds them.
struct PageAsk {
  std::uint32_t deflated;
  const std::uint8_t* packed;
  std::uint32_t packed_size;
  std::uint8_t* out;
  std::uint32_t size;
  std::uint32_t whole;
  std::uint32_t given;
};
static_assert(sizeof(PageAsk) == 28, "the page reads records of 28 bytes");
const PageAsk* languide_asks();
std::uint32_t languide_ask_count();
std::int32_t languide_continue();
// Why the last opening was refused, in words.
const char* languide_problem();
// After an opening: how many diskettes the source holds, and the `k`th
// one's path and its length (not NUL-terminated), as
// languide_name_diskette takes it ("." the top), in name order.
std::uint32_t languide_diskette_count();
const char* languide_diskette(std::uint32_t k);
std::uint32_t languide_diskette_length(std::uint32_t k);
// Names the diskette that the openings after this one open (`path` in a
// room, taken; null and 0: none, the first); false when it cannot be one.
bool languide_name_diskette(char* path, std::uint32_t length);
// The bytes of the file that a DOS name (NUL-terminated, in a room) finds
// on the diskette, and their size in `*size`; null for none: for the page's
// tests.
const std::uint8_t* languide_find(const char* name, std::uint32_t* size);
}

// Between the page's two files: the opening's part of languide_reset, and
// whether the last opening ran out of memory (web_source.cpp).
void ResetOpening();
bool OpeningRanOutOfMemory();
