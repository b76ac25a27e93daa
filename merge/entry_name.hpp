// The two rules that judge a folder's entry names: which names are PDF
// entries, and the order in which PDF entries are merged.
//
// Both work on the native code units of a name: UTF-8 bytes (or bytes of no
// particular encoding) on POSIX, UTF-16 units on Windows, so that no name is
// ever converted, and so never lost, before it is judged.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace folder_merge {

// True when `name` is at least four units long and ends in ".pdf" in any mix of
// ASCII letter case. No other character completes the ending, so looking at
// the last four code units gives the same answer in UTF-8 and in UTF-16.
template <class Unit>
constexpr bool is_pdf_entry(std::basic_string_view<Unit> name) {
  if (name.size() < 4) {
    return false;
  }
  const auto ending = name.substr(name.size() - 4);
  const auto is_letter = [](Unit unit, char lower) {
    return unit == static_cast<Unit>(lower) || unit == static_cast<Unit>(lower - 'a' + 'A');
  };
  return ending[0] == static_cast<Unit>('.') && is_letter(ending[1], 'p') &&
         is_letter(ending[2], 'd') && is_letter(ending[3], 'f');
}

inline bool is_pdf_entry(const std::filesystem::path& name) {
  return is_pdf_entry(std::basic_string_view<std::filesystem::path::value_type>(name.native()));
}

namespace detail {

// Rank of one code unit such that comparing ranks unit by unit compares the
// names by Unicode code point. Bytes already do (UTF-8 was made so). In UTF-16
// a surrogate pair stands for a character above U+FFFF, so surrogates must rank
// after U+E000..U+FFFF: the surrogate block moves to the top, that range down.
template <class Unit>
constexpr std::uint32_t code_point_rank(Unit unit) {
  if constexpr (sizeof(Unit) == 1) {
    return static_cast<unsigned char>(unit);
  } else {
    static_assert(sizeof(Unit) == 2, "names are UTF-8 or UTF-16");
    const std::uint32_t value = static_cast<std::uint16_t>(unit);
    if (value < 0xD800) {
      return value;
    }
    return value >= 0xE000 ? value - 0x800 : value + 0x2000;
  }
}

}  // namespace detail

// Strict weak order of names by Unicode code point: no case folding, no
// numeric reading of digits, no locale. Names that are not valid UTF-8 or
// UTF-16 still take a fixed place, by their code units.
template <class Unit>
constexpr bool precedes_in_merge_order(std::basic_string_view<Unit> a,
                                       std::basic_string_view<Unit> b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](Unit x, Unit y) {
    return detail::code_point_rank(x) < detail::code_point_rank(y);
  });
}

inline bool precedes_in_merge_order(const std::filesystem::path& a,
                                    const std::filesystem::path& b) {
  using View = std::basic_string_view<std::filesystem::path::value_type>;
  return precedes_in_merge_order(View(a.native()), View(b.native()));
}

}  // namespace folder_merge
