// A zip's members unpacked on a thread of their own while the program shows
// its start-up box and menu, so that a help file the user opens is, by then,
// mostly unpacked already: the start costs no more than the archive's
// directory, and the first finding of a large member (held.h, Ready) waits
// only for what is left of its unpacking. Each member is unpacked once,
// whole, by whichever thread comes to it first (Unpack, archive.cpp), its
// size and CRC checked by libarchive before its bytes are seen.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "diskette/held.h"

namespace pc::diskette {

class UnpackAhead {
 public:
  UnpackAhead() = default;
  UnpackAhead(const UnpackAhead&) = delete;
  UnpackAhead& operator=(const UnpackAhead&) = delete;
  ~UnpackAhead() { Stop(); }
  // Begins unpacking the diskette's waiting members (WaitingAsk) from the
  // archive open as `fd`, which stays open until Stop.
  void Start(int fd);
  // `ask` unpacked, setting its `given`: taken when the thread has done it,
  // waited for while the thread does it, else unpacked here.
  bool Unpack(int fd, Ask& ask);
  // The thread ends once the member under way is unpacked. Called before
  // the rooms of the members are given back.
  void Stop();

 private:
  enum class Stage : unsigned char { kQueued, kUnderWay, kDone };
  struct Item {
    Ask ask;
    Stage stage;
    bool given;
  };
  void Run(int fd);

  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<Item> items_;  // not resized while the thread runs
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace pc::diskette
