// The diskette source on a POSIX host: which kind SOURCE is, told apart by
// its content, and its opening: a folder entered, an image or a zip read by
// the diskette held in memory (held.h), every other archive by libarchive
// (archive.cpp) into it.
#include "diskette/diskette.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "charset/printable.h"
#include "diskette/archive_library.h"
#include "diskette/archives.h"
#include "diskette/counted.h"
#include "diskette/fat.h"
#include "diskette/held.h"
#include "diskette/host_files.h"
#include "diskette/rules.h"
#include "diskette/unpack_ahead.h"
#include "diskette/zip.h"

namespace pc::diskette {

namespace {

Description description;

Opening Refused(const char* source, const char* why) {
  return {Outcome::kUnreadable, "cannot open '" + Printable(source) + "': " + why};
}

// Reads `out.size()` bytes from `offset`, or fails.
bool ReadAt(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got =
        pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// A zip archive's bytes, read from its file as the opening asks, and its
// members unpacked by libarchive, ahead on a thread of their own and when
// first found (Unpack). It keeps a descriptor of its own, open while the
// diskette is held.
class ZipFile final : public ArchiveBytes {
 public:
  ZipFile(int fd, std::uint64_t size) : fd_(fcntl(fd, F_DUPFD_CLOEXEC, 0)), size_(size) {}
  ZipFile(const ZipFile&) = delete;
  ZipFile& operator=(const ZipFile&) = delete;
  ~ZipFile() {
    ahead_.Stop();
    if (fd_ >= 0) close(fd_);
  }
  void StartUnpacking() { ahead_.Start(fd_); }
  bool Usable() const { return fd_ >= 0; }
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    return offset <= size_ && out.size() <= size_ - offset && ReadAt(fd_, offset, out);
  }
  // libarchive checks a whole member's CRC as it ends it.
  bool Unpack(Ask& ask) override {
    ask.given = ahead_.Unpack(fd_, ask);
    ask.crc_checked = ask.given && ask.whole;
    return ask.given;
  }

 private:
  int fd_;
  std::uint64_t size_;
  diskette::UnpackAhead ahead_;
};

// The zip held, while its files wait to be unpacked.
std::unique_ptr<ZipFile> held_zip;

Outcome OutcomeOf(Opened opened) {
  switch (opened) {
    case Opened::kOpened: return Outcome::kOpened;
    case Opened::kOutOfMemory: return Outcome::kOutOfMemory;
    case Opened::kAsks:
    case Opened::kUnreadable: break;
  }
  return Outcome::kUnreadable;
}

Opening OpenedImage(Opened opened, const std::string& source) {
  if (opened != Opened::kUnreadable) return {OutcomeOf(opened), ""};
  return {Outcome::kUnreadable,
          "'" + Printable(source) +
              "' is not a diskette image that can be read: " + ImageProblemText()};
}

// libarchive, which unpacks zip members and reads every other archive, is
// loaded when the first is asked for; without it, that archive is refused.
Opening WithoutArchiveLibrary(const char* source) {
  const std::string problem = ArchiveLibraryProblem();
  if (problem.empty()) return {Outcome::kOpened, ""};
  return {Outcome::kUnreadable, "cannot open the archive '" + Printable(source) + "': " + problem};
}

// The diskette's files are unpacked when first found; libarchive is loaded
// while the zip opens when one of them needs it, so that its absence refuses
// the archive with a message, as it does an image inside the zip.
Opening OpenZipFile(const char* source, int fd, std::uint64_t size) {
  held_zip = std::make_unique<ZipFile>(fd, size);
  if (!held_zip->Usable()) return Refused(source, std::strerror(errno));
  ZipFile& bytes = *held_zip;
  Opened opened = OpenZip(bytes, WithoutDiskette::kRefused, Unpacking::kWhenFound);
  if (opened == Opened::kAsks || (opened == Opened::kOpened && WaitingForUnpacking())) {
    if (Opening refused = WithoutArchiveLibrary(source); refused.outcome != Outcome::kOpened) {
      return refused;
    }
  }
  while (opened == Opened::kAsks) {
    for (Ask& ask : Asks()) bytes.Unpack(ask);
    opened = Continue();
  }
  if (opened == Opened::kOpened) bytes.StartUnpacking();
  if (opened != Opened::kUnreadable) return {OutcomeOf(opened), ""};
  switch (WhyUnreadable()) {
    case Refusal::kNotAnImage:
      return OpenedImage(opened, Inner().empty() ? source : std::string(Inner()));
    case Refusal::kNoDiskette:
      return {Outcome::kUnreadable, "the archive '" + Printable(source) +
                                        "' holds no MAINMENU.TXT, nor a diskette image with one"};
    case Refusal::kNone:
    case Refusal::kZipUnreadable: break;
  }
  return {Outcome::kUnreadable,
          "cannot read the archive '" + Printable(source) + "': its central directory is damaged"};
}

Opening OpenFileSource(const char* source, int fd, std::uint64_t size) {
  std::vector<std::uint8_t> head(
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kSniffBytes)));
  std::vector<std::uint8_t> tail(
      static_cast<std::size_t>(std::min<std::uint64_t>(size, zip::kTailBytes)));
  if (!ReadAt(fd, 0, head) || !ReadAt(fd, size - tail.size(), tail)) {
    return Refused(source,
                   errno != 0 ? std::strerror(errno) : "the file changed while it was read");
  }
  switch (KindOf(head, tail, size)) {
    case SourceKind::kImage: {
      description.kind = Kind::kImage;
      std::uint8_t* const bytes =
          NewFileBytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, SIZE_MAX)));
      if (bytes == nullptr) return {Outcome::kOutOfMemory, ""};
      if (!ReadAt(fd, 0, {bytes, static_cast<std::size_t>(size)})) {
        const int error = errno;
        ReleaseFileBytes(bytes);
        return Refused(source,
                       error != 0 ? std::strerror(error) : "the file changed while it was read");
      }
      return OpenedImage(OpenImage(bytes, static_cast<std::size_t>(size)), source);
    }
    case SourceKind::kZip: description.kind = Kind::kArchive; return OpenZipFile(source, fd, size);
    case SourceKind::kOther: break;
  }
  description.kind = Kind::kArchive;
  if (Opening refused = WithoutArchiveLibrary(source); refused.outcome != Outcome::kOpened) {
    return refused;
  }
  return ReadArchive(fd, source);
}

