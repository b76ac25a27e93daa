// What a repair finds in a file's bytes by their keywords alone, where what
// the file says of them (its index, a stream's /Length) cannot be trusted:
// the "N G obj" that begins each object, and the end of a stream's data.
#pragma once

#include "pdf/read/cross_reference.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace folder_merge::pdf {

// An object's "N G obj", where it begins.
struct ObjectHeader {
  int number = 0;
  int generation = 0;
  std::uint64_t offset = 0;  // of its first digit, in the bytes searched
};

// The most bytes an "N G obj" takes that object_header_before finds: the
// bytes searched need this much before an "obj" for its numbers.
inline constexpr std::size_t kMaxObjectHeader = 40;

// Whether the word that ends at `end` (exclusive) of `bytes` ends there:
// what follows is no regular character, or nothing.
bool ends_word(std::string_view bytes, std::size_t end);

// The "N G obj" whose "obj" begins at `obj` in `bytes`, if the bytes before
// it are its numbers (a number of at most 10 digits, above 0, a generation
// of at most 65535, each after a few white spaces).
std::optional<ObjectHeader> object_header_before(std::string_view bytes, std::size_t obj);

// Where the data of a stream whose data begins at `data_begin` of `file`
// ends, as viewers find it when the stream's /Length does not lead to
// "endstream": at the last "endstream" before the next object's "N G obj"
// (or the end of the file), white space before it no part of the data
// (but for NUL bytes, which data may end with). So an "endobj" or
// "endstream" that the data holds as text is data. None when no
// "endstream" closes the stream, or when finding it would read more than
// `budget` bytes, which it takes what it reads from.
std::optional<std::uint64_t> stream_data_end(ByteSource& file, std::uint64_t data_begin, std::uint64_t& budget);

}  // namespace folder_merge::pdf
