/*
 * Lets many inputs be read through qpdf's InputSource interface with few files open. A read goes
 * through active(), which uses the bytes in memory or else opens the file, restores the saved
 * position and reports to the shared budget, which may then close the source read longest ago. A
 * closed source keeps its offsets, so reading resumes where it stopped. The budget holds plain
 * pointers, so each source takes itself off the list when destroyed.
 */
#include "files/budgeted_file_source.hpp"

#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cstdio>

namespace folder_merge {
namespace {

// qpdf reads stream data in pieces of 10 KiB; a buffer of this size turns the
// reads of a large image into a few large ones instead of two per piece.
// (Larger, each seek out of the buffer would read more than it needs.)
constexpr std::size_t kReadBuffer = 64u << 10;

}  // namespace

void OpenFileBudget::used(BudgetedFileSource& source) {
  if (!open_.empty() && open_.back() == &source) {
    return;
  }
  // Taking it out first keeps each source in the list once. With max_open_ 2 and reads of A, B, A,
  // C the list goes A; A B; B A; B A C, and B is closed.
  forget(source);
  open_.push_back(&source);
  if (open_.size() > max_open_) {
    BudgetedFileSource* oldest = open_.front();
    open_.erase(open_.begin());
    oldest->close();
  }
}

void OpenFileBudget::close_all() {
  for (auto* source : open_) {
    source->close();
  }
  open_.clear();
}

std::vector<char> OpenFileBudget::lend_buffer() {
  if (free_buffers_.empty()) {
    return std::vector<char>(kReadBuffer);
  }
  auto buffer = std::move(free_buffers_.back());
  free_buffers_.pop_back();
  return buffer;
}

void OpenFileBudget::give_back(std::vector<char> buffer) {
  if (buffer.size() == kReadBuffer) {
    free_buffers_.push_back(std::move(buffer));
  }
}

void OpenFileBudget::forget(const BudgetedFileSource& source) {
  const auto found = std::find(open_.begin(), open_.end(), &source);
  if (found != open_.end()) {
    open_.erase(found);
  }
}

FILE* open_for_reading(const std::string& name, const std::string& open_name) {
  try {
    return QUtil::safe_fopen(open_name.c_str(), "rb");
  } catch (const QPDFSystemError& error) {
    throw QPDFSystemError("open " + name, error.getErrno());
  }
}

BudgetedFileSource::BudgetedFileSource(std::string name, std::string open_name, OpenFileBudget& budget,
                                       FileContents contents)
    : name_(std::move(name)), open_name_(std::move(open_name)), budget_(budget), contents_(std::move(contents)) {
  if (contents_.size > 0) {
    // The view and the source on it point into contents_ without copying, so drop_contents() lets
    // go of them before the bytes.
    contents_view_ =
        std::make_unique<Buffer>(reinterpret_cast<unsigned char*>(contents_.bytes.get()), contents_.size);
    memory_ = std::make_unique<BufferInputSource>(name_, contents_view_.get());
  }
}

BudgetedFileSource::~BudgetedFileSource() { budget_.forget(*this); }

void BudgetedFileSource::drop_contents() {
  if (memory_) {
    offset_ = memory_->tell();
    last_offset = memory_->getLastOffset();
    memory_.reset();
    contents_view_.reset();
    contents_ = FileContents{};
  }
}

InputSource& BudgetedFileSource::active() {
  if (memory_) {
    return *memory_;
  }
  if (!file_) {
    FILE* file = open_for_reading(name_, open_name_);
    // (Given none, the C library picks its own size.)
    read_buffer_ = budget_.lend_buffer();
    // setvbuf must come before any other use of the stream, so before the seek below.
    std::setvbuf(file, read_buffer_.data(), _IOFBF, read_buffer_.size());
    file_ = std::make_unique<FileInputSource>(name_.c_str(), file, true);
    stream_ = file;
    file_->seek(offset_, SEEK_SET);
    file_->setLastOffset(last_offset);
  }
  budget_.used(*this);
  return *file_;
}

template <class Result>
Result BudgetedFileSource::synced(Result result) {
  last_offset = memory_ ? memory_->getLastOffset() : file_->getLastOffset();
  return result;
}

void BudgetedFileSource::close() {
  offset_ = file_->tell();
  last_offset = file_->getLastOffset();
  // Closes the stream while its buffer is still here; only then may the buffer pass to another
  // file.
  file_.reset();
  stream_ = nullptr;
  // Thousands of closed sources wait for the write; none keeps a buffer.
  budget_.give_back(std::move(read_buffer_));
  read_buffer_.clear();
}

int BudgetedFileSource::descriptor() {
  if (memory_) {
    return -1;
  }
  // Opens the file if need be, which sets stream_. The descriptor holds only until this source is
  // closed, which a read of another source may do.
  active();
#ifdef _WIN32
  return _fileno(stream_);
#else
  return fileno(stream_);
#endif
}

qpdf_offset_t BudgetedFileSource::findAndSkipNextEOL() { return synced(active().findAndSkipNextEOL()); }

qpdf_offset_t BudgetedFileSource::tell() {
  if (memory_) {
    return memory_->tell();
  }
  return file_ ? file_->tell() : offset_;
}

void BudgetedFileSource::seek(qpdf_offset_t offset, int whence) {
  // While closed, an absolute seek is just noted for active() to apply later, so it opens nothing;
  // other kinds go to the file.
  if (whence == SEEK_SET && !memory_ && !file_) {
    offset_ = offset;
    return;
  }
  active().seek(offset, whence);
}

void BudgetedFileSource::rewind() { seek(0, SEEK_SET); }

size_t BudgetedFileSource::read(char* buffer, size_t length) { return synced(active().read(buffer, length)); }

void BudgetedFileSource::unreadCh(char ch) { active().unreadCh(ch); }

}  // namespace folder_merge
