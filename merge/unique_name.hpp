// Names taken from many documents into one, where each must stay unique.
#pragma once

#include <set>
#include <string>

namespace folder_merge {

// `wanted` itself when it is free, else "wanted (2)", "wanted (3)", ...;
// the name returned is taken.
inline std::string take_unique_name(const std::string& wanted, std::set<std::string>& taken) {
  std::string name = wanted;
  for (int number = 2; !taken.insert(name).second; ++number) {
    name = wanted + " (" + std::to_string(number) + ")";
  }
  return name;
}

}  // namespace folder_merge
