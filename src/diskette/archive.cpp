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
//
// An archive held inside another (held.h, TakeNested) is read the same way
// from its bytes in memory, and its zip members unpacked from there.
//
// What is read is bounded as well as what is held:
//   - A path longer than kLongestPath bytes counts as more than the memory
//     (kOutOfMemory, with a message), at the first such entry. libarchive
//     holds each entry's path (several copies of it, in other character
//     sets) in memory that is not counted, and converts it a character at a
//     time; no diskette's path comes near that length, the longest a host's
//     path can have, so what libarchive holds for names stays within a few
//     times that (its own limit on a long name's record is 1 MiB), and an
//     archive of such names is not walked to its end.
//   - A compressed archive (gzip, bzip2, xz and every other filter
//     libarchive knows, one on another) is decompressed here, a block at a
//     time, and at most kReadTimesBudget times the memory budget
//     (LANGUIDE_MAX_MEMORY) is read or skipped through, both passes
//     together: each pass may go through twice as much as the diskette
//     itself may hold, which leaves room for a driver CD's other files
//     beside the diskette, while a few kilobytes that decompress to
//     gigabytes of zeros stop within seconds (decompression runs at a
//     gigabyte a second or more), with kOutOfMemory and a message. Each block
//     is a step of the load's progress (pc::LoadProgress), where the
//     terminal acts on signals and shows how far the reading has come.
//   - An LZMA or xz stream whose header states a dictionary larger than
//     kLargestDictionary counts as more than the memory (kOutOfMemory, with
//     a message) before libarchive opens it: the decoder takes its
//     dictionary outside the budget, as large as the stream states (to
//     128 MiB for LZMA's own form, 1 GiB for xz, libarchive's limits), and
//     fills it as it decompresses; the strongest setting of the tools that
//     write them uses 64 MiB.
//   - An entry whose data are encrypted is listed, but its bytes are not
//     read: it counts as a file that cannot be opened, and the checker names
//     it (EncryptedFiles, held.h).
#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <mutex>
#include <span>

#include "charset/printable.h"
#include "diskette/archives.h"
#include "diskette/counted.h"
#include "diskette/little_endian.h"
#include "hosted/hosted.h"

namespace pc::diskette {

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;
// The longest path an archive may name, in bytes: a host's PATH_MAX.
constexpr std::size_t kLongestPath = 4096;
// How much a compressed archive may decompress to, read and skipped over
// both passes, in budgets.
constexpr std::uint64_t kReadTimesBudget = 4;

// The decompressed bytes of a compressed archive, as its format reader
// takes them: every filter libarchive finds peeled off by a reader of the
// "raw" format, the bytes counted on the way and the load's progress told.
struct Unpacked {
  archive* filters = nullptr;  // the reader that decompresses
  std::uint64_t* read = nullptr;  // the bytes handed on, both passes together
  std::uint64_t cap = 0;
  std::int32_t* blocks = nullptr;  // progress steps told, both passes together
  bool capped = false;
  std::array<std::uint8_t, kBlockBytes> block;
};

la_ssize_t UnpackedRead(archive* a, void* data, const void** buffer) {
  Unpacked& unpacked = *static_cast<Unpacked*>(data);
  if (*unpacked.read >= unpacked.cap) {
    unpacked.capped = true;
    archive_set_error(a, EFBIG, "decompressed past the cap");
    return -1;
  }
  const std::size_t wanted = static_cast<std::size_t>(
      std::min<std::uint64_t>(unpacked.block.size(), unpacked.cap - *unpacked.read));
  const la_ssize_t got = archive_read_data(unpacked.filters, unpacked.block.data(), wanted);
  if (got < 0) {
    const char* const text = archive_error_string(unpacked.filters);
    archive_set_error(a, archive_errno(unpacked.filters), "%s",
                      text != nullptr ? text : "cannot be decompressed");
    return -1;
  }
  constexpr std::uint64_t kStep = static_cast<std::uint64_t>(kSizes.reader_block_bytes);
  const std::uint64_t before = *unpacked.read;
  *unpacked.read += static_cast<std::uint64_t>(got);
  if (*unpacked.read / kStep != before / kStep) pc::LoadProgress((*unpacked.blocks)++);
  *buffer = unpacked.block.data();
  return got;
}

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Raw = std::unique_ptr<archive, ArchiveFree>;

// What one pass reads through, both passes' count kept by the caller.
struct Budget {
  std::uint64_t read = 0;
  std::uint64_t cap = 0;
  std::int32_t blocks = 0;
};

// A pass's reader from the archive's start. The descriptor stays open when
// the reader goes: it is read again from the start for the next pass. A
// compressed archive is read through its decompressed bytes (Unpacked),
// any other from the descriptor itself, where formats that seek (7z) can.
class Reader {
 public:
  bool Open(const Place& place, Budget& budget) {
    const int fd = place.fd;
    if (place.memory == nullptr && lseek(fd, 0, SEEK_SET) != 0) return false;
    const auto open = [&](archive* a) {
      return place.memory != nullptr
                 ? archive_read_open_memory(a, place.memory, static_cast<std::size_t>(place.size))
                 : archive_read_open_fd(a, fd, kBlockBytes);
    };
    Raw filters(archive_read_new());
    archive_entry* raw = nullptr;
    if (!filters || archive_read_support_filter_all(filters.get()) != ARCHIVE_OK ||
        archive_read_support_format_raw(filters.get()) != ARCHIVE_OK) {
      return false;
    }
    // An empty file is no compressed one: the reader of its formats says
    // what it is.
    const bool compressed = open(filters.get()) == ARCHIVE_OK &&
                            archive_read_next_header(filters.get(), &raw) == ARCHIVE_OK &&
                            archive_filter_code(filters.get(), 0) != ARCHIVE_FILTER_NONE;
    reader_.reset(archive_read_new());
    if (!reader_ || archive_read_support_format_all(reader_.get()) != ARCHIVE_OK) return false;
    if (!compressed) {
      filters.reset();
      if (place.memory == nullptr && lseek(fd, 0, SEEK_SET) != 0) return false;
      return open(reader_.get()) == ARCHIVE_OK;
    }
    // Its block is not cleared first: the decompressed bytes fill it.
    unpacked_.reset(new Unpacked);
    unpacked_->filters = filters.get();
    unpacked_->read = &budget.read;
    unpacked_->cap = budget.cap;
    unpacked_->blocks = &budget.blocks;
    filters_ = std::move(filters);
    return archive_read_open(reader_.get(), unpacked_.get(), nullptr, UnpackedRead, nullptr) ==
           ARCHIVE_OK;
  }
  archive* get() const { return reader_.get(); }
  // The pass stopped at the cap on what is decompressed.
  bool Capped() const { return unpacked_ != nullptr && unpacked_->capped; }

