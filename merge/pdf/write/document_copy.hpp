// The objects of one document written into the merged file, each under the
// merged file's number for it.
//
// The words the engine uses:
//   as stored   copied from the bytes the document's file holds, references
//               renumbered, stream data copied as a range of bytes;
//   as parsed   written from the reader's value of the object;
//   vouch       the reader vouches for a document whose cross-reference
//               sections it reads and every object they list it can read
//               whole; a document it does not vouch for is read in repair
//               mode;
//   repair mode the document is read over an index rebuilt from its
//               objects (see SourceDocument); an object that still cannot
//               be read is null;
//   stand-in    an object that takes another's number: references to it
//               become references to that one, and it is not written;
//   held        an object of a document whose final form is known only once
//               every document is in, written later, whole or changed;
//   bridge      how a document part reaches the document's copy and the
//               merged document's own objects (DocumentBridge);
//   stored once an object equal to one written before, down to what it
//               refers to, which takes that one's number instead.
//
// An object that the merge leaves as it is (contents, fonts, pictures,
// annotations, destinations: most of a document) is copied as it is stored
// in the document's file, its references renumbered, the few keys the merge
// changes in it (parent tree keys, destination names, a direct /Length)
// written anew, and its stream data copied as a range of bytes, nothing
// decoded. What the merge changed otherwise (pages, fields, structure
// elements; each part says which), and what it made, is written from the
// reader's value of it, with the same renumbering; so is an object whose
// stored bytes the copy cannot edit. An object the reader cannot read at
// all (in repair mode alone: see SourceDocument) is written as null.
//
// Objects are written depth first, what an object refers to before it, so
// that an object equal to one written before, down to what it refers to, is
// found by its bytes and written once.
#pragma once

#include "folder_merge_tuning.hpp"
#include "pdf/read/reader.hpp"
#include "pdf/syntax/object_syntax.hpp"
#include "pdf/syntax/value.hpp"
#include "pdf/write/copy_rules.hpp"
#include "pdf/write/merged_file.hpp"
#include "pdf/write/object_placement.hpp"
#include "pdf/write/stored_once.hpp"
#include "pdf/write/value_writing.hpp"

#include "files/budgeted_file_source.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace folder_merge::pdf {

using CopyCounts = MergeCounts;

// An object of a document whose final form is known only once every
// document is in: written as it is, or with one of its keys changed.
struct HeldObject {
  int number = 0;
  std::string whole;
  std::string changed;
};

class DocumentCopy {
 public:
  // `input` is the document's file as it is open; `reader` reads its
  // objects. `stored` is where objects written once are looked up, and
  // `deflater` deflates the streams stored without a filter. Without
  // `byte_copy`, every object is written as parsed.
  DocumentCopy(Reader& reader, BudgetedFileSource& input, MergedFile& file, StoredOnce& stored,
               StreamDeflater& deflater, bool byte_copy);
  DocumentCopy(const DocumentCopy&) = delete;
  DocumentCopy& operator=(const DocumentCopy&) = delete;

  // The merged file's number for `object`, an object of the document, given
  // now if it has none yet (it is then never found equal to another);
  // write() writes it (and what it leads to).
  int number(ObjectId object);

  // The merged file's number of a new object written from `object`'s
  // value, changes made (a page that its page tree lists twice, which the
  // merged tree lists as two pages); write() writes it.
  int number_of_copy(ObjectId object);
  // The same for `value`, a direct dictionary of the document that becomes
  // an object of its own (a page kept in a /Kids itself).
  int number_of_direct(Value value);

  // Whether the document has `object`, an indirect object (a reference to
  // any other is one to null).
  bool has(ObjectId object) { return numbered(object) || reader_.has(object.number, object.generation); }

  // `object`, an object of the document, stands for object `number` of the
  // merged file, written elsewhere: references to it are references to that.
  void stand_in(ObjectId object, int number);

  // `object` is written from the reader's value of it, not as stored: the copy's rules
  // are followed all through it.
  void changed(ObjectId object) { changed_.insert(key(object)); }

  // `object`, a dictionary or stream of the document, is written with
  // `change` made, whichever way it is written.
  void change(ObjectId object, KeyChange change);

  // A rule for every object of the document; each is one part's to set.
  void change_parent_keys(ParentKeyChange change) { set_rule(rules_.parent_keys, std::move(change)); }

  // `object`, a dictionary of the document, is not written with it but
  // given, whole and with `changes` made, to `held` (its number too).
  void hold(ObjectId object, std::vector<KeyChange> changes, std::shared_ptr<HeldObject> held);

  // Links and bookmarks going to a named destination (an annotation's or an
  // outline item's /Dest, a GoTo action's /D) go to `rename(name)` instead,
  // named by a string.
  void rename_destinations(DestinationRename rename) { set_rule(rules_.rename_destination, std::move(rename)); }

