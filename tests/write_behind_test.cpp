// The output written to disk behind its writing, on the writer's thread: each
// step's writing started at once, the writer kept a bounded way ahead of the
// disk, and a failure kept for the commit to report.
#include "files/write_behind.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {
using folder_merge::WriteBehind;

struct Range {
  std::uint64_t offset;
  std::uint64_t size;
};

// The calls a WriteBehind makes, answered by `answer` (0, or an errno for
// the call to fail with), which is told the call's number from 0 on; the
// ranges of those that succeed, and how many of each kind were made.
struct RecordedCalls {
  std::vector<Range> started, waited;
  std::size_t starts = 0, waits = 0;
  std::function<int(bool wait, std::size_t call)> answer = [](bool, std::size_t) { return 0; };

  WriteBehind::Calls calls() {
    auto recorder = [this](bool wait) {
      return [this, wait](std::uint64_t offset, std::uint64_t size) {
        const int error = answer(wait, (wait ? waits : starts)++);
        if (!error) {
          (wait ? waited : started).push_back({offset, size});
        }
        errno = error;
        return error ? -1 : 0;
      };
    };
    return {recorder(false), recorder(true)};
  }
};

// Each range follows the one before, from the file's start on.
void expect_contiguous(const std::vector<Range>& ranges) {
  std::uint64_t next = 0;
  for (const auto& range : ranges) {
    EXPECT_EQ(range.offset, next);
    EXPECT_GT(range.size, 0u);
    next = range.offset + range.size;
  }
}

std::uint64_t end_of(const std::vector<Range>& ranges) {
  return ranges.empty() ? 0 : ranges.back().offset + ranges.back().size;
}

TEST(WriteBehind, EachStepIsStartedAtOnceAndTheWriterStaysABoundedWayAhead) {
  RecordedCalls recorded;
  WriteBehind behind(recorded.calls());
  constexpr std::uint64_t kAppend = 300'000;  // not a divisor of a step
  std::uint64_t appended = 0;
  for (std::uint64_t i = 0; i < 4 * WriteBehind::kAhead / kAppend; ++i) {
    behind.appended(kAppend);
    appended += kAppend;
    EXPECT_LT(appended - end_of(recorded.started), WriteBehind::kStep);
    EXPECT_LE(end_of(recorded.started) - end_of(recorded.waited), WriteBehind::kAhead);
  }
  behind.appended(64u << 20);  // one large copy
  EXPECT_EQ(end_of(recorded.started), appended + (64u << 20));
  EXPECT_EQ(end_of(recorded.started) - end_of(recorded.waited), WriteBehind::kAhead);
  expect_contiguous(recorded.started);
  expect_contiguous(recorded.waited);
  EXPECT_FALSE(behind.failure());
}

TEST(WriteBehind, NothingIsAskedBeforeAStep) {
  RecordedCalls recorded;
  WriteBehind behind(recorded.calls());
  behind.appended(WriteBehind::kStep - 1);
  EXPECT_TRUE(recorded.started.empty());
  behind.appended(1);
  ASSERT_EQ(recorded.started.size(), 1u);
  EXPECT_EQ(recorded.started[0].size, WriteBehind::kStep);
}

struct FailureCase {
  const char* name;
  bool in_wait;  // the first wait fails, else the first start
  int error;
  bool goes_on;  // writing behind goes on after it
  int failure;   // what the commit is to report (0: nothing)
};

TEST(WriteBehind, ACallThatFailsEndsTheWritingBehindAndOnlyAFailureOfTheDiskIsKept) {
  const std::vector<FailureCase> cases = {
      {"interrupted start", false, EINTR, true, 0},
      {"interrupted wait", true, EINTR, true, 0},
      {"start refused by the file system", false, EINVAL, false, 0},
      {"no such call", false, ENOSYS, false, 0},
      {"not a file that has such calls", false, ESPIPE, false, 0},
      {"disk failed in a start", false, EIO, false, EIO},
      {"disk failed in a wait", true, EIO, false, EIO},
      {"disk full in a wait", true, ENOSPC, false, ENOSPC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedCalls recorded;
    recorded.answer = [&](bool wait, std::size_t call) { return wait == c.in_wait && call == 0 ? c.error : 0; };
    WriteBehind behind(recorded.calls());
    // Past the first wait, then some more.
    const auto steps = WriteBehind::kAhead / WriteBehind::kStep + 8;
    for (std::uint64_t step = 0; step < steps; ++step) {
      behind.appended(WriteBehind::kStep);
    }
    EXPECT_EQ((c.in_wait ? recorded.waits : recorded.starts) > 1, c.goes_on);
    EXPECT_EQ(behind.failure(), c.failure ? std::error_code(c.failure, std::generic_category()) : std::error_code());
    if (c.goes_on) {
      EXPECT_EQ(end_of(recorded.started), steps * WriteBehind::kStep);  // the interrupted step asked again
      expect_contiguous(recorded.started);
    }
  }
}

}  // namespace
