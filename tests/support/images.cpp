#include "images.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

namespace test {

const std::vector<ImageFormat> kImageFormats = {
    {"160 KB", "mformat -C -i {} -f 160 ::"},
    {"180 KB", "mformat -C -i {} -f 180 ::"},
    {"320 KB", "mformat -C -i {} -f 320 ::"},
    {"360 KB", "mformat -C -i {} -f 360 ::"},
    {"720 KB", "mformat -C -i {} -f 720 ::"},
    {"1.2 MB", "mformat -C -i {} -f 1200 ::"},
    {"1.44 MB", "mformat -C -i {} -f 1440 ::"},
    {"1.68 MB DMF", "mformat -C -i {} -t 80 -h 2 -s 21 -c 4 -r 1 -m 0xF0 ::"},
    {"2.88 MB", "mformat -C -i {} -f 2880 ::"},
    {"FAT16 4 MB", "mkfs.fat -C -F 16 -s 1 {} 4096 >/dev/null"},
    {"FAT16 32 MB", "mkfs.fat -C -F 16 {} 32768 >/dev/null"},
    // The smallest FAT32 volume mtools writes to: more clusters than FAT16 counts.
    {"FAT32 34 MB", "mkfs.fat -C -F 32 -s 1 {} 34000 >/dev/null"},
};

bool Shell(const std::string& command) {
  // mtools checks a volume's geometry against the diskette drives it knows.
  return std::system(("MTOOLS_SKIP_CHECK=1 " + command).c_str()) == 0;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "languide-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

// The image path's form for mtools: "::NETWARE/NW4.TXT".
std::string InImage(const std::string& dos_path) {
  std::string path = "::";
  for (const char c : dos_path) path += c == '\\' ? '/' : c;
  return path;
}

void Copy(const std::string& image, const Files& files, const ScratchFolder& scratch,
          std::set<std::string>& folders) {
  for (const auto& [name, bytes] : files) {
    for (std::size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 1)) {
      const std::string folder = name.substr(0, at);
      if (folders.insert(folder).second &&
          !Shell("mmd -i " + Quoted(image) + " " + Quoted(InImage(folder)))) {
        throw std::runtime_error("mmd failed: " + folder);
      }
    }
    const std::filesystem::path source = scratch.Path() / "file";
    std::ofstream(source, std::ios::binary) << bytes;
    if (!Shell("mcopy -o -i " + Quoted(image) + " " + Quoted(source.string()) + " " +
               Quoted(InImage(name)))) {
      throw std::runtime_error("mcopy failed: " + name);
    }
  }
}

}  // namespace

std::vector<std::uint8_t> MakeImage(const ImageRecipe& recipe) {
  const ScratchFolder scratch;
  const std::string image = (scratch.Path() / "image").string();
  std::string format = recipe.format;
  format.replace(format.find("{}"), 2, Quoted(image));
  if (!Shell(format)) throw std::runtime_error("cannot format: " + format);
  std::set<std::string> folders;
  Copy(image, recipe.files, scratch, folders);
  for (const std::string& name : recipe.deleted) {
    if (!Shell("mdel -i " + Quoted(image) + " " + Quoted(InImage(name)))) {
      throw std::runtime_error("mdel failed: " + name);
    }
  }
  Copy(image, recipe.then, scratch, folders);
  std::ifstream in(image, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string NumberedLines(const std::string& tag, std::size_t count) {
  std::string text;
  for (std::size_t line = 1; text.size() < count; ++line) {
    text += tag + " line " + std::to_string(line) + "\r\n";
  }
  text.resize(count);
  return text;
}

}  // namespace test
