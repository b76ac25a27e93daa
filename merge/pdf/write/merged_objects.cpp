/*
 * Writes the merged document's own objects as finished text, and translates between one appended
 * document's references and the merged file's numbers. MergedObjects frames each text with
 * begin_object() and end_object(), under a number reserved before or on the spot. DocumentBridge
 * turns a reference into an object id and passes the request to the document's copy; a value that
 * is no reference is ignored, or gives 0 or null.
 */
#include "pdf/write/merged_objects.hpp"
#include "pdf/read/document_values.hpp"
#include "pdf/syntax/tokens.hpp"

#include <limits>

namespace folder_merge::pdf {

void MergedObjects::write_held(const HeldObject& held, bool whole) {
  write_text(held.number, whole ? held.whole : held.changed);
}

void MergedObjects::write_held(const HeldObject& held, std::string_view entries) {
  // A dictionary's text ends in its ">>".
  const auto end = held.changed.rfind(">>");
  // The last ">>" closes the outer dictionary, so entries go in before it: "<</A <</B 1>>>>" with
  // "/C 2" becomes "<</A <</B 1>>/C 2>>". Text without one is written as it is, without the
  // entries.
  if (end == std::string::npos) {
    write_text(held.number, held.changed);
    return;
  }
  file_.begin_object(held.number);
  file_.write(std::string_view(held.changed).substr(0, end));
  file_.write(entries);
  file_.write(std::string_view(held.changed).substr(end));
  file_.end_object();
}

int MergedObjects::write_text(std::string_view bytes) {
  const int number = file_.reserve();
  write_text(number, bytes);
  return number;
}

void MergedObjects::write_text(int number, std::string_view bytes) {
  file_.begin_object(number);
  file_.write(bytes);
  file_.end_object();
}

std::optional<ObjectId> DocumentBridge::object_of(const Value& reference) {
  // A number above the range of int would not survive the cast below, so it counts as no
  // reference.
  if (reference.type != Value::Type::Reference || reference.integer > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return ObjectId{static_cast<int>(reference.integer), reference.generation};
}

void DocumentBridge::stand_in(const Value& reference, int number) const {
  if (const auto object = object_of(reference)) {
    copy_.stand_in(*object, number);
  }
}

void DocumentBridge::changed(const Value& reference) const {
  if (const auto object = object_of(reference)) {
    copy_.changed(*object);
  }
}

void DocumentBridge::set(const Value& reference, const std::string& key, Value value) const {
  if (const auto object = object_of(reference)) {
    copy_.change(*object, {key, std::move(value)});
  }
}

std::shared_ptr<HeldObject> DocumentBridge::hold(const Value& reference, std::vector<KeyChange> changes) const {
  const auto object = object_of(reference);
  if (!object) {
    return nullptr;
  }
  // The copy and the caller share this one object, so what the copy fills in is seen by the
  // caller.
  auto held = std::make_shared<HeldObject>();
  copy_.hold(*object, std::move(changes), held);
  return held;
}

int DocumentBridge::number(const Value& reference) const {
  const auto object = object_of(reference);
  return object && copy_.has(*object) ? copy_.number(*object) : 0;
}

std::string DocumentBridge::text(const Value& value) const { return text_of(renumbered(value, 0)); }

Value DocumentBridge::renumbered(const Value& value, int nesting) const {
  Value copy;
  if (value.type == Value::Type::Reference) {
    // The document's generation is not carried over. A reference without a merged number becomes a
    // default Value.
    if (const int own = number(value)) {
      copy.type = Value::Type::Reference;
      copy.integer = own;
    }
    return copy;
  }
  // References are handled above and not followed, so only direct nesting counts here; anything
  // deeper than kMaxNesting is cut to a default Value.
  if (nesting > kMaxNesting) {
    return copy;
  }
  copy.type = value.type;
  copy.integer = value.integer;
  copy.text = value.text;
  for (const auto& item : value.items) {
    copy.items.push_back(renumbered(item, nesting + 1));
  }
  for (const auto& [key, item] : value.entries) {
    copy.entries.emplace_back(key, renumbered(item, nesting + 1));
  }
  return copy;
}

}  // namespace folder_merge::pdf
