// Has the system write a file to disk as it grows, on the writer's own
// thread: each step appended is handed to the disk at once, and the writing
// waits for what lies far enough behind it. The flush that makes the whole
// file durable then waits for the last bytes alone, and the bytes not yet on
// disk stay few.
#pragma once

#include <cstdint>
#include <functional>
#include <system_error>
#include <utility>

namespace folder_merge {

class WriteBehind {
 public:
  // The system's calls on the file's bytes from `offset` on, `size` of
  // them; each returns 0, or -1 with errno set.
  struct Calls {
    // Starts writing them to disk, and returns at once.
    std::function<int(std::uint64_t offset, std::uint64_t size)> start;
    // Waits until those started are on disk.
    std::function<int(std::uint64_t offset, std::uint64_t size)> wait;
  };

  // Bytes appended before their writing is started: enough that the asking
  // costs nothing, few enough that the disk is kept busy.
  static constexpr std::uint64_t kStep = 1u << 20;
  // Bytes started and not yet waited for, at most: ahead of the disk by
  // this much, the writing waits for it.
  static constexpr std::uint64_t kAhead = 64u << 20;

  explicit WriteBehind(Calls calls) : calls_(std::move(calls)) {}

  // `size` more bytes appended. Where the system refuses the calls (a file
  // system or a system without them), the file is written on and the flush
  // that makes it durable does it all; so it does after a failure.
  void appended(std::uint64_t size) noexcept;

  // The first failure to write to disk, if any: the system reports such a
  // failure once, so that the flush after this may not report it again.
  const std::error_code& failure() const { return failure_; }

 private:
  // Takes in the errno of a call that failed: writing behind ends, unless
  // the call was interrupted (it is asked again with the next step).
  void failed(int error);

  Calls calls_;
  std::uint64_t appended_ = 0;  // bytes appended so far
  std::uint64_t started_ = 0;   // of those, bytes whose writing was started
  std::uint64_t waited_ = 0;    // of those, bytes waited for
  bool ended_ = false;  // refused, or failed
  std::error_code failure_;
};

}  // namespace folder_merge
