// Archives, through libarchive: every format and compression it reads. The
// archive is read as a stream, at most three times: once for the names of
// its files, to find the diskette's folder; then, when no folder holds a
// MAINMENU.TXT, once to find the first image that does; then once for the
// diskette's files. Only they are held, in memory from the counted heap.
#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "charset/printable.h"
#include "diskette/diskette_memory.h"
#include "diskette/names.h"

namespace pc::diskette {

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::string_view kMenuName = "MAINMENU.TXT";

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ArchiveFree>;

// A reader from the archive's start. The descriptor stays open when the
// reader goes: it is read again from the start for the next pass.
Reader OpenReader(int fd) {
  Reader reader(archive_read_new());
  if (!reader || lseek(fd, 0, SEEK_SET) != 0) return nullptr;
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_all(reader.get());
  if (archive_read_open_fd(reader.get(), fd, kBlockBytes) != ARCHIVE_OK) reader.reset();
  return reader;
}

std::string NotAnArchive(const std::string& path) {
  return "'" + Printable(path) + "' is not a folder, a diskette image or an archive";
}

// An entry's path as a diskette's: `/` between its parts, no leading `/` or
// `./`; nothing for a path that climbs (`..`) or names no file.
std::optional<std::string> CleanPath(const char* raw) {
  if (raw == nullptr) return std::nullopt;
  std::string clean;
  std::string_view rest(raw);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find_first_of("/\\"), rest.size());
    const std::string_view part = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    if (!clean.empty()) clean += '/';
    clean += part;
  }
  if (clean.empty()) return std::nullopt;
  return clean;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsFile(archive_entry* entry) { return archive_entry_filetype(entry) == AE_IFREG; }

std::string ArchiveError(archive* a, const std::string& path) {
  const char* text = archive_error_string(a);
  return "cannot read the archive '" + Printable(path) + "': " +
         Printable(text != nullptr ? text : "unknown error");
}

// Every regular file in the archive, by clean path; false with `problem`
// when the archive cannot be read to its end.
bool ListFiles(int fd, const std::string& path, std::vector<std::string>& files,
               std::string& problem) {
  const Reader reader = OpenReader(fd);
  if (!reader) {
    problem = NotAnArchive(path);
    return false;
  }
  archive_entry* entry = nullptr;
  int status = ARCHIVE_OK;
  while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK ||
         status == ARCHIVE_WARN) {
    if (const auto clean = CleanPath(archive_entry_pathname(entry)); clean && IsFile(entry)) {
      files.push_back(*clean);
    }
  }
  if (status != ARCHIVE_EOF) {
    problem = ArchiveError(reader.get(), path);
    return false;
  }
  return true;
}

// The folders that hold a MAINMENU.TXT, in name order ("" the top).
std::vector<std::string> DisketteFolders(const std::vector<std::string>& files) {
  std::vector<std::string> folders;
  for (const std::string& file : files) {
    if (names::SameIgnoringCase(BaseOf(file), kMenuName)) folders.push_back(FolderOf(file));
  }
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  return folders;
}

// The entry's data, appended to `bytes`; the first `limit` bytes only when
// a limit is given. kOutOfMemory past the budget.
Outcome ReadData(archive* a, HeldBytes& bytes, std::size_t limit, std::string& problem,
                 const std::string& path) {
  std::array<std::uint8_t, kBlockBytes> block;
  while (bytes.Size() < limit) {
    const la_ssize_t got = archive_read_data(a, block.data(), block.size());
    if (got == 0) break;
    if (got < 0) {
      problem = ArchiveError(a, path);
      return Outcome::kUnreadable;
    }
    if (!bytes.Append(block.data(), static_cast<std::size_t>(got))) return Outcome::kOutOfMemory;
  }
  return Outcome::kOpened;
}

// The files under `folder`, held by their paths within it.
Opening ReadFolder(int fd, const std::string& path, const std::string& folder,
                   ArchiveDiskette& diskette) {
  const Reader reader = OpenReader(fd);
  if (!reader) return {Outcome::kUnreadable, NotAnArchive(path)};
  archive_entry* entry = nullptr;
  int status = ARCHIVE_OK;
  std::string problem;
  while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK ||
         status == ARCHIVE_WARN) {
    const auto clean = CleanPath(archive_entry_pathname(entry));
    if (!clean || !IsFile(entry) || !clean->starts_with(folder)) continue;
    HeldBytes bytes;
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0 &&
        !bytes.Reserve(static_cast<std::size_t>(archive_entry_size(entry)))) {
      return {Outcome::kOutOfMemory, ""};
    }
    const Outcome read = ReadData(reader.get(), bytes, SIZE_MAX, problem, path);
    if (read != Outcome::kOpened) return {read, problem};
    diskette.files[clean->substr(folder.size())] = std::move(bytes);
  }
  if (status != ARCHIVE_EOF) return {Outcome::kUnreadable, ArchiveError(reader.get(), path)};
  return {Outcome::kOpened, ""};
}

// The first file in name order that is an image holding a diskette; the
// names of the others that hold one too.
Opening ReadImage(int fd, const std::string& path, ArchiveDiskette& diskette) {
  const Reader reader = OpenReader(fd);
  if (!reader) return {Outcome::kUnreadable, NotAnArchive(path)};
  archive_entry* entry = nullptr;
  int status = ARCHIVE_OK;
  std::string problem;
  std::vector<std::string> holding;
  while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK ||
         status == ARCHIVE_WARN) {
    const auto clean = CleanPath(archive_entry_pathname(entry));
    if (!clean || !IsFile(entry)) continue;
    // Its first block tells whether it can be an image at all: a large file
    // that is not costs no more memory than that.
    HeldBytes bytes;
    Outcome read = ReadData(reader.get(), bytes, kBlockBytes, problem, path);
    if (read == Outcome::kOpened && LooksLikeImage(bytes.Data(), bytes.Size())) {
      read = ReadData(reader.get(), bytes, SIZE_MAX, problem, path);
    } else if (read == Outcome::kOpened) {
      continue;
    }
    if (read != Outcome::kOpened) return {read, problem};
    if (!ImageHoldsDiskette(bytes)) continue;
    holding.push_back(*clean);
    if (diskette.inner.empty() || *clean < diskette.inner) {
      diskette.inner = *clean;
      diskette.image = std::move(bytes);
    }
  }
  if (status != ARCHIVE_EOF) return {Outcome::kUnreadable, ArchiveError(reader.get(), path)};
  for (const std::string& name : holding) {
    if (name != diskette.inner) diskette.others.push_back(name);
  }
  std::sort(diskette.others.begin(), diskette.others.end());
  diskette.is_image = true;
  return {Outcome::kOpened, ""};
}

}  // namespace

Opening ReadArchive(int fd, const std::string& path, ArchiveDiskette& diskette) {
  std::vector<std::string> files;
  std::string problem;
  if (!ListFiles(fd, path, files, problem)) return {Outcome::kUnreadable, problem};
  const std::vector<std::string> folders = DisketteFolders(files);
  if (!folders.empty()) {
    diskette.inner = folders.front();
    diskette.others.assign(folders.begin() + 1, folders.end());
    return ReadFolder(fd, path, diskette.inner, diskette);
  }
  const Opening image = ReadImage(fd, path, diskette);
  if (image.outcome == Outcome::kOpened && diskette.inner.empty()) {
    return {Outcome::kUnreadable, "the archive '" + Printable(path) +
                                      "' holds no MAINMENU.TXT, nor a diskette image with one"};
  }
  return image;
}

}  // namespace pc::diskette
