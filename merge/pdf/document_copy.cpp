#include "document_copy.hpp"

#include "document_values.hpp"
#include "text_string.hpp"
#include "tokens.hpp"
#include "value.hpp"

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

namespace folder_merge::pdf {
namespace {

// Chains of objects deeper than this are written without being stored once.
constexpr int kMaxDepth = 200;

bool is_parent_key(std::string_view key) { return key == "/StructParents" || key == "/StructParent"; }

// A membership dictionary that leaves the visibility of its content alone.
constexpr std::string_view kNoMembership = "<< /Type /OCMD >>";

std::string_view value_of(std::string_view bytes, const KeyValue& key) {
  return bytes.substr(key.value_begin, key.end - key.value_begin);
}

// The text of the top-level /Type as it is spelled in the bytes, or an empty view without one.
// Callers compare it literally, so a /Type given as a reference matches none of their names.
std::string_view type_of(std::string_view bytes, const ScannedObject& scanned) {
  for (const auto& key : scanned.keys) {
    if (key.key == "/Type") {
      return value_of(bytes, key);
    }
  }
  return {};
}


// A change to null stands for removing the key: the stored path writes nothing for it, and the
// serializers skip null entries.
bool drops(const KeyChange& change) { return change.value.type == Value::Type::Null; }

// Stream data stored without any encoding is compressed, as long as that
// makes it smaller; `length` becomes the dictionary's entries for the data.
bool compressed(std::string& data, std::string& length) {
  std::string out;
  Pl_String sink("compressed", nullptr, out);
  Pl_Flate flate("compress", &sink, Pl_Flate::a_deflate);
  flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  flate.finish();
  // On false neither `data` nor `length` has been touched, so the caller goes on with the plain
  // bytes. Empty data ends here too, since even an empty deflate stream has some bytes.
  if (out.size() >= data.size()) {
    return false;
  }
  data = std::move(out);
  // The text follows "/Length " in the dictionary, so 1000 bytes that shrink to 400 give "/Length
  // 400 /Filter /FlateDecode". This holds only for a stream without a /Filter of its own, which
  // callers check first; otherwise the key would appear twice.
  length = std::to_string(data.size()) + " /Filter /FlateDecode";
  return true;
}

// 16 MiB. Larger unencoded data is written as it is, which spares loading it from the input just
// to try.
constexpr std::uint64_t kMaxCompressed = 16u << 20;

// The bytes of the string that names the destination `name` (of a name
// when `of_name`, else of a string) as the merged document does; none
// where it stays as it is.
std::optional<std::string> renamed_target(bool of_name, const std::string& name, const DestinationRename& rename) {
  const auto renamed = rename(name);
  // A name is answered even when its text stays the same, because the result is written as a
  // string: /Intro becomes the string "Intro", while a string "Intro" that keeps its text is left
  // alone.
  if (!of_name && renamed == name) {
    return std::nullopt;
  }
  return text_string_bytes(renamed);
}

// The named destination under `key` in `dictionary` renamed by `rename`.
void follow_named(Value& dictionary, std::string_view key, const DestinationRename& rename) {
  for (auto& [name, target] : dictionary.entries) {
    // Explicit destinations (arrays) and references do not match here and stay as they are; a
    // reference's target is handled when that object is written itself.
    if (name != key || (target.type != Value::Type::Name && target.type != Value::Type::String)) {
      continue;
    }
    const bool of_name = target.type == Value::Type::Name;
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

// The same for every dictionary within `value`, each once (such as the
// links kept inside a page's array of annotations, and their actions).
void follow_destinations_within(Value& value, const DestinationRename& rename, int nesting) {
  // The same limit as in serialize, which writes null for anything but a reference below it, so no
  // destination that reaches the output is passed over.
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

}  // namespace

// Without a reader there are no stored bytes to copy or parse, and every object is written from
// qpdf's reading.
DocumentCopy::DocumentCopy(LazyPdf& document, BudgetedFileSource& input, StoredObjects* reader, MergedFile& file,
                           StoredOnce& stored)
    : document_(document),
      file_(file),
      by_number_(reader ? static_cast<std::size_t>(reader->places().end()) : 0),
      reader_(reader),
      placement_(file, stored, reader ? &reader->file() : nullptr, input) {}

int DocumentCopy::number(QPDFObjGen object) {
  auto& found = entry(object);
  if (found.number == 0) {
    found.number = file_.reserve();
    to_write_.push_back(object);
  }
  return found.number;
}

// The checks run from cheap to costly: an entry that has a number, then the reader, then qpdf.
// With a reader, qpdf is asked only if the document has been opened already, so that a mere lookup
// does not open it.
bool DocumentCopy::has(QPDFObjGen object) {
  return numbered(object) || (reader_ && reader_->has(object.getObj(), object.getGen())) ||
         ((!reader_ || document_.opened()) && !document_.get().getObject(object).isNull());
}

// Marking the entry as written makes write_object return `number` at once. It has to come before
// anything refers to the object, since references already written keep the number they were given.
void DocumentCopy::stand_in(QPDFObjGen object, int number) {
  auto& found = entry(object);
  found.number = number;
  found.written = true;  // elsewhere
}

void DocumentCopy::change(QPDFObjGen object, KeyChange change) {
  // A key changed again takes its latest value.
  auto& changes = changes_[key(object)];
  const auto same = std::find_if(changes.begin(), changes.end(), [&](const KeyChange& c) { return c.key == change.key; });
  if (same != changes.end()) {
    *same = std::move(change);
  } else {
    changes.push_back(std::move(change));
  }
}

// Gives the object a number but keeps its text out of the file: write() fills `held` with the text
// as it is and the text with `change` applied, for whoever shares `held` to use. Holding the same
// object again replaces the earlier change and holder.
void DocumentCopy::hold(QPDFObjGen object, KeyChange change, std::shared_ptr<HeldObject> held) {
  held->number = number(object);
  held_[key(object)] = {std::move(change), std::move(held)};
}

void DocumentCopy::write() {
  // Counted by index because write_object may append to to_write_ while the loop runs, which would
  // invalidate iterators; the objects appended are written by the same loop.
  for (std::size_t i = 0; i < to_write_.size(); ++i) {
    write_object(to_write_[i], 0);
  }
  to_write_.clear();
}

// Writes the object and what it leads to, unless that is done, and returns the number that
// references to it must use. `depth` counts the levels of recursion above it, not its place in the
// document.
int DocumentCopy::write_object(QPDFObjGen object, int depth) {
  auto& found = entry(object);
  if (found.written) {
    return found.number;
  }
  if (found.open || depth > kMaxDepth) {
    // Met again on its own path (or too deep down one): it needs its number
    // now, and cannot be stored once.
    if (found.number == 0) {
      found.number = file_.reserve();
      // With A leading to B and B back to A, A is open when B asks for it: A gets its number, B is
      // written with it, and the outer call then finishes A under that number. An object that was
      // merely too deep has no outer call, so it is queued, and write() starts it again at depth
      // 0.
      if (!found.open) {
        to_write_.push_back(object);
      }
    }
    return found.number;
  }
  // A held object counts as written once its two texts exist, though nothing is placed under its
  // number here.
  const auto held = held_.find(key(object));
  if (held != held_.end()) {
    found.open = true;
    write_held(object, depth, held->second.first, *held->second.second);
    auto& done = entry(object);
    done.open = false;
    done.written = true;
    return done.number;
  }
  // What the objects it leads to are written first, so that it is written
  // under their final numbers, and may be found equal to one written before.
  found.open = true;
  StoredObject stored;
  if (!(reader_ && !changed_.count(key(object)) && read_stored(object, depth, stored))) {
    // A failed attempt may have filled some fields, such as the stream's range, so the fallback
    // starts clean. read_stored fails only before it writes any object referred to, so nothing has
    // to be undone.
    stored = StoredObject{};
    write_value(object, depth, nullptr, stored);
  }
  // Looked up anew, because writing the objects it leads to went through entry() for others in the
  // meantime; `found` is not relied on after that.
  auto& done = entry(object);
  done.open = false;
  if (stored.layer) {
    // Numbered now: an object numbered before its turn is never one with
    // another.
    if (done.number == 0) {
      done.number = file_.reserve();
    }
    layers_written_.push_back(done.number);
  }
  return place(done, stored);
}

// The object's text by way of a parsed Value. The held change is set after the recorded ones and
// so wins for the same key, and destinations are renamed last, so that those brought in by changes
// are renamed too. Changes apply to plain dictionaries and to the dictionaries of streams; other
// values ignore them.
void DocumentCopy::write_value(QPDFObjGen object, int depth, const KeyChange* held_change, StoredObject& stored) {
  Value value;
  if (!(reader_ && read_value(object, value, stored))) {
    stored = StoredObject{};
    read_repaired(object, value, stored);
  }
  if (value.type == Value::Type::Dictionary) {
    const auto changes = changes_.find(key(object));
    if (changes != changes_.end()) {
      for (const auto& change : changes->second) {
        value.set(change.key, change.value);
      }
    }
    if (held_change) {
      value.set(held_change->key, held_change->value);
    }
  }
  if (rename_destination_) {
    follow_destinations_within(value, rename_destination_, 0);
  }
  stored.layer = !stored.stream && value.get("/Type").is_name("/OCG");
  if (value.type == Value::Type::Dictionary) {
    serialize_top(value, depth, stored);
  } else {
    serialize(value, depth, 0, stored.head);
  }
}

// Parses the stored bytes into `value`. On false `stored` may be half filled, and the caller must
// reset it before it turns to qpdf's reading.
bool DocumentCopy::read_value(QPDFObjGen object, Value& value, StoredObject& stored) {
  StoredBytes read;
  if (!reader_->read(object.getObj(), object.getGen(), read)) {
    return false;
  }
  const auto& scanned = read.scanned;
  const auto bytes = std::string_view(read.bytes).substr(scanned.value_begin, scanned.value_end - scanned.value_begin);
  if (parse_value(bytes, value) != Scan::Ok) {
    return false;
  }
  stored.stream = scanned.stream;
  stored.data_offset = read.data_offset;
  stored.data_length = read.data_length;
  stored.length = std::to_string(stored.data_length);
  // A /DecodeParms without a /Filter also counts as encoded, so that compression never puts a new
  // filter beside parameters not meant for it. The result is false only if the data's range cannot
  // be read.
  return !stored.stream || compress_unencoded(value.get("/Filter").type != Value::Type::Null ||
                                                  value.get("/DecodeParms").type != Value::Type::Null,
                                              stored);
}

void DocumentCopy::read_repaired(QPDFObjGen object, Value& value, StoredObject& stored) {
  auto parsed = document_.get().getObjectByID(object.getObj(), object.getGen());
  value = value_as_read(parsed);
  stored.repaired = true;
  stored.stream = parsed.isStream();
  if (stored.stream) {
    // Raw data is still encoded as the file has it, which matches the /Filter kept in the
    // dictionary. It is held in memory because there may be no range of the input to copy it from,
    // and its size replaces whatever /Length said.
    const auto data = parsed.getRawStreamData();
    stored.data.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    stored.in_memory = true;
    stored.length = std::to_string(stored.data.size());
    auto dictionary = parsed.getDict();
    // The result can be ignored: the data is in memory, so no read can fail.
    compress_unencoded(dictionary.hasKey("/Filter") || dictionary.hasKey("/DecodeParms"), stored);
  }
}

// Stream data stored without any encoding is compressed, as long as that
// makes it smaller. False where its range of the input cannot be read.
bool DocumentCopy::compress_unencoded(bool encoded, StoredObject& stored) {
  // True here means there is nothing to do, not that anything was compressed; the stream keeps its
  // data and length as they are.
  if (encoded || (stored.in_memory ? stored.data.size() : stored.data_length) > kMaxCompressed) {
    return true;
  }
  std::string data = stored.data;
  if (!stored.in_memory) {
    data.assign(static_cast<std::size_t>(stored.data_length), '\0');
    // A short read is a failure, since the remaining bytes would be the zeros that `data` was
    // filled with.
    if (reader_->file().read_at(stored.data_offset, data.data(), data.size()) != data.size()) {
      return false;
    }
  }
  if (compressed(data, stored.length)) {
    stored.in_memory = true;
    stored.data = std::move(data);
  }
  return true;
}

// Writes the object's own dictionary, where the stream length and the parent tree keys are
// handled; dictionaries nested in it go through serialize, which leaves those keys alone.
void DocumentCopy::serialize_top(const Value& dictionary, int depth, StoredObject& stored) {
  auto& out = stored.head;
  if (optional_content_ignored_ && !stored.stream && dictionary.get("/Type").is_name("/OCMD")) {
    out += kNoMembership;
    return;
  }
  out += "<<";
  for (const auto& [key, item] : dictionary.entries) {
    // The old /Length is left out and a new one is written at the end, because stored.length may
    // describe compressed data and carry its /Filter as well.
    if (item.type == Value::Type::Null || (stored.stream && key == "/Length")) {
      continue;
    }
    if (parent_keys_ && is_parent_key(key)) {
      // No new key means the entry is removed, not kept with its old value, which would be a
      // number of the document's own parent tree.
      if (const auto changed = parent_key(item.as_integer())) {
        out += key + " " + *changed + " ";
      }
      continue;
    }
    out += text_of(name_value(key)) + ' ';
    serialize(item, depth, 1, out);
    out += ' ';
  }
  if (stored.stream) {
    out += "/Length " + stored.length;
  }
  out += ">>";
}

// Writes the object's text twice, without and with the change. The first pass writes the objects
// it leads to, and the second finds them done and uses the same numbers. The first text may keep
// the stored spelling while the second is serialized anew, so they can differ in more than the
// changed key.
void DocumentCopy::write_held(QPDFObjGen object, int depth, const KeyChange& change, HeldObject& held) {
  StoredObject whole;
  if (!(reader_ && !changed_.count(key(object)) && read_stored(object, depth, whole))) {
    whole = StoredObject{};
    write_value(object, depth, nullptr, whole);
  }
  StoredObject changed;
  write_value(object, depth, &change, changed);
  held.whole = std::move(whole.head);
  held.changed = std::move(changed.head);
}

// Collects replacements for spans of the stored bytes and splices them in at the end; everything
// between the spans is copied byte for byte.
bool DocumentCopy::read_stored(QPDFObjGen object, int depth, StoredObject& stored) {
  StoredBytes read;
  if (!reader_->read(object.getObj(), object.getGen(), read)) {
    return false;
  }
  const std::string_view bytes = read.bytes;
  const auto& scanned = read.scanned;
  const auto type = type_of(bytes, scanned);
  if (optional_content_ignored_ && type == "/OCMD" && !scanned.stream) {
    stored.head = kNoMembership;
    return true;
  }
  stored.layer = type == "/OCG";
  std::vector<Edit> edits;
  std::vector<std::pair<std::size_t, std::size_t>> replaced;  // key spans whose references are not followed
  stored.stream = scanned.stream;
  stored.data_offset = read.data_offset;
  stored.data_length = read.data_length;
  std::string length = std::to_string(stored.data_length);
  const bool encoded = std::any_of(scanned.keys.begin(), scanned.keys.end(),
                                   [](const KeyValue& key) { return key.key == "/Filter" || key.key == "/DecodeParms"; });
  if (scanned.stream && !encoded && stored.data_length <= kMaxCompressed) {
    std::string data(static_cast<std::size_t>(stored.data_length), '\0');
    if (reader_->file().read_at(stored.data_offset, data.data(), data.size()) != data.size()) {
      return false;
    }
    if (compressed(data, length)) {
      stored.in_memory = true;
      stored.data = std::move(data);
    }
  }
  // This has to come before the references: it fills `replaced`, and an object referred to only
  // from a replaced or removed key must not be written on that key's account. If /Parent 3 0 R is
  // changed, object 3 is not followed from here.
  if (!edit_keys(object, depth, bytes, scanned, length, edits, replaced)) {
    return false;
  }
  for (const auto& ref : scanned.references) {
    const bool inside = std::any_of(replaced.begin(), replaced.end(),
                                    [&](const auto& span) { return ref.begin >= span.first && ref.end <= span.second; });
    if (inside) {
      continue;
    }
    const QPDFObjGen target(ref.number, ref.generation);
    const bool exists = numbered(target) || reader_->has(ref.number, ref.generation);
    edits.push_back({ref.begin, ref.end, reference_text(exists ? write_object(target, depth + 1) : 0)});
  }
  // The edits were gathered by kind, not by place. The sort must be stable because keys added to
  // the dictionary all share one position and should keep their order.
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
  stored.head = edited(bytes, scanned.value_begin, scanned.value_end, edits);
  return true;
}

// Turns changes to the object's top-level keys into edits, and records each span it replaces. It
// returns false only at the start, before serializing a change could write other objects.
bool DocumentCopy::edit_keys(QPDFObjGen object, int depth, std::string_view bytes, const ScannedObject& scanned,
                             const std::string& length, std::vector<Edit>& edits,
                             std::vector<std::pair<std::size_t, std::size_t>>& replaced) {
  const auto changes = changes_.find(key(object));
  auto* own = changes == changes_.end() ? nullptr : &changes->second;
  if (own && (bytes.substr(scanned.value_begin, 2) != "<<" ||
              std::any_of(scanned.keys.begin(), scanned.keys.end(),
                          [](const KeyValue& key) { return key.key.find('#') != std::string::npos; }))) {
    return false;  // no dictionary, or one whose keys are told apart only once read as qpdf reads them
  }
  auto change_text = [&](KeyChange& change) {
    std::string text;
    if (!drops(change)) {
      text = change.key + " ";
      serialize(change.value, depth, 1, text);
    }
    return text;
  };
  auto own_change = [&](const std::string& key) -> KeyChange* {
    const auto found = own ? std::find_if(own->begin(), own->end(), [&](const KeyChange& c) { return c.key == key; })
                           : std::vector<KeyChange>::iterator();
    return own && found != own->end() ? &*found : nullptr;
  };
  for (const auto& key : scanned.keys) {
    // Unset leaves the key as stored, while an empty text deletes it. The first case that matches
    // decides, so a recorded change to a key outranks the rules for lengths, parent keys and
    // optional content.
    std::optional<std::string> text;
    if (auto* change = own_change(key.key)) {
      text = change_text(*change);
    } else if (key.key == "/Length" && scanned.stream) {
      text = "/Length " + length;
    } else if (is_parent_key(key.key) && parent_keys_) {
      const auto changed = parent_key(integer_in(value_of(bytes, key)));
      text = changed ? key.key + " " + *changed : "";
    } else if (key.key == "/OC" && optional_content_ignored_ && value_of(bytes, key).substr(0, 2) == "<<") {
      // Only a membership written in place is removed with its key. One that is referred to keeps
      // its key, and its object is written as a membership without layers.
      text = "";
    }
    if (text) {
      edits.push_back({key.key_begin, key.end, *text});
      replaced.emplace_back(key.key_begin, key.end);
    }
  }
  // Keys the object does not have yet go before its dictionary's end.
  if (own) {
    for (auto& change : *own) {
      const bool present = std::any_of(scanned.keys.begin(), scanned.keys.end(),
                                       [&](const KeyValue& key) { return key.key == change.key; });
      if (!present && !drops(change)) {
        // The last two bytes are the closing ">>": for a value that ends at 120 the text goes in
        // at 118. An edit whose begin and end are equal inserts without replacing anything.
        const auto end = scanned.value_end - 2;
        edits.push_back({end, end, " " + change_text(change) + " "});
      }
    }
  }
  if (rename_destination_) {
    renamed_destinations(bytes, scanned, edits, replaced);
  }
  return true;
}

// parent_keys_ must be set, since calling an empty std::function throws; both callers check it
// first.
std::optional<std::string> DocumentCopy::parent_key(std::optional<long long> stored) {
  const auto changed = parent_keys_(stored);
  return changed ? std::optional<std::string>(std::to_string(*changed)) : std::nullopt;
}

// Reaches the holder's own /Dest and /D and a GoTo action kept directly under /A, but nothing
// deeper, such as actions chained from that one. An /A that is a reference is not followed.
void follow_destinations(Value& holder, const DestinationRename& rename) {
  follow_own_destinations(holder, rename);
  for (auto& [name, action] : holder.entries) {
    if (name == "/A" && action.type == Value::Type::Dictionary && action.get("/S").is_name("/GoTo")) {
      follow_named(action, "/D", rename);
    }
  }
}

// Renames destinations in the stored bytes, as follow_destinations does in a parsed value, by
// adding edits for just the tokens that change.
void DocumentCopy::renamed_destinations(std::string_view bytes, const ScannedObject& scanned, std::vector<Edit>& edits,
                                        std::vector<std::pair<std::size_t, std::size_t>>& replaced) {
  auto follow = [&](std::size_t begin, std::size_t end) {
    const auto token = bytes.substr(begin, end - begin);
    const bool name = !token.empty() && token[0] == '/';
    // A single "<" opens a hexadecimal string and "<<" a dictionary, which names no destination.
    const bool string = !token.empty() && (token[0] == '(' || (token[0] == '<' && token.substr(0, 2) != "<<"));
    if (!name && !string) {
      return;
    }
    Value value;
    if (parse_value(token, value) != Scan::Ok) {
      return;
    }
    const auto old_name =
        name ? value.text.substr(1) : text_of_string(value);
    if (const auto renamed = renamed_target(name, old_name, rename_destination_)) {
      edits.push_back({begin, end, string_value(*renamed).text});
      replaced.emplace_back(begin, end);
    }
  };
  // The /D of a GoTo action, among `keys` (of a dictionary at `offset`).
  auto follow_action = [&](const std::vector<KeyValue>& keys, std::size_t offset) {
    const bool go_to = std::any_of(keys.begin(), keys.end(), [&](const KeyValue& key) {
      return key.key == "/S" && bytes.substr(offset + key.value_begin, key.end - key.value_begin) == "/GoTo";
    });
    for (const auto& key : keys) {
      if (go_to && key.key == "/D") {
        follow(offset + key.value_begin, offset + key.end);
      }
    }
  };
  follow_action(scanned.keys, 0);
  for (const auto& key : scanned.keys) {
    if (key.key == "/Dest") {
      follow(key.value_begin, key.end);
    } else if (key.key == "/A" && value_of(bytes, key).substr(0, 2) == "<<") {
      ScannedObject action;
      if (scan_value(value_of(bytes, key), action) == Scan::Ok) {
        follow_action(action.keys, key.value_begin);
      }
    }
  }
}

// Writes a value as text, first writing the objects it refers to. References are handled before
// the nesting limit, so one at the limit is still followed.
void DocumentCopy::serialize(const Value& value, int depth, int nesting, std::string& out) {
  using Type = Value::Type;
  if (value.type == Type::Reference) {
    // A number too large for an int cannot belong to an object of the document; it is written as a
    // reference to nothing instead of being cut down to some other object's number.
    const bool own = value.integer <= std::numeric_limits<int>::max();
    const QPDFObjGen object(own ? static_cast<int>(value.integer) : 0, value.generation);
    // Nesting is added to the depth because both use up the call stack: a reference nested 3 deep
    // in an object at depth 10 is written at depth 14.
    out += reference_text(own && has(object) ? write_object(object, depth + 1 + nesting) : 0);
  } else if (nesting > kMaxNesting || value.type == Type::Null) {
    out += "null";
  } else if (value.type == Type::Array) {
    out += '[';
    // Nulls in an array are written, since leaving one out would shift the items after it; in a
    // dictionary a null entry means the same as no entry and is left out.
    for (const auto& item : value.items) {
      serialize(item, depth, nesting + 1, out);
      out += ' ';
    }
    out += ']';
  } else if (value.type == Type::Dictionary && optional_content_ignored_ && value.get("/Type").is_name("/OCMD")) {
    out += kNoMembership;
  } else if (value.type == Type::Dictionary) {
    out += "<<";
    for (const auto& [key, item] : value.entries) {
      if (item.type != Type::Null) {
        out += text_of(name_value(key)) + ' ';
        serialize(item, depth, nesting + 1, out);
        out += ' ';
      }
    }
    out += ">>";
  } else {
    out += text_of(value);
  }
}

// Hands the finished object to placement_ and records where it ended up. The entry takes the
// number that comes back, which belongs to another object when an equal one was written before;
// later references then lead there.
int DocumentCopy::place(Entry& entry, const StoredObject& object) {
  ObjectBytes bytes;
  bytes.head = object.head;
  bytes.stream = object.stream;
  if (object.in_memory) {
    bytes.data = object.data;
  } else {
    // The data stays a range of the input file, so a large stream need not be held in memory here.
    bytes.data_in_file = true;
    bytes.data_offset = object.data_offset;
    bytes.data_length = object.data_length;
  }
  const auto placed = placement_.place(entry.number, bytes);
  entry.number = placed.number;
  entry.written = true;
  // Nothing new was written, so the object counts as shared and adds no bytes to the totals.
  if (!placed.written) {
    ++counts_.shared_objects;
  } else if (object.repaired) {
    ++counts_.parsed_objects;
    counts_.parsed_bytes += bytes.head.size() + bytes.data_size();
  } else {
    ++counts_.stored_objects;
    counts_.stored_bytes += bytes.head.size() + bytes.data_size();
  }
  return entry.number;
}

}  // namespace folder_merge::pdf
