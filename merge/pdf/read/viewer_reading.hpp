// An object whose syntax PDF does not allow, read as viewers read it past
// what is wrong in it (the rules of pdf.js's and poppler's parsers): where
// a dictionary's key should be, anything but a name is passed over; a
// keyword that is none of PDF's (true, false, null, R) is passed over in an
// array, and is no value in a dictionary (its key then has none); a closing
// bracket that closes nothing open is passed over, and what is still open
// at the end is closed. A number written with an exponent ("1e308") is such
// a keyword. Only the repair of one object's value: a stream's dictionary
// is not read so, its data being where the syntax says.
#pragma once

#include "pdf/syntax/value.hpp"

#include <cstddef>
#include <string_view>

namespace folder_merge::pdf {

// Of the bytes an object begins, this many at most are read so: far more
// than the damaged object of a real file holds, and few enough that a file
// of many damaged objects is read in bounded time.
inline constexpr std::size_t kMaxViewersReading = 64u << 10;

// The value of the indirect object numbered `number` and `generation`
// that `bytes` begin with ("N G obj", its value, then "endobj", the next
// object's "N G obj" or the end of the bytes), read as viewers read it; false where the bytes do not begin
// so, or hold a stream.
bool read_as_viewers_do(std::string_view bytes, int number, int generation, Value& value);

// The same for a value alone, such as a member of an object stream.
bool read_value_as_viewers_do(std::string_view bytes, Value& value);

}  // namespace folder_merge::pdf
