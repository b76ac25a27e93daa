// An encrypted file as the reader reads it: each object that the standard
// security handler encrypts, decrypted with the empty user password, is
// placed after the file, with a cross-reference section that lists it there
// and a trailer that names no encryption, its /Prev the file's own
// sections. Objects left as stored (the encryption dictionary,
// cross-reference streams, the metadata where /EncryptMetadata is false,
// what an /Identity crypt filter covers, objects in object streams, whose
// stream is decrypted) keep their places. The objects' heads are held in
// memory; their stream data is decrypted from the file as it is read.
#pragma once

#include "pdf/read/cross_reference.hpp"
#include "pdf/repair/file_decryption.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace folder_merge::pdf {

// What NotVouched says of a file that the empty password does not open.
inline constexpr const char* kNeedsPassword = "encryption that needs a password";

class DecryptedFile final : public ByteSource {
 public:
  // The encrypted `file` (which outlives this) with its objects decrypted.
  // Throws NotVouched (kNeedsPassword where the empty password is not the
  // user's) for another handler, a method not known, an object that does
  // not decrypt, or heads of more bytes than a bound.
  explicit DecryptedFile(ByteSource& file);
  DecryptedFile(const DecryptedFile&) = delete;
  DecryptedFile& operator=(const DecryptedFile&) = delete;

  std::size_t read_at(std::uint64_t offset, char* data, std::size_t size) override;
  std::uint64_t file_size() override { return size_; }
  // The decrypted data is no range of the open file.
  bool is_open_file() override { return false; }

  // The handler's revision and methods, such as "revision 6, AES-256".
  const std::string& how() const { return how_; }

 private:
  // A run of bytes after the file: held text, or a stream's data decrypted.
  struct Piece {
    std::uint64_t begin = 0;
    std::string text;
    std::optional<DecryptedStream> data;
    std::uint64_t size() const { return data ? data->size() : text.size(); }
  };
  friend class Decrypting;

  ByteSource& file_;
  std::vector<Piece> pieces_;
  std::uint64_t size_ = 0;
  std::string how_;
};

}  // namespace folder_merge::pdf
