/*
 * Applies one document's copy rules to its parent tree keys, stream data and named destinations.
 * Stream data starts as a range of the source file, and moves into memory only when deflating it
 * saves bytes; the length text changes along with it. Destinations are renamed in place in a
 * parsed value, through one shared test that decides whether a target has to be rewritten at all.
 */
#include "copy_rules.hpp"

#include "text_string.hpp"
#include "tokens.hpp"

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>

namespace folder_merge::pdf {
namespace {

constexpr std::uint64_t kMaxCompressed = 16u << 20;

// `data` compressed, where that makes it smaller; `length` becomes the
// dictionary's entries for it.
bool compressed(std::string& data, std::string& length) {
  std::string out;
  Pl_String sink("compressed", nullptr, out);
  Pl_Flate flate("compress", &sink, Pl_Flate::a_deflate);
  flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  flate.finish();
  // On a tie or a gain in size both arguments stay untouched, so the caller's length still fits
  // the bytes it keeps. When 1000 bytes shrink to 400, `length` becomes "400 /Filter
  // /FlateDecode".
  if (out.size() >= data.size()) {
    return false;
  }
  data = std::move(out);
  length = std::to_string(data.size()) + " /Filter /FlateDecode";
  return true;
}

// The named destination under `key` in `dictionary` renamed by `rename`.
void follow_named(Value& dictionary, std::string_view key, const DestinationRename& rename) {
  for (auto& [name, target] : dictionary.entries) {
    // Explicit destinations, such as arrays, are no names and stay as they are.
    if (name != key || (target.type != Value::Type::Name && target.type != Value::Type::String)) {
      continue;
    }
    const bool of_name = target.type == Value::Type::Name;
    // A name's text carries its slash: "/Ch1" is looked up as "Ch1".
    const auto old_name = of_name ? target.text.substr(1) : text_of_string(target);
    if (const auto renamed = renamed_target(of_name, old_name, rename)) {
      target = hex_string(*renamed);
    }
  }
}

// The destinations a dictionary names itself: its /Dest, and the /D of the
// GoTo action it is.
void follow_own_destinations(Value& dictionary, const DestinationRename& rename) {
  follow_named(dictionary, "/Dest", rename);
  if (dictionary.get("/S").is_name("/GoTo")) {
    follow_named(dictionary, "/D", rename);
  }
}

void follow_destinations_within(Value& value, const DestinationRename& rename, int nesting) {
  if (nesting > kMaxNesting) {
    return;
  }
  if (value.type == Value::Type::Dictionary) {
    // Not `follow_destinations`: the walk reaches an /A dictionary by itself, and a second
    // renaming would look up the new name as if it were an old one.
    follow_own_destinations(value, rename);
  }
  for (auto& item : value.items) {
    follow_destinations_within(item, rename, nesting + 1);
  }
  for (auto& [key, item] : value.entries) {
    follow_destinations_within(item, rename, nesting + 1);
  }
}

}  // namespace

std::optional<std::string> CopyRules::parent_key(std::optional<long long> stored) const {
  // Calling an empty function throws, so `parent_keys` must be set before this is called.
  const auto changed = parent_keys(stored);
  return changed ? std::optional<std::string>(std::to_string(*changed)) : std::nullopt;
}

bool compress_unencoded(bool encoded, ByteSource* file, WrittenObject& object) {
  if (encoded || (object.in_memory ? object.data.size() : object.data_length) > kMaxCompressed) {
    // True means no read failed, not that the data was compressed. Data above the limit keeps its
    // range and is never loaded.
    return true;
  }
  std::string data = object.data;
  if (!object.in_memory) {
    data.assign(static_cast<std::size_t>(object.data_length), '\0');
    if (!file || file->read_at(object.data_offset, data.data(), data.size()) != data.size()) {
      return false;
    }
  }
  if (compressed(data, object.length)) {
    object.in_memory = true;
    object.data = std::move(data);
  }
  return true;
}

bool take_stream_data(const ScannedObject& scanned, std::uint64_t offset, std::uint64_t length, bool encoded,
                      ByteSource& file, WrittenObject& object) {
  object.stream = scanned.stream;
  object.data_offset = offset;
  object.data_length = length;
  // Set before compressing, which replaces it only when it succeeds.
  object.length = std::to_string(length);
  return !scanned.stream || compress_unencoded(encoded, &file, object);
}

std::optional<std::string> renamed_target(bool of_name, const std::string& name, const DestinationRename& rename) {
  const auto renamed = rename(name);
  // A target written as a name is rewritten even when its text stays the same, since it becomes a
  // string.
  if (!of_name && renamed == name) {
    return std::nullopt;
  }
  return text_string_bytes(renamed);
}

void follow_destinations(Value& holder, const DestinationRename& rename) {
  follow_own_destinations(holder, rename);
  for (auto& [name, action] : holder.entries) {
    if (name == "/A" && action.type == Value::Type::Dictionary && action.get("/S").is_name("/GoTo")) {
      follow_named(action, "/D", rename);
    }
  }
}

void follow_destinations_within(Value& value, const DestinationRename& rename) {
  follow_destinations_within(value, rename, 0);
}

}  // namespace folder_merge::pdf
