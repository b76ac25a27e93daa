/*
 * Holds the edits that objects share on their way into the merged file: new parent tree keys,
 * renamed destinations and stream data. Both ways of following destinations, through one holder or
 * through a whole value, end in follow_named, which takes its new string from renamed_target.
 * take_stream_data first records the stored range, then compress_unencoded may replace it with
 * deflated bytes in memory. Nothing is kept between calls; results go into the value or
 * WrittenObject passed in.
 */
#include "pdf/write/copy_rules.hpp"

#include "pdf/syntax/text_string.hpp"
#include "pdf/syntax/tokens.hpp"

#include "uncleared_bytes.hpp"

namespace folder_merge::pdf {
namespace {

// In bytes, 16 shifted left by 20 is 16,777,216; larger streams stay a range of the file, which
// bounds the memory one stream takes here.
constexpr std::uint64_t kMaxCompressed = 16u << 20;

// The named destination under `key` in `dictionary` renamed by `rename`.
void follow_named(Value& dictionary, std::string_view key, const DestinationRename& rename) {
  // The loop goes on past a match, so duplicate entries of the key are renamed too.
  for (auto& [name, target] : dictionary.entries) {
    if (name != key || (target.type != Value::Type::Name && target.type != Value::Type::String)) {
      continue;
    }
    const bool of_name = target.type == Value::Type::Name;
    // A name such as /Chap1 gives Chap1, without its slash, before the lookup.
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

// References are not looked up, so the walk stays within this one value; whatever lies deeper than
// kMaxNesting keeps its destinations.
void follow_destinations_within(Value& value, const DestinationRename& rename, int nesting) {
  if (nesting > kMaxNesting) {
    return;
  }
  if (value.type == Value::Type::Dictionary) {
    follow_own_destinations(value, rename);
  }
  for (auto& item : value.items) {
    follow_destinations_within(item, rename, nesting + 1);
  }
  for (auto& [key, item] : value.entries) {
    follow_destinations_within(item, rename, nesting + 1);
  }
}

// Stream data stored without any encoding (`encoded` says) is deflated by
// `deflater`, where that makes the stream smaller: read from `file`, of
// which it is a range. False where that range cannot be read.
bool compress_unencoded(bool encoded, ByteSource& file, StreamDeflater& deflater, WrittenObject& object) {
  if (encoded || (object.in_memory ? object.data.size() : object.data_length) > kMaxCompressed) {
    return true;
  }
  std::string_view data = object.data;
  std::unique_ptr<char[]> read;
  if (!object.in_memory) {
    // A file held in memory is deflated where it lies.
    const auto held = file.held();
    const auto size = static_cast<std::size_t>(object.data_length);
    // Subtracting avoids a sum that could wrap round: with 1000 bytes held, offset 900 and size
    // 200, only 100 are left, so the file is read instead.
    if (object.data_offset <= held.size() && size <= held.size() - object.data_offset) {
      data = held.substr(static_cast<std::size_t>(object.data_offset), size);
    } else {
      read = uncleared_bytes(size);
      if (file.read_at(object.data_offset, read.get(), size) != size) {
        return false;
      }
      data = std::string_view(read.get(), size);
    }
  }
  if (auto deflated = deflater.deflated(data)) {
    // From here `data` counts and not the range, so the length and filter entries must change with
    // it.
    object.in_memory = true;
    object.data = std::move(*deflated);
    object.length = std::to_string(object.data.size()).append(kDeflatedFilter);
  }
  return true;
}

}  // namespace

std::optional<std::string> CopyRules::parent_key(std::optional<long long> stored) const {
  const auto changed = parent_keys(stored);
  return changed ? std::optional<std::string>(std::to_string(*changed)) : std::nullopt;
}

bool take_stream_data(const ScannedObject& scanned, std::uint64_t offset, std::uint64_t length, bool encoded,
                      ByteSource& file, StreamDeflater& deflater, WrittenObject& object) {
  object.stream = scanned.stream;
  object.data_offset = offset;
  object.data_length = length;
  object.length = std::to_string(length);
  return !scanned.stream || compress_unencoded(encoded, file, deflater, object);
}

std::optional<std::string> renamed_target(bool of_name, const std::string& name, const DestinationRename& rename) {
  const auto renamed = rename(name);
  // A name is converted even when its spelling stays the same, because the target is written as a
  // string; only an unchanged string can be left alone.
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
