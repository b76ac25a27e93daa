#include "merged_file.hpp"

#include "files/file_snapshot.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace folder_merge::pdf {
namespace {

constexpr std::size_t kBufferSize = 256u << 10;

// Reads back of objects this small are kept, up to this much in all.
constexpr std::size_t kMaxKeptRead = 4096;
constexpr std::size_t kKeptReadsSize = 256u << 10;

// What a cross-reference table can hold: ten digits of offset.
constexpr std::uint64_t kMaxOffset = 9'999'999'999ULL;

// The version is written over once the file is complete.
constexpr std::string_view kHeader = "%PDF-1.3\n%\xbf\xf7\xa2\xfe\n";
constexpr std::size_t kVersionOffset = 5;
constexpr std::size_t kVersionSize = 3;

constexpr std::size_t kEntrySize = 20;

// The cross-reference table's entry of an object that begins at `begin`:
// "0000012345 00000 n \n". An object never written (0) is free: readers take
// references to it as null.
std::string_view table_entry(std::uint64_t begin, char (&entry)[kEntrySize]) {
  std::memcpy(entry, "0000000000 00000 n \n", kEntrySize);
  entry[17] = begin ? 'n' : 'f';
  for (int digit = 9; digit >= 0 && begin > 0; --digit, begin /= 10) {
    entry[digit] = static_cast<char>('0' + begin % 10);
  }
  return std::string_view(entry, kEntrySize);
}

}  // namespace

MergedFile::MergedFile(ReplacementFile& file) : file_(file) {
  buffer_.reserve(kBufferSize + 4096);
  // The comment's bytes above 127 tell transfer programs that the file is binary.
  write(kHeader);
}

int MergedFile::reserve() {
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
  const auto size = offset_ + buffer_.size() - body_begin(open_);
  body_sizes_.at(static_cast<std::size_t>(open_) - 1) =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(size, kUnknownSize));
  write("\nendobj\n");
}

std::uint64_t MergedFile::body_begin(int number) const {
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
  if (offset + size > offset_) {
    flush();
  }
  if (auto error = file_.read(offset, data, size)) {
    throw std::filesystem::filesystem_error("cannot read back the output file", file_.target(), error);
  }
  if (small) {
    if (kept_reads_size_ + size > kKeptReadsSize) {
      kept_reads_.clear();
      kept_reads_size_ = 0;
    }
    kept_reads_[offset].assign(data, size);
    kept_reads_size_ += size;
  }
}

void MergedFile::finish(const std::string& trailer_entries, const std::string& version) {
  const auto table = offset_ + buffer_.size();
  write("xref\n0 " + std::to_string(begins_.size() + 1) + "\n0000000000 65535 f \n");
  char entry[kEntrySize];
  for (const auto begin : begins_) {
    if (begin > kMaxOffset) {
      throw std::runtime_error("the merged document would be larger than a PDF file can be");
    }
    write(table_entry(begin, entry));
  }
  write("trailer\n<< /Size " + std::to_string(begins_.size() + 1) + " " + trailer_entries + " >>\nstartxref\n" +
        std::to_string(table) + "\n%%EOF\n");
  flush();
  if (version.size() == kVersionSize) {
    if (auto error = file_.write_at(kVersionOffset, version.data(), version.size())) {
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
