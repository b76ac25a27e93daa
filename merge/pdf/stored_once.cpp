/*
 * Hashes bytes and files numbers under hashes in an open-addressed table, number 0 marking a free
 * slot.
 */
#include "stored_once.hpp"

namespace folder_merge::pdf {

void ObjectHash::add(std::string_view bytes) {
  for (const char c : bytes) {
    value_ = (value_ ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
}

void StoredOnce::add(std::uint64_t hash, int number) {
  // At most half full, so probing ends: of 1024 slots, the 513th entry doubles them.
  if ((used_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> old(slots_.empty() ? 1024 : slots_.size() * 2);
    old.swap(slots_);
    used_ = 0;
    for (const auto& slot : old) {
      if (slot.number != 0) {
        add(slot.hash, slot.number);
      }
    }
  }
  std::size_t i = hash & mask();
  // Equal hashes are not merged; each takes its own slot.
  while (slots_[i].number != 0) {
    i = (i + 1) & mask();
  }
  slots_[i] = {hash, number};
  ++used_;
}

}  // namespace folder_merge::pdf
