// The objects of a document as the reader's values, for the parts that read
// much of a document and change little of it. Values are as stored: a
// change a part makes through the bridge is not in them. An object the
// reader cannot read is null, as viewers read it.
#pragma once

#include "pdf/read/reader.hpp"
#include "pdf/syntax/value.hpp"

#include <functional>
#include <string_view>
#include <vector>

namespace folder_merge::pdf {

class DocumentValues {
 public:
  explicit DocumentValues(Reader& reader);
  // Object `number` of `generation` (a stream's dictionary); null for one
  // the document does not have.
  Value object(int number, int generation) const;
  // The same, `stream` saying whether it is a stream.
  Value object(int number, int generation, bool& stream) const;

  // The data of the stream object `number` of `generation` as stored,
  // given to `piece` a block at a time (the blocks are the same whoever
  // reads it). Throws what reading it throws.
  void stream_data(int number, int generation, const std::function<void(std::string_view)>& piece) const;

  // The document's trailer (the newest), and its catalog, read once for
  // the parts that all begin there.
  const Value& trailer() const { return trailer_; }
  const Value& catalog() const { return catalog_; }

  // `value`, or the object it refers to.
  Value resolved(const Value& value) const;
  // The same, `stream` saying whether it refers to a stream.
  Value resolved(const Value& value, bool& stream) const;
  // The same without a copy of what is no reference: `value` itself, or
  // `object`, which the object it refers to is read into.
  const Value& resolved_in(const Value& value, Value& object) const;

  // Whether `reference` refers to a dictionary that is no stream, which
  // `dictionary` gets.
  bool dictionary(const Value& reference, Value& dictionary) const;

  // A reference to every object of the document, in the order of the file
  // (an object stream's members where the stream is, in its order).
  std::vector<Value> objects_in_file_order() const;

 private:
  Reader& reader_;
  Value trailer_;
  Value catalog_;
};

}  // namespace folder_merge::pdf
