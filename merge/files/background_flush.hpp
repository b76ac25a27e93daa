// Flushes a file being written to disk on a thread of its own, while the
// writing goes on. A flush waits for all that was written since the one
// before: flushed behind the writing, the flush that makes the whole file
// durable waits for the last bytes alone.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace folder_merge {

class BackgroundFlush {
 public:
  // Starts the thread, which waits for requests. `flush` flushes the file
  // (its data, and what reading it back needs) and returns 0, or -1 with
  // errno set; only the thread calls it.
  explicit BackgroundFlush(std::function<int()> flush);
  BackgroundFlush(const BackgroundFlush&) = delete;
  BackgroundFlush& operator=(const BackgroundFlush&) = delete;
  ~BackgroundFlush() { stop(); }

  // Asks for a flush of what is written so far, and returns at once.
  // Requests made while a flush is under way make one more flush after it.
  void request();

  // Waits for a flush under way and stops the thread. Returns the first
  // failure of any flush: the system reports a failure to write once, so
  // that the flush after this one may not report it again.
  std::error_code stop();

 private:
  void run();

  std::function<int()> flush_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;
  bool stopping_ = false;
  std::error_code failure_;
  std::thread thread_;  // last: it starts once the rest is ready
};

}  // namespace folder_merge
