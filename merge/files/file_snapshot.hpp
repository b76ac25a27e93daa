// What a file looked like when it was read: enough to tell that it has been
// rewritten since.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace folder_merge {

struct FileSnapshot {
  std::filesystem::path path;
  // What the path leads to (links followed); none when that cannot be told.
  std::filesystem::file_type type = std::filesystem::file_type::none;
  std::uintmax_t size = static_cast<std::uintmax_t>(-1);  // -1 when it cannot be told
  std::int64_t modified = 0;  // the time of the last write, in the system's own ticks

  // One look at the file: a merge takes one before it reads each input,
  // and one after.
  static FileSnapshot of(const std::filesystem::path& path);

  bool unchanged() const {
    const auto now = of(path);
    return now.size == size && now.modified == modified;
  }
};

// What a merge fails with when the input named `name` (as messages name
// it) was rewritten while the merge read it.
inline std::runtime_error changed_during_merge(const std::string& name) {
  return std::runtime_error(name + ": changed by another program during the merge");
}

}  // namespace folder_merge
