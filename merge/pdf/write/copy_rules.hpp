// What the copy of one document changes in the objects it writes, whichever
// way each is written (as stored, or from its value), and the object as it
// is written.
#pragma once

#include "pdf/read/cross_reference.hpp"
#include "pdf/syntax/object_syntax.hpp"
#include "pdf/syntax/value.hpp"
#include "pdf/write/stream_deflater.hpp"

#include "pdf/syntax/object_id.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace folder_merge::pdf {

// What an object's parent tree key (/StructParents, /StructParent) becomes
// in the merged file: none removes it. The stored value is given when it is
// an integer.
using ParentKeyChange = std::function<std::optional<long long>(std::optional<long long> stored)>;

using DestinationRename = std::function<std::string(const std::string& name)>;

// The change of an object: its `key` takes `value`, or goes when `value`
// is null. The value's references are to objects of the document.
struct KeyChange {
  std::string key;
  Value value = {};
};

// The rules for every object of the document.
struct CopyRules {
  ParentKeyChange parent_keys;          // none: parent tree keys stay
  DestinationRename rename_destination;  // none: named destinations stay
  // The document sets no state of its layers: its membership dictionaries
  // (/Type /OCMD) are written as ones without effect.
  bool optional_content_ignored = false;

  // The text of a parent tree key's new value; none where it goes.
  std::optional<std::string> parent_key(std::optional<long long> stored) const;
};

// The merged file's number for the object of the document, written first
// (what an object refers to is written before it); 0 for one the document
// does not have.
using ReferenceNumber = std::function<int(ObjectId object, int depth)>;

// One object of the document as it is written.
struct WrittenObject {
  std::string head;  // all of it but for a stream's data
  bool stream = false;
  std::uint64_t data_offset = 0;  // a stream's data, in the document's file
  std::uint64_t data_length = 0;
  bool in_memory = false;  // its data is `data`, as written (compressed), not the range
  std::string data;
  std::string length;     // the dictionary's entries for its data: "/Length " and this
  bool layer = false;     // an optional content group
  bool as_parsed = false;  // written from the reader's value of it, not as stored
};

inline bool is_parent_key(std::string_view key) { return key == "/StructParents" || key == "/StructParent"; }

// A membership dictionary that leaves the visibility of its content alone.
inline constexpr std::string_view kNoMembership = "<< /Type /OCMD >>";

// `object` takes the stream data of `scanned`, an object whose data is the
// range `offset`, `length` of `file`; data stored without any encoding
// (`encoded` says) is deflated by `deflater`, where that makes the stream
// smaller. Nothing for what is no stream. False where the range cannot be
// read.
bool take_stream_data(const ScannedObject& scanned, std::uint64_t offset, std::uint64_t length, bool encoded,
                      ByteSource& file, StreamDeflater& deflater, WrittenObject& object);

// The bytes of the string that names the destination `name` (of a name
// when `of_name`, else of a string) as the merged document does; none
// where it stays as it is.
std::optional<std::string> renamed_target(bool of_name, const std::string& name, const DestinationRename& rename);

// Makes `holder` (an annotation, an outline item, an action) go to the
// destination `rename` gives for the named one it goes to: its /Dest, the
// /D of a GoTo action it is or has, by string. Indirect actions are left to
// their own turn.
void follow_destinations(Value& holder, const DestinationRename& rename);

// The same for every dictionary within `value`, each once (such as the
// links kept inside a page's array of annotations, and their actions).
void follow_destinations_within(Value& value, const DestinationRename& rename);

}  // namespace folder_merge::pdf
