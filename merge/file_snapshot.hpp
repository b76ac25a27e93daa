// What a file looked like when it was read: enough to tell that it has been
// rewritten since.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace folder_merge {

struct FileSnapshot {
  std::filesystem::path path;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified;

  static FileSnapshot of(const std::filesystem::path& path) {
    std::error_code error;
    FileSnapshot snapshot{path, std::filesystem::file_size(path, error), {}};
    snapshot.modified = std::filesystem::last_write_time(path, error);
    return snapshot;
  }

  bool unchanged() const {
    const auto now = of(path);
    return now.size == size && now.modified == modified;
  }
};

}  // namespace folder_merge
