/*
 * Hands appended bytes to the disk in steps and waits for older ones, keeping waited_ <= started_
 * <= appended_.
 */
#include "files/write_behind.hpp"

#include <cerrno>

namespace folder_merge {

void WriteBehind::appended(std::uint64_t size) noexcept {
  appended_ += size;
  if (ended_ || appended_ - started_ < kStep) {
    return;
  }
  if (calls_.start(started_, appended_ - started_) != 0) {
    return failed(errno);
  }
  started_ = appended_;
  if (started_ - waited_ <= kAhead) {
    return;
  }
  // With 65 MiB started and none waited for, this waits for the first 1 MiB.
  const auto until = started_ - kAhead;
  if (calls_.wait(waited_, until - waited_) != 0) {
    return failed(errno);
  }
  waited_ = until;
}

void WriteBehind::failed(int error) {
  // No counter has moved, so the next append asks again.
  if (error == EINTR) {
    return;
  }
  ended_ = true;
  const bool refused = error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ESPIPE;
  if (!refused) {
    failure_ = {error, std::generic_category()};
  }
}

}  // namespace folder_merge
