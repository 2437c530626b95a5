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
#include "hosted/hosted.h"

namespace pc::diskette {

namespace {

Description description;

// The archives held inside one another that the opening went into: their
// paths, each inside the one before, `/` between them ("" none); how many
// it tried; whether it met one deeper than kDeepestArchive.
struct Nesting {
  std::string prefix;
  int openings = 0;
  bool too_deep = false;
  bool too_many = false;  // more than kMostNestedOpenings, or read again past the cap
  std::uint64_t read_again = 0;  // bytes of sources opened again for their next archive
  std::string inner;  // Description::inner's text, from the source's top
};
Nesting nesting;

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

}  // namespace

bool ReadAt(const Place& place, std::uint64_t offset, std::span<std::uint8_t> out) {
  if (place.memory == nullptr) return ReadAt(place.fd, offset, out);
  if (offset > place.size || out.size() > place.size - offset) return false;
  std::copy(place.memory + offset, place.memory + offset + out.size(), out.begin());
  return true;
}

namespace {

// A zip archive's bytes, read as the opening asks from its file or, for a
// zip held inside another, from memory; its members unpacked by libarchive.
// From a file, ahead on a thread of their own and when first found
// (Unpack), through a descriptor of its own, open while the diskette is
// held; from memory, all of them while the zip opens.
class ZipFile final : public ArchiveBytes {
 public:
  explicit ZipFile(const Place& place) : place_(place) {
    if (place.memory == nullptr) place_.fd = fcntl(place.fd, F_DUPFD_CLOEXEC, 0);
  }
  ZipFile(const ZipFile&) = delete;
  ZipFile& operator=(const ZipFile&) = delete;
  ~ZipFile() {
    ahead_.Stop();
    if (place_.memory == nullptr && place_.fd >= 0) close(place_.fd);
  }
  bool InFile() const { return place_.memory == nullptr; }
  void StartUnpacking() {
    if (InFile()) ahead_.Start(place_.fd);
  }
  bool Usable() const { return !InFile() || place_.fd >= 0; }
  std::uint64_t Size() const override { return place_.size; }
  bool Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    return offset <= place_.size && out.size() <= place_.size - offset &&
           ReadAt(place_, offset, out);
  }
  const std::uint8_t* InMemory(std::uint64_t offset, std::uint64_t size) const override {
    if (place_.memory == nullptr || offset > place_.size || size > place_.size - offset) {
      return nullptr;
    }
    return place_.memory + offset;
  }
  // libarchive checks a whole member's CRC as it ends it.
  bool Unpack(Ask& ask) override {
    ask.given = InFile() ? ahead_.Unpack(place_.fd, ask) : diskette::Unpack(place_.fd, ask);
    ask.crc_checked = ask.given && ask.whole;
    return ask.given;
  }

 private:
  Place place_;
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

// From a file, the diskette's files are unpacked when first found;
// libarchive is loaded while the zip opens when one of them needs it, so
// that its absence refuses the archive with a message, as it does an image
// inside the zip.
Opening OpenZipFile(const char* source, const Place& place) {
  held_zip = std::make_unique<ZipFile>(place);
  if (!held_zip->Usable()) return Refused(source, std::strerror(errno));
  ZipFile& bytes = *held_zip;
  Opened opened = OpenZip(bytes, WithoutDiskette::kRefused,
                          bytes.InFile() ? Unpacking::kWhenFound : Unpacking::kWhileOpening);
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

Opening OpenFileSource(const char* source, const Place& place) {
  const std::uint64_t size = place.size;
  std::vector<std::uint8_t> head(
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kSniffBytes)));
  std::vector<std::uint8_t> tail(
      static_cast<std::size_t>(std::min<std::uint64_t>(size, zip::kTailBytes)));
  if (!ReadAt(place, 0, head) || !ReadAt(place, size - tail.size(), tail)) {
    return Refused(source,
                   errno != 0 ? std::strerror(errno) : "the file changed while it was read");
  }
  switch (KindOf(head, tail, size)) {
    case SourceKind::kImage: {
      description.kind = Kind::kImage;
      std::uint8_t* const bytes =
          NewFileBytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, SIZE_MAX)));
      if (bytes == nullptr) return {Outcome::kOutOfMemory, ""};
      if (!ReadAt(place, 0, {bytes, static_cast<std::size_t>(size)})) {
        const int error = errno;
        ReleaseFileBytes(bytes);
        return Refused(source,
                       error != 0 ? std::strerror(error) : "the file changed while it was read");
      }
      return OpenedImage(
          OpenImage(bytes, static_cast<std::size_t>(size), WithoutDiskette::kRefused), source);
    }
    case SourceKind::kZip: description.kind = Kind::kArchive; return OpenZipFile(source, place);
    case SourceKind::kOther: break;
  }
  description.kind = Kind::kArchive;
  if (Opening refused = WithoutArchiveLibrary(source); refused.outcome != Outcome::kOpened) {
    return refused;
  }
  return ReadArchive(place, source);
}

