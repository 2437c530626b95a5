// Archives, through libarchive: every format and compression it reads. The
// archive is read as a stream, twice: once for the names of its files,
// which the diskette held lists (held.h) and chooses the diskette from;
// then once for the chosen folder's files, or for the images that may hold
// the diskette. Only they are held, in memory from the counted heap, and the
// listing is counted too.
//
// Zip archives are read by the project's own reader (zip.h, held.h) on
// every platform; libarchive unpacks their members here, whatever method
// packed them.
#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include "charset/printable.h"
#include "diskette/archives.h"
#include "diskette/counted.h"

namespace pc::diskette {

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;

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

bool IsFile(archive_entry* entry) { return archive_entry_filetype(entry) == AE_IFREG; }

std::string_view PathOf(archive_entry* entry) {
  const char* const path = archive_entry_pathname(entry);
  return path == nullptr ? std::string_view() : std::string_view(path);
}

std::string ArchiveError(archive* a, const std::string& path) {
  const char* text = archive_error_string(a);
  return "cannot read the archive '" + Printable(path) +
         "': " + Printable(text != nullptr ? text : "unknown error");
}

// Bytes from the counted heap with kFileSlack zeros after them, grown as
// an entry's data come.
class Growing {
 public:
  ~Growing() { ReleaseFileBytes(bytes_); }
  bool Reserve(std::size_t size) {
    if (size <= capacity_ && bytes_ != nullptr) return true;
    std::uint8_t* const grown = NewFileBytes(size);
    if (grown == nullptr) return false;
    std::copy(bytes_, bytes_ + size_, grown);
    ReleaseFileBytes(bytes_);
    bytes_ = grown;
    capacity_ = size;
    return true;
  }
  bool Append(const std::uint8_t* data, std::size_t size) {
    if (size > capacity_ - size_ || bytes_ == nullptr) {
      const std::size_t wanted = size_ + size;
      // Growth by half as much again may not fit where the exact size does.
      if (!Reserve(std::max(wanted, capacity_ + capacity_ / 2)) && !Reserve(wanted)) return false;
    }
    std::copy(data, data + size, bytes_ + size_);
    size_ += size;
    return true;
  }
  std::size_t Size() const { return size_; }
  const std::uint8_t* Data() const { return bytes_; }
  // The bytes, for the caller to give back.
  const std::uint8_t* Take() {
    if (bytes_ == nullptr) return EmptyFileBytes();
    std::fill(bytes_ + size_, bytes_ + capacity_, std::uint8_t{0});
    const std::uint8_t* const bytes = bytes_;
    bytes_ = nullptr;
    size_ = capacity_ = 0;
    return bytes;
  }

 private:
  std::uint8_t* bytes_ = nullptr;  // size_ bytes, then zeros to capacity_ + kFileSlack
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The entry's data, appended to `bytes`, up to `limit` bytes when given.
// kOutOfMemory past the budget.
Outcome ReadData(archive* a, Growing& bytes, std::size_t limit, std::string& problem,
                 const std::string& path) {
  std::array<std::uint8_t, kBlockBytes> block;
  while (bytes.Size() < limit) {
    const la_ssize_t got =
        archive_read_data(a, block.data(), std::min(block.size(), limit - bytes.Size()));
    if (got == 0) break;
    if (got < 0) {
      problem = ArchiveError(a, path);
      return Outcome::kUnreadable;
    }
    if (!bytes.Append(block.data(), static_cast<std::size_t>(got))) return Outcome::kOutOfMemory;
  }
  return Outcome::kOpened;
}

std::uint32_t DeclaredSize(archive_entry* entry) {
  if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) <= 0) return 0;
  return static_cast<std::uint32_t>(std::min<la_int64_t>(archive_entry_size(entry), UINT32_MAX));
}

// Every regular file of the archive listed, numbered in their order.
Opening ListFiles(int fd, const std::string& path) {
  const Reader reader = OpenReader(fd);
  if (!reader) return {Outcome::kUnreadable, NotAnArchive(path)};
  archive_entry* entry = nullptr;
  int status = ARCHIVE_OK;
  std::uint32_t source = 0;
  while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK ||
         status == ARCHIVE_WARN) {
    if (!IsFile(entry)) continue;
    if (!ListFile(PathOf(entry), DeclaredSize(entry), source++)) return {Outcome::kOutOfMemory, ""};
  }
  if (status != ARCHIVE_EOF) return {Outcome::kUnreadable, ArchiveError(reader.get(), path)};
  return {Outcome::kOpened, ""};
}

