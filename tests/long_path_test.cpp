// Folders deeper than Windows' old 260-character limit are counted and
// merged, with the paths the person knows in every text; and on Windows an
// output file that another program holds for a moment is replaced once it
// lets go.
#include "folder_merge.hpp"
#include "pdf_fixture.hpp"
#include "files/system_path.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <chrono>
#include <future>
#include <thread>
#endif

#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using folder_merge::system_path;
using Markers = std::vector<std::string>;

// Nested folders with Chinese names, as synced document folders grow:
// past 300 characters on Windows, about 4,000 bytes on POSIX (the most a
// path may have there is 4,096).
fs::path deep_folder(const fs::path& top) {
#ifdef _WIN32
  constexpr std::size_t kLength = 320;
#else
  constexpr std::size_t kLength = 3900;
#endif
  auto folder = top;
  fs::create_directory(system_path(folder));
  for (int level = 1; folder.native().size() < kLength; ++level) {
    folder /= fixture::from_utf8("同步的文档第" + std::to_string(level) + "层");
    fs::create_directory(system_path(folder));
  }
  return folder;
}

// Removes what the fixture's own clean-up could not reach.
struct RemovedAtEnd {
  fs::path top;
  ~RemovedAtEnd() {
    std::error_code ignored;
    fs::remove_all(system_path(top), ignored);
  }
};

TEST(LongPaths, AFolderPastTheLimitIsCountedAndMergedBesideItself) {
  fixture::TempDir dir;
  const RemovedAtEnd cleanup{dir / "deep"};
  const auto folder = deep_folder(dir / "deep");
  fixture::write_pdf(system_path(folder / "b.pdf"), {"b1", "b2"});
  fixture::write_pdf(system_path(folder / "a.pdf"), {"a1"});
  struct Case {
    const char* name;
    fs::path folder;
  };
  // The same folder by way of "..", which only Windows' own reading resolves.
  const std::vector<Case> cases = {{"as it is", folder},
                                   {"through ..", folder / ".." / folder.filename()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(folder_merge::count_pdf_entries(c.folder), 2u);
    const auto output = c.folder.parent_path() / fixture::from_utf8("合并结果.pdf");
    folder_merge::merge_folder(c.folder, output);
    EXPECT_EQ(fixture::page_markers(system_path(output)), (Markers{"a1", "b1", "b2"}));
  }
  // Failures name the folder as given, not in the system's long form.
  try {
    folder_merge::count_pdf_entries(folder / "missing");
    ADD_FAILURE() << "a missing folder was listed";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.path1(), folder / "missing");
    EXPECT_EQ(std::string(error.what()).find("\\\\?\\"), std::string::npos) << error.what();
  }
}

TEST(LongPaths, AbsoluteWindowsPathsTakeTheExtendedLengthForm) {
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"C:\\文档\\a.pdf", L"\\\\?\\C:\\文档\\a.pdf"},
      {L"d:\\", L"\\\\?\\d:\\"},
      {L"\\\\server\\share\\a.pdf", L"\\\\?\\UNC\\server\\share\\a.pdf"},
      {L"\\\\?\\C:\\a.pdf", L"\\\\?\\C:\\a.pdf"},          // already so
      {L"\\\\?\\UNC\\server\\a", L"\\\\?\\UNC\\server\\a"},
      {L"\\\\.\\pipe\\name", L"\\\\.\\pipe\\name"},        // a device
      {L"relative\\a.pdf", L"relative\\a.pdf"},      // not made absolute: left alone
  };
  for (const auto& [absolute, extended] : cases) {
    EXPECT_EQ(folder_merge::extended_length_form(absolute), extended);
  }
}

#ifdef _WIN32
// Holds `path` open without sharing it, as a scanner or viewer may, from
// another thread; `held` is ready once it is held.
std::thread hold(const fs::path& path, std::promise<void>& held, std::shared_future<void> release) {
  return std::thread([path, &held, release] {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    held.set_value();
    release.wait();
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
    }
  });
}

TEST(OutputInUse, IsReplacedOnceReleasedWithinTwoSecondsElseLeftAsItWas) {
  struct Case {
    const char* name;
    std::chrono::milliseconds held_for;  // from the merge's start; zero: until the merge has ended
    bool merges;
  };
  const std::vector<Case> cases = {{"held for a second", std::chrono::milliseconds(1000), true},
                                   {"held until the merge gives up", std::chrono::milliseconds(0), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::TempDir dir;
    fs::create_directory(dir / "in");
    fixture::write_pdf(dir / "in" / "a.pdf", {"a1"});
    const auto output = dir / fixture::from_utf8("合并结果.pdf");
    fixture::write_pdf(output, {"old"});
    const auto before = fixture::entry_names(dir.path());

    std::promise<void> held, released;
    auto holder = hold(output, held, released.get_future().share());
    held.get_future().wait();
    std::thread timer;
    if (c.held_for.count() > 0) {
      timer = std::thread([&] {
        std::this_thread::sleep_for(c.held_for);
        released.set_value();
      });
    }
    std::string failure;
    try {
      folder_merge::merge_folder(dir / "in", output);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    if (c.held_for.count() == 0) {
      released.set_value();
    }
    holder.join();
    if (timer.joinable()) {
      timer.join();
    }

    EXPECT_EQ(fixture::entry_names(dir.path()), before);  // no temporary file left
    if (c.merges) {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(fixture::page_markers(output), Markers{"a1"});
    } else {
      EXPECT_EQ(failure, "cannot replace the output file, which another program is using: " +
                             fixture::utf8(output));
      EXPECT_EQ(fixture::page_markers(output), Markers{"old"});
    }
  }
}
#endif

}  // namespace
