// A new file that takes the place of an existing one only once it is complete.
#pragma once

#include "files/write_behind.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace folder_merge {

class ReplacementFile {
 public:
  // Creates an empty temporary file, open for writing, in the folder of the
  // file that `target` names (links followed). Where the system allows it
  // (Linux) the file has no name until commit(), so that nothing is left
  // behind even when the process is killed; elsewhere its name does not end
  // in ".pdf". Throws std::filesystem::filesystem_error naming `target` when
  // `target` is a folder, an existing file the person may not write, or the
  // file cannot be created.
  explicit ReplacementFile(const std::filesystem::path& target);
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // Removes the temporary file unless commit() has succeeded.
  ~ReplacementFile();

  // Appends bytes; returns the system's reason (a full disk, say) when not
  // all of them could be written.
  std::error_code write(const char* data, std::size_t size) noexcept;

  // Writes over `size` bytes written before, from `offset` on.
  std::error_code write_at(std::uint64_t offset, const char* data, std::size_t size) noexcept;

  // Appends `size` bytes of the file open as `descriptor`, from `offset`
  // on, copied by the system without passing through the program where it
  // can (Linux); std::errc::not_supported where it cannot, nothing copied;
  // std::errc::io_error when that file ends before.
  std::error_code copy_from(int descriptor, std::uint64_t offset, std::uint64_t size) noexcept;

  // Reads back `size` bytes written before, from `offset` on.
  std::error_code read(std::uint64_t offset, char* data, std::size_t size) const noexcept;

  // The temporary file's name, given now where it has none yet (it is then
  // left behind should the process be killed, as where the system has no
  // unnamed files): for a file that is read back by its name.
  const std::filesystem::path& temporary_name();

  // The file the temporary one is to replace: `target` with links followed.
  const std::filesystem::path& target() const { return target_; }

  // Flushes the file to disk and renames it over the target, which keeps its
  // permission bits; a target the person may not write is refused. Throws
  // std::filesystem::filesystem_error; the target is then untouched.
  void commit();

 private:
  void close();

  std::filesystem::path target_;
  std::filesystem::path temporary_;  // empty while the file has no name
  int descriptor_ = -1;
  bool committed_ = false;
  // Writes the file to disk as it grows, so that commit() waits for the
  // last bytes alone; after descriptor_, which it reads.
  WriteBehind write_behind_;
};

}  // namespace folder_merge
