// An object of a document, by its number and generation: what a reference
// names.
#pragma once

#include <tuple>

namespace folder_merge::pdf {

struct ObjectId {
  int number = 0;
  int generation = 0;

  friend bool operator==(const ObjectId& a, const ObjectId& b) {
    return a.number == b.number && a.generation == b.generation;
  }
  friend bool operator!=(const ObjectId& a, const ObjectId& b) { return !(a == b); }
  friend bool operator<(const ObjectId& a, const ObjectId& b) {
    return std::tie(a.number, a.generation) < std::tie(b.number, b.generation);
  }
};

}  // namespace folder_merge::pdf
