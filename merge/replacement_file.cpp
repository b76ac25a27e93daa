#include "replacement_file.hpp"

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace folder_merge {
namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// The file that writing to `path` would change: a link is followed to the
// file it names, so that the link itself stays in place.
fs::path followed_links(fs::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) {
      return path;
    }
    const auto next = fs::read_symlink(path);
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  throw fs::filesystem_error("cannot write the output file", path,
                             std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

std::FILE* stream_for(int descriptor) {
#ifdef _WIN32
  std::FILE* stream = _fdopen(descriptor, "wb");
  if (stream == nullptr) {
    _close(descriptor);
  }
#else
  std::FILE* stream = ::fdopen(descriptor, "wb");
  if (stream == nullptr) {
    ::close(descriptor);
  }
#endif
  return stream;
}

// Opens a file that did not exist before, or returns null with errno set.
std::FILE* create_new(const fs::path& path) {
#ifdef _WIN32
  int descriptor = -1;
  if (_wsopen_s(&descriptor, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) {
    return nullptr;
  }
#else
  // 0666 lets the umask decide, as for any file a program creates.
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    return nullptr;
  }
#endif
  return stream_for(descriptor);
}

// An unnamed file in `folder`, or null with errno set; EOPNOTSUPP (and
// EISDIR from kernels that predate it) says the file system has no such files.
std::FILE* create_unnamed(const fs::path& folder) {
#ifdef O_TMPFILE
  const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  return descriptor < 0 ? nullptr : stream_for(descriptor);
#else
  (void)folder;
  errno = EOPNOTSUPP;
  return nullptr;
#endif
}

int sync_to_disk(std::FILE* stream) {
#ifdef _WIN32
  return _commit(_fileno(stream));
#else
  return ::fsync(::fileno(stream));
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

}  // namespace

ReplacementFile::ReplacementFile(const fs::path& target) : target_(followed_links(target)) {
  std::error_code error;
  if (fs::is_directory(target_, error)) {
    throw fs::filesystem_error("cannot write the output file", target_,
                               std::make_error_code(std::errc::is_a_directory));
  }
  stream_.reset(create_unnamed(target_.parent_path()));
  if (stream_) {
    return;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR) {
    throw fs::filesystem_error("cannot create the output file", target_, last_error());
  }
  temporary_ = free_temporary_name(target_, [this](const fs::path& name) {
    stream_.reset(create_new(name));
    return stream_ != nullptr;
  });
}

ReplacementFile::~ReplacementFile() {
  if (!committed_) {
    stream_.reset();
    if (!temporary_.empty()) {
      std::error_code ignored;
      fs::remove(temporary_, ignored);
    }
  }
}

void ReplacementFile::name_it() {
#ifdef O_TMPFILE
  const auto proc_name = "/proc/self/fd/" + std::to_string(::fileno(stream_.get()));
  temporary_ = free_temporary_name(target_, [&](const fs::path& name) {
    return ::linkat(AT_FDCWD, proc_name.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  });
#endif
}

void ReplacementFile::commit() {
  if (std::fflush(stream_.get()) != 0 || sync_to_disk(stream_.get()) != 0) {
    throw fs::filesystem_error("cannot write the output file", target_, last_error());
  }
  if (temporary_.empty()) {
    name_it();
  }
  if (std::fclose(stream_.release()) != 0) {
    throw fs::filesystem_error("cannot write the output file", target_, last_error());
  }
  std::error_code error;
  const auto existing = fs::status(target_, error);
  if (!error && fs::exists(existing)) {
    fs::permissions(temporary_, existing.permissions(), fs::perm_options::replace, error);
  }
  if (!error || error == std::errc::no_such_file_or_directory) {
    error.clear();
    fs::rename(temporary_, target_, error);
  }
  if (error) {
    throw fs::filesystem_error("cannot replace the output file", target_, error);
  }
  committed_ = true;
}

}  // namespace folder_merge
