/*
 * Turns object references into values by asking a Reader, which it holds by reference and which
 * must outlive it. References are followed through object(), where a failed read gives a null
 * value, not an error. Stream data goes another way, straight from the file in blocks, and a short
 * read there throws. The trailer and catalog are copied once at construction; other lookups ask
 * the reader again.
 */
#include "pdf/read/document_values.hpp"

#include "pdf/syntax/tokens.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <map>
#include <vector>

namespace folder_merge::pdf {

Value DocumentValues::object(int number, int generation) const {
  Value value;
  return reader_.value(number, generation, value) ? value : Value{};
}

Value DocumentValues::object(int number, int generation, bool& stream) const {
  Value value;
  stream = false;
  return reader_.value(number, generation, value, stream) ? value : Value{};
}

// An unreadable object, one that is no stream and a stream of no data all end without a call to
// `piece`.
void DocumentValues::stream_data(int number, int generation,
                                 const std::function<void(std::string_view)>& piece) const {
  constexpr std::size_t kBlock = 64 * 1024;
  StoredBytes stored;
  if (!reader_.read(number, generation, stored) || !stored.scanned.stream) {
    return;
  }
  std::string block;
  // The step is the size of the block just given: 150000 bytes go out as 65536, 65536 and 18928.
  for (std::uint64_t done = 0; done < stored.data_length; done += block.size()) {
    block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, stored.data_length - done)));
    if (reader_.file().read_at(stored.data_offset + done, block.data(), block.size()) != block.size()) {
      throw std::runtime_error("stream data of object " + std::to_string(number) + " cut short");
    }
    // The next round overwrites the buffer, so `piece` must copy what it keeps.
    piece(block);
  }
}

// The catalog is resolved through reader_ and trailer_, so both must stay declared before
// catalog_.
DocumentValues::DocumentValues(Reader& reader)
    : reader_(reader), trailer_(reader.places().trailer()), catalog_(resolved(trailer_.get("/Root"))) {}

Value DocumentValues::resolved(const Value& value) const {
  return is_reference(value) ? object(static_cast<int>(value.integer), value.generation) : value;
}

// The result refers to one of the two arguments, so both must outlive it.
const Value& DocumentValues::resolved_in(const Value& value, Value& object) const {
  if (!is_reference(value)) {
    return value;
  }
  object = this->object(static_cast<int>(value.integer), value.generation);
  return object;
}

Value DocumentValues::resolved(const Value& value, bool& stream) const {
  stream = false;
  return is_reference(value) ? object(static_cast<int>(value.integer), value.generation, stream) : value;
}

bool DocumentValues::dictionary(const Value& reference, Value& dictionary) const {
  // The range is checked before the cast to int, which could otherwise name another object.
  if (reference.type != Value::Type::Reference || reference.integer > std::numeric_limits<int>::max()) {
    return false;
  }
  bool stream = false;
  if (!reader_.value(static_cast<int>(reference.integer), reference.generation, dictionary, stream)) {
    dictionary = Value{};
    return false;
  }
  // When this is false, `dictionary` still holds the value read.
  return !stream && dictionary.type == Value::Type::Dictionary;
}

std::vector<Value> DocumentValues::objects_in_file_order() const {
  std::vector<Value> objects;
  // By where each is: an offset, and the index in its object stream.
  std::vector<std::tuple<std::uint64_t, std::uint32_t, int>> places;
  const auto& index = reader_.places();
  for (int number = 1; number < index.end(); ++number) {
    const auto* place = index.find(number);
    if (!place) {
      continue;
    }
    // For an object in a stream, `offset` is the stream's number, so the stream is looked up for
    // its position; without one in the file, the object is left out.
    if (place->kind == ObjectPlace::Kind::InFile) {
      places.emplace_back(place->offset, 0, number);
    } else if (const auto* stream = index.find(static_cast<int>(place->offset), 0);
               stream && stream->kind == ObjectPlace::Kind::InFile) {
      // Adding one keeps 0 for objects outside streams: a stream at 900 sorts as (900, 0), its
      // first member as (900, 1).
      places.emplace_back(stream->offset, place->index + 1, number);
    }
  }
  std::sort(places.begin(), places.end());
  for (const auto& [offset, member, number] : places) {
    objects.push_back(reference_to(number, member == 0 ? index.find(number)->generation : 0));
  }
  return objects;
}

}  // namespace folder_merge::pdf
