/*
 * Turns the objects of a document into Value trees, from the reader over the stored bytes where it
 * can and from qpdf otherwise. The first document_.get() may make qpdf read the whole document, so
 * lookups by number try the reader, then missing(), and only then qpdf. References inside a value
 * stay references, which callers follow one step at a time through the resolving methods. Without
 * a reader, the constructor already brings in qpdf, for the trailer.
 */
#include "document_values.hpp"

#include "tokens.hpp"

#include <qpdf/Buffer.hh>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <map>
#include <vector>

namespace folder_merge::pdf {
namespace {

// Depth 0 is the object asked for, read even when it is indirect; below it an indirect object
// becomes a Reference and is not entered, so cycles between objects end here. Direct nesting
// beyond kMaxNesting, and kinds with no branch, give the default Value.
Value value_of(QPDFObjectHandle object, int depth) {
  Value value;
  using Type = Value::Type;
  if (depth > kMaxNesting) {
    return value;
  }
  if (depth > 0 && object.isIndirect()) {
    value.type = Type::Reference;
    value.integer = object.getObjectID();
    value.generation = object.getGeneration();
  } else if (object.isBool()) {
    value.type = Type::Boolean;
    value.integer = object.getBoolValue() ? 1 : 0;
  } else if (object.isInteger()) {
    value.type = Type::Integer;
    value.integer = object.getIntValue();
  } else if (object.isReal()) {
    value.type = Type::Real;
    value.text = object.getRealValue();
  } else if (object.isName()) {
    value.type = Type::Name;
    value.text = object.getName();
  } else if (object.isString()) {
    value = string_value(object.getStringValue());
  } else if (object.isArray()) {
    value.type = Type::Array;
    for (auto& item : object.aitems()) {
      value.items.push_back(value_of(item, depth + 1));
    }
  } else if (object.isDictionary() || object.isStream()) {
    value.type = Type::Dictionary;
    // A stream yields only its dictionary, and the Value does not tell the two apart, so callers
    // that need to know ask the handle's isStream().
    for (auto& [key, item] : (object.isStream() ? object.getDict() : object).ditems()) {
      value.entries.emplace_back(key, value_of(item, depth + 1));
    }
  }
  return value;
}

}  // namespace

Value value_as_read(QPDFObjectHandle object) { return value_of(object, 0); }

Value DocumentValues::object(int number, int generation) const {
  Value value;
  if (reader_ && reader_->value(number, generation, value)) {
    return value;
  }
  // Testing missing() first keeps a dangling reference from opening qpdf only to learn that it is
  // null.
  return missing(number, generation) ? Value{} : value_as_read(document_.get().getObjectByID(number, generation));
}

Value DocumentValues::object(int number, int generation, bool& stream) const {
  Value value;
  stream = false;
  if (reader_ && reader_->value(number, generation, value, stream)) {
    return value;
  }
  if (missing(number, generation)) {
    return Value{};
  }
  auto object = document_.get().getObjectByID(number, generation);
  stream = object.isStream();
  return value_as_read(object);
}

void DocumentValues::stream_data(int number, int generation,
                                 const std::function<void(std::string_view)>& piece) const {
  constexpr std::size_t kBlock = 64 * 1024;
  StoredBytes stored;
  if (reader_ && reader_->read(number, generation, stored) && stored.scanned.stream) {
    std::string block;
    // The step is the size of the block just read: 150,000 bytes go out as 65,536, 65,536 and
    // 18,928. Empty data never calls `piece`.
    for (std::uint64_t done = 0; done < stored.data_length; done += block.size()) {
      block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, stored.data_length - done)));
      // A short read throws, but the blocks before it have already been handed over.
      if (reader_->file().read_at(stored.data_offset + done, block.data(), block.size()) != block.size()) {
        throw std::runtime_error("stream data of object " + std::to_string(number) + " cut short");
      }
      piece(block);
    }
    return;
  }
  if (missing(number, generation)) {
    return;
  }
  auto object = document_.get().getObjectByID(number, generation);
  if (!object.isStream()) {
    return;
  }
  // `data` owns the buffer that `bytes` views, so it must live until the last piece is given.
  const auto data = object.getRawStreamData();
  const std::string_view bytes(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  for (std::size_t done = 0; done < bytes.size(); done += kBlock) {
    piece(bytes.substr(done, kBlock));
  }
}

// The catalog is looked up through the other three members, so it must stay declared after them.
DocumentValues::DocumentValues(LazyPdf& document, StoredObjects* reader)
    : document_(document),
      reader_(reader),
      trailer_(reader ? reader->places().trailer() : value_as_read(document.get().getTrailer())),
      catalog_(resolved(trailer_.get("/Root"))) {}

Value DocumentValues::resolved(const Value& value) const {
  return is_reference(value) ? object(static_cast<int>(value.integer), value.generation) : value;
}

// The result aliases one of the two arguments, so both must outlive its use; `object` is untouched
// when `value` is no reference.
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

bool DocumentValues::dictionary(const Value& reference, Value& dictionary, bool& as_stored) const {
  as_stored = false;
  // Numbers too large for an int are refused before the cast below could turn them into another
  // object's.
  if (reference.type != Value::Type::Reference || reference.integer > std::numeric_limits<int>::max()) {
    return false;
  }
  const int number = static_cast<int>(reference.integer);
  bool stream = false;
  if (reader_ && reader_->value(number, reference.generation, dictionary, stream)) {
    as_stored = true;
    // On false, `dictionary` may still hold what was read, such as a stream's dictionary, and
    // `as_stored` may be true.
    return !stream && dictionary.type == Value::Type::Dictionary;
  }
  if (missing(number, reference.generation)) {
    dictionary = Value{};
    return false;
  }
  auto object = document_.get().getObjectByID(number, reference.generation);
  dictionary = value_as_read(object);
  // Asks the handle, since the Value of a stream has the Dictionary type too.
  return object.isDictionary();
}

std::vector<Value> DocumentValues::objects_in_file_order() const {
  std::vector<Value> objects;
  if (!reader_) {
    for (auto& object : document_.get().getAllObjects()) {
      objects.push_back(reference_to(object.getObjectID(), object.getGeneration()));
    }
    return objects;
  }
  // By where each is: an offset, and the index in its object stream.
  std::vector<std::tuple<std::uint64_t, std::uint32_t, int>> places;
  const auto& index = reader_->places();
  for (int number = 1; number < index.end(); ++number) {
    const auto* place = index.find(number);
    if (!place) {
      continue;
    }
    if (place->kind == ObjectPlace::Kind::InFile) {
      // For an object that is not InFile, `offset` holds the number of its object stream; it is
      // listed only if that stream itself lies in the file.
      places.emplace_back(place->offset, 0, number);
    } else if (const auto* stream = index.find(static_cast<int>(place->offset), 0);
               stream && stream->kind == ObjectPlace::Kind::InFile) {
      // The added 1 leaves 0 to objects lying directly in the file. With stream 12 at offset 5000
      // holding 7 and then 3, the entries (5000, 0, 12), (5000, 1, 7) and (5000, 2, 3) sort the
      // container before its members.
      places.emplace_back(stream->offset, place->index + 1, number);
    }
  }
  std::sort(places.begin(), places.end());
  for (const auto& [offset, member, number] : places) {
    // Members of object streams have generation 0 by the PDF format; the others take theirs from
    // the index.
    objects.push_back(reference_to(number, member == 0 ? index.find(number)->generation : 0));
  }
  return objects;
}

}  // namespace folder_merge::pdf
