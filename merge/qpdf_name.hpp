// qpdf takes file names as narrow strings and reads them as UTF-8 on Windows;
// on POSIX a name is its bytes. This is the one place a path becomes such a name.
#pragma once

#include <filesystem>
#include <string>

namespace folder_merge {

inline std::string qpdf_name(const std::filesystem::path& path) {
#ifdef _WIN32
  const auto utf8 = path.u8string();
  return {utf8.begin(), utf8.end()};
#else
  return path.native();
#endif
}

}  // namespace folder_merge
