// Names taken from many documents into one, where each must stay unique.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <variant>

namespace folder_merge {

// The first of `numbered(next)`, `numbered(next + 1)`, ... that `taken`
// does not hold; `next` is left past it. Counting on from where the last
// clash of a name stopped keeps a name shared by thousands of documents
// from costing thousands of tries each time.
template <class Numbered, class Taken>
std::string free_name(int& next, Numbered numbered, Taken taken) {
  for (;; ++next) {
    auto name = numbered(next);
    if (!taken(name)) {
      ++next;
      return name;
    }
  }
}

// Each name taken holds a `Held` of its own (nothing, by default).
template <class Held = std::monostate>
class UniqueNames {
 public:
  // `wanted` itself when it is free, else "wanted (2)", "wanted (3)", ...;
  // the name returned is taken, holding `held`.
  std::string take(const std::string& wanted, Held held = {}) {
    if (taken_.try_emplace(wanted, held).second) {
      return wanted;
    }
    auto name = free_name(
        next_number_.try_emplace(wanted, 2).first->second,
        [&](int number) { return wanted + " (" + std::to_string(number) + ")"; },
        [&](const std::string& candidate) { return taken_.count(candidate) > 0; });
    taken_.try_emplace(name, std::move(held));
    return name;
  }

  // Every name taken, in the order of its bytes, with what it holds.
  const std::map<std::string, Held>& taken() const { return taken_; }

 private:
  std::map<std::string, Held> taken_;
  std::map<std::string, int> next_number_;
};

}  // namespace folder_merge
