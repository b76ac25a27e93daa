// The merged PDF file as it is written, object by object, from its header
// to its cross-reference section and trailer.
#pragma once

#include "files/replacement_file.hpp"
#include "pdf/write/cross_reference_writing.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace folder_merge::pdf {

// A reference to object `number` of the merged file, as written: "12 0 R";
// "null" for 0, an object the file does not have.
inline std::string reference_text(int number) { return number ? std::to_string(number) + " 0 R" : "null"; }

class MergedFile {
 public:
  // Writes the header; nothing else yet.
  explicit MergedFile(ReplacementFile& file);
  MergedFile(const MergedFile&) = delete;
  MergedFile& operator=(const MergedFile&) = delete;

  // A new object number, for an object written later (or never: it is then
  // a free entry, which readers take as null).
  int reserve();

  // Starts object `number`; its bytes follow through write(), and
  // end_object() ends it.
  void begin_object(int number);
  void write(std::string_view bytes);
  // Appends `size` bytes of the file open as `descriptor` from `offset` on,
  // copied by the system; false, nothing written, where it cannot. Throws
  // std::runtime_error naming `name` when that file ends before.
  bool copy(int descriptor, std::uint64_t offset, std::uint64_t size, const std::string& name);
  void end_object();

  // Where the bytes after "N 0 obj" of a written object begin, and how many
  // there are before its "endobj"; none for a body of 4 GiB or more.
  std::uint64_t body_begin(int number) const;
  std::optional<std::uint64_t> body_size(int number) const;
  // Bytes written before, read back.
  void read_back(std::uint64_t offset, char* data, std::size_t size);

  // Writes the cross-reference section (a table, or a stream where the file
  // has grown past what a table can say) and the trailer, whose entries
  // besides /Size are `trailer_entries` (such as "/Root 1 0 R /ID
  // [<...><...>]"), and puts `version` ("1.7", known only now; at least
  // the version a stream needs) into the header.
  void finish(const std::string& trailer_entries, const std::string& version);

 private:
  static constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;

  void flush();

  ReplacementFile& file_;
  std::string buffer_;
  std::uint64_t offset_ = 0;           // of the buffer's first byte
  // Of each object, by number - 1: where it begins (0: never written) and
  // its body's size (kUnknownSize: too large to say). In blocks, not one
  // array: a merge of a million objects grows them without copying them.
  ObjectBegins begins_;
  std::deque<std::uint32_t> body_sizes_;
  int open_ = 0;
  // Bytes of small objects read back lately, by offset, and their size in all.
  std::unordered_map<std::uint64_t, std::string> kept_reads_;
  std::size_t kept_reads_size_ = 0;
};

}  // namespace folder_merge::pdf
