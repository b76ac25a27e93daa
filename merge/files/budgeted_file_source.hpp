// Input files that share a small number of open files between them.
//
// A merge may read thousands of inputs, far more than a process may hold open
// (1024 or less on many systems, 512 C streams on Windows). Each is read in
// its turn, its objects and stream data copied, and not again; but a source
// that is closed and reopened between reads costs a system call trio per
// read. So each source stays open after a read until newer reads of other
// sources need the room, and the few read buffers pass from file to file.
//
// A small file can also be read whole first: parsing then reads memory, not
// the file in thousands of little seeks and reads.
#pragma once

#include "pdf/read/cross_reference.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace folder_merge {

class BudgetedFileSource;

// Opens `path` for reading; throws std::system_error, its text "open NAME:
// reason", naming the file `name`.
FILE* open_for_reading(const std::string& name, const std::filesystem::path& path);

// A C stream closed when this goes.
struct FileCloser {
  FILE* file;
  explicit FileCloser(FILE* opened) : file(opened) {}
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() { std::fclose(file); }
};

// Which sources are open, least recently read first. Must outlive its sources.
class OpenFileBudget {
 public:
  explicit OpenFileBudget(std::size_t max_open) : max_open_(max_open) {}
  OpenFileBudget(const OpenFileBudget&) = delete;
  OpenFileBudget& operator=(const OpenFileBudget&) = delete;

  // Closes every file still open; a source read again opens its file anew.
  void close_all();

 private:
  friend class BudgetedFileSource;
  // `source` has just been read; may close the least recently read other one.
  void used(BudgetedFileSource& source);
  void forget(const BudgetedFileSource& source);
  // A read buffer for a file being opened, and one given back by a file
  // closed: a few are made, and passed from file to file.
  std::vector<char> lend_buffer();
  void give_back(std::vector<char> buffer);

  std::size_t max_open_;
  std::vector<BudgetedFileSource*> open_;
  std::vector<std::vector<char>> free_buffers_;
};

// A file's bytes, read whole into room that is not cleared before.
struct FileContents {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
};

class BudgetedFileSource final : public pdf::ByteSource {
 public:
  // Opens nothing yet; an open failure is reported by the first read (see
  // open_for_reading). `name` is the file's name in messages, `path` the
  // path it is opened by (the same, or its system form for a long path),
  // `size` its size. `contents`, when given, is the whole file, read from
  // memory until drop_contents().
  BudgetedFileSource(std::string name, std::filesystem::path path, std::uint64_t size, OpenFileBudget& budget,
                     FileContents contents = {});
  BudgetedFileSource(const BudgetedFileSource&) = delete;
  BudgetedFileSource& operator=(const BudgetedFileSource&) = delete;
  ~BudgetedFileSource() override;

  // Throws std::system_error where the file cannot be opened or read.
  std::size_t read_at(std::uint64_t offset, char* data, std::size_t size) override;
  std::uint64_t file_size() override { return size_; }
  // The whole file while reads go to memory; empty once they go to the file.
  std::string_view held() override { return std::string_view(contents_.bytes.get(), contents_.size); }

  // The file's name in messages.
  const std::string& name() const { return name_; }

  // From now on reads go to the file.
  void drop_contents() { contents_ = FileContents{}; }

  // The open file's descriptor, for copies the system makes itself; -1 while
  // reads go to memory.
  int descriptor();

 private:
  friend class OpenFileBudget;
  // The file, opened as needed.
  FILE* active();
  void close();

  std::string name_;
  std::filesystem::path path_;
  std::uint64_t size_;
  OpenFileBudget& budget_;
  std::vector<char> read_buffer_;  // the open file's, lent by the budget; outlives it
  FILE* file_ = nullptr;
  std::uint64_t position_ = 0;  // where the open file's next read begins
  FileContents contents_;
};

}  // namespace folder_merge
