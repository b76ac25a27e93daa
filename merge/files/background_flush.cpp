/*
 * Runs a flush function on its own thread whenever one is requested. The flags and the first
 * failure are shared under mutex_, and stop() joins the thread before reading the result.
 */
#include "files/background_flush.hpp"

#include <cerrno>
#include <utility>

namespace folder_merge {

BackgroundFlush::BackgroundFlush(std::function<int()> flush) : flush_(std::move(flush)), thread_([this] { run(); }) {}

void BackgroundFlush::request() {
  {
    const std::lock_guard lock(mutex_);
    requested_ = true;
  }
  wake_.notify_one();
}

std::error_code BackgroundFlush::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) {
    thread_.join();
  }
  const std::lock_guard lock(mutex_);
  return failure_;
}

void BackgroundFlush::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return requested_ || stopping_; });
    // Stopping wins over a request still pending, which is then dropped.
    if (stopping_) {
      return;
    }
    requested_ = false;
    // Unlocked during the flush, so that request() never waits for the disk.
    lock.unlock();
    const int result = flush_();
    const int error = errno;
    lock.lock();
    if (result != 0 && error != EINTR && !failure_) {
      failure_ = {error, std::generic_category()};
    }
  }
}

}  // namespace folder_merge
