/*
 * Records the type, size and write time of what a path leads to, through the standard library on
 * Windows and the system's own call elsewhere. A look that fails keeps the defaults, type none and
 * size -1, so a regular file that has since vanished compares as changed. Only regular files get a
 * size and a time.
 */
#include "files/file_snapshot.hpp"

#include "files/system_path.hpp"

#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace folder_merge {
namespace fs = std::filesystem;

#ifdef _WIN32
FileSnapshot FileSnapshot::of(const fs::path& path) {
  const auto file = system_path(path);
  FileSnapshot snapshot{path};
  std::error_code error;
  const auto status = fs::status(file, error);
  if (error) {
    return snapshot;
  }
  snapshot.type = status.type();
  if (snapshot.type == fs::file_type::regular) {
    snapshot.size = fs::file_size(file, error);
    snapshot.modified = fs::last_write_time(file, error).time_since_epoch().count();
  }
  return snapshot;
}
#else
namespace {

fs::file_type type_of(mode_t mode) {
  if (S_ISREG(mode)) {
    return fs::file_type::regular;
  }
  if (S_ISDIR(mode)) {
    return fs::file_type::directory;
  }
  if (S_ISFIFO(mode)) {
    return fs::file_type::fifo;
  }
  if (S_ISSOCK(mode)) {
    return fs::file_type::socket;
  }
  if (S_ISBLK(mode)) {
    return fs::file_type::block;
  }
  return S_ISCHR(mode) ? fs::file_type::character : fs::file_type::unknown;
}

}  // namespace

// One stat, where the standard library would make one for each of the
// type, the size and the time.
FileSnapshot FileSnapshot::of(const fs::path& path) {
  FileSnapshot snapshot{path};
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return snapshot;
  }
  snapshot.type = type_of(status.st_mode);
  if (snapshot.type == fs::file_type::regular) {
    snapshot.size = static_cast<std::uintmax_t>(status.st_size);
    // Nanoseconds, widened to 64 bits before multiplying: 2 s and 5 ns give 2,000,000,005, so
    // writes within one second can be told apart.
    snapshot.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
  }
  return snapshot;
}
#endif

}  // namespace folder_merge
