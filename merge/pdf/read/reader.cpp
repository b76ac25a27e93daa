#include "pdf/read/reader.hpp"

#include "pdf/read/keyword_search.hpp"
#include "pdf/read/viewer_reading.hpp"
#include "pdf/syntax/tokens.hpp"
#include "pdf/syntax/value.hpp"

#include <algorithm>
#include <limits>

namespace folder_merge::pdf {
namespace {

// An object (not its stream data) larger than this is not read.
constexpr std::size_t kMaxObjectBytes = 16u << 20;
// The decoded object streams kept take at most this much, but for the one
// read last (each counted as what it holds: see ObjectStream). (The 71 manuals decode 9,000 streams of 4,600 with 2 MiB kept,
// 6,500 with 8 MiB, in the same time: memory is the dearer.)
constexpr std::size_t kKeptStreamBytes = 2u << 20;
// Finding where the data of streams whose /Length is wrong ends reads at
// most this many times the file's size (a hostile file could make each
// search run to its end), and at least this much.
constexpr std::uint64_t kSearchesPerByte = 8;
constexpr std::uint64_t kMinSearchBudget = 64u << 20;
// The objects whose values the parts read are kept as scanned in the same
// pass, for the copy, in up to this much memory.
constexpr std::size_t kKeptScannedBytes = 256u << 10;

// The memory an object kept as scanned takes.
std::size_t footprint(const StoredBytes& object) {
  return sizeof object + object.copy.capacity() + object.scanned.keys.capacity() * sizeof(KeyValue) +
         object.scanned.references.capacity() * sizeof(Reference);
}

std::string_view span(std::string_view bytes, std::size_t begin, std::size_t end) {
  return bytes.substr(begin, end - begin);
}

// Reads `bytes` from `offset` in ever larger pieces until `parse(bytes,
// whole)` needs no more of them; whether it read an object.
template <class Parse>
bool read_growing(ByteSource& file, std::uint64_t offset, std::string& bytes, Parse parse) {
  for (std::size_t size = 2048; size <= kMaxObjectBytes; size *= 2) {
    bytes.resize(size);
    bytes.resize(file.read_at(offset, bytes.data(), size));
    const bool whole = bytes.size() < size;
    const auto scan = parse(bytes, whole);
    if (scan != Scan::NeedMore || whole) {
      return scan == Scan::Ok;
    }
  }
  return false;
}

}  // namespace

Reader::Reader(ByteSource& file, Encrypted encrypted)
    : file_(file),
      places_(file, encrypted),
      search_budget_(std::max(kMinSearchBudget, file.file_size() * kSearchesPerByte)) {}

Reader::~Reader() = default;

bool Reader::read(int number, int generation, StoredBytes& object) {
  const auto* place = places_.find(number, generation);
  if (!place) {
    return false;
  }
  object.data_offset = 0;
  object.data_length = 0;
  object.data_to_endstream = false;
  if (take_scanned(number, object)) {
    return place->kind == ObjectPlace::Kind::InStream || !object.scanned.stream || stream_range(object, place->offset);
  }
  if (place->kind == ObjectPlace::Kind::InStream) {
    return read_in_stream(number, *place, object);
  }
  return read_in_file(number, generation, place->offset, object);
}

bool Reader::value(int number, int generation, Value& value) {
  bool stream = false;
  return this->value(number, generation, value, stream);
}

bool Reader::value(int number, int generation, Value& value, bool& stream) {
  const auto* place = places_.find(number, generation);
  if (!place) {
    return false;
  }
  stream = false;
  StoredBytes scanned;
  if (place->kind == ObjectPlace::Kind::InStream) {
    if (!read_in_stream(number, *place, scanned, &value)) {
      return !scanned.copy.empty() && read_value_as_viewers_do(scanned.copy, value);
    }
    keep_scanned(number, std::move(scanned));
    return true;
  }
  if (scan_in_file(number, generation, place->offset, scanned, &value)) {
    stream = scanned.scanned.stream;
    keep_scanned(number, std::move(scanned));
    return true;
  }
  // What the scan does not vouch for may still be a value (a stream whose
  // data follows a CR alone, say), or one that viewers read past what is
  // wrong in it.
  value = Value{};
  stream = false;
  if (const auto held = file_.held(); !held.empty()) {
    if (place->offset >= held.size()) {
      return false;
    }
    const auto rest = held.substr(place->offset);
    return parse_indirect_object(rest, number, generation, true, value, stream) == Scan::Ok ||
           (!stream && read_as_viewers_do(rest, number, generation, value));
  }
  std::string bytes;
  if (read_growing(file_, place->offset, bytes, [&](std::string_view read, bool whole) {
        return parse_indirect_object(read, number, generation, whole, value, stream);
      })) {
    return true;
  }
  if (stream || place->offset >= file_.file_size()) {
    return false;
  }
  bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kMaxViewersReading, file_.file_size() - place->offset)));
  bytes.resize(file_.read_at(place->offset, bytes.data(), bytes.size()));
  return read_as_viewers_do(bytes, number, generation, value);
}

