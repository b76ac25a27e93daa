// Objects placed in the merged file, one document's at a time: each written
// under its number, or, where an equal one was written before, given that
// one's number instead (stored once); stream data copied from a range of
// the document's file, by the system where it can, not through memory.
#pragma once

#include "pdf/read/cross_reference.hpp"
#include "pdf/write/merged_file.hpp"
#include "pdf/write/stored_once.hpp"

#include "files/budgeted_file_source.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace folder_merge::pdf {

// An object as it is to be written: its head (all of it but for a stream's
// data) and a stream's data, in memory or a range of the document's file.
struct ObjectBytes {
  std::string_view head;
  bool stream = false;
  bool data_in_file = false;
  std::uint64_t data_offset = 0;  // in the document's file
  std::uint64_t data_length = 0;
  std::string_view data;  // when not in the file

  std::uint64_t data_size() const { return data_in_file ? data_length : data.size(); }
};

class ObjectPlacement {
 public:
  // `source` is the document's file as the reader reads it (null where
  // nothing is copied as stored) and `input` as it is open; `stored` is
  // where objects written once are looked up.
  ObjectPlacement(MergedFile& file, StoredOnce& stored, ByteSource* source, BudgetedFileSource& input)
      : file_(file), stored_(stored), source_(source), input_(input) {}

  struct Placed {
    int number = 0;
    bool written = false;  // else found written before
  };

  // Writes `object` under `number`; with none (0), under a new one, or
  // under that of an equal object written before.
  Placed place(int number, const ObjectBytes& object);

 private:
  std::uint64_t hash_of(const ObjectBytes& object);
  bool same_as_written(int number, const ObjectBytes& object);
  void write_data(const ObjectBytes& object);
  // Room for `size` bytes, not cleared: kept from one comparison to the next.
  char* room(std::size_t size);

  MergedFile& file_;
  StoredOnce& stored_;
  ByteSource* source_;
  BudgetedFileSource& input_;
  std::unique_ptr<char[]> room_;
  std::size_t room_size_ = 0;
};

}  // namespace folder_merge::pdf
