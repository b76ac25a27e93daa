// Decryption by the standard security handler (revisions 2 to 6) with the
// empty user password: the file key it gives, and the strings and stream
// data of an object decrypted by the crypt filter that covers them (RC4,
// AES-128, AES-256). The primitives are nettle's.
#pragma once

#include "pdf/read/cross_reference.hpp"
#include "pdf/syntax/value.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace folder_merge::pdf {

class Reader;

// How a file's objects are decrypted: the file key, and the crypt filters
// of its streams and of its strings, null where they are as stored.
struct Decryption {
  std::string key;
  Value streams;
  Value strings;
};

// The key length, in bits, of the encryption dictionary `encrypt` as viewers
// read it: the /Length of the crypt filter `filter`, else its own (given in
// bits, or by some writers in bytes), else its version's default.
long long key_bits(const Value& encrypt, const Value& filter);

// The file key that the empty user password gives, for the encryption
// dictionary `encrypt` of a file whose /ID begins with `first_id`: for
// revisions 2 to 4 its length the one that the crypt filter `filter` says,
// else the dictionary; for revisions 5 and 6 the 32 bytes of AES-256. None
// when the empty password is not the user's, or for another handler.
std::optional<std::string> empty_password_key(const Value& encrypt, const Value& filter,
                                              const std::string& first_id);

// The crypt filter named `name` (a name, or null for the default) of the
// encryption dictionary `encrypt`: its dictionary in /CF, or, for
// /Identity and for none, a filter that leaves data as stored.
Value crypt_filter(const Value& encrypt, const Value& name);

// Whether the encryption dictionary `encrypt` covers the metadata streams
// (unless /EncryptMetadata is false).
bool encrypts_metadata(const Value& encrypt);

// Whether the crypt filter `filter` leaves data as stored (/Identity).
bool leaves_as_stored(const Value& filter);

// The embedded file streams that `value` names through the /EF of a file
// specification it is or holds, added to `files` as number and generation.
void collect_embedded_files(const Value& value, std::set<std::pair<int, int>>& files);

// Data of object `number` `generation`, a string's bytes or a stream's,
// decrypted with `key` as the crypt filter `filter` says (/V2, RC4; /AESV2,
// AES-128; /AESV3, AES-256; /None, as stored); none for another method or
// AES data that is not whole blocks after its IV, which viewers leave as
// it is stored.
std::optional<std::string> decrypted(const std::string& data, const std::string& key, int number,
                                     int generation, const Value& filter);

// A stream's stored data, decrypted as it is read, piece by piece: AES from
// the block before the piece on, RC4 from where the last read ended (else
// from the start of the data).
class DecryptedStream {
 public:
  // The `length` bytes at `offset` of `file` (which outlives this), the data
  // of object `number` `generation`, decrypted by the crypt filter `filter`
  // with the file key `key`; AES data as viewers read it (the whole blocks
  // after the IV, the last one's padding removed where it is padding).
  // Throws NotVouched for a method not known.
  DecryptedStream(ByteSource& file, std::uint64_t offset, std::uint64_t length, const std::string& key,
                  int number, int generation, const Value& filter);
  DecryptedStream(DecryptedStream&&) noexcept;
  DecryptedStream& operator=(DecryptedStream&&) noexcept;
  ~DecryptedStream();

  // The size of the data decrypted.
  std::uint64_t size() const { return size_; }
  // Reads up to `size` bytes at `at` of the data decrypted; fewer at its end
  // or where the file gives fewer.
  std::size_t read_at(std::uint64_t at, char* data, std::size_t size);

 private:
  enum class Method : std::uint8_t { AsStored, Rc4, Aes };
  struct Rc4;
  std::size_t read_aes(std::uint64_t at, char* data, std::size_t size);
  std::size_t read_rc4(std::uint64_t at, char* data, std::size_t size);

  ByteSource* file_;
  std::uint64_t offset_;
  std::uint64_t length_;
  std::uint64_t size_ = 0;
  Method method_ = Method::AsStored;
  std::string key_;           // the data's own
  std::unique_ptr<Rc4> rc4_;  // where the last read ended, while within the data
};

// Object `number` `generation` of `reader` decrypted as `how` says: its
// head, "N G obj", its value (strings decrypted; for a stream, /Length its
// data's decrypted size) and a stream's "stream" line; a stream's data,
// which keeps its other filters; and what ends it. A stream whose /Filter
// begins with /Crypt is decrypted by the crypt filter its parameters name
// (`encrypt`'s), the /Crypt step dropped. A string that does not decrypt
// stays as stored; throws NotVouched for an object that cannot be read, or
// a stream encrypted by a method not known.
struct DecryptedObject {
  std::string head;
  std::optional<DecryptedStream> data;
  std::string end;
};
DecryptedObject decrypted_parts(Reader& reader, int number, int generation, const Decryption& how,
                                const Value& encrypt = {});

// The same written whole, as "N G obj ... endobj"; throws NotVouched also
// for a stream larger than a bound.
std::string decrypted_object(Reader& reader, int number, int generation, const Decryption& how,
                             const Value& encrypt = {});

}  // namespace folder_merge::pdf