// What the diskette held says of itself, for messages and the checker.
void Describe() {
  description.inner = Inner();
  description.others = Others();
  description.damaged = Damaged();
}


// The name in the current directory that `part` finds: its own spelling,
// else the first in byte order equal to it without regard to case.
std::string SpelledHere(const std::string& part) {
  struct stat status {};
  if (lstat(part.c_str(), &status) == 0) return part;
  DIR* const listing = opendir(".");
  if (listing == nullptr) return part;
  std::string found;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (names::SameIgnoringCase(name, part) && (found.empty() || name < found)) found = name;
  }
  closedir(listing);
  return found.empty() ? part : found;
}

// Enters the folders of the named path from the current directory; a file
// met on it is opened as the source, the rest of the path naming the
// diskette inside it.
Opening EnterNamed(const std::string& shown) {
  const std::string named(NamedDiskette());
  std::size_t start = 0;
  std::string reached = shown;
  while (start < named.size()) {
    std::size_t end = named.find('/', start);
    if (end == std::string::npos) end = named.size();
    const std::string part = SpelledHere(named.substr(start, end - start));
    start = end + 1;
    reached += (reached.empty() || reached.back() == '/' ? "" : "/") + part;
    const int fd = open(part.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) {
      if (fd >= 0) close(fd);
      return {Outcome::kUnreadable, "'" + Printable(shown) + "' holds no diskette '" +
                                        Printable(named) + "': " + std::strerror(errno)};
    }
    if (S_ISDIR(status.st_mode)) {
      const bool entered = fchdir(fd) == 0;
      close(fd);
      if (!entered) return Refused(reached.c_str(), std::strerror(errno));
      continue;
    }
    if (!S_ISREG(status.st_mode)) {
      close(fd);
      return Refused(reached.c_str(), "not a folder, a diskette image or an archive");
    }
    NameDiskette(start < named.size() ? std::string_view(named).substr(start) : "");
    errno = 0;
    Opening opening =
        OpenFileSource(reached.c_str(), fd, static_cast<std::uint64_t>(status.st_size));
    close(fd);
    NameDiskette(named);
    return opening;
  }
  return {Outcome::kOpened, ""};
}

