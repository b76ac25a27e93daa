#include "pdf/write/stored_once.hpp"

#include <cstring>

namespace folder_merge::pdf {

namespace {

constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ULL;

std::uint64_t mixed(std::uint64_t value, std::uint64_t word) {
  value = (value ^ word) * kOdd;
  return value ^ (value >> 32);
}

}  // namespace

// Eight bytes at a time, in two lanes of their own: a byte at a time was a
// twentieth of a merge of small documents sharing their fonts, and one lane
// waits for each multiplication before the next.
void ObjectHash::add(std::string_view bytes) {
  std::size_t i = 0;
  if (bytes.size() >= 16) {
    std::uint64_t other = kOdd;
    for (; i + 16 <= bytes.size(); i += 16) {
      std::uint64_t words[2];
      std::memcpy(words, bytes.data() + i, sizeof words);
      value_ = mixed(value_, words[0]);
      other = mixed(other, words[1]);
    }
    value_ = mixed(value_, other);
  }
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    value_ = mixed(value_, word);
  }
  std::uint64_t rest = bytes.size() - i;  // the length too, so that "ab" + "" differs from "a" + "b"
  for (std::size_t shift = 8; i < bytes.size(); ++i, shift += 8) {
    rest |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << shift;
  }
  value_ = mixed(value_, rest);
}

// The table looks at the low bits: the high ones are mixed into them.
std::uint64_t ObjectHash::value() const {
  auto value = value_;
  value ^= value >> 33;
  value *= 0xFF51AFD7ED558CCDULL;
  value ^= value >> 33;
  value *= 0xC4CEB9FE1A85EC53ULL;
  return value ^ (value >> 33);
}

// Filled to three quarters at most: a slot is a quarter of the size it
// was when a table filled to half kept whole hashes.
void StoredOnce::add(std::uint64_t hash, int number) {
  if ((used_ + 1) * 4 > slots_.size() * 3) {
    std::vector<Slot> old(slots_.empty() ? 1024 : slots_.size() * 2);
    old.swap(slots_);
    for (const auto& slot : old) {
      if (slot.number != 0) {
        insert(slot);
      }
    }
  }
  insert({static_cast<std::uint32_t>(hash), number});
  ++used_;
}

void StoredOnce::insert(Slot slot) {
  std::size_t i = slot.tag & mask();
  while (slots_[i].number != 0) {
    i = (i + 1) & mask();
  }
  slots_[i] = slot;
}

}  // namespace folder_merge::pdf
