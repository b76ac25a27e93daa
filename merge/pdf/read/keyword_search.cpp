#include "pdf/read/keyword_search.hpp"

#include "pdf/syntax/tokens.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace folder_merge::pdf {
namespace {

// A stream's data is searched in pieces of this size, each beginning a
// little before, so that the numbers of an "obj" at its start are in it.
constexpr std::size_t kPiece = 64u << 10;
constexpr std::string_view kEndstream = "endstream";

// The number of digits that end at `end` (exclusive), read into `value`.
std::size_t digits_before(std::string_view bytes, std::size_t end, long long& value) {
  std::size_t begin = end;
  while (begin > 0 && end - begin < 10 && bytes[begin - 1] >= '0' && bytes[begin - 1] <= '9') {
    --begin;
  }
  if (begin == end || (begin > 0 && bytes[begin - 1] >= '0' && bytes[begin - 1] <= '9') ||
      !whole_number(bytes.substr(begin, end - begin), value)) {
    return 0;
  }
  return end - begin;
}

std::size_t spaces_before(std::string_view bytes, std::size_t end) {
  std::size_t begin = end;
  while (begin > 0 && end - begin < 8 && is_space(bytes[begin - 1])) {
    --begin;
  }
  return end - begin;
}

// White space that ends a stream's data before its "endstream" is no part
// of it; a NUL is, as the last byte of an image's samples may be.
bool ends_data_as_space(char c) { return c != '\0' && is_space(c); }

// Where the white space before `end` begins, at `begin` at the earliest.
std::uint64_t before_spaces(ByteSource& file, std::uint64_t begin, std::uint64_t end) {
  char tail[64];
  while (end > begin) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof tail, end - begin));
    if (file.read_at(end - count, tail, count) != count) {
      return end;
    }
    for (auto at = count; at > 0; --at, --end) {
      if (!ends_data_as_space(tail[at - 1])) {
        return end;
      }
    }
  }
  return end;
}

}  // namespace

bool ends_word(std::string_view bytes, std::size_t end) { return end >= bytes.size() || !is_regular(bytes[end]); }

std::optional<ObjectHeader> object_header_before(std::string_view bytes, std::size_t obj) {
  long long generation = 0;
  long long number = 0;
  std::size_t at = obj;
  const auto space = spaces_before(bytes, at);
  at -= space;
  const auto generation_digits = space ? digits_before(bytes, at, generation) : 0;
  at -= generation_digits;
  const auto gap = generation_digits ? spaces_before(bytes, at) : 0;
  at -= gap;
  const auto number_digits = gap ? digits_before(bytes, at, number) : 0;
  at -= number_digits;
  if (!number_digits || (at > 0 && is_regular(bytes[at - 1])) || number <= 0 || generation > 65535 ||
      number > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return ObjectHeader{static_cast<int>(number), static_cast<int>(generation), at};
}

std::optional<std::uint64_t> stream_data_end(ByteSource& file, std::uint64_t data_begin, std::uint64_t& budget) {
  const auto size = file.file_size();
  std::optional<std::uint64_t> end;
  std::string piece;
  for (std::uint64_t at = data_begin; at < size; at += kPiece) {
    const auto start = at - std::min<std::uint64_t>(at - data_begin, kMaxObjectHeader);
    // Enough after the piece for a keyword that begins in it, and the byte
    // that ends it.
    piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size - start, at - start + kPiece + kEndstream.size() + 1)));
    if (piece.size() > budget) {
      return std::nullopt;
    }
    budget -= piece.size();
    piece.resize(file.read_at(start, piece.data(), piece.size()));
    const std::string_view bytes(piece);
    const auto own_end = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), at - start + kPiece));
    // The next object's header, where this piece has it, ends the search.
    auto next_object = own_end;
    for (auto obj = bytes.find("obj", at - start); obj < own_end; obj = bytes.find("obj", obj + 1)) {
      if (ends_word(bytes, obj + 3)) {
        if (const auto header = object_header_before(bytes, obj); header && start + header->offset >= data_begin) {
          next_object = static_cast<std::size_t>(header->offset);
          break;
        }
      }
    }
    for (auto word = bytes.find(kEndstream, at - start); word < next_object; word = bytes.find(kEndstream, word + 1)) {
      if (ends_word(bytes, word + kEndstream.size())) {
        end = start + word;
      }
    }
    if (next_object < own_end) {
      break;
    }
  }
  if (!end) {
    return std::nullopt;
  }
  return before_spaces(file, data_begin, *end);
}

}  // namespace folder_merge::pdf
