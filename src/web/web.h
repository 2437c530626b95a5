// The browser platform: the system's own code built for WebAssembly, its
// platform layer (web_pc.cpp) reaching the page through the imports below,
// and the page (page.html, page.js) reaching the program through the
// exports. The page waits for keys through asyncify: the program's key wait
// (wait_key) unwinds the module's stack back to the page, which rewinds it
// when a key comes, so that nothing runs while the program waits.
#pragma once

#include <cstdint>

// What the page gives the module (module "env").
extern "C" {
// Unwinds to the page until a key is in the queue (asyncify).
[[clang::import_module("env"), clang::import_name("wait_key")]] void WaitKey();
// The diskette's files: a handle (0 or more) for the DOS name `name`
// (NUL-terminated), or -1; blocks of its bytes; its end.
[[clang::import_module("env"), clang::import_name("open_file")]] std::int32_t
PageOpenFile(const char* name);
[[clang::import_module("env"), clang::import_name("read_file")]] std::int32_t
PageReadFile(std::int32_t handle, std::uint8_t* buffer, std::int32_t size);
[[clang::import_module("env"), clang::import_name("close_file")]] void PageCloseFile(
    std::int32_t handle);
// Standard output, shown on the screen once the program has ended.
[[clang::import_module("env"), clang::import_name("write_output")]] void PageWriteOutput(
    const char* text, std::int32_t length);
// The end of the program: the page never returns here.
[[clang::import_module("env"), clang::import_name("end_process")]] void PageEndProcess(
    std::int32_t status);
}

// What the module gives the page, beside its memory.
extern "C" {
// Runs the program; it leaves through end_process, or unwinds at wait_key.
void languide_main();
// The cell memory (pc::kByteCount bytes, character then attribute).
const std::uint8_t* languide_cells();
// The cursor shape as start x 256 + end; bit 5 of start hides it.
std::uint32_t languide_cursor();
// Queues a key code; false when the queue is full (the PC's 15 keys).
bool languide_push_key(std::uint16_t code);
// The asyncify data: its two pointers, then the room for the saved stack.
std::uint8_t* languide_asyncify_data();
// The US keyboard's scan code for ASCII character `ch` (0 when none).
std::uint32_t languide_scan_code(std::uint32_t ch);
// The Unicode character that shows code page 437 code `code`.
std::uint32_t languide_unicode(std::uint32_t code);
// The PC's 16 colours as 0xRRGGBB.
const std::uint32_t* languide_palette();

// Memory for the page's use (images, names); null when it cannot be had.
void* languide_allocate(std::uint32_t bytes);
void languide_release(void* block);
// Diskette images, read by diskette/fat.h (web_image.cpp). Results are its
// Problem codes, 0 for none. Paths are DOS names from the root, `\`
// between folders, NUL-terminated; "" is the root.
//   languide_image_open: the image's volume found; it must stay in memory.
//   languide_image_list: up to `room` entries of a folder (dot entries left
//     out) into `out`; their count, or minus the problem.
//   languide_image_read: a file's bytes, `size` of them as its entry says.
//   languide_image_problem: the problem in words.
struct ImageEntry {
  char name[13];  // "NAME.EXT", NUL after it
  std::uint8_t directory;
  std::uint32_t size;
};
static_assert(sizeof(ImageEntry) == 20, "the page reads entries of 20 bytes");
std::int32_t languide_image_open(const std::uint8_t* image, std::uint32_t size);
std::int32_t languide_image_list(const char* path, ImageEntry* out, std::int32_t room);
std::int32_t languide_image_read(const char* path, std::uint8_t* buffer, std::uint32_t size);
const char* languide_image_problem(std::int32_t problem);
}
