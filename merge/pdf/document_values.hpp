// The objects of a document as the reader's values, for the parts that read
// much of a document and change little of it: read from their stored bytes,
// or, where the reader cannot, from qpdf's reading. Values are as stored: a
// change a part makes through the bridge is not in them.
#pragma once

#include "lazy_pdf.hpp"
#include "stored_objects.hpp"
#include "value.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <functional>
#include <string_view>
#include <vector>

namespace folder_merge::pdf {

// qpdf's reading of an object (of a stream, its dictionary) as the reader's
// value: where the repair step's reading meets the reader's.
Value value_as_read(QPDFObjectHandle object);

class DocumentValues {
 public:
  // `reader` reads the document's stored bytes; null, qpdf reads them all.
  // qpdf reads what the reader cannot.
  DocumentValues(LazyPdf& document, StoredObjects* reader);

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
  // `dictionary` gets; `as_stored` says whether the reader read it from its
  // stored bytes (else qpdf did).
  bool dictionary(const Value& reference, Value& dictionary, bool& as_stored) const;

  // A reference to every object of the document, in the order of the file
  // (an object stream's members where the stream is, in its order); where
  // qpdf reads the document alone, in the order of their numbers.
  std::vector<Value> objects_in_file_order() const;

 private:
  // Whether the document has no object `number` of `generation` (a
  // reference to it is one to null), as the reader tells where qpdf has not
  // read the document (and added none of its own).
  bool missing(int number, int generation) const {
    return reader_ && !document_.opened() && !reader_->has(number, generation);
  }

  LazyPdf& document_;
  StoredObjects* reader_;
  Value trailer_;
  Value catalog_;
};

}  // namespace folder_merge::pdf
