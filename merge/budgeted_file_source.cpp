/*
 * Reads files through handles that are closed and reopened as needed, so that many sources can
 * exist while few files are open. Each operation that needs the file goes through open(), which
 * reopens it where it was left and reports the use to the shared budget. The budget may then close
 * another source, which keeps its position for its next use.
 */
#include "budgeted_file_source.hpp"

#include <algorithm>
#include <cstdio>

namespace folder_merge {

// open_ runs from least to most recently used. With max_open_ 2 and A, B open, using C closes A
// and leaves B, C.
void OpenFileBudget::used(BudgetedFileSource& source) {
  if (!open_.empty() && open_.back() == &source) {
    return;
  }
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

void OpenFileBudget::forget(const BudgetedFileSource& source) {
  const auto found = std::find(open_.begin(), open_.end(), &source);
  if (found != open_.end()) {
    open_.erase(found);
  }
}

BudgetedFileSource::BudgetedFileSource(std::string name, OpenFileBudget& budget)
    : name_(std::move(name)), budget_(budget) {}

BudgetedFileSource::~BudgetedFileSource() { budget_.forget(*this); }

FileInputSource& BudgetedFileSource::open() {
  if (!file_) {
    file_ = std::make_unique<FileInputSource>(name_.c_str());
    file_->seek(offset_, SEEK_SET);
    file_->setLastOffset(last_offset);
  }
  budget_.used(*this);
  return *file_;
}

template <class Result>
Result BudgetedFileSource::synced(Result result) {
  // Callers ask this object for the last offset, not file_, so it is copied over after each read.
  last_offset = file_->getLastOffset();
  return result;
}

void BudgetedFileSource::close() {
  offset_ = file_->tell();
  last_offset = file_->getLastOffset();
  file_.reset();
}

qpdf_offset_t BudgetedFileSource::findAndSkipNextEOL() { return synced(open().findAndSkipNextEOL()); }

qpdf_offset_t BudgetedFileSource::tell() { return file_ ? file_->tell() : offset_; }

void BudgetedFileSource::seek(qpdf_offset_t offset, int whence) {
  // An absolute seek needs no file: the offset is applied on reopening.
  if (whence == SEEK_SET && !file_) {
    offset_ = offset;
    return;
  }
  open().seek(offset, whence);
}

void BudgetedFileSource::rewind() { seek(0, SEEK_SET); }

size_t BudgetedFileSource::read(char* buffer, size_t length) { return synced(open().read(buffer, length)); }

void BudgetedFileSource::unreadCh(char ch) { open().unreadCh(ch); }

}  // namespace folder_merge
