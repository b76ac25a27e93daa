/*
 * Writes a value out as one string by walking it depth first, following references through the
 * document's values, so that equal structures give equal strings. Object numbers stay out of the
 * text, since they differ between documents. One Digest serves one value: its text, path and count
 * of visits build up over the whole walk.
 */
#include "parts/content_digest.hpp"

#include "pdf/write/stored_once.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace folder_merge {
namespace {

using pdf::Value;

class Digest {
 public:
  explicit Digest(const pdf::DocumentValues& values) : values_(values) {}

  // False means a limit was passed and the text is incomplete, so every caller up the walk stops
  // at once. An object reached by two routes is written out and counted twice, which lets the
  // count bound structures that share heavily. A reference and the value it leads to count as one
  // visit at one depth.
  bool add(const Value& value, int depth) {
    if (depth > kMaxDepth || ++visited_ > kMaxObjects) {
      return false;
    }
    if (value.type != Value::Type::Reference) {
      return add_value(value, depth);
    }
    // For example, an object whose /Parent leads back to the first object on the path writes "@0 "
    // there, whatever its number.
    const std::pair<long long, int> object{value.integer, value.generation};
    // A loop back to an object being written out further up says which.
    const auto on_path = std::find(path_.begin(), path_.end(), object);
    if (on_path != path_.end()) {
      out_ += "@" + std::to_string(on_path - path_.begin()) + " ";
      return true;
    }
    if (!pdf::is_reference(value)) {
      out_ += "null ";
      return true;
    }
    bool stream = false;
    const auto resolved = values_.resolved(value, stream);
    path_.push_back(object);
    const bool done = stream ? add_stream(resolved, value, depth) : add_value(resolved, depth);
    // Only ancestors may stay on the path: a sibling that refers to the same object again is no
    // loop.
    path_.pop_back();
    return done;
  }

  std::string take() { return std::move(out_); }

 private:
  static constexpr int kMaxDepth = 32;
  static constexpr int kMaxObjects = 10000;

  bool add_value(const Value& value, int depth) {
    switch (value.type) {
      case Value::Type::Array:
        out_ += "[";
        for (const auto& item : value.items) {
          if (!add(item, depth + 1)) {
            return false;
          }
        }
        out_ += "]";
        return true;
      case Value::Type::Dictionary:
        return add_dictionary(value, depth, false);
      case Value::Type::String:
        // As its bytes: the same string may be written as text or in hexadecimal.
        out_ += pdf::text_of(pdf::hex_string(pdf::string_bytes(value))) + " ";
        return true;
      default:
        // The space keeps neighbours apart: without it the items 1 and 2 would read like the
        // single item 12.
        out_ += pdf::text_of(value) + " ";
        return true;
    }
  }

  bool add_stream(const Value& dictionary, const Value& reference, int depth) {
    if (!add_dictionary(dictionary, depth, true)) {
      return false;
    }
    pdf::ObjectHash hash;
    std::uint64_t size = 0;
    values_.stream_data(static_cast<int>(reference.integer), reference.generation, [&](std::string_view piece) {
      hash.add(piece);
      size += piece.size();
    });
    out_ += "stream " + std::to_string(size) + " " + std::to_string(hash.value()) + " ";
    return true;
  }

  // Its keys in order: two producers may write the same dictionary's keys
  // in different orders.
  bool add_dictionary(const Value& dictionary, int depth, bool of_stream) {
    std::vector<const std::pair<std::string, Value>*> entries;
    for (const auto& entry : dictionary.entries) {
      // /Length is dropped only from the stream's own dictionary; in dictionaries nested below it,
      // it counts.
      if (entry.second.type != Value::Type::Null && !(of_stream && entry.first == "/Length")) {
        entries.push_back(&entry);
      }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    out_ += "<<";
    for (const auto* entry : entries) {
      out_ += pdf::text_of(pdf::name_value(entry->first)) + " ";
      if (!add(entry->second, depth + 1)) {
        return false;
      }
    }
    out_ += ">>";
    return true;
  }

  const pdf::DocumentValues& values_;
  std::string out_;
  std::vector<std::pair<long long, int>> path_;
  int visited_ = 0;
};

}  // namespace

std::optional<std::string> content_digest(const Value& value, const pdf::DocumentValues& values) {
  Digest digest(values);
  if (!digest.add(value, 0)) {
    return std::nullopt;
  }
  return digest.take();
}

}  // namespace folder_merge
