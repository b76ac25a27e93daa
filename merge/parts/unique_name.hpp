// Names taken from many documents into one, where each must stay unique.
#pragma once

#include "uncleared_bytes.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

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

// Texts kept for as long as the store is, each where it was put: in blocks,
// not each in a string of its own (a name of a manual is a dozen bytes; a
// string of its own would cost three times that).
class TextStore {
 public:
  std::string_view keep(std::string_view text) {
    char* at = nullptr;
    if (text.size() > kBlockSize / 4) {
      // A long text has a block of its own, and leaves the current one be.
      blocks_.push_back(uncleared_bytes(text.size()));
      at = blocks_.back().get();
    } else {
      if (text.size() > left_) {
        blocks_.push_back(uncleared_bytes(kBlockSize));
        free_ = blocks_.back().get();
        left_ = kBlockSize;
      }
      at = free_;
      free_ += text.size();
      left_ -= text.size();
    }
    std::copy(text.begin(), text.end(), at);
    return {at, text.size()};
  }

  // Gives back every text kept.
  void clear() {
    blocks_.clear();
    free_ = nullptr;
    left_ = 0;
  }

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // in the last block of kBlockSize bytes
  std::size_t left_ = 0;
};

// Each name taken holds a `Held` of its own (nothing, by default). A folder
// of long manuals takes hundreds of thousands of names: each costs its bytes
// and a few more.
template <class Held = std::monostate>
class UniqueNames {
 public:
  // `wanted` itself when it is free, else "wanted (2)", "wanted (3)", ...;
  // the name returned is taken, holding `held`.
  std::string take(const std::string& wanted, Held held = {}) {
    const auto found = find(wanted);
    if (!found) {
      add(wanted, std::move(held));
      return wanted;
    }
    auto name = free_name(
        found->next_number, [&](int number) { return wanted + " (" + std::to_string(number) + ")"; },
        [&](const std::string& candidate) { return find(candidate) != nullptr; });
    add(name, std::move(held));
    return name;
  }

  bool empty() const { return names_.empty(); }
  std::size_t size() const { return names_.size(); }

  // Calls `visit(name, held)` for each name taken, in the order taken.
  template <class Visit>
  void for_each(Visit visit) const {
    for (const auto& name : names_) {
      visit(name.text, name.held);
    }
  }

 private:
  struct Name {
    std::string_view text;
    Held held;
    int next_number = 2;  // where a clash with it counts on from
  };

  // An open table of places in `names_` (plus one; 0 is free), filled to
  // three quarters at most.
  Name* find(std::string_view text) {
    if (slots_.empty()) {
      return nullptr;
    }
    for (auto i = home(text); slots_[i] != 0; i = (i + 1) & mask()) {
      auto& name = names_[slots_[i] - 1];
      if (name.text == text) {
        return &name;
      }
    }
    return nullptr;
  }

  void add(std::string_view text, Held held) {
    if ((names_.size() + 1) * 4 > slots_.size() * 3) {
      slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, 0);
      for (std::size_t i = 0; i < names_.size(); ++i) {
        place(names_[i].text, static_cast<std::uint32_t>(i + 1));
      }
    }
    names_.push_back({texts_.keep(text), std::move(held)});
    place(names_.back().text, static_cast<std::uint32_t>(names_.size()));
  }

  void place(std::string_view text, std::uint32_t slot) {
    auto i = home(text);
    while (slots_[i] != 0) {
      i = (i + 1) & mask();
    }
    slots_[i] = slot;
  }

  std::size_t mask() const { return slots_.size() - 1; }
  std::size_t home(std::string_view text) const { return std::hash<std::string_view>{}(text) & mask(); }

  TextStore texts_;
  std::deque<Name> names_;
  std::vector<std::uint32_t> slots_;
};

}  // namespace folder_merge
