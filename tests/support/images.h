// Diskette images and archives made at test time by the tools people make
// them with: mtools and dosfstools for FAT images.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace test {

// Files by DOS path ("NETWARE\\NW4.TXT") and bytes; folders are made as the
// paths need them.
using Files = std::vector<std::pair<std::string, std::string>>;

// How a blank volume is made: a command with {} for the image's path, such
// as "mformat -C -i {} -f 1440 ::" or "mkfs.fat -C -F 16 {} 32768".
struct ImageFormat {
  const char* name;    // for the test's output: "1.44 MB"
  const char* format;  // the command
};

inline void PrintTo(const ImageFormat& format, std::ostream* os) { *os << format.name; }

// The diskette sizes DOS formats, DMF and FAT16 volumes up to 32 MB.
extern const std::vector<ImageFormat> kImageFormats;

// A volume made by `format` holding `files`, copied in their order; then
// the files named in `deleted` are removed and the `then` files copied, into
// the holes the deleted ones left, so that their clusters are not in one run.
struct ImageRecipe {
  const char* format;
  Files files;
  std::vector<std::string> deleted;
  Files then;
};
std::vector<std::uint8_t> MakeImage(const ImageRecipe& recipe);

// Runs a shell command; false when it failed (its output goes to the
// test's standard error).
bool Shell(const std::string& command);

// `text` quoted for the shell.
std::string Quoted(const std::string& text);

// A temporary folder, removed with all it holds when this goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Bytes that show where they came from: `count` bytes, line after line of
// `tag` and a line number, CR LF ends.
std::string NumberedLines(const std::string& tag, std::size_t count);

}  // namespace test