std::string Reader::first_unreadable() {
  // Walked from the trailer through every reference, each object once: an
  // object nothing refers to is not read by viewers, nor by the merge.
  std::vector<bool> seen(static_cast<std::size_t>(places_.end()));
  std::vector<std::pair<int, int>> todo;
  const auto add = [&](int number, int generation) {
    if (number > 0 && number < places_.end() && !seen[static_cast<std::size_t>(number)] &&
        places_.find(number, generation)) {
      seen[static_cast<std::size_t>(number)] = true;
      todo.emplace_back(number, generation);
    }
  };
  const auto add_all = [&](const Value& top) {
    std::vector<const Value*> values{&top};
    while (!values.empty()) {
      const auto* value = values.back();
      values.pop_back();
      if (is_reference(*value) && value->integer <= std::numeric_limits<int>::max()) {
        add(static_cast<int>(value->integer), value->generation);
      }
      for (const auto& item : value->items) {
        values.push_back(&item);
      }
      for (const auto& [key, item] : value->entries) {
        values.push_back(&item);
      }
    }
  };
  add_all(places_.trailer());
  StoredBytes object;
  Value damaged;
  bool stream = false;
  while (!todo.empty()) {
    const auto [number, generation] = todo.back();
    todo.pop_back();
    if (!read(number, generation, object)) {
      // One that viewers read past what is wrong in it is written as
      // parsed; a stream must be read whole.
      if (value(number, generation, damaged, stream) && !stream) {
        add_all(damaged);
        continue;
      }
      const auto place = places_.entry(number);
      const bool in_file = place.kind == ObjectPlace::Kind::InFile;
      return "object " + std::to_string(number) + " " + std::to_string(generation) +
             (in_file ? " not readable where the cross-reference section says (offset " + std::to_string(place.offset)
                      : " not readable in its object stream (object " + std::to_string(place.offset)) +
             ")";
    }
    for (const auto& reference : object.scanned.references) {
      add(reference.number, reference.generation);
    }
  }
  return {};
}

std::vector<int> Reader::members(int number) {
  std::vector<int> numbers;
  if (const auto* stream = object_stream(number)) {
    for (const auto& member : stream->members()) {
      numbers.push_back(member.number);
    }
  }
  return numbers;
}

bool Reader::read_in_file(int number, int generation, std::uint64_t offset, StoredBytes& object) {
  return scan_in_file(number, generation, offset, object) && (!object.scanned.stream || stream_range(object, offset));
}

bool Reader::scan_in_file(int number, int generation, std::uint64_t offset, StoredBytes& object,
                                 Value* value) {
  // Only the object's value (and, for a stream, what leads to its data) is
  // kept of the bytes read.
  auto scanned_end = [&object] { return object.scanned.stream ? object.scanned.data_begin : object.scanned.value_end; };
  if (const auto held = file_.held(); !held.empty()) {
    const auto rest = offset < held.size() ? held.substr(offset) : std::string_view();
    if (scan_indirect_object(rest, number, generation, true, object.scanned, value) != Scan::Ok) {
      return false;
    }
    object.in_file = rest.substr(0, scanned_end());
    object.copy.clear();
    return true;
  }
  object.in_file = {};
  if (!read_growing(file_, offset, object.copy, [&](std::string_view read, bool whole) {
        return scan_indirect_object(read, number, generation, whole, object.scanned, value);
      })) {
    return false;
  }
  object.copy.resize(scanned_end());
  return true;
}

void Reader::keep_scanned(int number, StoredBytes object) {
  const auto size = footprint(object);
  if (size > kKeptScannedBytes) {
    return;
  }
  if (scanned_bytes_ + size > kKeptScannedBytes) {
    scanned_.clear();
    scanned_bytes_ = 0;
  }
  if (const auto [kept, added] = scanned_.try_emplace(number, std::move(object)); added) {
    scanned_bytes_ += size;
  }
}

