#include "files/budgeted_file_source.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace folder_merge {
namespace {

// The reader reads stream data in pieces; a buffer of this size turns the
// reads of a large image into a few large ones. (Larger, each seek out of
// the buffer would read more than it needs.)
constexpr std::size_t kReadBuffer = 64u << 10;

std::system_error system_failure(const std::string& what) {
  return std::system_error(errno, std::generic_category(), what);
}

bool seek_to(FILE* file, std::uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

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

FILE* open_for_reading(const std::string& name, const std::filesystem::path& path) {
#ifdef _WIN32
  FILE* file = _wfopen(path.c_str(), L"rb");
#else
  FILE* file = std::fopen(path.c_str(), "rb");
#endif
  if (!file) {
    throw system_failure("open " + name);
  }
  return file;
}

BudgetedFileSource::BudgetedFileSource(std::string name, std::filesystem::path path, std::uint64_t size,
                                       OpenFileBudget& budget, FileContents contents)
    : name_(std::move(name)), path_(std::move(path)), size_(size), budget_(budget), contents_(std::move(contents)) {}

BudgetedFileSource::~BudgetedFileSource() {
  budget_.forget(*this);
  if (file_) {
    close();
  }
}

std::size_t BudgetedFileSource::read_at(std::uint64_t offset, char* data, std::size_t size) {
  if (const auto memory = held(); !memory.empty()) {
    return offset < memory.size() ? memory.copy(data, size, static_cast<std::size_t>(offset)) : 0;
  }
  if (offset >= size_) {
    return 0;
  }
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset));
  FILE* file = active();
  if (offset != position_ && !seek_to(file, offset)) {
    throw system_failure("read " + name_);
  }
  const auto count = std::fread(data, 1, size, file);
  if (std::ferror(file)) {
    std::clearerr(file);
    position_ = static_cast<std::uint64_t>(-1);
    throw system_failure("read " + name_);
  }
  position_ = offset + count;
  return count;
}

FILE* BudgetedFileSource::active() {
  if (!file_) {
    FILE* file = open_for_reading(name_, path_);
    // (Given none, the C library picks its own size.)
    read_buffer_ = budget_.lend_buffer();
    std::setvbuf(file, read_buffer_.data(), _IOFBF, read_buffer_.size());
    file_ = file;
    position_ = 0;
  }
  budget_.used(*this);
  return file_;
}

void BudgetedFileSource::close() {
  std::fclose(file_);
  file_ = nullptr;
  // Thousands of closed sources wait for the write; none keeps a buffer.
  budget_.give_back(std::move(read_buffer_));
  read_buffer_.clear();
}

int BudgetedFileSource::descriptor() {
  if (!held().empty()) {
    return -1;
  }
  // The system copies from the descriptor's own position: the stream's
  // buffer is left behind.
  position_ = static_cast<std::uint64_t>(-1);
#ifdef _WIN32
  return _fileno(active());
#else
  return fileno(active());
#endif
}

}  // namespace folder_merge
