/*
 * Writes a parsed value as text, recursing through arrays and dictionaries. write_object first
 * renames destinations in its own copy of the value, then hands a dictionary to write_top, which
 * applies the rules for an object's own keys. Values below that go through write, where references
 * get their numbers from `number_`.
 */
#include "pdf/write/value_writing.hpp"

#include "pdf/syntax/tokens.hpp"
#include "pdf/write/merged_file.hpp"

#include <limits>

namespace folder_merge::pdf {

void ValueWriter::write_object(Value value, int depth, WrittenObject& object) const {
  if (rules_.rename_destination) {
    follow_destinations_within(value, rules_.rename_destination);
  }
  object.layer = !object.stream && value.get("/Type").is_name("/OCG");
  if (value.type == Value::Type::Dictionary) {
    write_top(value, depth, object);
  } else {
    write(value, depth, 0, object.head);
  }
}

void ValueWriter::write_top(const Value& dictionary, int depth, WrittenObject& object) const {
  auto& out = object.head;
  if (rules_.optional_content_ignored && !object.stream && dictionary.get("/Type").is_name("/OCMD")) {
    out += kNoMembership;
    return;
  }
  out += "<<";
  for (const auto& [key, item] : dictionary.entries) {
    // A null entry counts as absent in PDF. A stream's old /Length is skipped because the new one
    // is added after the loop.
    if (item.type == Value::Type::Null || (object.stream && key == "/Length")) {
      continue;
    }
    // Without a new number the key is dropped. Nested dictionaries are not tested for these keys.
    if (rules_.parent_keys && is_parent_key(key)) {
      if (const auto changed = rules_.parent_key(item.as_integer())) {
        out += key + " " + *changed + " ";
      }
      continue;
    }
    out += text_of(name_value(key)) + ' ';
    write(item, depth, 1, out);
    out += ' ';
  }
  if (object.stream) {
    out += "/Length " + object.length;
  }
  out += ">>";
}

void ValueWriter::write(const Value& value, int depth, int nesting, std::string& out) const {
  using Type = Value::Type;
  if (value.type == Type::Reference) {
    // The cast below would turn 4294967301 into 5, another object's number, so such a reference
    // gets 0 instead.
    const bool own = value.integer <= std::numeric_limits<int>::max();
    // Nesting counts as depth: a chain of deeply nested objects must not
    // exhaust the stack.
    out += reference_text(own ? number_(ObjectId{static_cast<int>(value.integer), value.generation},
                                        depth + 1 + nesting)
                              : 0);
  } else if (nesting > kMaxNesting || value.type == Type::Null) {
    // Stopping here bounds the recursion. References are tested first, so one beyond the limit is
    // still numbered.
    out += "null";
  } else if (value.type == Type::Array) {
    out += '[';
    // Nulls are written out in arrays, where leaving one out would shift the items after it.
    for (const auto& item : value.items) {
      write(item, depth, nesting + 1, out);
      out += ' ';
    }
    out += ']';
  } else if (value.type == Type::Dictionary && rules_.optional_content_ignored &&
             value.get("/Type").is_name("/OCMD")) {
    out += kNoMembership;
  } else if (value.type == Type::Dictionary) {
    out += "<<";
    for (const auto& [key, item] : value.entries) {
      if (item.type != Type::Null) {
        out += text_of(name_value(key)) + ' ';
        write(item, depth, nesting + 1, out);
        out += ' ';
      }
    }
    out += ">>";
  } else {
    out += text_of(value);
  }
}

}  // namespace folder_merge::pdf
