// Diskette images in the page: the project's own FAT reader (diskette/fat.h) over
// an image that the page has put in the module's memory. The page lists the
// image's folders and reads its files out once, when it opens the image.
#include <cstdint>
#include <span>
#include <string_view>

#include "diskette/fat.h"
#include "pc/pc.h"
#include "web/web.h"

namespace {

pc::fat::Volume volume{};
bool opened = false;

std::int32_t Code(pc::fat::Problem problem) { return static_cast<std::int32_t>(problem); }

std::string_view PathOf(const char* path) {
  std::size_t length = 0;
  while (path[length] != '\0') ++length;
  return {path, length};
}

}  // namespace

extern "C" {

std::int32_t languide_image_open(const std::uint8_t* image, std::uint32_t size) {
  const pc::fat::Problem problem = pc::fat::OpenVolume({image, size}, volume);
  opened = problem == pc::fat::Problem::kNone;
  return Code(problem);
}

std::int32_t languide_image_list(const char* path, ImageEntry* out, std::int32_t room) {
  if (!opened) return -Code(pc::fat::Problem::kNotAVolume);
  pc::fat::Entry directory{};
  if (const auto problem = pc::fat::Find(volume, PathOf(path), directory);
      problem != pc::fat::Problem::kNone) {
    return -Code(problem);
  }
  if (!directory.IsDirectory()) return -Code(pc::fat::Problem::kNotADirectory);
  pc::fat::DirectoryReader reader{};
  if (const auto problem = pc::fat::OpenDirectory(volume, directory, reader);
      problem != pc::fat::Problem::kNone) {
    return -Code(problem);
  }
  std::int32_t count = 0;
  pc::fat::Entry entry{};
  while (count < room && pc::fat::NextEntry(volume, reader, entry)) {
    if (entry.IsDotEntry()) continue;
    ImageEntry& listed = out[count++];
    for (std::size_t k = 0; k < entry.name.size(); ++k) listed.name[k] = entry.name[k];
    listed.directory = entry.IsDirectory() ? 1 : 0;
    listed.size = entry.size;
  }
  return count;
}

std::int32_t languide_image_read(const char* path, std::uint8_t* buffer, std::uint32_t size) {
  if (!opened) return Code(pc::fat::Problem::kNotAVolume);
  pc::fat::Entry file{};
  if (const auto problem = pc::fat::Find(volume, PathOf(path), file);
      problem != pc::fat::Problem::kNone) {
    return Code(problem);
  }
  if (file.IsDirectory()) return Code(pc::fat::Problem::kNotAFile);
  return Code(pc::fat::ReadFile(volume, file, {buffer, size}));
}

const char* languide_image_problem(std::int32_t problem) {
  return pc::fat::ProblemText(static_cast<pc::fat::Problem>(problem));
}

}  // extern "C"
