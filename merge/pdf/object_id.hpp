// An object of a document, by its number and generation: what a reference
// names.
#pragma once

#include <compare>

namespace folder_merge::pdf {

struct ObjectId {
  int number = 0;
  int generation = 0;

  auto operator<=>(const ObjectId&) const = default;
};

}  // namespace folder_merge::pdf