 private:
  // Freed in this order: the format's reader, then the filters it reads.
  std::unique_ptr<Unpacked> unpacked_;
  Raw filters_;
  Raw reader_;
};

std::string PastTheCap(const std::string& path, const Budget& budget) {
  return "the archive '" + Printable(path) + "' decompresses past " +
         std::to_string(budget.cap >> 20) + " MiB over its two readings, " +
         std::to_string(kReadTimesBudget) + " times LANGUIDE_MAX_MEMORY, as far as one is read";
}

// The dictionary an LZMA stream (its own form, .lzma) or an xz stream
// (its first block's last filter, LZMA2) states in its first bytes; 0 when
// they are neither, or state none that can be read.
constexpr std::uint64_t kLargestDictionary = 64u << 20;
std::uint64_t StatedDictionary(std::span<const std::uint8_t> head) {
  // .lzma: the properties byte (lc, lp and pb, at most 224), the dictionary
  // in 32 bits, the unpacked size in 64.
  if (head.size() >= 13 && head[0] <= 224) {
    // libarchive takes a stream of a power of two from 4 KiB to 128 MiB (or
    // of a few sizes below 64 MiB), so only such a header is one.
    const std::uint64_t size = Le32(head, 1);
    if (size >= 4096 && (size & (size - 1)) == 0) return size;
  }
  // xz: the stream header (12 bytes), then the first block's header: its
  // size, its flags (the filters' count, the sizes that follow), each
  // filter's id and properties; LZMA2's one byte gives its dictionary.
  constexpr std::array<std::uint8_t, 6> kXzMagic = {0xFD, '7', 'z', 'X', 'Z', 0x00};
  if (head.size() < 14 || !std::equal(kXzMagic.begin(), kXzMagic.end(), head.begin())) return 0;
  std::size_t at = 12;
  const std::size_t end = std::min<std::size_t>(head.size(), at + (head[at] + 1) * 4u);
  const auto number = [&](std::uint64_t& value) {
    value = 0;
    for (int shift = 0; at < end && shift < 63; shift += 7) {
      const std::uint8_t byte = head[at++];
      value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  };
  const std::uint8_t flags = head[at + 1];
  at += 2;
  std::uint64_t ignored = 0;
  if ((flags & 0x40) != 0 && !number(ignored)) return 0;
  if ((flags & 0x80) != 0 && !number(ignored)) return 0;
  std::uint64_t dictionary = 0;
  for (int filter = 0; filter <= (flags & 3); ++filter) {
    std::uint64_t id = 0;
    std::uint64_t properties = 0;
    if (!number(id) || !number(properties) || properties > end - at) return 0;
    if (id == 0x21 && properties == 1 && head[at] <= 40) {
      const unsigned bits = head[at];
      dictionary = bits == 40 ? 0xFFFFFFFFu : (2u | (bits & 1u)) << (bits / 2 + 11);
    }
    at += static_cast<std::size_t>(properties);
  }
  return dictionary;
}

std::string TooLargeDictionary(const std::string& path, std::uint64_t dictionary) {
  return "the archive '" + Printable(path) + "' is compressed with a dictionary of " +
         std::to_string(dictionary >> 20) + " MiB, more than the " +
         std::to_string(kLargestDictionary >> 20) + " MiB of the strongest setting that tools use";
}

std::string TooLongPath(const std::string& path) {
  return "the archive '" + Printable(path) + "' names a path longer than " +
         std::to_string(kLongestPath) + " bytes, more than the viewer holds for a name";
}

std::string NotAnArchive(const std::string& path) {
  return "'" + Printable(path) + "' is not a folder, a diskette image or an archive";
}

bool IsFile(archive_entry* entry) { return archive_entry_filetype(entry) == AE_IFREG; }

std::string_view PathOf(archive_entry* entry) {
  const char* const path = archive_entry_pathname(entry);
  return path == nullptr ? std::string_view() : std::string_view(path);
}

bool IsEncrypted(archive_entry* entry) { return archive_entry_is_data_encrypted(entry) > 0; }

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
    // An empty file takes no bytes of its own (Take).
    if (size == 0 || (size <= capacity_ && bytes_ != nullptr)) return true;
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

// How a pass ended that did not reach the archive's end.
Opening Stopped(const Reader& reader, const std::string& path, const Budget& budget) {
  if (reader.Capped()) return {Outcome::kOutOfMemory, PastTheCap(path, budget)};
  return {Outcome::kUnreadable, ArchiveError(reader.get(), path)};
}

// Every regular file of the archive listed, numbered in their order.
Opening ListFiles(const Place& place, const std::string& path, Budget& budget) {
  std::array<std::uint8_t, 64> head{};
  const std::span<std::uint8_t> start(head.data(), std::min<std::uint64_t>(head.size(), place.size));
  if (const std::uint64_t dictionary = ReadAt(place, 0, start) ? StatedDictionary(start) : 0;
      dictionary > kLargestDictionary) {
    return {Outcome::kOutOfMemory, TooLargeDictionary(path, dictionary)};
  }
  Reader reader;
  if (!reader.Open(place, budget)) return {Outcome::kUnreadable, NotAnArchive(path)};
  archive_entry* entry = nullptr;
  int status = ARCHIVE_OK;
  std::uint32_t source = 0;
  while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK ||
         status == ARCHIVE_WARN) {
    if (!IsFile(entry)) continue;
    const std::string_view name = PathOf(entry);
    if (name.size() > kLongestPath) return {Outcome::kOutOfMemory, TooLongPath(path)};
    if (!ListFile(name, DeclaredSize(entry), source++) ||
        (IsEncrypted(entry) && !NoteEncrypted(name))) {
      return {Outcome::kOutOfMemory, ""};
    }
  }
  if (status != ARCHIVE_EOF) return Stopped(reader, path, budget);
  return {Outcome::kOpened, ""};
}

// The second pass: each file that the diskette held wants, read whole; or,
// while images are tried, first its start (kSniffBytes) when it is large.
Opening ReadFiles(const Place& place, const std::string& path, bool images, Budget& budget) {
  Reader reader;
  if (!reader.Open(place, budget)) return {Outcome::kUnreadable, NotAnArchive(path)};
  archive_entry* entry = nullptr;
  int status = ARCHIVE_OK;
  std::string problem;
  std::uint32_t source = 0;
  while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK ||
         status == ARCHIVE_WARN) {
    if (!IsFile(entry)) continue;
    const std::string_view name = PathOf(entry);
    if (name.size() > kLongestPath) return {Outcome::kOutOfMemory, TooLongPath(path)};
    const EntryId file = ListedFile(name, source++);
    if (file == kNoEntry || IsEncrypted(entry)) continue;
    Growing bytes;
    const std::uint32_t declared = DeclaredSize(entry);
    if (!images && !bytes.Reserve(declared)) return {Outcome::kOutOfMemory, ""};
    Outcome read = Outcome::kOpened;
    if (images && declared > kWholeImagesBelow) {
      read = ReadData(reader.get(), bytes, kSniffBytes, problem, path);
      if (read == Outcome::kOpened && !LooksLikeImage({bytes.Data(), bytes.Size()}) &&
          !MayNest(file, {bytes.Data(), bytes.Size()}, declared)) {
        continue;
      }
    }
    if (read == Outcome::kOpened) read = ReadData(reader.get(), bytes, SIZE_MAX, problem, path);
    if (read != Outcome::kOpened) {
      if (reader.Capped()) return Stopped(reader, path, budget);
      return {read, problem};
    }
    if (images && !ImageHoldsDiskette({bytes.Data(), bytes.Size()})) {
      // An archive held in this one, tried when no image holds a diskette.
      if (MayNest(file, {bytes.Data(), bytes.Size()}, bytes.Size())) {
        const std::size_t size = bytes.Size();
        OfferNested(file, bytes.Take(), size);
      }
      continue;
    }
    const std::size_t size = bytes.Size();
    const std::uint8_t* const held = bytes.Take();
    if (!images) {
      GiveBytes(file, held, static_cast<std::uint32_t>(size));
    } else if (!OfferImage(file, held, size)) {
      return {Outcome::kOutOfMemory, ""};
    }
  }
  if (status != ARCHIVE_EOF) return Stopped(reader, path, budget);
  return {Outcome::kOpened, ""};
}

