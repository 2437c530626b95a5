// The diskette source: which kind SOURCE is, and the files of an image or
// an archive held in memory for the platform's files (posix_files.cpp).
#include "diskette/diskette.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "charset/printable.h"
#include "diskette/diskette_memory.h"
#include "diskette/fat.h"
#include "diskette/host_files.h"
#include "diskette/names.h"

namespace pc::diskette {

// ---------------------------------------------------------------------------
// Held bytes.

HeldBytes::~HeldBytes() { Release(bytes_); }

HeldBytes::HeldBytes(HeldBytes&& other) noexcept
    : bytes_(other.bytes_), size_(other.size_), capacity_(other.capacity_) {
  other.bytes_ = nullptr;
  other.size_ = other.capacity_ = 0;
}

HeldBytes& HeldBytes::operator=(HeldBytes&& other) noexcept {
  if (this != &other) {
    Release(bytes_);
    bytes_ = other.bytes_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.bytes_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  return *this;
}

bool HeldBytes::Reserve(std::size_t size) {
  if (size <= capacity_ && bytes_ != nullptr) return true;
  // A file the platform's files can hand out: its size and slack fit 32 bits.
  if (size > static_cast<std::size_t>(INT32_MAX - kFileSlack)) return false;
  auto* grown = static_cast<std::uint8_t*>(Allocate(size + kFileSlack));
  if (grown == nullptr) return false;
  if (size_ != 0) std::memcpy(grown, bytes_, size_);
  std::memset(grown + size_, 0, size + kFileSlack - size_);
  Release(bytes_);
  bytes_ = grown;
  capacity_ = size;
  return true;
}

std::uint8_t* HeldBytes::Extend(std::size_t size) {
  if (size > capacity_ - size_ || bytes_ == nullptr) {
    const std::size_t wanted = size_ + size;
    if (wanted < size) return nullptr;
    // Growth by half as much again may not fit where the exact size does.
    if (!Reserve(std::max(wanted, capacity_ + capacity_ / 2)) && !Reserve(wanted)) return nullptr;
  }
  std::uint8_t* const part = bytes_ + size_;
  size_ += size;
  return part;
}

bool HeldBytes::Append(const void* data, std::size_t size) {
  std::uint8_t* const part = Extend(size);
  if (part == nullptr) return false;
  if (size != 0) std::memcpy(part, data, size);
  return true;
}

Bytes HeldBytes::View() const {
  static constexpr std::array<std::uint8_t, kFileSlack> kZeros{};
  if (bytes_ == nullptr) return {kZeros.data(), 0};
  return {bytes_, static_cast<std::int32_t>(size_)};
}

// ---------------------------------------------------------------------------
// Images.

namespace {

constexpr std::size_t kSniffBytes = 64 * 1024;
// Deeper than any diskette's folders; a folder that holds itself ends here.
constexpr int kDeepestFolder = 16;

bool OpenVolumeOf(const HeldBytes& image, fat::Volume& volume) {
  return fat::OpenVolume({image.Data(), image.Size()}, volume) == fat::Problem::kNone;
}

// The files of an image, read out of it once it is open, by first cluster.
struct ImageFile {
  std::string path;
  HeldBytes bytes;
};

struct Image {
  HeldBytes bytes;
  fat::Volume volume{};
  std::map<std::uint32_t, ImageFile> files;
};

std::string JoinPath(const std::string& folder, const char* name) {
  return folder.empty() ? std::string(name) : folder + "/" + name;
}

// Every file of `folder` and the folders in it read into `image.files`, the
// damaged ones into `damaged`; false when the budget runs out.
bool ReadImageFolder(Image& image, const fat::Entry& folder, const std::string& path, int depth,
                     std::set<std::uint32_t>& folders_read, std::vector<Damage>& damaged) {
  fat::DirectoryReader reader{};
  if (const fat::Problem problem = fat::OpenDirectory(image.volume, folder, reader);
      problem != fat::Problem::kNone) {
    damaged.push_back({path, fat::ProblemText(problem)});
    return true;
  }
  for (fat::Entry entry{}; fat::NextEntry(image.volume, reader, entry);) {
    if (entry.IsDotEntry()) continue;
    const std::string entry_path = JoinPath(path, entry.name.data());
    if (entry.IsDirectory()) {
      if (depth < kDeepestFolder && folders_read.insert(entry.cluster).second &&
          !ReadImageFolder(image, entry, entry_path, depth + 1, folders_read, damaged)) {
        return false;
      }
      continue;
    }
    if (const fat::Problem problem = fat::CheckFile(image.volume, entry);
        problem != fat::Problem::kNone) {
      damaged.push_back({entry_path, fat::ProblemText(problem)});
      continue;
    }
    if (entry.size == 0 || image.files.contains(entry.cluster)) continue;
    ImageFile file{entry_path, {}};
    std::uint8_t* const into = file.bytes.Extend(entry.size);
    if (into == nullptr) return false;
    fat::ReadFile(image.volume, entry, {into, entry.size});  // checked above
    image.files.emplace(entry.cluster, std::move(file));
  }
  return true;
}

}  // namespace

bool LooksLikeImage(const std::uint8_t* bytes, std::size_t size) {
  fat::Volume volume{};
  const fat::Problem problem = fat::OpenVolume({bytes, size}, volume);
  return problem == fat::Problem::kNone || problem == fat::Problem::kTruncated;
}

bool ImageHoldsDiskette(const HeldBytes& image) {
  fat::Volume volume{};
  fat::Entry menu{};
  return OpenVolumeOf(image, volume) && fat::Find(volume, "MAINMENU.TXT", menu) == fat::Problem::kNone &&
         !menu.IsDirectory();
}

// ---------------------------------------------------------------------------
// The diskette open.

namespace {

struct Archive {
  std::map<std::string, HeldBytes> files;
  // Each folder's entries as a host lists them, "." the top.
  std::map<std::string, std::vector<std::string>> listings;
};

Description description;
std::optional<Image> image;
std::optional<Archive> archive;

// The platform's files open on it: handle kFirstMemoryFile + k is entry k.
constexpr File kFirstMemoryFile = 0x40000000;
struct OpenMemoryFile {
  Bytes bytes;
  std::int32_t offset;  // the next byte ReadFile gives
  bool open;
};
std::vector<OpenMemoryFile> memory_files;

// `path` with its "." and ".." parts taken out; nothing when a ".." climbs
// above the diskette's top.
std::optional<std::string> Tidy(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string tidy;
  for (const std::string& part : parts) tidy += (tidy.empty() ? "" : "/") + part;
  return tidy;
}

Archive ArchiveOf(std::map<std::string, HeldBytes> files) {
  Archive held{std::move(files), {}};
  held.listings["."] = {".", ".."};
  for (const auto& [path, bytes] : held.files) {
    std::string folder = ".";
    std::size_t start = 0;
    for (std::size_t slash = path.find('/'); ; slash = path.find('/', start)) {
      const std::string part = path.substr(start, slash == std::string::npos ? slash : slash - start);
      std::vector<std::string>& listing = held.listings[folder];
      if (listing.empty()) listing = {".", ".."};
      if (std::find(listing.begin(), listing.end(), part) == listing.end()) listing.push_back(part);
      if (slash == std::string::npos) break;
      folder = path.substr(0, slash);
      start = slash + 1;
    }
  }
  return held;
}

Opening OpenImage(HeldBytes bytes, const std::string& source) {
  Image held{std::move(bytes), {}, {}};
  const fat::Problem problem = fat::OpenVolume({held.bytes.Data(), held.bytes.Size()}, held.volume);
  if (problem != fat::Problem::kNone) {
    return {Outcome::kUnreadable,
            "'" + Printable(source) + "' is not a diskette image that can be read: " +
                fat::ProblemText(problem)};
  }
  std::set<std::uint32_t> folders_read;
  if (!ReadImageFolder(held, fat::Root(), "", 0, folders_read, description.damaged)) {
    return {Outcome::kOutOfMemory, ""};
  }
  image.emplace(std::move(held));
  return {Outcome::kOpened, ""};
}

// The file's bytes, read whole; the descriptor is read from its start.
Outcome ReadWhole(int fd, std::size_t size, HeldBytes& bytes) {
  if (!bytes.Reserve(size)) return Outcome::kOutOfMemory;
  std::array<std::uint8_t, kSniffBytes> block;
  for (;;) {
    const ssize_t got = read(fd, block.data(), block.size());
    if (got == 0) return Outcome::kOpened;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Outcome::kUnreadable;
    if (!bytes.Append(block.data(), static_cast<std::size_t>(got))) return Outcome::kOutOfMemory;
  }
}

Opening Refused(const char* source, const char* why) {
  return {Outcome::kUnreadable, "cannot open '" + Printable(source) + "': " + why};
}

Opening OpenFileSource(const char* source, int fd, std::size_t size) {
  std::array<std::uint8_t, kSniffBytes> start;
  ssize_t got = 0;
  do got = pread(fd, start.data(), start.size(), 0);
  while (got < 0 && errno == EINTR);
  if (got < 0) return Refused(source, std::strerror(errno));
  if (LooksLikeImage(start.data(), static_cast<std::size_t>(got))) {
    HeldBytes bytes;
    const Outcome read = ReadWhole(fd, size, bytes);
    if (read == Outcome::kUnreadable) return Refused(source, std::strerror(errno));
    if (read == Outcome::kOutOfMemory) return {read, ""};
    description.kind = Kind::kImage;
    return OpenImage(std::move(bytes), source);
  }
  ArchiveDiskette held;
  const Opening opening = ReadArchive(fd, source, held);
  if (opening.outcome != Outcome::kOpened) return opening;
  description.kind = Kind::kArchive;
  description.inner = held.inner;
  description.others = held.others;
  if (held.is_image) return OpenImage(std::move(held.image), held.inner);
  archive.emplace(ArchiveOf(std::move(held.files)));
  return {Outcome::kOpened, ""};
}

}  // namespace

Opening Open(const char* source) {
  Close();
  const std::string problem = diskette::FileOpeningProblem();
  if (!problem.empty()) return {Outcome::kUnreadable, problem};
  if (source == nullptr) return {Outcome::kOpened, ""};
  // Looked at through a descriptor that cannot act on a device; a regular
  // file is then opened through it.
  const int path_fd = open(source, O_PATH | O_CLOEXEC);
  struct stat status {};
  if (path_fd < 0 || fstat(path_fd, &status) != 0) {
    const int error = errno;
    if (path_fd >= 0) close(path_fd);
    return Refused(source, std::strerror(error));
  }
  if (S_ISDIR(status.st_mode)) {
    const bool entered = fchdir(path_fd) == 0;
    const int error = errno;
    close(path_fd);
    if (!entered) {
      return {Outcome::kUnreadable,
              "cannot enter the folder '" + Printable(source) + "': " + std::strerror(error)};
    }
    return {Outcome::kOpened, ""};
  }
  if (!S_ISREG(status.st_mode)) {
    close(path_fd);
    return Refused(source, "not a folder, a diskette image or an archive");
  }
  const int fd = diskette::OpenReachedFile(path_fd, O_NONBLOCK);
  const int error = errno;
  close(path_fd);
  if (fd < 0) return Refused(source, std::strerror(error));
  Opening opening = OpenFileSource(source, fd, static_cast<std::size_t>(status.st_size));
  close(fd);
  if (opening.outcome != Outcome::kOpened) Close();
  return opening;
}

const Description& Current() { return description; }

std::string Describe(std::string_view source) {
  std::string where(source);
  if (description.kind != Kind::kArchive || description.inner.empty()) return where;
  return where + (image ? ", image " : ", folder ") + description.inner;
}

void Close() {
  memory_files.clear();
  description = Description{};
  image.reset();
  archive.reset();
}

bool InMemory() { return image.has_value() || archive.has_value(); }

namespace {

// The name as a path with every part as it stands; nothing when it climbs
// above the diskette's top.
std::optional<std::string> ExactPath(std::string_view dos_name) {
  std::string path(dos_name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return Tidy(path);
}

Found FindInImage(std::string_view dos_name) {
  fat::Entry entry{};
  if (fat::Find(image->volume, dos_name, entry) != fat::Problem::kNone || entry.IsDirectory()) {
    return {Match::kNone, "", {}};
  }
  if (entry.size == 0) return {Match::kExact, ExactPath(dos_name).value_or(""), HeldBytes().View()};
  const auto file = image->files.find(entry.cluster);
  // Not read at the start: its clusters are damaged.
  if (file == image->files.end()) return {Match::kNone, "", {}};
  return {Match::kExact, file->second.path, file->second.bytes.View()};
}

Found FindInArchive(std::string_view dos_name) {
  const names::DirectoryLister list = [](const std::string& folder) {
    const std::optional<std::string> tidy = Tidy(folder);
    const auto listing = archive->listings.find(tidy && !tidy->empty() ? *tidy : ".");
    if (!tidy || listing == archive->listings.end()) return std::vector<std::string>{};
    return listing->second;
  };
  const std::optional<std::string> exact = ExactPath(dos_name);
  const std::optional<std::string> path = names::HostPath(dos_name, list);
  const std::optional<std::string> tidy = path ? Tidy(*path) : std::nullopt;
  if (!exact || !tidy) return {Match::kNone, "", {}};
  const auto file = archive->files.find(*tidy);
  if (file == archive->files.end()) return {Match::kNone, "", {}};
  return {*tidy == *exact ? Match::kExact : Match::kFolded, *tidy, file->second.View()};
}

}  // namespace

Found Find(std::string_view dos_name) {
  // As on a folder: a name that is absolute, climbs above the top or names
  // a folder finds nothing.
  if (dos_name.empty() || !names::StaysOnDiskette(dos_name) || dos_name.back() == '\\' ||
      dos_name.back() == '/') {
    return {Match::kNone, "", {}};
  }
  if (image) return FindInImage(dos_name);
  if (archive) return FindInArchive(dos_name);
  return {Match::kNone, "", {}};
}

// ---------------------------------------------------------------------------
// The platform's files in memory.

namespace {

OpenMemoryFile* MemoryFile(File file) {
  if (!IsInMemory(file)) return nullptr;
  OpenMemoryFile& entry = memory_files[static_cast<std::size_t>(file - kFirstMemoryFile)];
  return entry.open ? &entry : nullptr;
}

}  // namespace

File OpenInMemory(const char* name) {
  const Found found = Find(name);
  if (found.match == Match::kNone) return kNoFile;
  auto free = std::find_if(memory_files.begin(), memory_files.end(),
                           [](const OpenMemoryFile& entry) { return !entry.open; });
  if (free == memory_files.end()) free = memory_files.insert(free, OpenMemoryFile{});
  *free = {found.bytes, 0, true};
  return kFirstMemoryFile + static_cast<File>(free - memory_files.begin());
}

bool IsInMemory(File file) {
  return file >= kFirstMemoryFile &&
         static_cast<std::size_t>(file - kFirstMemoryFile) < memory_files.size();
}

std::int32_t ReadInMemory(File file, std::uint8_t* buffer, std::int32_t size) {
  OpenMemoryFile* const entry = MemoryFile(file);
  if (entry == nullptr || size <= 0) return 0;
  const std::int32_t got = std::min(size, entry->bytes.size - entry->offset);
  std::memcpy(buffer, entry->bytes.bytes + entry->offset, static_cast<std::size_t>(got));
  entry->offset += got;
  return got;
}

FileBytes MapInMemory(File file) {
  const OpenMemoryFile* const entry = MemoryFile(file);
  if (entry == nullptr || entry->bytes.size == 0) return {nullptr, 0};
  return {entry->bytes.bytes, entry->bytes.size};
}

void CloseInMemory(File file) {
  if (OpenMemoryFile* const entry = MemoryFile(file)) entry->open = false;
}

}  // namespace pc::diskette