bool Reader::take_scanned(int number, StoredBytes& object) {
  const auto kept = scanned_.find(number);
  if (kept == scanned_.end()) {
    return false;
  }
  object = std::move(kept->second);
  scanned_bytes_ -= footprint(object);
  scanned_.erase(kept);
  return true;
}

// Where a stream's data is: /Length bytes from its start, where they end at
// "endstream"; else (a /Length too long, too short, past the file, or
// none) to the "endstream" that closes it, as viewers read it.
bool Reader::stream_range(StoredBytes& object, std::uint64_t offset) {
  const auto& scanned = object.scanned;
  object.data_offset = offset + scanned.data_begin;
  if (const auto length = stream_length(object); length && *length >= 0) {
    object.data_length = static_cast<std::uint64_t>(*length);
    char tail[64];
    const auto count = file_.read_at(object.data_offset + object.data_length, tail, sizeof tail);
    if (ends_stream(std::string_view(tail, count))) {
      return true;
    }
  }
  const auto end = stream_data_end(file_, object.data_offset, search_budget_);
  if (!end) {
    return false;
  }
  object.data_length = *end - object.data_offset;
  object.data_to_endstream = true;
  return true;
}

// The stream's /Length, direct or an integer object; none where it has none.
std::optional<long long> Reader::stream_length(const StoredBytes& object) {
  const auto& scanned = object.scanned;
  const auto length_key = std::find_if(scanned.keys.begin(), scanned.keys.end(), [&object](const KeyValue& key) {
    return key_of(object.bytes(), key) == "/Length";
  });
  if (length_key == scanned.keys.end()) {
    return std::nullopt;
  }
  auto length = integer_in(span(object.bytes(), length_key->value_begin, length_key->end));
  for (const auto& ref : scanned.references) {
    if (!length && ref.begin == length_key->value_begin) {
      length = integer(ref.number, ref.generation);
    }
  }
  return length;
}

// An indirect /Length: an integer object in the file. (Scanned only: a
// stream there, whose own /Length may lead back here, is no length.)
std::optional<long long> Reader::integer(int number, int generation) {
  const auto* place = places_.find(number, generation);
  StoredBytes length;
  if (!place || place->kind != ObjectPlace::Kind::InFile ||
      !scan_in_file(number, generation, place->offset, length) || length.scanned.stream) {
    return std::nullopt;
  }
  return integer_in(span(length.bytes(), length.scanned.value_begin, length.scanned.value_end));
}

bool Reader::read_in_stream(int number, const ObjectPlace& place, StoredBytes& object, Value* value) {
  auto* stream = object_stream(static_cast<int>(place.offset));
  if (!stream || place.index >= stream->members().size() || stream->members()[place.index].number != number) {
    return false;
  }
  // A copy: the stream may be let go while the object is still in use.
  object.in_file = {};
  return stream->copy(place.index, object.copy) && scan_value(object.copy, object.scanned, value) == Scan::Ok;
}

ObjectStream* Reader::object_stream(int number) {
  if (const auto found = kept_.find(number); found != kept_.end()) {
    return found->second;
  }
  if (undecodable_.count(number)) {
    return nullptr;
  }
  auto stream = decode_object_stream(number);
  if (!stream) {
    undecodable_.insert(number);
    return nullptr;
  }
  stream_bytes_ += stream->footprint();
  kept_.emplace(number, stream.get());
  streams_.push_back(std::move(stream));
  while (streams_.size() > 1 && stream_bytes_ > kKeptStreamBytes) {
    stream_bytes_ -= streams_.front()->footprint();
    kept_.erase(streams_.front()->number());
    streams_.pop_front();
  }
  return streams_.back().get();
}

// The object stream decoded; null when it cannot be vouched for.
std::unique_ptr<ObjectStream> Reader::decode_object_stream(int number) {
  const auto* place = places_.find(number, 0);
  StoredBytes stored;
  Value dictionary;
  if (!place || place->kind != ObjectPlace::Kind::InFile || !read_in_file(number, 0, place->offset, stored) ||
      !stored.scanned.stream ||
      parse_value(span(stored.bytes(), stored.scanned.value_begin, stored.scanned.value_end), dictionary) != Scan::Ok) {
    return nullptr;
  }
  return ObjectStream::decoded(file_, number, dictionary, stored.data_offset, stored.data_length);
}

}  // namespace folder_merge::pdf
