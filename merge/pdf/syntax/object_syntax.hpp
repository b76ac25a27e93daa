// The stored bytes of one PDF object, read far enough to copy them into
// another file: where the object ends, which objects it refers to, and the
// values of the keys of its own dictionary that a copy may have to change.
//
// It reads only well-formed objects: anything it does not know for certain
// (a stray keyword, a dictionary with a key missing, an object cut short) is
// Bad, and such an object is left to the full parser, which repairs.
#pragma once

#include "pdf/syntax/tokens.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace folder_merge::pdf {

// A reference "N G R": where it stands in the bytes, and what it names.
struct Reference {
  std::size_t begin = 0;
  std::size_t end = 0;
  int number = 0;
  int generation = 0;
};

// The value of a key of the object's own dictionary (of a stream, its
// dictionary), from the key's first byte to the value's last.
struct KeyValue {
  std::size_t key_begin = 0;
  std::size_t key_end = 0;
  std::size_t value_begin = 0;
  std::size_t end = 0;
};

// The key as stored, such as "/Length", in the bytes scanned.
inline std::string_view key_of(std::string_view bytes, const KeyValue& key) {
  return bytes.substr(key.key_begin, key.key_end - key.key_begin);
}

struct ScannedObject {
  std::size_t value_begin = 0;  // the object's value, in the bytes scanned
  std::size_t value_end = 0;
  bool stream = false;
  std::size_t data_begin = 0;  // a stream's first byte of data
  std::vector<Reference> references;
  std::vector<KeyValue> keys;  // when the value is a dictionary
};

struct Value;

// Whether the integer `first`, just read by `scanner`, begins a reference
// "N G R" (both numbers digits alone, within an int), which `found` then
// says and `reference` holds. The tokens read after `first` that are no
// part of one are given back to the scanner. NeedMore where they run past
// the bytes. The scan and the value parser both read references so.
// Inlined into both: it is called for every integer an object holds.
[[gnu::always_inline]] inline Scan read_reference(Scanner& scanner, const Token& first, Reference& reference, bool& found) {
  found = false;
  const auto after_first = scanner.position();
  const auto second = scanner.next();
  if (second.kind == TokenKind::NeedMore) {
    return Scan::NeedMore;
  }
  if (second.kind != TokenKind::Integer || !digits_number(scanner.text(first), reference.number)) {
    scanner.give_back(after_first, second);
    return Scan::Ok;
  }
  const auto third = scanner.next();
  if (third.kind == TokenKind::NeedMore) {
    return Scan::NeedMore;
  }
  reference.begin = first.begin;
  reference.end = third.end;
  found = third.kind == TokenKind::Keyword && scanner.text(third) == "R" &&
          digits_number(scanner.text(second), reference.generation);
  if (!found) {
    scanner.give_back(after_first, second, &third);
  }
  return Scan::Ok;
}

// The "N G obj" that begins an indirect object, which must be numbered
// `number` and `generation`; the scanner is left after it.
Scan scan_object_header(Scanner& scanner, int number, int generation);

// An indirect object "N G obj ... endobj" (or "N G obj <<...>> stream"
// and its end of line) at the start of `bytes`, which must be numbered
// `number` and `generation`. `whole` says that nothing follows the bytes.
// `value`, where given, gets the object's value (a stream's dictionary) in
// the same pass, as parse_value reads it: one walk of the grammar does both.
Scan scan_indirect_object(std::string_view bytes, int number, int generation, bool whole, ScannedObject& object,
                          Value* value = nullptr);

// One value, such as a member of an object stream, which is all of `bytes`
// but for white space around it; `value` as for scan_indirect_object.
Scan scan_value(std::string_view bytes, ScannedObject& object, Value* value = nullptr);

// Whether `bytes` (what follows a stream's data) is an end of line or none,
// then "endstream", then "endobj", white space and comments allowed between.
bool ends_stream(std::string_view bytes);

// A change of the stored bytes: [begin, end) becomes `text`.
struct Edit {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text;
};

// `bytes` [begin, end) with `edits` made (sorted by position, none
// overlapping another).
std::string edited(std::string_view bytes, std::size_t begin, std::size_t end, const std::vector<Edit>& edits);

}  // namespace folder_merge::pdf
