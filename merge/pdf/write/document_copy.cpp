#include "pdf/write/document_copy.hpp"

#include "pdf/read/document_values.hpp"
#include "pdf/write/stored_edit.hpp"

#include <algorithm>

namespace folder_merge::pdf {
namespace {

// Chains of objects deeper than this are written without being stored once.
constexpr int kMaxDepth = 200;

}  // namespace

DocumentCopy::DocumentCopy(Reader& reader, BudgetedFileSource& input, MergedFile& file, StoredOnce& stored,
                           StreamDeflater& deflater, bool byte_copy)
    : reader_(reader),
      file_(file),
      byte_copy_(byte_copy),
      by_number_(static_cast<std::size_t>(reader.places().end())),
      placement_(file, stored, &reader.file(), input),
      deflater_(deflater) {}

// Queued only when the number is first given, so repeated calls add nothing, and an object that
// already stands for another is not queued.
int DocumentCopy::number(ObjectId object) {
  auto& found = entry(object);
  if (found.number == 0) {
    found.number = file_.reserve();
    to_write_.push_back(object);
  }
  return found.number;
}

// The object's own entry is left untouched: references to it still lead to the original, and each
// call makes one more copy.
int DocumentCopy::number_of_copy(ObjectId object) {
  extras_.push_back({file_.reserve(), object, std::nullopt});
  return extras_.back().number;
}

int DocumentCopy::number_of_direct(Value value) {
  extras_.push_back({file_.reserve(), {}, std::move(value)});
  return extras_.back().number;
}

void DocumentCopy::write_extra(Extra& extra) {
  WrittenObject written;
  if (extra.direct) {
    values_.write_object(std::move(*extra.direct), 0, written);
    written.as_parsed = true;
  } else {
    write_value(extra.object, 0, nullptr, written);
  }
  // A local entry, so the number that place() settles on is not recorded as that of the object
  // copied.
  Entry entry{extra.number, false, false};
  place(entry, written);
}

void DocumentCopy::stand_in(ObjectId object, int number) {
  auto& found = entry(object);
  found.number = number;
  // This makes write_object return the number at once, even where the object was queued earlier.
  found.written = true;  // elsewhere
}

void DocumentCopy::change(ObjectId object, KeyChange change) {
  // A key changed again takes its latest value.
  auto& changes = changes_[key(object)];
  const auto same = std::find_if(changes.begin(), changes.end(), [&](const KeyChange& c) { return c.key == change.key; });
  if (same != changes.end()) {
    *same = std::move(change);
  } else {
    changes.push_back(std::move(change));
  }
}

void DocumentCopy::hold(ObjectId object, std::vector<KeyChange> changes, std::shared_ptr<HeldObject> held) {
  // Numbering also queues the object, so write() reaches it even if nothing refers to it; the
  // number must be stored before `held` is moved from.
  held->number = number(object);
  held_[key(object)] = {std::move(changes), std::move(held)};
}

void DocumentCopy::write() {
  for (auto& extra : extras_) {
    write_extra(extra);
  }
  extras_.clear();
  // Goes by index because write_object can append to this list while it runs, which would
  // invalidate iterators; the appended objects are written in the same loop.
  for (std::size_t i = 0; i < to_write_.size(); ++i) {
    write_object(to_write_[i], 0);
  }
  to_write_.clear();
}

int DocumentCopy::write_object(ObjectId object, int depth) {
  auto& found = entry(object);
  if (found.written) {
    return found.number;
  }
  if (found.open || depth > kMaxDepth) {
    // Met again on its own path (or too deep down one): it needs its number
    // now, and cannot be stored once.
    if (found.number == 0) {
      found.number = file_.reserve();
      // An open object is finished by the call further up the path, under this number. One that is
      // only too deep, such as at depth 201, is queued, and write() starts it afresh at depth 0.
      if (!found.open) {
        to_write_.push_back(object);
      }
    }
    return found.number;
  }
  const auto held = held_.find(key(object));
  if (held != held_.end()) {
    found.open = true;
    // A held object does not go through place(): its text goes to the HeldObject, and the entry is
    // marked written so that later references just take its number.
    write_held(object, depth, held->second.first, *held->second.second);
    auto& done = entry(object);
    done.open = false;
    done.written = true;
    return done.number;
  }
  // What the objects it leads to are written first, so that it is written
  // under their final numbers, and may be found equal to one written before.
  found.open = true;
  WrittenObject written;
  if (!read_stored(object, depth, written)) {
    // Starts clean, so that nothing a failed attempt left behind gets into the parsed form.
    written = WrittenObject{};
    write_value(object, depth, nullptr, written);
  }
  auto& done = entry(object);
  done.open = false;
  if (written.layer) {
    // Numbered now: an object numbered before its turn is never one with
    // another.
    if (done.number == 0) {
      done.number = file_.reserve();
    }
    layers_written_.push_back(done.number);
  }
  // The number returned may differ from one reserved earlier, or be that of an equal object, so
  // callers must use this result.
  return place(done, written);
}

// The conditions run in order, and the first that fails sends the caller to write_value. Objects
// marked by changed() are refused outright, while single key changes are handed to edit_stored to
// make in the bytes.
bool DocumentCopy::read_stored(ObjectId object, int depth, WrittenObject& written) {
  auto& read = stored_at(depth);
  return byte_copy_ && !changed_.count(key(object)) && reader_.read(object.number, object.generation, read) &&
         edit_stored(read, changes_of(object), rules_, values_, number_of_referenced_, reader_.file(), deflater_, depth,
                     written);
}

StoredBytes& DocumentCopy::stored_at(int depth) {
  const auto level = static_cast<std::size_t>(depth);
  while (stored_at_depth_.size() <= level) {
    // Each buffer is allocated on its own so that it stays put when the list grows: callers
    // further up the chain still hold references to theirs. A first call at depth 3 makes four,
    // for levels 0 to 3.
    stored_at_depth_.push_back(std::make_unique<StoredBytes>());
  }
  return *stored_at_depth_[level];
}

void DocumentCopy::write_value(ObjectId object, int depth, const std::vector<KeyChange>* held_changes,
                               WrittenObject& written) {
  Value value;
  if (!read_value(object, value, written)) {
    // take_stream_data may have marked this as a stream before its read failed; without the reset,
    // the null would be written with stream data.
    written = WrittenObject{};
    value = Value{};
    ++counts_.null_objects;
  }
  written.as_parsed = true;
  if (value.type == Value::Type::Dictionary) {
    if (const auto* changes = changes_of(object)) {
      for (const auto& change : *changes) {
        value.set(change.key, change.value);
      }
    }
    // Applied after the object's own changes, so a held change wins where both name the same key.
    for (const auto& change : held_changes ? *held_changes : std::vector<KeyChange>{}) {
      value.set(change.key, change.value);
    }
  }
  values_.write_object(std::move(value), depth, written);
}

bool DocumentCopy::read_value(ObjectId object, Value& value, WrittenObject& written) {
  StoredBytes read;
  if (!reader_.read(object.number, object.generation, read)) {
    // Viewers may still read a value past what is wrong in it.
    bool stream = false;
    // This path yields no range for stream data, so a stream is refused and becomes null.
    return reader_.value(object.number, object.generation, value, stream) && !stream;
  }
  const auto& scanned = read.scanned;
  const auto bytes = read.bytes().substr(scanned.value_begin, scanned.value_end - scanned.value_begin);
  if (parse_value(bytes, value) != Scan::Ok) {
    return false;
  }
  // A /Filter given as a reference counts as encoded too, as its type is not Null; such data is
  // left as stored.
  const bool encoded =
      value.get("/Filter").type != Value::Type::Null || value.get("/DecodeParms").type != Value::Type::Null;
  return take_stream_data(scanned, read.data_offset, read.data_length, encoded, reader_.file(), deflater_, written);
}

void DocumentCopy::write_held(ObjectId object, int depth, const std::vector<KeyChange>& changes,
                              HeldObject& held) {
  // Two separate passes give the two forms, and only their heads are kept. The whole form may come
  // from the stored bytes, but the changed one is built from the value.
  WrittenObject whole;
  if (!read_stored(object, depth, whole)) {
    whole = WrittenObject{};
    write_value(object, depth, nullptr, whole);
  }
  WrittenObject changed;
  write_value(object, depth, &changes, changed);
  held.whole = std::move(whole.head);
  held.changed = std::move(changed.head);
}

int DocumentCopy::place(Entry& entry, const WrittenObject& object) {
  ObjectBytes bytes;
  bytes.head = object.head;
  bytes.stream = object.stream;
  if (object.in_memory) {
    bytes.data = object.data;
  } else {
    bytes.data_in_file = true;
    bytes.data_offset = object.data_offset;
    bytes.data_length = object.data_length;
  }
  const auto placed = placement_.place(entry.number, bytes);
  // Where an equal object was written before, this is that object's number, and later references
  // to this entry follow it there.
  entry.number = placed.number;
  entry.written = true;
  // Shared objects add nothing to the byte counts, as no new bytes were written for them.
  if (!placed.written) {
    ++counts_.shared_objects;
  } else if (object.as_parsed) {
    ++counts_.parsed_objects;
    counts_.parsed_bytes += bytes.head.size() + bytes.data_size();
  } else {
    ++counts_.stored_objects;
    counts_.stored_bytes += bytes.head.size() + bytes.data_size();
  }
  return entry.number;
}

}  // namespace folder_merge::pdf
