// Where each object of a PDF file is, as the file's cross-reference sections
// say: classic tables, cross-reference streams, both at once (a hybrid
// file), and the chain of sections that incremental updates leave behind,
// the newest entry of an object winning. Nothing else of the file is read.
#pragma once

#include "pdf/syntax/value.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace folder_merge::pdf {

// A file's bytes, read at any offset.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes at `offset`; fewer at the end of the file.
  virtual std::size_t read_at(std::uint64_t offset, char* data, std::size_t size) = 0;
  virtual std::uint64_t file_size() = 0;
  // The whole file, where it is held in memory and read without copies;
  // empty where it is not.
  virtual std::string_view held() { return {}; }
  // Whether each byte is the open file's at the same offset, which the
  // system may copy itself; not where bytes are made up after the file.
  virtual bool is_open_file() { return true; }
};

// A file's bytes held in memory.
class BytesInMemory final : public ByteSource {
 public:
  explicit BytesInMemory(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t read_at(std::uint64_t offset, char* data, std::size_t size) override {
    return offset < bytes_.size() ? bytes_.copy(data, size, static_cast<std::size_t>(offset)) : 0;
  }
  std::uint64_t file_size() override { return bytes_.size(); }
  std::string_view held() override { return bytes_; }

 private:
  std::string bytes_;
};

// The reader does not vouch for the file: it is encrypted, or its
// cross-reference sections are missing, damaged or of a kind the reader
// does not know. what() says which.
class NotVouched : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What NotVouched says of an encrypted file, and of one with no "startxref".
inline constexpr const char* kEncrypted = "encrypted";
inline constexpr const char* kNoStartxref = "no startxref";

struct ObjectPlace {
  enum class Kind : std::uint8_t { Missing, Free, InFile, InStream };
  Kind kind = Kind::Missing;
  std::uint16_t generation = 0;  // in the file (at most 65535); an object in a stream has 0
  std::uint32_t index = 0;       // in its object stream
  std::uint64_t offset = 0;      // in the file; for an object in a stream, the stream's number
};

// The version that the header at the very start of `file` declares ("1.7"),
// read as qpdf reads it: digits, a dot, digits; none where the file does
// not begin with such a header.
std::optional<std::string> header_version(ByteSource& file);

// One more than the greatest object number the reader takes in a file of
// `size` bytes: each object takes some bytes of the file, and a number far
// past them is no real one (it would make the table of places huge); but
// a small file may number its few objects sparsely.
std::size_t object_numbers_held(std::uint64_t size);

// Whether an encrypted file is read, by a caller that decrypts what it
// reads, or refused (NotVouched, kEncrypted).
enum class Encrypted : bool { Refused, Read };

class CrossReference {
 public:
  // Reads every cross-reference section of `file`, from the one that
  // "startxref" names back through each /Prev. Throws NotVouched.
  explicit CrossReference(ByteSource& file, Encrypted encrypted = Encrypted::Refused);

  // Where object `number` of `generation` is; null when it is free, missing
  // or of another generation (a reference to it is a reference to null).
  const ObjectPlace* find(int number, int generation) const;
  // Where object `number` is, of whichever generation; null when it is free
  // or missing.
  const ObjectPlace* find(int number) const;

  // Object `number`'s entry, of whatever generation; missing past the end.
  ObjectPlace entry(int number) const {
    return number > 0 && number < end() ? places_[static_cast<std::size_t>(number)] : ObjectPlace{};
  }

  // The newest section's trailer dictionary.
  const Value& trailer() const { return trailer_; }

  // One more than the greatest object number any section lists.
  int end() const { return static_cast<int>(places_.size()); }

  // The offset of the newest section, which "startxref" names.
  std::uint64_t start() const { return start_; }

 private:
  ObjectPlace& place(long long number);

  std::vector<ObjectPlace> places_;  // by object number
  std::size_t max_objects_ = 0;
  Value trailer_;
  std::uint64_t start_ = 0;
};

}  // namespace folder_merge::pdf
