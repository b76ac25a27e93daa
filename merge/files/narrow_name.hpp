// A path as a narrow string, as messages show it: UTF-8 on Windows, its
// bytes on POSIX (as libraries that take narrow names read them). This is
// the one place a path becomes such a name.
#pragma once

#include <filesystem>
#include <string>

namespace folder_merge {

inline std::string narrow_name(const std::filesystem::path& path) {
#ifdef _WIN32
  const auto utf8 = path.u8string();
  return {utf8.begin(), utf8.end()};
#else
  return path.native();
#endif
}

}  // namespace folder_merge