// The source at `place`, and where it holds no diskette of its own, the
// archives held inside it (held.h, TakeNested), `depth` deep below the
// source, each in turn until one holds one: opened in the source's place,
// its bytes in memory, what is left of the name given naming the diskette
// inside it.
Opening OpenPlace(const std::string& shown, const Place& place, int depth) {
  EntryId after = kNoEntry;
  for (;;) {
    NestAfter(after);
    errno = 0;
    Opening opening = OpenFileSource(shown.c_str(), place);
    Nested nested{};
    if (opening.outcome != Outcome::kUnreadable || !TakeNested(nested)) return opening;
    if (depth >= kDeepestArchive || nesting.openings == kMostNestedOpenings) {
      ReleaseFileBytes(nested.bytes);
      (depth >= kDeepestArchive ? nesting.too_deep : nesting.too_many) = true;
      return opening;
    }
    ++nesting.openings;
    const std::string path(nested.path);
    const std::string named(NamedDiskette());
    const std::size_t kept = nesting.prefix.size();
    nesting.prefix += (kept == 0 ? "" : "/") + path;
    NameDiskette(nested.rest);
    Opening inner = OpenPlace(shown + "/" + path, {-1, nested.bytes, nested.size}, depth + 1);
    NameDiskette(named);
    ReleaseFileBytes(nested.bytes);
    if (inner.outcome != Outcome::kUnreadable || !named.empty() ||
        WhyUnreadable() != Refusal::kNoDiskette) {
      return inner;
    }
    nesting.prefix.resize(kept);
    // Each archive tried reads its holder again: as much of that in all as
    // a compressed archive may decompress to (kReadTimesBudget, archive.cpp).
    nesting.read_again += place.size;
    if (nesting.read_again > 4 * hosted::MemoryBudget()) {
      nesting.too_many = true;
      return opening;
    }
    after = nested.file;
  }
}

// What the diskette held says of itself, for messages and the checker.
void Describe() {
  description.inner = Inner();
  if (!nesting.prefix.empty()) {
    nesting.inner = nesting.prefix + "/" + std::string(Inner());
    description.inner = nesting.inner;
  }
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
        OpenPlace(reached, {fd, nullptr, static_cast<std::uint64_t>(status.st_size)}, 0);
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
  // Inside an archive held in the source: from the source's top.
  for (const std::string_view path : Diskettes()) {
    if (nesting.prefix.empty()) {
      found.emplace_back(path);
    } else {
      found.push_back(path == "." ? nesting.prefix : nesting.prefix + "/" + std::string(path));
    }
  }
  return found;
}

std::string OthersNote(std::string_view program, const char* source) {
  const std::vector<std::string> diskettes = ListDiskettes();
  if (!InMemory() || !NamedDiskette().empty() || diskettes.size() < 2) return "";
  const std::string shown = Printable(source != nullptr ? source : ".");
  const std::size_t more = diskettes.size() - 1;
  return std::string(program) + ": '" + shown + "' holds " + std::to_string(more) +
         (more == 1 ? " diskette" : " diskettes") + " more than the one opened, '" +
         Printable(diskettes[0]) + "'; languide --diskettes '" + shown +
         "' lists them, --diskette PATH opens one\n";
}

Opening Open(const char* source, const char* diskette) {
  Close();
  if (!NameDiskette(diskette != nullptr ? diskette : "")) {
    return {Outcome::kUnreadable,
            "--diskette: '" + Printable(diskette) + "' is no path inside a source"};
  }
  nesting = Nesting{};
  StartDecompressing();
  Opening opening = OpenSource(source);
  if (opening.outcome == Outcome::kUnreadable && WhyUnreadable() == Refusal::kNoDiskette) {
    if (nesting.too_deep) {
      opening.problem += "; archives held more than " + std::to_string(kDeepestArchive) +
                         " deep inside one another are not opened";
    }
    if (nesting.too_many) {
      opening.problem += "; no more than " + std::to_string(kMostNestedOpenings) +
                         " archives held inside it are tried, nor is it read again for "
                         "them past four times LANGUIDE_MAX_MEMORY";
    }
  }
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
  Opening opening = OpenPlace(source, {fd, nullptr, static_cast<std::uint64_t>(status.st_size)}, 0);
  close(fd);
  return opening;
}

}  // namespace

const Description& Current() { return description; }

std::string Describe(std::string_view source) {
  std::string where(source);
  if (description.kind != Kind::kArchive || description.inner.empty()) return where;
  // Inside an archive held in the source: that archive, then the place in it.
  if (!nesting.prefix.empty()) where.append(", archive ").append(nesting.prefix);
  if (Inner().empty()) return where;
  return where.append(InnerIsImage() ? ", image " : ", folder ")
      .append(nesting.prefix.empty() ? description.inner : Inner());
}

void Close() {
  description = Description{};
  held_zip.reset();  // its unpacking ended before the rooms go
  nesting.prefix.clear();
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
