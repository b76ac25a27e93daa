// The cross-reference section of the merged file, and its trailer: a table
// where every offset fits in the table's ten digits, else a cross-reference
// stream (PDF 1.5), whose entries hold offsets of any size. Either is written
// in pieces, entry by entry, however many objects the file has.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace folder_merge::pdf {

// Where each object of a file begins, by number - 1; 0 for an object never
// written, which the section lists as free (readers take references to it
// as null).
using ObjectBegins = std::deque<std::uint64_t>;

// The least version a file with a cross-reference stream declares.
inline constexpr std::string_view kStreamVersion = "1.5";

// Writes through `write` the section, which begins at `section` (after every
// object), and the trailer, whose entries besides /Size are `trailer_entries`
// (such as "/Root 1 0 R /ID [<...><...>]"). A stream takes the object number
// after the last of `begins`. Returns whether it wrote a stream.
bool write_cross_reference(const ObjectBegins& begins, std::uint64_t section, const std::string& trailer_entries,
                           const std::function<void(std::string_view)>& write);

}  // namespace folder_merge::pdf
