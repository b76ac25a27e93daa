// The flush behind the writing of the output: each request is met by a
// flush, a failure of any of them is what stopping reports.
#include "files/background_flush.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

namespace {
using folder_merge::BackgroundFlush;

// Waits, a few seconds at most, until `done` says true.
template <class Done>
bool eventually(Done done) {
  for (int tries = 0; tries < 500 && !done(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST(BackgroundFlush, AFailedFlushIsWhatStoppingReports) {
  std::atomic<int> flushes = 0;
  BackgroundFlush flush([&] {
    errno = ++flushes == 1 ? EIO : ENOSPC;
    return -1;
  });
  flush.request();
  ASSERT_TRUE(eventually([&] { return flushes == 1; }));
  flush.request();
  ASSERT_TRUE(eventually([&] { return flushes == 2; }));
  EXPECT_EQ(flush.stop(), std::error_code(EIO, std::generic_category()));  // the first
}

TEST(BackgroundFlush, RequestsDuringAFlushMakeOneMoreAfterIt) {
  std::atomic<int> flushes = 0;
  std::promise<void> release;
  const auto released = release.get_future().share();
  BackgroundFlush flush([&] {
    if (++flushes == 1) {
      released.wait();
    }
    return 0;
  });
  flush.request();
  ASSERT_TRUE(eventually([&] { return flushes == 1; }));
  flush.request();
  flush.request();
  release.set_value();
  ASSERT_TRUE(eventually([&] { return flushes == 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(flush.stop());
  EXPECT_EQ(flushes, 2);
}

TEST(BackgroundFlush, NoRequestNoFlush) {
  std::atomic<int> flushes = 0;
  BackgroundFlush flush([&] { return ++flushes, 0; });
  EXPECT_FALSE(flush.stop());
  EXPECT_EQ(flushes, 0);
}

}  // namespace
