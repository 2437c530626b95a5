#include "hosted/hosted.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace pc::hosted {

CellMemory cells{};

namespace {

// Every block carries its size in front, so that Release can count it, and
// whether it was mapped as a line block.
constexpr std::size_t kHeader = alignof(std::max_align_t);
struct BlockHeader {
  std::size_t bytes;
  bool line_block;
};
static_assert(sizeof(BlockHeader) <= kHeader);

void* MapWithPages(std::size_t bytes) {
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

// Line blocks come in runs of one size (the lines of a long file): a helper
// thread maps the next block of the size last asked for, with its pages,
// while the program fills the one it has, so that the kernel clears the
// pages beside the load rather than in its way. At most one block waits
// ready, of the size last asked for; it goes when a line block is given
// back (the load's pane released), and so does one the thread was still
// mapping then: each drop starts a new generation, and a block mapped for
// an older one is unmapped at once. The thread takes no signal and waits
// without polling.
struct Spare {
  std::mutex lock;                // held for every field below
  std::condition_variable wake;   // the thread: a block is wanted
  std::condition_variable done;   // SpareBlockBytes: the thread is idle
  std::size_t wanted = 0;         // the size to map next; 0 when none is wanted
  void* ready = nullptr;          // a mapped block of ready_bytes, not yet taken
  std::size_t ready_bytes = 0;    // its size
  std::uint64_t generation = 0;   // drops so far
  bool mapping = false;           // the thread is mapping a block
};

// The counted heap, one record: what it holds, what it may hold, and how
// many allocations a test lets succeed.
struct CountedHeap {
  HeapStats stats;  // what it holds now, and held at most
  std::int64_t allocations_until_failure;  // this many more succeed; negative: all do
  std::size_t budget;  // the most bytes it may hold at once; 0: not read yet
  bool past_budget;    // the last allocation would have gone past it
  // The line block made ready beside a load, shared with the helper thread:
  // made with the first line block, when the thread starts, and never
  // destroyed, since the thread may still wait on it while the process ends.
  Spare* spare;
};
CountedHeap heap{{}, -1, 0, false, nullptr};

void* MapSpares(void* shared) {
  Spare& spare = *static_cast<Spare*>(shared);
  std::unique_lock<std::mutex> held(spare.lock);
  for (;;) {
    spare.wake.wait(held, [&spare] { return spare.wanted != 0 && spare.ready == nullptr; });
    const std::size_t bytes = spare.wanted;
    const std::uint64_t generation = spare.generation;
    spare.wanted = 0;
    spare.mapping = true;
    held.unlock();
    void* memory = MapWithPages(bytes);
    held.lock();
    spare.mapping = false;
    if (memory != nullptr && spare.ready == nullptr && spare.generation == generation) {
      spare.ready = memory;
      spare.ready_bytes = bytes;
    } else if (memory != nullptr) {
      munmap(memory, bytes);
    }
    spare.done.notify_all();
  }
  return nullptr;
}

// The thread, which may fail to start: then a line block is mapped when it
// is asked for, as though none were ever ready.
void StartSpares() {
  heap.spare = new Spare;
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);  // the thread inherits the mask
  pthread_t thread;
  if (pthread_create(&thread, nullptr, MapSpares, heap.spare) == 0) pthread_detach(thread);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// A line block: the one ready if it has the size, else mapped here; the
// next one of the size asked for. A ready block of another size goes.
void* TakeLineBlock(std::size_t bytes) {
  if (heap.spare == nullptr) StartSpares();
  Spare& spare = *heap.spare;
  void* memory = nullptr;
  {
    std::lock_guard<std::mutex> held(spare.lock);
    if (spare.ready != nullptr && spare.ready_bytes == bytes) {
      memory = spare.ready;
    } else if (spare.ready != nullptr) {
      munmap(spare.ready, spare.ready_bytes);
    }
    spare.ready = nullptr;
    spare.wanted = bytes;
  }
  spare.wake.notify_one();
  return memory != nullptr ? memory : MapWithPages(bytes);
}

void DropSpare() {
  if (heap.spare == nullptr) return;
  Spare& spare = *heap.spare;
  std::lock_guard<std::mutex> held(spare.lock);
  ++spare.generation;
  spare.wanted = 0;
  if (spare.ready == nullptr) return;
  munmap(spare.ready, spare.ready_bytes);
  spare.ready = nullptr;
}

void* TakeMemory(std::size_t bytes, bool line_block) {
  return line_block ? TakeLineBlock(bytes) : std::malloc(bytes);
}

void GiveMemory(void* memory, std::size_t bytes, bool line_block) {
  if (line_block) {
    munmap(memory, bytes);
    DropSpare();
  } else {
    std::free(memory);
  }
}

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kMostDefaultBudget = 1024 * kMiB;

// The memory the heap may hold at once, from LANGUIDE_MAX_MEMORY: a number
// of bytes, or of KiB, MiB or GiB with the letter K, M or G after it. Null,
// empty or anything else: none of it counts.
std::size_t BudgetFrom(const char* text) {
  if (text == nullptr || *text < '0' || *text > '9') return 0;
  std::size_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const auto digit = static_cast<std::size_t>(*text - '0');
    if (value > (SIZE_MAX - digit) / 10) return SIZE_MAX;
    value = value * 10 + digit;
  }
  std::size_t unit = 1;
  switch (*text) {
    case '\0': break;
    case 'K': case 'k': unit = 1024; ++text; break;
    case 'M': case 'm': unit = kMiB; ++text; break;
    case 'G': case 'g': unit = 1024 * kMiB; ++text; break;
    default: return 0;
  }
  if (*text != '\0') return 0;
  return value > SIZE_MAX / unit ? SIZE_MAX : value * unit;
}

// A quarter of the physical memory, at most 1 GiB; LANGUIDE_MAX_MEMORY
// where it says a budget.
std::size_t DefaultBudget() {
  const std::size_t chosen = BudgetFrom(std::getenv("LANGUIDE_MAX_MEMORY"));
  if (chosen != 0) return chosen;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return kMostDefaultBudget;
  const std::size_t quarter = static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(page_size);
  return quarter < kMostDefaultBudget ? quarter : kMostDefaultBudget;
}

std::size_t Budget() {
  if (heap.budget == 0) heap.budget = DefaultBudget();
  return heap.budget;
}

}  // namespace

