// Faults in the middle of a merge: an input that goes away after the listing,
// a full disk, a read-only folder, the process killed while writing. The old
// file at the output path must survive every one of them, and nothing else
// may be left beside it. And the writing of the output, flushed to disk as it
// grows, on the merge's one thread.
#include "folder_merge.hpp"
#include "pdf_fixture.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;
using fixture::raw_page;
using fixture::raw_pdf;
using fixture::TempDir;
using Markers = std::vector<std::string>;

// A tmpfs of its own, mounted for the test and gone with it; needs root.
class SmallDisk {
 public:
  SmallDisk(const fs::path& where, const char* size) : where_(where) {
    fs::create_directory(where_);
    // Needs the right to mount. A refusal is only recorded here, because a constructor cannot skip
    // a test; the test asks mounted() and then skips.
    mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    error_ = mounted_ ? "" : std::strerror(errno);
  }
  // A copy's destructor would unmount the same folder a second time.
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  // MNT_DETACH takes the mount out of the tree even if something on it is still open, so the
  // folder around it can then be removed.
  ~SmallDisk() {
    if (mounted_) {
      ::umount2(where_.c_str(), MNT_DETACH);
    }
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  // The remount keeps the files already on the disk. ASSERT_EQ returns from this method only, not
  // from the test that calls it.
  void make_read_only() {
    ASSERT_EQ(::mount("tmpfs", where_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
  }

 private:
  fs::path where_;
  bool mounted_ = false;
  std::string error_;
};

// One change made to the source folder at a known point of the merge, and what must come of it.
struct ChangeCase {
  const char* name;
  std::function<void(const fs::path& source)> arrange;
  // The change is made while the merge's open of this entry waits for it:
  // the entries before it are done with, those after not yet begun.
  const char* watched;
  // Runs on a second thread while the merge is held. It must not open the watched entry itself:
  // that open would wait for an answer only this thread can give.
  std::function<void(const fs::path& source)> change;
  const char* message_part;  // none: the merge succeeds, with each entry as it was at its turn
};

TEST(InputFaults, AnEntryChangedInTheMiddleOfTheMergeFailsItCleanly) {
  const std::vector<ChangeCase> cases = {
      {"removed between the listing and its turn",
       [](const fs::path& source) {
         for (const char* name : {"1.pdf", "2.pdf", "3.pdf"}) {
           fixture::write_pdf(source / name, {name});
         }
       },
       "1.pdf", [](const fs::path& source) { fs::remove(source / "3.pdf"); }, "3.pdf: No such file or directory"},
      {"rewritten after its turn",
       [](const fs::path& source) {
         fixture::write_heavy_pdf(source / "1.pdf", "1", 8 << 20);  // too big to be read whole into memory
         fixture::write_pdf(source / "2.pdf", {"2"});
       },
       "2.pdf", [](const fs::path& source) { fixture::write_heavy_pdf(source / "1.pdf", "rewritten", 8 << 20); },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto source = dir / "source";
    fs::create_directory(source);
    c.arrange(source);
    const auto output = dir / "out.pdf";
    fixture::write_bytes(output, "the old file");

    const int watch = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    if (watch < 0) {
      GTEST_SKIP() << "cannot watch opens here (" << std::strerror(errno) << "); run as root to test this";
    }
    ASSERT_EQ(::fanotify_mark(watch, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, (source / c.watched).c_str()), 0);
    std::thread changer([&] {
      fanotify_event_metadata event{};
      if (::read(watch, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) {
        c.change(source);
        const fanotify_response allow{event.fd, FAN_ALLOW};
        (void)!::write(watch, &allow, sizeof allow);
        ::close(event.fd);
      }
    });
    std::string failure;
    try {
      folder_merge::merge_folder(source, output);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    changer.join();
    ::close(watch);
    EXPECT_EQ(fixture::entry_names(dir.path()), (std::vector<std::string>{"out.pdf", "source"}));
    if (!c.message_part) {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(fixture::page_markers(output), (std::vector<std::string>{"1", "2"}));
      continue;
    }
    EXPECT_NE(failure.find(c.message_part), std::string::npos) << failure;
    EXPECT_TRUE(fixture::read_bytes(output) == "the old file");
  }
}

// As root every file is readable, so there the merge runs as nobody, in a
// child process.
TEST(InputFaults, AnUnreadableEntryFailsTheMergeCleanly) {
  TempDir dir;
  const auto source = dir / "source";
  fs::create_directory(source);
  for (const char* name : {"1.pdf", "2.pdf", "3.pdf"}) {
    fixture::write_pdf(source / name, {name});
  }
  fs::permissions(source / "3.pdf", fs::perms::none);
  const auto output = dir / "out.pdf";
  fixture::write_bytes(output, "the old file");
  // The output is nobody's to write too: only the entry fails.
  fs::permissions(output, fs::perms::all);
  fs::permissions(dir.path(), fs::perms::all);

  int message[2];
  ASSERT_EQ(::pipe(message), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(message[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(2);
    }
    try {
      folder_merge::merge_folder(source, output);
    } catch (const std::exception& error) {
      (void)!::write(message[1], error.what(), std::strlen(error.what()));
      ::_exit(0);
    }
    ::_exit(1);
  }
  ::close(message[1]);
  std::string failure;
  char chunk[512];
  for (ssize_t count; (count = ::read(message[0], chunk, sizeof chunk)) > 0;) {
    failure.append(chunk, static_cast<std::size_t>(count));
  }
  ::close(message[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "1: the merge succeeded; 2: cannot switch to nobody";
  EXPECT_NE(failure.find("3.pdf: Permission denied"), std::string::npos) << failure;
  EXPECT_TRUE(fixture::read_bytes(output) == "the old file");
  EXPECT_EQ(fixture::entry_names(dir.path()), (std::vector<std::string>{"out.pdf", "source"}));
}

struct DiskFault {
  const char* name;
  bool read_only;
  const char* message_part;
};

TEST(OutputFaults, FullOrReadOnlyDiskLeavesTheOldFile) {
  TempDir dir;
  const auto source = dir / "source";
  fs::create_directory(source);
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
    fixture::write_heavy_pdf(source / name, name, 200 * 1024);
  }
  for (const auto& fault : {DiskFault{"disk full", false, "No space left on device"},
                            DiskFault{"read-only folder", true, "Read-only file system"}}) {
    SCOPED_TRACE(fault.name);
    SmallDisk disk(dir / fault.name, "256k");
    if (!disk.mounted()) {
      GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.error() << "); run as root to test this";
    }
    const auto output = dir / fault.name / "out.pdf";
    fixture::write_bytes(output, "the old file");
    if (fault.read_only) {
      disk.make_read_only();
    }
    try {
      folder_merge::merge_folder(source, output);
      ADD_FAILURE() << "the merge succeeded";
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(fault.message_part), std::string::npos) << error.what();
    }
    EXPECT_TRUE(fixture::read_bytes(output) == "the old file");
    EXPECT_EQ(fixture::entry_names(output.parent_path()), std::vector<std::string>{"out.pdf"});
  }
}

// A folder of six documents of 4 MB each, whose data the system copies; their markers.
Markers write_heavy_parts(const fs::path& source) {
  fs::create_directory(source);
  Markers all;
  for (int i = 0; i < 6; ++i) {
    const auto name = "part" + std::to_string(i);
    fixture::write_heavy_pdf(source / (name + ".pdf"), name, 4 << 20);
    all.push_back(name);
  }
  return all;
}

TEST(OutputFaults, KillingTheMergeLeavesTheOldFileOrTheWholeNewOne) {
  TempDir dir;
  const auto source = dir / "source";
  const auto all = write_heavy_parts(source);
  const auto output = dir / "out.pdf";
  // How long a whole merge takes here, so that the kills land all along it.
  const auto started = std::chrono::steady_clock::now();
  folder_merge::merge_folder(source, output);
  const auto whole = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(fixture::page_markers(output), all);

  int old_seen = 0;
  for (int tenth = 0; tenth < 10; ++tenth) {
    SCOPED_TRACE("killed after " + std::to_string(tenth) + " tenths of a merge");
    fixture::write_bytes(output, "the old file");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        folder_merge::merge_folder(source, output);
        ::_exit(0);
      } catch (...) {
        ::_exit(1);
      }
    }
    std::this_thread::sleep_for(whole * tenth / 10);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    if (fixture::read_bytes(output) == "the old file") {
      ++old_seen;
    } else {
      EXPECT_EQ(fixture::page_markers(output), all);
    }
    EXPECT_EQ(fixture::entry_names(dir.path()), (std::vector<std::string>{"out.pdf", "source"}));
  }
  EXPECT_GT(old_seen, 0);
}

// How many threads process `pid` runs (0 once it is gone).
int thread_count(pid_t pid) {
  std::error_code error;
  int count = 0;
  for (fs::directory_iterator task("/proc/" + std::to_string(pid) + "/task", error), end; !error && task != end;
       task.increment(error)) {
    ++count;
  }
  return count;
}

// The merge runs in a child process, which has one thread after the fork,
// watched from its start to its end: the output flushed to disk as it grows
// (24 MB of it, flushed in many steps) takes no thread of its own.
TEST(OutputWriting, TheMergeRunsOnItsCallersThreadAlone) {
  TempDir dir;
  const auto source = dir / "source";
  const auto all = write_heavy_parts(source);
  const auto output = dir / "out.pdf";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      folder_merge::merge_folder(source, output);
      ::_exit(0);
    } catch (...) {
      ::_exit(1);
    }
  }
  int most = 0;
  int looks = 0;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    most = std::max(most, thread_count(child));
    ++looks;
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(most, 1) << "in " << looks << " looks";
  EXPECT_GT(looks, 10);
  EXPECT_EQ(fixture::page_markers(output), all);
}

}  // namespace