  // The document sets no state of its layers, so viewers show all of its
  // content: its membership dictionaries (/Type /OCMD) are written as ones
  // without effect, and a direct one in an object's /OC is left out.
  void ignore_optional_content() { rules_.optional_content_ignored = true; }

  // The merged file's numbers of the layers (/Type /OCG) written so far. A
  // layer is its own even where another document has one equal to it: its
  // state belongs to it.
  const std::vector<int>& layers_written() const { return layers_written_; }

  // Writes every numbered object not written yet, and all they lead to.
  void write();

  const CopyCounts& counts() const { return counts_; }

 private:
  struct Entry {
    int number = 0;
    bool written = false;
    bool open = false;  // being written: what it leads to is being written first
  };
  Entry& entry(ObjectId object) {
    const auto number = static_cast<std::size_t>(object.number);
    return object.generation == 0 && object.number >= 0 && number < by_number_.size() ? by_number_[number]
                                                                                        : others_[key(object)];
  }
  // Whether the object has a number already.
  bool numbered(ObjectId object) const {
    const auto number = static_cast<std::size_t>(object.number);
    if (object.generation == 0 && object.number >= 0 && number < by_number_.size()) {
      return by_number_[number].number != 0;
    }
    const auto found = others_.find(key(object));
    return found != others_.end() && found->second.number != 0;
  }
  static std::uint64_t key(ObjectId object) {
    return (static_cast<std::uint64_t>(static_cast<unsigned>(object.number)) << 32) |
           static_cast<unsigned>(object.generation);
  }

  // A second rule would silently replace the first.
  template <class Rule>
  static void set_rule(Rule& slot, Rule rule) {
    if (slot) {
      throw std::logic_error("a rule of the document's copy set twice");
    }
    slot = std::move(rule);
  }

  // An object of the merged file that is no object of the document's own
  // (see number_of_copy and number_of_direct).
  struct Extra {
    int number = 0;
    ObjectId object;  // what it copies, where `direct` is null
    std::optional<Value> direct;
  };
  void write_extra(Extra& extra);

  // Writes the object, unless it is written already; returns its number.
  int write_object(ObjectId object, int depth);
  // The merged file's number of an object the document has, written first;
  // 0 for one it does not have.
  int referenced(ObjectId object, int depth) { return has(object) ? write_object(object, depth) : 0; }
  // A held object written whole (as stored where it can be) and with its
  // held `changes` made.
  void write_held(ObjectId object, int depth, const std::vector<KeyChange>& changes, HeldObject& held);
  // The object as stored, its references renumbered; false where its stored
  // bytes cannot be vouched for, or its changes cannot be made in them.
  bool read_stored(ObjectId object, int depth, WrittenObject& written);
  // Where an object read as stored at `depth` is held while it is written.
  StoredBytes& stored_at(int depth);
  // The object written from the reader's value of it (null where it cannot
  // be read), with its changes (and `held_changes`) made and the copy's
  // rules followed all through it.
  void write_value(ObjectId object, int depth, const std::vector<KeyChange>* held_changes, WrittenObject& written);
  // The reader's value of the object, and where its stream data is; false
  // where it cannot be read.
  bool read_value(ObjectId object, Value& value, WrittenObject& written);
  const std::vector<KeyChange>* changes_of(ObjectId object) const {
    const auto found = changes_.find(key(object));
    return found == changes_.end() ? nullptr : &found->second;
  }

  // Writes the object, unless it is content written before, whose number it
  // then takes. Returns its number.
  int place(Entry& entry, const WrittenObject& object);

  Reader& reader_;
  MergedFile& file_;
  bool byte_copy_;
  // The objects of generation 0 that the reader has an entry for, by
  // number (most of a document: eight bytes each, where a map took forty);
  // the others by key.
  std::vector<Entry> by_number_;
  std::unordered_map<std::uint64_t, Entry> others_;
  std::unordered_set<std::uint64_t> changed_;
  std::vector<ObjectId> to_write_;
  std::vector<Extra> extras_;
  CopyRules rules_;
  ValueWriter values_{rules_, [this](ObjectId object, int depth) { return referenced(object, depth); }};
  ReferenceNumber number_of_referenced_{[this](ObjectId object, int depth) { return referenced(object, depth); }};
  // One for each depth of the chain of objects being written, each kept
  // with its room from one object to the next.
  std::vector<std::unique_ptr<StoredBytes>> stored_at_depth_;
  std::vector<int> layers_written_;
  std::unordered_map<std::uint64_t, std::pair<std::vector<KeyChange>, std::shared_ptr<HeldObject>>> held_;
  std::unordered_map<std::uint64_t, std::vector<KeyChange>> changes_;
  ObjectPlacement placement_;
  StreamDeflater& deflater_;
  CopyCounts counts_;
};

}  // namespace folder_merge::pdf
