// A PDF value read from a file's bytes: null, a boolean, a number, a string,
// a name, an array, a dictionary or a reference to an indirect object.
#pragma once

#include "pdf/syntax/tokens.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace folder_merge::pdf {

struct Value {
  enum class Type : std::uint8_t { Null, Boolean, Integer, Real, String, Name, Array, Dictionary, Reference };

  Type type = Type::Null;
  int generation = 0;     // a reference's (next to the type, where it takes no room of its own)
  long long integer = 0;  // an integer; a boolean, 0 or 1; a reference's object number
  // A real number and a string as stored (a string with its brackets); a
  // name with its "#xx" escapes undone, its slash kept ("/Type").
  std::string text;
  std::vector<Value> items;                           // an array's
  std::vector<std::pair<std::string, Value>> entries;  // a dictionary's, keys as names are

  // The value of `key` in a dictionary; null for one without it, or for
  // what is no dictionary.
  const Value& get(std::string_view key) const;
  // The same, to change; null for a dictionary without it.
  Value* find(std::string_view key);
  // A dictionary's `key` takes `value`: in its place, any other entry of
  // the same key dropped; or last, where it has none. Null drops the key.
  void set(std::string_view key, Value value);
  std::optional<long long> as_integer() const {
    return type == Type::Integer ? std::optional<long long>(integer) : std::nullopt;
  }
  bool is_name(std::string_view name) const { return type == Type::Name && text == name; }
};

// Whether `value` is a reference to an object a file can have (its number
// within what the reader keeps).
inline bool is_reference(const Value& value) {
  return value.type == Value::Type::Reference && value.integer <= std::numeric_limits<int>::max();
}

// A reference to object `number` of `generation`.
inline Value reference_to(int number, int generation) {
  Value reference;
  reference.type = Value::Type::Reference;
  reference.integer = number;
  reference.generation = generation;
  return reference;
}

// A string value of `bytes`, written in hexadecimal.
Value hex_string(const std::string& bytes);
// The same, written as text where its bytes are mostly printable (as qpdf
// writes a string), else in hexadecimal.
Value string_value(const std::string& bytes);

// A name value: `name` with its slash ("/Font"), no escapes.
Value name_value(const std::string& name);

// A dictionary of `entries`: keys as names are, values written out.
std::string dictionary_text(const std::map<std::string, std::string>& entries);

// The bytes a string value stands for, as qpdf reads them: a literal
// string's escapes undone and its ends of line made line feeds, a
// hexadecimal string's digits read in pairs (a last one alone as if
// followed by 0). Empty for what is no string.
std::string string_bytes(const Value& string);

// The value written out, names escaped where they must be; a nesting
// deeper than the parser reads is written as null.
std::string text_of(const Value& value);

struct ScannedObject;

// The parses below and the scans of object_syntax.hpp are one walk of the
// grammar, in object_syntax.cpp: a parse builds the value, a scan does not.

// The value whose first token is `first`, read by `scanner`; `scanned`
// gets its references and its own dictionary's keys as scan_value finds
// them. (What scan_indirect_object reads its value with, asked for both.)
Scan parse_scanned_value(Scanner& scanner, const Token& first, Value& value, ScannedObject& scanned);

// One value, which is all of `bytes` but for white space and comments
// (such as the span of a value that scan_indirect_object found).
Scan parse_value(std::string_view bytes, Value& value);

// The value of the indirect object numbered `number` and `generation` that
// `bytes` begin with: "N G obj", the value, "endobj"; or a stream's
// dictionary, followed by "stream", which `stream` then says. Where a scan
// of the object is not needed, this reads it in half the time.
Scan parse_indirect_object(std::string_view bytes, int number, int generation, bool whole, Value& value,
                           bool& stream);

// The value that begins at `position` in `bytes`; `position` becomes the
// position after it. `whole` says that nothing follows the bytes.
Scan parse_value_at(std::string_view bytes, bool whole, std::size_t& position, Value& value);

}  // namespace folder_merge::pdf
