// Help files mapped whole, and all that mapping asks for: the table of the
// mappings, the mending of a file cut short while mapped, and the SIGBUS
// handler that mends it, installed here when mapping is first turned on.
//
// A mapped file's pages are the system's file cache, shared, so that even a
// long file costs no memory of the program's own and no copy. Another
// program may cut the file short meanwhile: a read of a page that went then
// faults with a bus error (BUS_ADRERR, raised by the kernel). That page and
// the rest of the mapping are replaced by a page of 1Ah bytes, the text's
// end, and zeros after it, and the read is made again: a load reading there
// ends, and a row drawn from there is blank. Any other SIGBUS, a queued or
// sent one above all, whatever its address field says, goes to the handler
// that was there before (the terminal's crash handler, a sanitizer's, or the
// default, which ends the program).
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "diskette/diskette.h"
#include "diskette/held.h"
#include "diskette/host_files.h"
#include "pc/pc.h"

namespace {

// A file's mapping: the file's bytes, then zeros up to `length` (at least
// kFileSlack of them). Read by the SIGBUS handler, hence the atomics;
// `length` 0 marks a free record.
struct Mapping {
  std::atomic<std::uintptr_t> start;
  std::atomic<std::size_t> length;
};
// More than the viewer ever holds at once (the main menu, a help file and
// FILEPATH.LST).
std::array<Mapping, 8> mappings{};
bool mapping_on = false;

// Read once, before any mapping, so that the handler needs no call.
const std::size_t page_size = [] {
  const long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
}();

std::size_t RoundUp(std::size_t bytes, std::size_t page) { return (bytes + page - 1) / page * page; }

struct sigaction earlier_bus {};

// A bus error that is not a mapped file's lost page goes on to the handler
// that was there before, as though this one had never been.
void OnBusError(int number, siginfo_t* info, void* context) {
  if (info != nullptr && info->si_code == BUS_ADRERR && pc::diskette::MendFileFault(info->si_addr)) {
    return;
  }
  if ((earlier_bus.sa_flags & SA_SIGINFO) != 0 && earlier_bus.sa_sigaction != nullptr) {
    earlier_bus.sa_sigaction(number, info, context);
    return;
  }
  if (earlier_bus.sa_handler == SIG_IGN) return;
  if (earlier_bus.sa_handler != SIG_DFL && earlier_bus.sa_handler != nullptr) {
    earlier_bus.sa_handler(number);
    return;
  }
  // The default: ends the process by the signal, once this handler returns
  // (a fault comes back by itself; a sent signal is sent again).
  signal(number, SIG_DFL);
  if (info == nullptr || info->si_code <= 0) raise(number);
}

void CatchBusErrors() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigaction(SIGBUS, &action, &earlier_bus);
}

}  // namespace

namespace pc {

void diskette::SetFileMapping(bool on) {
  if (on) CatchBusErrors();
  mapping_on = on;
}

bool diskette::MendFileFault(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  for (const Mapping& mapping : mappings) {
    const std::uintptr_t start = mapping.start.load();
    const std::size_t length = mapping.length.load();
    if (length == 0 || at < start || at - start >= length) continue;
    const std::uintptr_t page = at / page_size * page_size;
    const std::size_t rest = start + length - page;
    void* const fresh = mmap(reinterpret_cast<void*>(page), rest, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (fresh == MAP_FAILED) return false;
    std::memset(fresh, pc::kEndOfText, page_size);
    mprotect(fresh, rest, PROT_READ);
    return true;
  }
  return false;
}

FileBytes MapFile(File file) {
  // An image's or archive's file lies in memory already, with its zeros.
  if (diskette::IsHeldFile(file)) return diskette::MapHeldFile(file);
  struct stat status {};
  if (!mapping_on || file < 0 || fstat(file, &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size <= 0 || status.st_size > std::int64_t{INT32_MAX} - kFileSlack) {
    return {nullptr, 0};
  }
  Mapping* free = nullptr;
  for (Mapping& mapping : mappings) {
    if (mapping.length.load() == 0) free = &mapping;
  }
  if (free == nullptr) return {nullptr, 0};
  // Zeros first, the file over their front: the zeros after the file's last
  // page stay.
  const auto size = static_cast<std::size_t>(status.st_size);
  const std::size_t length = RoundUp(size, page_size) + RoundUp(kFileSlack, page_size);
  void* const area = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return {nullptr, 0};
  if (mmap(area, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, file, 0) == MAP_FAILED) {
    munmap(area, length);
    return {nullptr, 0};
  }
  free->start.store(reinterpret_cast<std::uintptr_t>(area));
  free->length.store(length);
  return {static_cast<const std::uint8_t*>(area), static_cast<std::int32_t>(size)};
}

std::int32_t MappedSize(FileBytes mapped, File file) {
  struct stat status {};
  if (mapped.bytes == nullptr || fstat(file, &status) != 0) return mapped.size;
  return status.st_size < mapped.size ? static_cast<std::int32_t>(status.st_size) : mapped.size;
}

void UnmapFile(FileBytes mapped) {
  if (mapped.bytes == nullptr) return;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped.bytes);
  for (Mapping& mapping : mappings) {
    const std::size_t length = mapping.length.load();
    if (length == 0 || mapping.start.load() != start) continue;
    mapping.length.store(0);
    munmap(reinterpret_cast<void*>(start), length);
  }
}

}  // namespace pc
