// Decryption by the standard security handler with the empty user password,
// for what qpdf leaves encrypted: the embedded files of a file whose
// encryption covers them alone (/EFF).
#pragma once

#include "value.hpp"

#include <optional>
#include <string>

namespace folder_merge::pdf {

// The file key that the empty user password gives, for the encryption
// dictionary `encrypt` (revisions 2 to 4) of a file whose /ID begins with
// `first_id`; none when the empty password is not the user's.
std::optional<std::string> empty_password_key(const Value& encrypt, const std::string& first_id);

// Stream data of object `number` `generation`, decrypted with `key` as the
// crypt filter `filter` says (/V2, RC4; /AESV2, AES); none for another
// method or data that does not decrypt.
std::optional<std::string> decrypted(const std::string& data, const std::string& key, int number, int generation,
                                     const Value& filter);

// A string's bytes, from the string as stored.
std::string string_bytes(const Value& string);

}  // namespace folder_merge::pdf
