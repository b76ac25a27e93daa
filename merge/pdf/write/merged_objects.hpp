// The merged document's own objects (its catalog, page tree, outline, form,
// name trees, structure root), written as text as they are made, and how
// they meet the objects of each appended document, which are written, and
// gone, before the next document is read.
#pragma once

#include "pdf/syntax/value.hpp"
#include "pdf/write/document_copy.hpp"
#include "pdf/write/merged_file.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace folder_merge::pdf {

class MergedObjects {
 public:
  explicit MergedObjects(MergedFile& file) : file_(file) {}
  MergedObjects(const MergedObjects&) = delete;
  MergedObjects& operator=(const MergedObjects&) = delete;

  // Writes an object held back from its document, whole or changed.
  void write_held(const HeldObject& held, bool whole);
  // Writes a dictionary held back from its document changed, with
  // `entries` added, the text of its keys and values in the merged file's
  // numbers.
  void write_held(const HeldObject& held, std::string_view entries);

  // Writes now an object whose text is `bytes`, its references already the
  // merged file's numbers; returns its number.
  int write_text(std::string_view bytes);
  // The same under `number`, reserved before.
  void write_text(int number, std::string_view bytes);
  int reserve() { return file_.reserve(); }

  // The same for a text too long to be made whole first: `text(write)`
  // passes it to `write` piece by piece; under `number` when it is
  // reserved already.
  template <class Text>
  int write_text_in_pieces(Text text, int number = 0) {
    if (number == 0) {
      number = file_.reserve();
    }
    file_.begin_object(number);
    text([this](std::string_view piece) { file_.write(piece); });
    file_.end_object();
    return number;
  }

 private:
  MergedFile& file_;
};

// How the document parts of one appended document reach its copy: the
// merged numbers of its objects, and what is written of them.
class DocumentBridge {
 public:
  explicit DocumentBridge(DocumentCopy& copy) : copy_(copy) {}

  // The object of the document that `reference` refers to stands for
  // object `number` of the merged file, one of the merged document's own,
  // which takes its place: references to it are references to that, and
  // it is not written.
  void stand_in(const Value& reference, int number) const;

  // The object of the document that `reference` refers to is written from
  // the reader's value of it, the copy's rules followed all through it (not
  // only in its own keys, as where it is copied as stored).
  void changed(const Value& reference) const;

  // The object of the document that `reference` refers to, a dictionary or
  // stream, is written with `value` under `key` (null drops the key). The
  // reader's values stay as they are.
  void set(const Value& reference, const std::string& key, Value value) const;

  // The merged file's number for the object of the document that
  // `reference` refers to, written with it; 0 where the document has none.
  int number(const Value& reference) const;

  // `value`, a direct value of the document, as the text of a value of the
  // merged file, whose references are to the document's objects (written
  // with it).
  std::string text(const Value& value) const;

  void change_parent_keys(ParentKeyChange change) const { copy_.change_parent_keys(std::move(change)); }

  void rename_destinations(DestinationRename rename) const { copy_.rename_destinations(std::move(rename)); }

  void ignore_optional_content() const { copy_.ignore_optional_content(); }

  // The object `reference` refers to is written later, by the caller,
  // whole or with `changes` made; null for what is no reference.
  std::shared_ptr<HeldObject> hold(const Value& reference, std::vector<KeyChange> changes) const;

 private:
  // The object `reference` refers to; none for what is no reference.
  static std::optional<ObjectId> object_of(const Value& reference);
  // `value` with references to the merged file's numbers.
  Value renumbered(const Value& value, int nesting) const;

  DocumentCopy& copy_;
};

}  // namespace folder_merge::pdf
