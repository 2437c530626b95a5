#include "diskette/unpack_ahead.h"

#include <cstdlib>

#include "diskette/archives.h"
#include "diskette/zip.h"

namespace pc::diskette {

namespace {

// The one that runs, stopped at exit before the diskette's memory goes.
UnpackAhead* running = nullptr;
void StopAtExit() {
  if (running != nullptr) running->Stop();
}

}  // namespace

void UnpackAhead::Start(int fd) {
  Stop();
  items_.clear();
  for (std::size_t k = 0; k < WaitingCount(); ++k) {
    const Ask& ask = WaitingAsk(k);
    if (ask.method != zip::kStored) items_.push_back({ask, Stage::kQueued, false});
  }
  if (items_.empty()) return;
  // Registered after every static object of the program is made, so run
  // before any of them is destroyed.
  static const bool registered = std::atexit(StopAtExit) == 0;
  static_cast<void>(registered);
  running = this;
  stopping_ = false;
  thread_ = std::thread([this, fd] { Run(fd); });
}

void UnpackAhead::Run(int fd) {
  std::unique_lock lock(mutex_);
  for (Item& item : items_) {
    if (stopping_) return;
    if (item.stage != Stage::kQueued) continue;
    item.stage = Stage::kUnderWay;
    Ask ask = item.ask;
    lock.unlock();
    const bool given = diskette::Unpack(fd, ask);
    lock.lock();
    item.given = given;
    item.stage = Stage::kDone;
    done_.notify_all();
  }
}

bool UnpackAhead::Unpack(int fd, Ask& ask) {
  std::unique_lock lock(mutex_);
  Item* found = nullptr;
  for (Item& item : items_) {
    if (item.ask.out == ask.out) found = &item;
  }
  if (found == nullptr || found->stage == Stage::kQueued) {
    if (found != nullptr) found->stage = Stage::kUnderWay;
    lock.unlock();
    const bool given = diskette::Unpack(fd, ask);
    if (found == nullptr) return given;
    lock.lock();
    found->given = given;
    found->stage = Stage::kDone;
    done_.notify_all();
    return given;
  }
  done_.wait(lock, [found] { return found->stage == Stage::kDone; });
  return found->given;
}

void UnpackAhead::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (thread_.joinable()) thread_.join();
  // Members the program unpacks itself meanwhile are done before it lets
  // go of them: only this thread's are waited for.
  if (running == this) running = nullptr;
}

}  // namespace pc::diskette
