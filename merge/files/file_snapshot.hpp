// What a file looked like when it was read: enough to tell that it has been
// rewritten since.
#pragma once

#include "files/system_path.hpp"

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
    const auto file = system_path(path);
    FileSnapshot snapshot{path, std::filesystem::file_size(file, error), {}};
    snapshot.modified = std::filesystem::last_write_time(file, error);
    return snapshot;
  }

  bool unchanged() const {
    const auto now = of(path);
    return now.size == size && now.modified == modified;
  }
};

}  // namespace folder_merge
