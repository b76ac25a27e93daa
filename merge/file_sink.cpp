/*
 * Collects the writer's small pieces in a buffer of 1 MiB and passes them to the output file in
 * order. The first error stays in failure_, where later writes see it and do nothing, until
 * check() throws it.
 */
#include "file_sink.hpp"

#include <filesystem>

namespace folder_merge {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;

}  // namespace

FileSink::FileSink(ReplacementFile& file) : Pipeline("output file", nullptr), file_(file) {
  buffer_.reserve(kBufferSize);
}

void FileSink::write(unsigned char const* data, size_t size) {
  const auto* bytes = reinterpret_cast<const char*>(data);
  // What is buffered goes out first, so that a large piece passed on directly cannot overtake it.
  if (buffer_.size() + size > kBufferSize) {
    flush();
  }
  if (size >= kBufferSize) {
    pass_on(bytes, size);
  } else {
    buffer_.insert(buffer_.end(), bytes, bytes + size);
  }
}

void FileSink::finish() { flush(); }

void FileSink::check() const {
  if (failure_) {
    throw std::filesystem::filesystem_error("cannot write the output file", file_.target(), failure_);
  }
}

void FileSink::flush() {
  pass_on(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void FileSink::pass_on(const char* data, std::size_t size) {
  if (!failure_) {
    failure_ = file_.write(data, size);
  }
}

}  // namespace folder_merge
