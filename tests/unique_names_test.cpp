/*
 * Takes names from a UniqueNames table, compares the name each call gives back with the expected
 * one, then walks the table to see that the names still carry the ints stored with them. One test
 * runs a short list of clashes, the other 200,000 names and a second take of some. Both need
 * for_each to visit names in the order they were taken.
 */
#include "parts/unique_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using folder_merge::UniqueNames;

TEST(UniqueNames, AClashTakesTheFirstFreeNumberedNameAndEachNameKeepsWhatItHolds) {
  UniqueNames<int> names;
  // The third "a" becomes "a (4)": "a (2)" was handed out and "a (3)" was asked for by name.
  // Asking for "a (2)" itself adds a second suffix.
  const std::vector<std::pair<std::string, std::string>> takes = {
      {"a", "a"},         {"a", "a (2)"},         {"a (3)", "a (3)"}, {"a", "a (4)"}, {"", ""},
      {"", " (2)"},       {"a (2)", "a (2) (2)"}, {"b", "b"},         {"a", "a (5)"},
      {std::string(40'000, 'x'), std::string(40'000, 'x')},
      {std::string(40'000, 'x'), std::string(40'000, 'x') + " (2)"},
  };
  std::vector<std::pair<std::string, int>> expected;
  for (const auto& [wanted, taken] : takes) {
    const int held = static_cast<int>(expected.size());
    EXPECT_EQ(names.take(wanted, held), taken) << wanted.substr(0, 10);
    expected.emplace_back(taken, held);
  }
  std::vector<std::pair<std::string, int>> visited;
  names.for_each([&](std::string_view name, int held) { visited.emplace_back(std::string(name), held); });
  EXPECT_EQ(visited, expected);
}

// Enough names to fill many blocks of text and grow the table many times.
TEST(UniqueNames, HundredsOfThousandsOfNamesStayUniqueAndReadable) {
  UniqueNames<int> names;
  constexpr int kCount = 200'000;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(names.take("page." + std::to_string(i), i), "page." + std::to_string(i));
  }
  for (int i = 0; i < kCount; i += 997) {
    ASSERT_EQ(names.take("page." + std::to_string(i), -i), "page." + std::to_string(i) + " (2)");
  }
  int count = 0;
  names.for_each([&](std::string_view name, int held) {
    // Both takes of "page.0" hold 0, as -0 is 0, so count tells them apart.
    const auto expected = held >= 0 && count < kCount ? "page." + std::to_string(held)
                                                      : "page." + std::to_string(-held) + " (2)";
    ASSERT_EQ(name, expected);
    ++count;
  });
  // Rounded up: 200,996 / 997 gives 201 second takes, for i = 0 to 199,400.
  EXPECT_EQ(count, kCount + (kCount + 996) / 997);
}

}  // namespace