// The folders under the current one, `depth` deep, that hold a
// MAINMENU.TXT, as paths after `prefix`.
void FolderDiskettes(const std::string& folder, const std::string& prefix, int depth,
                     std::vector<std::string>& found) {
  DIR* const listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> folders;
  bool holds = false;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status {};
    if (stat((folder + "/" + name).c_str(), &status) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      folders.push_back(name);
    } else if (names::SameIgnoringCase(name, names::kMenuName)) {
      holds = true;
    }
  }
  closedir(listing);
  if (holds) found.push_back(prefix.empty() ? "." : prefix);
  if (depth == 0) return;
  std::sort(folders.begin(), folders.end());
  for (const std::string& name : folders) {
    FolderDiskettes(folder + "/" + name, prefix.empty() ? name : prefix + "/" + name, depth - 1,
                    found);
  }
}

Opening OpenSource(const char* source);

}  // namespace

std::vector<std::string> ListDiskettes() {
  std::vector<std::string> found;
  if (!InMemory()) {
    // Deep enough for a folder of adapters, each of diskettes.
    FolderDiskettes(".", "", 3, found);
    return found;
  }
  for (const std::string_view path : Diskettes()) found.emplace_back(path);
  return found;
}

std::string OthersNote(std::string_view program, const char* source) {
  if (!InMemory() || !NamedDiskette().empty() || Diskettes().size() < 2) return "";
  const std::string shown = Printable(source != nullptr ? source : ".");
  const std::size_t more = Diskettes().size() - 1;
  return std::string(program) + ": '" + shown + "' holds " + std::to_string(more) +
         (more == 1 ? " diskette" : " diskettes") + " more than the one opened, '" +
         Printable(std::string(Diskettes()[0])) + "'; languide --diskettes '" + shown +
         "' lists them, --diskette PATH opens one\n";
}

Opening Open(const char* source, const char* diskette) {
  Close();
  if (!NameDiskette(diskette != nullptr ? diskette : "")) {
    return {Outcome::kUnreadable,
            "--diskette: '" + Printable(diskette) + "' is no path inside a source"};
  }
  Opening opening = OpenSource(source);
  if (opening.outcome != Outcome::kOpened && !NamedDiskette().empty() &&
      WhyUnreadable() == Refusal::kNoDiskette) {
    const std::string shown = Printable(source != nullptr ? source : ".");
    opening.problem = "'" + shown + "' holds no diskette '" +
                      Printable(std::string(NamedDiskette())) + "'; --diskettes '" + shown +
                      "' lists those it holds";
  }
  if (opening.outcome != Outcome::kOpened) {
    Close();
  } else {
    Describe();
  }
  return opening;
}

namespace {

Opening OpenSource(const char* source) {
  const std::string problem = diskette::FileOpeningProblem();
  if (!problem.empty()) return {Outcome::kUnreadable, problem};
  if (source == nullptr) return EnterNamed(".");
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
    return EnterNamed(source);
  }
  if (!S_ISREG(status.st_mode)) {
    close(path_fd);
    return Refused(source, "not a folder, a diskette image or an archive");
  }
  const int fd = diskette::OpenReachedFile(path_fd, O_NONBLOCK);
  const int error = errno;
  close(path_fd);
  if (fd < 0) return Refused(source, std::strerror(error));
  errno = 0;
  Opening opening = OpenFileSource(source, fd, static_cast<std::uint64_t>(status.st_size));
  close(fd);
  return opening;
}

}  // namespace

const Description& Current() { return description; }

std::string Describe(std::string_view source) {
  std::string where(source);
  if (description.kind != Kind::kArchive || description.inner.empty()) return where;
  return where.append(InnerIsImage() ? ", image " : ", folder ").append(description.inner);
}

void Close() {
  description = Description{};
  held_zip.reset();  // its unpacking ended before the rooms go
  LetGo();
}

bool InMemory() { return Held(); }

Found Find(std::string_view dos_name) {
  const HeldFile found = FindHeld(dos_name);
  if (found.entry == kNoEntry) return {Match::kNone, "", {}};
  const Tree& tree = HeldTree();
  std::string path(tree.PathLength(found.entry), '\0');
  tree.WritePath(found.entry, path.data());
  return {
      found.folded ? Match::kFolded : Match::kExact, std::move(path), {found.bytes, found.size}};
}

}  // namespace pc::diskette