// What a zip member's unpacking reads: a local header of its own for the
// member alone, then the member's packed bytes from the archive.
struct Feed {
  int fd;
  const std::uint8_t* memory;  // the packed bytes, where the archive lies in memory
  std::uint64_t offset;  // the next packed byte
  std::uint64_t left;    // packed bytes not yet read
  std::uint64_t start;   // the first packed byte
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
  if (feed.memory != nullptr) {
    *buffer = feed.memory + (feed.offset - feed.start);
    feed.offset += wanted;
    feed.left -= wanted;
    return static_cast<la_ssize_t>(wanted);
  }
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

// Both passes, counted against one cap.
Opening ReadBoth(const Place& place, const std::string& path, Budget& budget) {
  if (Opening listed = ListFiles(place, path, budget); listed.outcome != Outcome::kOpened) {
    return listed;
  }
  switch (ChooseDiskette()) {
    case Chosen::kOutOfMemory: return {Outcome::kOutOfMemory, ""};
    case Chosen::kFolder: return ReadFiles(place, path, false, budget);
    case Chosen::kImages: return ReadFiles(place, path, true, budget);
  }
  return {Outcome::kOutOfMemory, ""};
}

// What the archives read since the source's opening began decompressed to,
// each held inside another among them: one cap for them all.
std::uint64_t decompressed = 0;

Opening ReadPlace(const Place& place, const std::string& path) {
  Budget budget;
  const std::uint64_t held = hosted::MemoryBudget();
  budget.cap = held > UINT64_MAX / kReadTimesBudget ? UINT64_MAX : held * kReadTimesBudget;
  budget.read = decompressed;
  Opening read = ReadBoth(place, path, budget);
  decompressed = budget.read;
  // The progress told ends here.
  if (budget.blocks != 0) pc::LoadProgress(-1);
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

}  // namespace

void StartDecompressing() { decompressed = 0; }

Opening ReadArchive(const Place& place, const std::string& path) { return ReadPlace(place, path); }

bool Unpack(int fd, const Ask& ask) {
  if (ask.packed_size > UINT32_MAX || ask.unpacked > UINT32_MAX) return false;
  auto feed = std::make_unique<Feed>();
  *feed = Feed{fd, ask.packed, ask.packed_offset, ask.packed_size, ask.packed_offset, {}, false, {}};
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
  Raw reader(archive_read_new());
  archive_entry* entry = nullptr;
  if (!reader || archive_read_support_format_zip_streamable(reader.get()) != ARCHIVE_OK) {
    return false;
  }
  {
    // Members are unpacked on two threads at once (unpack_ahead.h): a
    // header's time is made local through the C library's time zone, which
    // one header at a time sets up.
    static std::mutex headers;
    const std::lock_guard lock(headers);
    if (archive_read_open(reader.get(), feed.get(), nullptr, FeedRead, nullptr) != ARCHIVE_OK ||
        archive_read_next_header(reader.get(), &entry) != ARCHIVE_OK) {
      return false;
    }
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
