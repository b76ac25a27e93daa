// An encrypted file as the reader reads it: each object that the standard
// security handler encrypts, decrypted with the empty user password, is
// appended after the file with a cross-reference section that lists it
// there and a trailer that names no encryption, its /Prev the file's own
// sections. Objects left as stored (the encryption dictionary,
// cross-reference streams, the metadata where /EncryptMetadata is false,
// what an /Identity crypt filter covers, objects in object streams, whose
// stream is decrypted) keep their places.
#pragma once

#include "cross_reference.hpp"

#include <cstdint>
#include <string>

namespace folder_merge::pdf {

struct DecryptedTail {
  std::string bytes;  // appended to the file
  std::string how;    // the handler's revision and methods, such as "revision 6, AES-256"
};

// What, appended to the encrypted `file`, gives it its objects decrypted.
// Throws NotVouched (kNeedsPassword where the empty password is not the
// user's) for another handler, a method not known, an object that does not
// decrypt, or a tail of more than `max_bytes`.
DecryptedTail decrypted_tail(ByteSource& file, std::uint64_t max_bytes);

// What NotVouched says of a file that the empty password does not open.
inline constexpr const char* kNeedsPassword = "encryption that needs a password";

}  // namespace folder_merge::pdf
