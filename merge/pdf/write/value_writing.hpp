// Values written as objects of one document in the merged file: references
// renumbered, what they refer to written first, and the copy's rules
// followed all through them.
#pragma once

#include "pdf/syntax/value.hpp"
#include "pdf/write/copy_rules.hpp"

#include <string>

namespace folder_merge::pdf {

class ValueWriter {
 public:
  // `number` gives the merged file's numbers of the objects referred to.
  ValueWriter(const CopyRules& rules, ReferenceNumber number) : rules_(rules), number_(std::move(number)) {}

  // `value`, the whole of an object (of a stream, its dictionary, whose
  // data `object` says), into `object.head`; whether it is a layer too.
  void write_object(Value value, int depth, WrittenObject& object) const;

  // A value within an object, `nesting` deep, onto `out`.
  void write(const Value& value, int depth, int nesting, std::string& out) const;

 private:
  // A dictionary that is the object itself: the rules for its own keys.
  void write_top(const Value& dictionary, int depth, WrittenObject& object) const;

  const CopyRules& rules_;
  ReferenceNumber number_;
};

}  // namespace folder_merge::pdf
