// What an object says, written out so that it can be compared with what an
// object of another document says.
#pragma once

#include "pdf/read/document_values.hpp"

#include <optional>
#include <string>

namespace folder_merge {

// The same for two values (of one document or two) when they are equal all
// the way down, through the objects they refer to in `values`: the same
// values, dictionaries with the same keys, arrays in the same order,
// streams with the same dictionary and the same bytes as stored (which only
// a hash of them stands for). Which objects are indirect does not count,
// nor a stream's /Length, nor a key whose value is null. None for a
// structure too large or too deep to write out, which is then equal to
// nothing. Reads stream data; throws what reading it throws.
std::optional<std::string> content_digest(const pdf::Value& value, const pdf::DocumentValues& values);

}  // namespace folder_merge
