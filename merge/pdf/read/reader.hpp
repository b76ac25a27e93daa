// The reader: the objects of one PDF file as they are stored, found through
// its cross-reference sections and read only when asked for. An object in
// an object stream is read from the stream decoded; the few streams decoded
// last are kept, up to a bound on their bytes.
#pragma once

#include "pdf/read/cross_reference.hpp"
#include "pdf/read/object_stream.hpp"
#include "pdf/syntax/object_syntax.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace folder_merge::pdf {

// An object as stored: its bytes (but for a stream's data) and what they
// hold.
struct StoredBytes {
  // From "N G obj" on for an object in the file; the value of one in an
  // object stream. Where the file is held in memory, an object in it is read
  // where it is; any other is a copy.
  std::string_view bytes() const { return in_file.data() ? in_file : std::string_view(copy); }
  std::string_view in_file;
  std::string copy;
  ScannedObject scanned;
  std::uint64_t data_offset = 0;  // a stream's data, in the file
  std::uint64_t data_length = 0;
  // Whether the data runs to the "endstream" that closes it, its /Length
  // not leading there.
  bool data_to_endstream = false;
};

class Reader {
 public:
  // Reads where each object of `file` is; an encrypted file's objects read
  // as stored, where `encrypted` says so. Throws NotVouched.
  explicit Reader(ByteSource& file, Encrypted encrypted = Encrypted::Refused);
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader();

  // Whether the file has object `number` of `generation` (a reference to
  // any other is one to null).
  bool has(int number, int generation) const { return places_.find(number, generation) != nullptr; }

  // The object as stored; false when its bytes cannot be vouched for: not
  // "N G obj" where the file says, cut short, of a syntax the scan does not
  // know, or a stream that no "endstream" closes. A stream's data is its
  // /Length bytes where they end at "endstream", else the bytes to the
  // "endstream" that closes it (see stream_data_end). `object`
  // may hold one read before, whose room it reuses.
  bool read(int number, int generation, StoredBytes& object);

  // The object's value (a stream's dictionary); false when it cannot be
  // read as `read` says.
  bool value(int number, int generation, Value& value);
  // The same, `stream` saying whether it is a stream's dictionary.
  bool value(int number, int generation, Value& value, bool& stream);

  // Why the first object that the trailer leads to (through any chain of
  // references) that cannot be read cannot be read, as `read` says, naming
  // it and where the index says it is; empty where every one reads.
  std::string first_unreadable();

  // The objects that object stream `number` holds, in its header's order;
  // none when it is no object stream the reader can read.
  std::vector<int> members(int number);

  const CrossReference& places() const { return places_; }

  // The file's bytes, for the stream data of the objects read.
  ByteSource& file() const { return file_; }

 private:
  bool read_in_file(int number, int generation, std::uint64_t offset, StoredBytes& object);
  // The object's bytes scanned, a stream's data not yet found; `value`,
  // where given, gets its value in the same pass.
  bool scan_in_file(int number, int generation, std::uint64_t offset, StoredBytes& object, Value* value = nullptr);
  bool read_in_stream(int number, const ObjectPlace& place, StoredBytes& object, Value* value = nullptr);
  // An object whose value a part read is kept as scanned until the copy
  // reads it, within a bound.
  void keep_scanned(int number, StoredBytes object);
  bool take_scanned(int number, StoredBytes& object);
  bool stream_range(StoredBytes& object, std::uint64_t offset);
  std::optional<long long> stream_length(const StoredBytes& object);
  std::optional<long long> integer(int number, int generation);
  ObjectStream* object_stream(int number);
  std::unique_ptr<ObjectStream> decode_object_stream(int number);

  ByteSource& file_;
  CrossReference places_;
  std::deque<std::unique_ptr<ObjectStream>> streams_;  // the latest decoded last
  std::unordered_map<int, ObjectStream*> kept_;         // the same, by number
  std::size_t stream_bytes_ = 0;
  std::unordered_set<int> undecodable_;  // object streams not read, each tried once
  std::unordered_map<int, StoredBytes> scanned_;
  std::size_t scanned_bytes_ = 0;
  std::uint64_t search_budget_;  // what finding streams' ends may still read
};

}  // namespace folder_merge::pdf
