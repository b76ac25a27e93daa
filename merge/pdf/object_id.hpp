// An object of a document, by its number and generation: what a reference
// names.
#pragma once

#include <tuple>

namespace folder_merge::pdf {

struct ObjectId {
  int number = 0;
  int generation = 0;
};

// Spelled out rather than a defaulted <=>: the fuzz build, whose clang reads
// qpdf's headers only as C++17, compiles this header too.
inline bool operator==(const ObjectId& a, const ObjectId& b) {
  return a.number == b.number && a.generation == b.generation;
}
inline bool operator!=(const ObjectId& a, const ObjectId& b) { return !(a == b); }
inline bool operator<(const ObjectId& a, const ObjectId& b) {
  return std::tie(a.number, a.generation) < std::tie(b.number, b.generation);
}

}  // namespace folder_merge::pdf
