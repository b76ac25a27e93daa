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

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/FileInputSource.hh>
#include <qpdf/InputSource.hh>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace folder_merge {

class BudgetedFileSource;

// Opens `open_name` for reading; throws qpdf's QPDFSystemError naming the
// file `name`.
FILE* open_for_reading(const std::string& name, const std::string& open_name);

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

class BudgetedFileSource final : public InputSource {
 public:
  // Opens nothing yet; an open failure is reported by the first read, with
  // qpdf's own text. `name` is the file's name in messages, `open_name` the
  // name it is opened by (the same, or its system form for a long path).
  // `contents`, when given, is the whole file, read from memory until
  // drop_contents().
  BudgetedFileSource(std::string name, std::string open_name, OpenFileBudget& budget, FileContents contents = {});
  BudgetedFileSource(const BudgetedFileSource&) = delete;
  BudgetedFileSource& operator=(const BudgetedFileSource&) = delete;
  ~BudgetedFileSource() override;

  qpdf_offset_t findAndSkipNextEOL() override;
  const std::string& getName() const override { return name_; }
  qpdf_offset_t tell() override;
  void seek(qpdf_offset_t offset, int whence) override;
  void rewind() override;
  size_t read(char* buffer, size_t length) override;
  void unreadCh(char ch) override;

  // From now on reads go to the file.
  void drop_contents();

  // The whole file while reads go to memory; empty once they go to the file.
  std::string_view contents() const {
    return memory_ ? std::string_view(contents_.bytes.get(), contents_.size) : std::string_view();
  }

  // The open file's descriptor, for copies the system makes itself; -1 while
  // reads go to memory.
  int descriptor();

 private:
  friend class OpenFileBudget;
  // The memory while there is one, else the file, opened as needed.
  InputSource& active();
  // Keeps this source's own record of the position in step with the file's.
  template <class Result>
  Result synced(Result result);
  void close();

  std::string name_;
  std::string open_name_;
  OpenFileBudget& budget_;
  std::vector<char> read_buffer_;  // the open file's, lent by the budget; outlives it
  std::unique_ptr<FileInputSource> file_;
  FILE* stream_ = nullptr;  // file_'s
  qpdf_offset_t offset_ = 0;
  FileContents contents_;
  std::unique_ptr<Buffer> contents_view_;
  std::unique_ptr<BufferInputSource> memory_;
};

}  // namespace folder_merge