// The second pass: each file that the diskette held wants, read whole; or,
// while images are tried, first its start (kSniffBytes) when it is large.
Opening ReadFiles(int fd, const std::string& path, bool images) {
  const Reader reader = OpenReader(fd);
  if (!reader) return {Outcome::kUnreadable, NotAnArchive(path)};
  archive_entry* entry = nullptr;
  int status = ARCHIVE_OK;
  std::string problem;
  std::uint32_t source = 0;
  while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK ||
         status == ARCHIVE_WARN) {
    if (!IsFile(entry)) continue;
    const EntryId file = ListedFile(PathOf(entry), source++);
    if (file == kNoEntry) continue;
    Growing bytes;
    const std::uint32_t declared = DeclaredSize(entry);
    if (!images && !bytes.Reserve(declared)) return {Outcome::kOutOfMemory, ""};
    Outcome read = Outcome::kOpened;
    if (images && declared > kWholeImagesBelow) {
      read = ReadData(reader.get(), bytes, kSniffBytes, problem, path);
      if (read == Outcome::kOpened && !LooksLikeImage({bytes.Data(), bytes.Size()})) continue;
    }
    if (read == Outcome::kOpened) read = ReadData(reader.get(), bytes, SIZE_MAX, problem, path);
    if (read != Outcome::kOpened) return {read, problem};
    if (images && !ImageHoldsDiskette({bytes.Data(), bytes.Size()})) continue;
    const std::size_t size = bytes.Size();
    const std::uint8_t* const held = bytes.Take();
    if (!images) {
      GiveBytes(file, held, static_cast<std::uint32_t>(size));
    } else if (!OfferImage(file, held, size)) {
      return {Outcome::kOutOfMemory, ""};
    }
  }
  if (status != ARCHIVE_EOF) return {Outcome::kUnreadable, ArchiveError(reader.get(), path)};
  return {Outcome::kOpened, ""};
}

// What a zip member's unpacking reads: a local header of its own for the
// member alone, then the member's packed bytes from the archive.
struct Feed {
  int fd;
  std::uint64_t offset;  // the next packed byte
  std::uint64_t left;    // packed bytes not yet read
  std::array<std::uint8_t, 31> header;
  bool header_read;
  std::array<std::uint8_t, kBlockBytes> block;
};

la_ssize_t FeedRead(archive*, void* data, const void** buffer) {
  Feed& feed = *static_cast<Feed*>(data);
  if (!feed.header_read) {
    feed.header_read = true;
    *buffer = feed.header.data();
    return static_cast<la_ssize_t>(feed.header.size());
  }
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(feed.left, feed.block.size()));
  if (wanted == 0) return 0;
  ssize_t got = 0;
  do got = pread(feed.fd, feed.block.data(), wanted, static_cast<off_t>(feed.offset));
  while (got < 0 && errno == EINTR);
  if (got <= 0) return got < 0 ? -1 : 0;
  feed.offset += static_cast<std::uint64_t>(got);
  feed.left -= static_cast<std::uint64_t>(got);
  *buffer = feed.block.data();
  return got;
}

void Put16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
void Put32(std::uint8_t* at, std::uint32_t value) {
  Put16(at, value & 0xFFFF);
  Put16(at + 2, value >> 16);
}

}  // namespace

Opening ReadArchive(int fd, const std::string& path) {
  if (const Opening listed = ListFiles(fd, path); listed.outcome != Outcome::kOpened) return listed;
  Opening read{Outcome::kOpened, ""};
  switch (ChooseDiskette()) {
    case Chosen::kOutOfMemory: return {Outcome::kOutOfMemory, ""};
    case Chosen::kFolder: read = ReadFiles(fd, path, false); break;
    case Chosen::kImages: read = ReadFiles(fd, path, true); break;
  }
  if (read.outcome != Outcome::kOpened) return read;
  switch (FinishArchive()) {
    case Opened::kOpened: return {Outcome::kOpened, ""};
    case Opened::kOutOfMemory: return {Outcome::kOutOfMemory, ""};
    case Opened::kAsks:
    case Opened::kUnreadable: break;
  }
  return {Outcome::kUnreadable, "the archive '" + Printable(path) +
                                    "' holds no MAINMENU.TXT, nor a diskette image with one"};
}

bool Unpack(int fd, const Ask& ask) {
  if (ask.packed_size > UINT32_MAX || ask.unpacked > UINT32_MAX) return false;
  auto feed = std::make_unique<Feed>();
  *feed = Feed{fd, ask.packed_offset, ask.packed_size, {}, false, {}};
  // The local header of a member "x" of that method and those sizes, its
  // sizes stated there, so that libarchive reads it as a stream.
  std::uint8_t* const h = feed->header.data();
  Put32(h, 0x04034B50);
  Put16(h + 4, 20);
  Put16(h + 8, ask.method);
  Put16(h + 12, 0x21);  // 1 January 1980
  Put32(h + 14, ask.crc);
  Put32(h + 18, static_cast<std::uint32_t>(ask.packed_size));
  Put32(h + 22, static_cast<std::uint32_t>(ask.unpacked));
  Put16(h + 26, 1);
  h[30] = 'x';
  Reader reader(archive_read_new());
  archive_entry* entry = nullptr;
  if (!reader || archive_read_support_format_zip_streamable(reader.get()) != ARCHIVE_OK ||
      archive_read_open(reader.get(), feed.get(), nullptr, FeedRead, nullptr) != ARCHIVE_OK ||
      archive_read_next_header(reader.get(), &entry) != ARCHIVE_OK) {
    return false;
  }
  std::uint32_t got = 0;
  while (got < ask.size) {
    const la_ssize_t part = archive_read_data(reader.get(), ask.out + got, ask.size - got);
    if (part <= 0) return false;
    got += static_cast<std::uint32_t>(part);
  }
  // A whole member ends there: nothing more, and its CRC checked.
  if (!ask.whole) return true;
  std::uint8_t more = 0;
  return archive_read_data(reader.get(), &more, 1) == 0;
}

}  // namespace pc::diskette