void FillVideo(std::uint8_t ch, std::uint8_t attrib) {
  for (std::size_t cell = 0; cell < cells.changed.size(); ++cell) {
    cells.video[2 * cell] = ch;
    cells.video[2 * cell + 1] = attrib;
  }
  cells.changed.fill(1);
  cells.any_changed = true;
}

void ClearChanged() {
  cells.changed.fill(0);
  cells.any_changed = false;
}

HeapStats Heap() { return heap.stats; }

void ResetHeapPeak() { heap.stats.peak_bytes = heap.stats.live_bytes; }

void FailAllocationsFrom(std::int64_t n) { heap.allocations_until_failure = n; }

void SetMemoryBudget(std::size_t bytes) { heap.budget = bytes; }

std::size_t MemoryBudget() { return Budget(); }

std::size_t SpareBlockBytes() {
  if (heap.spare == nullptr) return 0;
  Spare& spare = *heap.spare;
  std::unique_lock<std::mutex> held(spare.lock);
  spare.done.wait(held, [&spare] {
    return !spare.mapping && (spare.wanted == 0 || spare.ready != nullptr);
  });
  return spare.ready == nullptr ? 0 : spare.ready_bytes;
}

std::size_t MemoryBudgetFrom(const char* text) { return BudgetFrom(text); }

}  // namespace pc::hosted

namespace pc {

using namespace hosted;

void SelectTextMemory(std::uint16_t) {
  // A hosted machine has one text memory, whichever adapter it plays.
}

std::uint8_t PeekVideo(std::int32_t offset) {
  if (offset < 0 || offset >= kByteCount) {
    ++cells.outside_accesses;
    return (offset & 1) ? kBlankAttrib : kBlankChar;
  }
  return cells.video[static_cast<std::size_t>(offset)];
}

void PokeVideo(std::int32_t offset, std::uint8_t value) {
  if (offset < 0 || offset >= kByteCount) {
    ++cells.outside_accesses;
    return;
  }
  cells.video[static_cast<std::size_t>(offset)] = value;
  cells.changed[static_cast<std::size_t>(offset / 2)] = 1;
  cells.any_changed = true;
}

namespace {

void* AllocateBlock(std::size_t bytes, bool line_block) {
  if (heap.allocations_until_failure == 0) return nullptr;
  if (heap.allocations_until_failure > 0) --heap.allocations_until_failure;
  HeapStats& stats = heap.stats;
  heap.past_budget = stats.live_bytes > Budget() || bytes > Budget() - stats.live_bytes;
  if (heap.past_budget) return nullptr;
  if (kHeader + bytes < bytes) return nullptr;
  auto* block = static_cast<unsigned char*>(TakeMemory(kHeader + bytes, line_block));
  if (block == nullptr) return nullptr;
  const BlockHeader header{bytes, line_block};
  std::memcpy(block, &header, sizeof header);
  stats.live_bytes += bytes;
  stats.live_blocks += 1;
  if (stats.live_bytes > stats.peak_bytes) stats.peak_bytes = stats.live_bytes;
  return block + kHeader;
}

}  // namespace

void* Allocate(std::size_t bytes) { return AllocateBlock(bytes, false); }

bool PastMemoryLimit() { return heap.past_budget; }

void* AllocateLineBlock(std::size_t bytes) { return AllocateBlock(bytes, kLineBlocksMapped); }

void Release(void* block) {
  if (block == nullptr) return;
  auto* start = static_cast<unsigned char*>(block) - kHeader;
  BlockHeader header;
  std::memcpy(&header, start, sizeof header);
  heap.stats.live_bytes -= header.bytes;
  heap.stats.live_blocks -= 1;
  GiveMemory(start, kHeader + header.bytes, header.line_block);
}

}  // namespace pc
