// Objects written once however many documents carry them: documents of one
// producer often embed the same fonts, pictures and colour profiles.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace folder_merge::pdf {

// A hash of an object as written: its bytes and, for a stream, its data's
// length and the bytes at both ends of it. Equal hashes only say where to
// compare the bytes.
class ObjectHash {
 public:
  void add(std::string_view bytes);
  std::uint64_t value() const;

 private:
  std::uint64_t value_ = 0;
};

// The objects written so far, by hash: eight bytes each, for the hundreds of
// thousands a large merge writes. A slot keeps the hash's low half, whose
// low bits say where the slot is: what an equal half leaves to compare is
// compared by its bytes anyway.
class StoredOnce {
 public:
  // Calls `same(number)` for each object written with `hash` until it says
  // true; returns that number, or 0.
  template <class Same>
  int find(std::uint64_t hash, Same same) const {
    if (slots_.empty()) {
      return 0;
    }
    for (std::size_t i = static_cast<std::uint32_t>(hash) & mask(); slots_[i].number != 0; i = (i + 1) & mask()) {
      if (slots_[i].tag == static_cast<std::uint32_t>(hash) && same(slots_[i].number)) {
        return slots_[i].number;
      }
    }
    return 0;
  }

  void add(std::uint64_t hash, int number);

 private:
  struct Slot {
    std::uint32_t tag = 0;
    int number = 0;
  };
  std::size_t mask() const { return slots_.size() - 1; }
  void insert(Slot slot);

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

}  // namespace folder_merge::pdf
