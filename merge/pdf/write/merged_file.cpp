/*
 * Appends numbered objects to the output through a 256 KiB buffer, noting where each begins and
 * how long its body is. A number comes from reserve(), begin_object() and end_object() then frame
 * its bytes, and finish() comes last, turning the noted positions into the cross-reference
 * section. offset_ counts the bytes already passed to the file, so offset_ + buffer_.size() is the
 * position of the next byte.
 */
#include "pdf/write/merged_file.hpp"

#include "files/file_snapshot.hpp"
#include "pdf/write/cross_reference_writing.hpp"

#include <algorithm>
#include <filesystem>

namespace folder_merge::pdf {
namespace {

constexpr std::size_t kBufferSize = 256u << 10;

// Reads back of objects this small are kept, up to this much in all.
constexpr std::size_t kMaxKeptRead = 4096;
constexpr std::size_t kKeptReadsSize = 256u << 10;

// The version is written over once the file is complete.
constexpr std::string_view kHeader = "%PDF-1.3\n%\xbf\xf7\xa2\xfe\n";
constexpr std::size_t kVersionOffset = 5;
constexpr std::size_t kVersionSize = 3;

}  // namespace

MergedFile::MergedFile(ReplacementFile& file) : file_(file) {
  buffer_.reserve(kBufferSize + 4096);
  // The comment's bytes above 127 tell transfer programs that the file is binary.
  write(kHeader);
}

int MergedFile::reserve() {
  // Both lists grow together: object N is at index N - 1 in each, and the first number given is 1.
  begins_.push_back(0);
  body_sizes_.push_back(0);
  return static_cast<int>(begins_.size());
}

void MergedFile::begin_object(int number) {
  begins_.at(static_cast<std::size_t>(number) - 1) = offset_ + buffer_.size();
  write(std::to_string(number) + " 0 obj\n");
  open_ = number;
}

void MergedFile::write(std::string_view bytes) {
  // Flushing first keeps the order, since a piece of 256 KiB or more goes straight to the file
  // below. With 200 KiB buffered, a piece of 100 KiB empties the buffer and is then buffered
  // itself.
  if (buffer_.size() + bytes.size() > kBufferSize) {
    flush();
  }
  if (bytes.size() >= kBufferSize) {
    if (auto error = file_.write(bytes.data(), bytes.size())) {
      throw std::filesystem::filesystem_error("cannot write the output file", file_.target(), error);
    }
    offset_ += bytes.size();
  } else {
    buffer_.append(bytes);
  }
}

bool MergedFile::copy(int descriptor, std::uint64_t offset, std::uint64_t size, const std::string& name) {
  // The copied range bypasses the buffer, so buffered bytes have to go first. On false offset_ has
  // not moved past this flush, and the caller can still write() the same data.
  flush();
  const auto error = file_.copy_from(descriptor, offset, size);
  if (error == std::errc::not_supported) {
    return false;
  }
  if (error == std::errc::io_error) {
    throw changed_during_merge(name);
  }
  if (error) {
    throw std::filesystem::filesystem_error("cannot write the output file", file_.target(), error);
  }
  offset_ += size;
  return true;
}

void MergedFile::end_object() {
  // Taken before the closing line is written, so the line break before endobj is not counted.
  const auto size = offset_ + buffer_.size() - body_begin(open_);
  body_sizes_.at(static_cast<std::size_t>(open_) - 1) =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(size, kUnknownSize));
  write("\nendobj\n");
}

std::uint64_t MergedFile::body_begin(int number) const {
  // The opening line's length is worked out from the number's digits and must match what
  // begin_object() writes: object 12 begun at 1000 has its body at 1009.
  const auto begin = begins_.at(static_cast<std::size_t>(number) - 1);
  return begin + std::to_string(number).size() + std::string_view(" 0 obj\n").size();
}

std::optional<std::uint64_t> MergedFile::body_size(int number) const {
  const auto size = body_sizes_.at(static_cast<std::size_t>(number) - 1);
  return size == kUnknownSize ? std::nullopt : std::optional<std::uint64_t>(size);
}

void MergedFile::read_back(std::uint64_t offset, char* data, std::size_t size) {
  // Most objects compared are recent enough to be in the buffer still.
  if (offset >= offset_) {
    buffer_.copy(data, size, static_cast<std::size_t>(offset - offset_));
    return;
  }
  // An object of one document is compared again with each document that
  // has one equal to it: its bytes are kept, not read anew each time.
  const bool small = size <= kMaxKeptRead;
  if (small) {
    const auto kept = kept_reads_.find(offset);
    if (kept != kept_reads_.end() && kept->second.size() == size) {
      kept->second.copy(data, size);
      return;
    }
  }
  // A range that begins in the file but ends in the buffer can be read from neither alone.
  if (offset + size > offset_) {
    flush();
  }
  if (auto error = file_.read(offset, data, size)) {
    throw std::filesystem::filesystem_error("cannot read back the output file", file_.target(), error);
  }
  if (small) {
    // All kept reads go at once when the next would pass the limit: 64 reads of 4096 bytes fill
    // it, the 65th clears it.
    if (kept_reads_size_ + size > kKeptReadsSize) {
      kept_reads_.clear();
      kept_reads_size_ = 0;
    }
    kept_reads_[offset].assign(data, size);
    kept_reads_size_ += size;
  }
}

void MergedFile::finish(const std::string& trailer_entries, const std::string& version) {
  const bool stream = write_cross_reference(begins_, offset_ + buffer_.size(), trailer_entries,
                                            [this](std::string_view bytes) { write(bytes); });
  flush();
  // Only a version of three characters fits over the header's; with another length and no stream,
  // 1.3 stays.
  auto header_version = version.size() == kVersionSize ? std::string_view(version) : std::string_view();
  // ("1.5" comes before "1.7" and "2.0" as text too.)
  if (stream && (header_version.empty() || header_version < kStreamVersion)) {
    header_version = kStreamVersion;
  }
  if (!header_version.empty()) {
    if (auto error = file_.write_at(kVersionOffset, header_version.data(), header_version.size())) {
      throw std::filesystem::filesystem_error("cannot write the output file", file_.target(), error);
    }
  }
}

void MergedFile::flush() {
  if (buffer_.empty()) {
    return;
  }
  if (auto error = file_.write(buffer_.data(), buffer_.size())) {
    throw std::filesystem::filesystem_error("cannot write the output file", file_.target(), error);
  }
  offset_ += buffer_.size();
  buffer_.clear();
}

}  // namespace folder_merge::pdf
