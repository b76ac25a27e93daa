// Decryption by the standard security handler with the empty user password,
// for what qpdf leaves encrypted or reads wrongly: the embedded files of a
// file whose encryption covers them alone (/EFF), and files whose AES key is
// shorter than 128 bits.
#pragma once

#include "value.hpp"

#include <optional>
#include <string>

namespace folder_merge::pdf {

class StoredObjects;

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
// dictionary `encrypt` (revisions 2 to 4) of a file whose /ID begins with
// `first_id`, its length the one that the crypt filter `filter` says, else
// the dictionary; none when the empty password is not the user's.
std::optional<std::string> empty_password_key(const Value& encrypt, const Value& filter, const std::string& first_id);

// Data of object `number` `generation`, a string's bytes or a stream's,
// decrypted with `key` as the crypt filter `filter` says (/V2, RC4; /AESV2,
// AES); none for another method or data that does not decrypt.
std::optional<std::string> decrypted(const std::string& data, const std::string& key, int number, int generation,
                                     const Value& filter);

// Object `number` `generation` of `reader` decrypted as `how` says, written
// as "N G obj ... endobj": its strings, and a stream's data, which keeps its
// other filters. A string that does not decrypt stays as stored; throws
// NotVouched for a stream that does not, or one larger than a bound.
std::string decrypted_object(StoredObjects& reader, int number, int generation, const Decryption& how);

}  // namespace folder_merge::pdf
