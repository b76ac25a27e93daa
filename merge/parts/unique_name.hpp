// Names taken from many documents into one, where each must stay unique.
#pragma once

#include <map>
#include <set>
#include <string>

namespace folder_merge {

class UniqueNames {
 public:
  // `wanted` itself when it is free, else "wanted (2)", "wanted (3)", ...;
  // the name returned is taken.
  std::string take(const std::string& wanted) {
    if (taken_.insert(wanted).second) {
      return wanted;
    }
    // Counting on from where the last clash of this name stopped keeps a
    // name shared by thousands of documents from costing thousands of tries
    // each time.
    for (int& number = next_number_.try_emplace(wanted, 2).first->second;; ++number) {
      auto name = wanted + " (" + std::to_string(number) + ")";
      if (taken_.insert(name).second) {
        ++number;
        return name;
      }
    }
  }

 private:
  std::set<std::string> taken_;
  std::map<std::string, int> next_number_;
};

}  // namespace folder_merge
