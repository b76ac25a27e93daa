// The objects of one document written into the merged file, each under the
// merged file's number for it.
//
// An object that the merge leaves as it is (a page's contents, fonts,
// pictures, resources, appearances: whatever is reached through them) is
// copied as it is stored in the document's file, its references renumbered
// and its stream data copied as a range of bytes, nothing decoded. What the
// merge may have changed (pages, annotations, fields, structure elements:
// everything else) is written from qpdf's reading of it, with the same
// renumbering. So is any object whose stored bytes cannot be vouched for:
// in an encrypted or repaired document, not where the cross-reference table
// says, of a syntax the copy does not know, or of a length that does not end
// at "endstream".
#pragma once

#include "folder_merge_tuning.hpp"
#include "merged_file.hpp"
#include "object_syntax.hpp"
#include "stored_once.hpp"

#include "budgeted_file_source.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace folder_merge::pdf {

using CopyCounts = MergeCounts;

// What an object's parent tree key (/StructParents, /StructParent) becomes
// in the merged file: none removes it. The stored value is given when it is
// an integer.
using ParentKeyChange = std::function<std::optional<long long>(std::optional<long long> stored)>;

class DocumentCopy {
 public:
  // `input` is the document's file as qpdf reads it, or null when its
  // objects have no stored bytes (made by the merge). `stored`, when given,
  // is where objects written once are looked up. With `from_stored_bytes`
  // off, every object is written from qpdf's reading.
  DocumentCopy(QPDF& document, BudgetedFileSource* input, MergedFile& file, StoredOnce* stored,
               bool from_stored_bytes);
  DocumentCopy(const DocumentCopy&) = delete;
  DocumentCopy& operator=(const DocumentCopy&) = delete;

  // The merged file's number for `object`, an object of the document, given
  // now if it has none yet; write() writes it (and what it leads to).
  int number(QPDFObjectHandle object);

  // `object`, an object of the document, stands for object `number` of the
  // merged file, written elsewhere: references to it are references to that.
  void stand_in(QPDFObjectHandle object, int number);

  // `object`, reached through a page's contents or resources, was changed
  // after it was read: it is written from qpdf's reading, not as stored.
  void changed(QPDFObjectHandle object);

  void change_parent_keys(ParentKeyChange change) { parent_keys_ = std::move(change); }

  // Writes every numbered object not written yet, and all they lead to.
  void write();

  const CopyCounts& counts() const { return counts_; }

 private:
  struct Entry {
    int number = 0;
    bool written = false;
    bool open = false;        // being written: its children are being written first
    bool stand_in = false;
    bool content = false;     // left as it was: may be copied as stored, and stored once
  };
  // An object stream's objects, decoded.
  struct ObjectStream {
    int number = 0;
    std::string data;
    std::vector<std::pair<int, std::size_t>> members;  // object number, offset in data
  };
  struct StoredObject {
    std::string head;  // the object as written, but for a stream's data
    bool stream = false;
    std::uint64_t data_offset = 0;
    std::uint64_t data_length = 0;
    bool in_memory = false;  // its data is `data`, as written (compressed), not the range
    std::string data;
  };

  Entry& entry(QPDFObjGen object) { return entries_[key(object)]; }
  static std::uint64_t key(QPDFObjGen object) {
    return (static_cast<std::uint64_t>(static_cast<unsigned>(object.getObj())) << 32) |
           static_cast<unsigned>(object.getGen());
  }

  int structural_number(QPDFObjGen object);
  int reference(QPDFObjGen object, bool content, int depth);
  int write_content(QPDFObjGen object, int depth);
  // The object as stored, its references renumbered (the objects they lead
  // to written first); false when the stored bytes cannot be vouched for.
  bool read_stored(QPDFObjGen object, int depth, StoredObject& stored);
  bool read_object_stream_member(QPDFObjGen object, const QPDFXRefEntry& where, std::string& bytes);
  std::optional<long long> stream_length(const ScannedObject& scanned, std::string_view bytes);

  // qpdf's reading of an object, written out; stream data as stored.
  void serialize_object(QPDFObjectHandle object, bool content, int depth, std::string& head, std::string& data,
                        bool& stream);
  void serialize(QPDFObjectHandle value, bool content, int depth, int nesting, std::string& out);
  void serialize_dictionary(QPDFObjectHandle dictionary, bool content, int depth, int nesting, bool top,
                            const std::string* length, std::string& out);
  std::optional<std::string> parent_key(std::optional<long long> stored);

  // Writes the object, unless it is content written before, whose number it
  // then takes. Returns its number.
  // `stored`, when given, holds where the stream data is in the input; else
  // it is `data`. `as_stored` counts it as copied as stored.
  int place(Entry& entry, const std::string& head, const StoredObject* stored, const std::string& data, bool stream,
            bool as_stored);
  bool same_as_written(int number, const std::string& head, const StoredObject* stored, const std::string& data,
                       bool stream);
  void write_data(const StoredObject& stored);
  std::size_t read_input(std::uint64_t offset, char* data, std::size_t size);

  QPDF& document_;
  BudgetedFileSource* input_;
  MergedFile& file_;
  StoredOnce* stored_;
  bool from_stored_bytes_;
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::unordered_set<std::uint64_t> changed_;
  std::vector<QPDFObjGen> to_write_;
  std::map<QPDFObjGen, QPDFXRefEntry> xref_;
  std::vector<std::unique_ptr<ObjectStream>> object_streams_;  // the latest few read
  ParentKeyChange parent_keys_;
  CopyCounts counts_;
};

}  // namespace folder_merge::pdf
