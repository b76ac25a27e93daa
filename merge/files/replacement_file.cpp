#include "files/replacement_file.hpp"

#include "files/narrow_name.hpp"
#include "files/system_path.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace folder_merge {
namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Calls `some(done)`, which moves what it can of the bytes from `done` on and
// says how many (or -1, errno set), until all `size` are moved; a call that
// moves nothing without saying why gives `stalled`.
template <class Some>
std::error_code all_of(std::size_t size, std::errc stalled, Some some) {
  for (std::size_t done = 0; done < size;) {
    const long long count = some(done);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return count < 0 ? last_error() : std::make_error_code(stalled);
    }
    done += static_cast<std::size_t>(count);
  }
  return {};
}

// The file that writing to `path` would change: a link is followed to the
// file it names, so that the link itself stays in place.
fs::path followed_links(fs::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(system_path(path), error))) {
      return path;
    }
    const auto next = fs::read_symlink(system_path(path));
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  throw fs::filesystem_error("cannot write the output file", path,
                             std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

// Opens a file that did not exist before, or returns -1 with errno set.
int create_new(const fs::path& path) {
#ifdef _WIN32
  int descriptor = -1;
  if (_wsopen_s(&descriptor, system_path(path).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) {
    return -1;
  }
  return descriptor;
#else
  // 0666 lets the umask decide, as for any file a program creates.
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

// An unnamed file in `folder`, or -1 with errno set; EOPNOTSUPP (and
// EISDIR from kernels that predate it) says the file system has no such files.
int create_unnamed(const fs::path& folder) {
#ifdef O_TMPFILE
  return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#else
  (void)folder;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

#ifdef _WIN32
long long write_some(int descriptor, const char* data, std::size_t size) {
  return _write(descriptor, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int sync_to_disk(int descriptor) { return _commit(descriptor); }
long long write_some_at(int descriptor, std::uint64_t offset, const char* data, std::size_t size) {
  // Writing goes on at the end, where the position is put back.
  if (_lseeki64(descriptor, static_cast<long long>(offset), SEEK_SET) < 0) {
    return -1;
  }
  const long long count = write_some(descriptor, data, size);
  const int saved = errno;
  _lseeki64(descriptor, 0, SEEK_END);
  errno = saved;
  return count;
}
long long read_some(int descriptor, std::uint64_t offset, char* data, std::size_t size) {
  if (_lseeki64(descriptor, static_cast<long long>(offset), SEEK_SET) < 0) {
    return -1;
  }
  const long long count = _read(descriptor, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
  const int saved = errno;
  _lseeki64(descriptor, 0, SEEK_END);
  errno = saved;
  return count;
}
int close_file(int descriptor) { return _close(descriptor); }
#else
long long write_some(int descriptor, const char* data, std::size_t size) {
  return ::write(descriptor, data, size);
}
int sync_to_disk(int descriptor) { return ::fsync(descriptor); }
long long read_some(int descriptor, std::uint64_t offset, char* data, std::size_t size) {
  return ::pread(descriptor, data, size, static_cast<off_t>(offset));
}
long long write_some_at(int descriptor, std::uint64_t offset, const char* data, std::size_t size) {
  return ::pwrite(descriptor, data, size, static_cast<off_t>(offset));
}
int close_file(int descriptor) { return ::close(descriptor); }
#endif

// The system's writing to disk of the file open as `descriptor` (read at
// each call: the file is opened after), behind its writing. Windows has no
// such call: there the commit's flush does it all.
WriteBehind::Calls write_behind_calls(const int& descriptor) {
#ifdef __linux__
  auto range = [&descriptor](unsigned flags) {
    return [&descriptor, flags](std::uint64_t offset, std::uint64_t size) {
      return ::sync_file_range(descriptor, static_cast<off_t>(offset), static_cast<off_t>(size), flags);
    };
  };
  return {range(SYNC_FILE_RANGE_WRITE), range(SYNC_FILE_RANGE_WAIT_BEFORE)};
#else
  (void)descriptor;
  auto refused = [](std::uint64_t, std::uint64_t) {
    errno = ENOSYS;
    return -1;
  };
  return {refused, refused};
#endif
}

// Tries fresh temporary names beside `target` until `create` makes one.
template <class Create>
fs::path free_temporary_name(const fs::path& target, Create create) {
  static constexpr char digits[] = "0123456789abcdef";
  std::mt19937 generator(std::random_device{}());
  for (int attempt = 0; attempt < 32; ++attempt) {
    // A fixed-length name: the target's own may already be as long as names get.
    std::string suffix(12, '0');
    for (auto& digit : suffix) {
      digit = digits[generator() % 16];
    }
    auto name = target.parent_path() / (".pdf-merge-" + suffix + ".part");
    if (create(name)) {
      return name;
    }
    if (errno != EEXIST) {
      break;
    }
  }
  throw fs::filesystem_error("cannot create the output file", target, last_error());
}

#ifdef _WIN32
// Windows refuses to replace a file that another program has open without
// sharing it: a virus scanner or the search indexer looking at a file just
// written, a viewer closing it. Such a hold is mostly over in a moment.
bool held_open(const fs::path& path) {
  const HANDLE file = CreateFileW(system_path(path).c_str(), DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Whether a failed replacement of `target` failed because a program holds
// it (which Windows reports as a sharing violation, or as access denied).
bool in_use(const std::error_code& error, const fs::path& target) {
  if (error.category() != std::system_category()) {
    return false;
  }
  return error.value() == ERROR_SHARING_VIOLATION || error.value() == ERROR_LOCK_VIOLATION ||
         (error.value() == ERROR_ACCESS_DENIED && held_open(target));
}

// Renames `from` over `to`, trying again for about two seconds, with
// growing pauses, while the target is in use or access to it is denied
// (unless it is read-only, which does not pass).
std::error_code replace(const fs::path& from, const fs::path& to) {
  const auto source = system_path(from), target = system_path(to);
  const auto attributes = GetFileAttributesW(target.c_str());
  const bool read_only = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
  for (DWORD pause = 25, waited = 0;; waited += pause, pause *= 2) {
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return {};
    }
    const DWORD error = GetLastError();
    const bool may_pass = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                          (error == ERROR_ACCESS_DENIED && !read_only);
    if (!may_pass || waited >= 2000) {
      return {static_cast<int>(error), std::system_category()};
    }
    pause = std::min<DWORD>(pause, 2000 - waited);
    Sleep(pause);
  }
}
#else
bool in_use(const std::error_code&, const fs::path&) { return false; }  // POSIX replaces open files

std::error_code replace(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  return error;
}
#endif

// Whether the person may write the existing file at `target`, which the
// rename would replace with the permission of its folder alone: a file made
// read-only to keep it is kept. No error where there is no such file.
std::error_code may_replace(const fs::path& target) {
#ifdef _WIN32
  const auto attributes = GetFileAttributesW(system_path(target).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    return {ERROR_ACCESS_DENIED, std::system_category()};
  }
#else
  struct stat existing {};
  if (::stat(target.c_str(), &existing) != 0) {
    return {};
  }
  if (::access(target.c_str(), W_OK) != 0) {
    return last_error();
  }
  // Root may write any file, but one that nobody may write was made so to be kept.
  if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return std::make_error_code(std::errc::permission_denied);
  }
#endif
  return {};
}

void check_may_replace(const fs::path& target) {
  if (const auto error = may_replace(target)) {
    throw fs::filesystem_error("cannot write the output file", target, error);
  }
}

}  // namespace

ReplacementFile::ReplacementFile(const fs::path& target)
    : target_(followed_links(target)), write_behind_(write_behind_calls(descriptor_)) {
  std::error_code error;
  if (fs::is_directory(system_path(target_), error)) {
    throw fs::filesystem_error("cannot write the output file", target_,
                               std::make_error_code(std::errc::is_a_directory));
  }
  check_may_replace(target_);
  descriptor_ = create_unnamed(target_.parent_path());
  if (descriptor_ >= 0) {
    return;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR) {
    throw fs::filesystem_error("cannot create the output file", target_, last_error());
  }
  temporary_ = free_temporary_name(target_, [this](const fs::path& name) {
    descriptor_ = create_new(name);
    return descriptor_ >= 0;
  });
}

ReplacementFile::~ReplacementFile() {
  close();
  if (!committed_) {
    if (!temporary_.empty()) {
      std::error_code ignored;
      fs::remove(system_path(temporary_), ignored);
    }
  }
}

void ReplacementFile::close() {
  if (descriptor_ >= 0) {
    close_file(descriptor_);
    descriptor_ = -1;
  }
}

std::error_code ReplacementFile::write(const char* data, std::size_t size) noexcept {
  // A write that makes no progress without saying why: as good as full.
  const auto error = all_of(size, std::errc::no_space_on_device,
                            [&](std::size_t done) { return write_some(descriptor_, data + done, size - done); });
  if (!error) {
    write_behind_.appended(size);
  }
  return error;
}

std::error_code ReplacementFile::write_at(std::uint64_t offset, const char* data, std::size_t size) noexcept {
  return all_of(size, std::errc::no_space_on_device,
                [&](std::size_t done) { return write_some_at(descriptor_, offset + done, data + done, size - done); });
}

std::error_code ReplacementFile::copy_from(int descriptor, std::uint64_t offset, std::uint64_t size) noexcept {
#ifdef __linux__
  bool any = false;
  auto from = static_cast<off_t>(offset);
  while (size > 0) {
    const auto copied = ::copy_file_range(descriptor, &from, descriptor_, nullptr, size, 0);
    if (copied < 0 && errno == EINTR) {
      continue;
    }
    if (copied < 0 && !any && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
      return std::make_error_code(std::errc::not_supported);
    }
    if (copied < 0) {
      return last_error();
    }
    if (copied == 0) {
      return std::make_error_code(std::errc::io_error);
    }
    any = true;
    size -= static_cast<std::uint64_t>(copied);
    write_behind_.appended(static_cast<std::uint64_t>(copied));
  }
  return {};
#else
  (void)descriptor;
  (void)offset;
  (void)size;
  return std::make_error_code(std::errc::not_supported);
#endif
}

std::error_code ReplacementFile::read(std::uint64_t offset, char* data, std::size_t size) const noexcept {
  return all_of(size, std::errc::io_error,
                [&](std::size_t done) { return read_some(descriptor_, offset + done, data + done, size - done); });
}

const fs::path& ReplacementFile::temporary_name() {
#ifdef O_TMPFILE
  if (!temporary_.empty()) {
    return temporary_;
  }
  const auto proc_name = "/proc/self/fd/" + std::to_string(descriptor_);
  temporary_ = free_temporary_name(target_, [&](const fs::path& name) {
    return ::linkat(AT_FDCWD, proc_name.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  });
#endif
  return temporary_;
}

void ReplacementFile::commit() {
  if (write_behind_.failure()) {
    throw fs::filesystem_error("cannot write the output file", target_, write_behind_.failure());
  }
  if (sync_to_disk(descriptor_) != 0) {
    throw fs::filesystem_error("cannot write the output file", target_, last_error());
  }
  temporary_name();
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (close_file(descriptor) != 0) {
    throw fs::filesystem_error("cannot write the output file", target_, last_error());
  }
  check_may_replace(target_);
  std::error_code error;
  const auto existing = fs::status(system_path(target_), error);
  if (!error && fs::exists(existing)) {
    fs::permissions(system_path(temporary_), existing.permissions(), fs::perm_options::replace, error);
  }
  if (!error || error == std::errc::no_such_file_or_directory) {
    error = replace(temporary_, target_);
  }
  if (error && in_use(error, target_)) {
    throw std::runtime_error("cannot replace the output file, which another program is using: " +
                             narrow_name(target_));
  }
  if (error) {
    throw fs::filesystem_error("cannot replace the output file", target_, error);
  }
  committed_ = true;
}

}  // namespace folder_merge
