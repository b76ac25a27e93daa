// The look the merge draws a field with, as viewers lay its value out: which
// text each appearance stream shows, in which size, and where.
#include "parts/field_drawing.hpp"
#include "parts/standard_fonts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {
using folder_merge::Quadding;
using folder_merge::TextFont;
using folder_merge::TextLayout;
using folder_merge::WidgetFrame;

// A run of text as a stream shows it: where its baseline begins.
struct Shown {
  double x;
  double y;
  std::string text;
  bool operator==(const Shown& other) const {
    return std::abs(x - other.x) < 0.011 && std::abs(y - other.y) < 0.011 && text == other.text;
  }
};

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
  return out << "(" << shown.x << ", " << shown.y << ") \"" << shown.text << "\"";
}

std::vector<Shown> shown_in(const std::string& stream) {
  std::vector<Shown> shown;
  const std::regex run(R"(1 0 0 1 ([-\d.]+) ([-\d.]+) Tm \(((?:[^()\\]|\\.)*)\) Tj)");
  for (std::sregex_iterator at(stream.begin(), stream.end(), run), end; at != end; ++at) {
    shown.push_back({std::stod((*at)[1]), std::stod((*at)[2]), (*at)[3]});
  }
  return shown;
}

double size_in(const std::string& stream) {
  std::smatch size;
  return std::regex_search(stream, size, std::regex(R"(/Helv ([\d.]+) Tf)")) ? std::stod(size[1]) : -1;
}

TextFont helvetica(double size) {
  return {"/Helv", size, "0 g", *folder_merge::standard_widths("Helvetica")};
}

TEST(FieldDrawing, TextIsLaidOutAsViewersLayItOut) {
  // A 100 x 20 box, its border 1 wide: text begins 3 in, its baseline 0.4
  // of the size below the middle. "abc" is 16.12 wide in Helvetica 10.
  const WidgetFrame box{.width = 100, .height = 20, .border_width = 1};
  const WidgetFrame tall{.width = 100, .height = 50, .border_width = 1};
  struct Case {
    const char* layout;
    WidgetFrame frame;
    double size;  // of the /DA
    std::string value;
    TextLayout text;
    double drawn_size;
    std::vector<Shown> shown;
  };
  const std::vector<Case> cases = {
      {"left", box, 10, "abc", {}, 10, {{3, 6, "abc"}}},
      {"centred", box, 10, "abc", {Quadding::centred}, 10, {{41.94, 6, "abc"}}},
      {"right", box, 10, "abc", {Quadding::right}, 10, {{80.88, 6, "abc"}}},
      {"a thicker border",
       {.width = 100, .height = 20, .border_width = 3},
       10,
       "abc",
       {},
       10,
       {{5, 6, "abc"}}},
      // Size 0: as tall as the box inside its border, or as wide.
      {"size 0, short", box, 0, "abc", {}, 18, {{3, 2.8, "abc"}}},
      {"size 0, long",
       box,
       0,
       "a long value that does not fit",
       {},
       7,
       {{3, 7.2, "a long value that does not fit"}}},
      // Wider than the box: drawn whole from its start, the box clips it.
      {"longer than the box",
       box,
       10,
       "a long value that does not fit",
       {},
       10,
       {{3, 6, "a long value that does not fit"}}},
      {"longer than the box, right",
       box,
       10,
       "a long value that does not fit",
       {Quadding::right},
       10,
       {{-28.08, 6, "a long value that does not fit"}}},
      // Lines one size apart from 3 below the top, wrapped between words.
      {"multiline",
       tall,
       10,
       "one two three four five six",
       {.multiline = true},
       10,
       {{3, 37, "one two three four"}, {3, 27, "five six"}}},
      {"multiline, line feeds",
       tall,
       10,
       "a\n\nb",
       {.multiline = true},
       10,
       {{3, 37, "a"}, {3, 27, ""}, {3, 17, "b"}}},
      {"multiline, centred", tall, 10, "abc", {Quadding::centred, true}, 10, {{41.94, 37, "abc"}}},
      {"multiline, a word wider than a line",
       {.width = 20, .height = 50, .border_width = 1},
       10,
       "abcdef",
       {.multiline = true},
       10,
       {{3, 37, "ab"}, {3, 27, "cd"}, {3, 17, "ef"}}},
      // Each character in the middle of its cell: five cells 19.6 wide.
      {"comb", box, 10, "abc", {.comb = 5}, 10, {{8.02, 6, "a"}, {27.62, 6, "b"}, {47.5, 6, "c"}}},
      {"comb, centred",
       box,
       10,
       "abc",
       {Quadding::centred, false, 5},
       10,
       {{27.62, 6, "a"}, {47.22, 6, "b"}, {67.1, 6, "c"}}},
      {"comb, longer than its cells",
       box,
       10,
       "abcdefg",
       {.comb = 5},
       10,
       {{8.02, 6, "a"}, {27.62, 6, "b"}, {47.5, 6, "c"}, {66.82, 6, "d"}, {86.42, 6, "e"}}},
      {"comb, size 0", box, 0, "ab", {.comb = 5}, 18, {{5.8, 2.8, "a"}, {25.4, 2.8, "b"}}},
      {"empty", box, 10, "", {}, -1, {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.layout);
    const auto stream =
        folder_merge::text_field_drawing(test.frame, helvetica(test.size), test.value, test.text);
    EXPECT_EQ(shown_in(stream), test.shown) << stream;
    EXPECT_EQ(size_in(stream), test.drawn_size) << stream;
  }
}

// A multi-line field of size 0 takes the largest size (20 at most) at which
// its lines leave a third of a line below the last.
TEST(FieldDrawing, AMultiLineFieldOfSizeZeroTakesTheLargestSizeThatHoldsIt) {
  const WidgetFrame frame{.width = 100, .height = 50, .border_width = 1};
  const auto font = helvetica(0);
  for (const std::string value :
       {"one", "one two three four five six", "one two three four five six seven eight nine"}) {
    SCOPED_TRACE(value);
    const auto stream = folder_merge::text_field_drawing(frame, font, value, {.multiline = true});
    const double size = size_in(stream);
    auto holds = [&](double at) {
      const auto lines = folder_merge::wrapped_lines(value, font, at, 94).size();
      return 50 - 3 - static_cast<double>(lines) * at >= at / 3;
    };
    EXPECT_TRUE(size == 1 || holds(size));
    EXPECT_TRUE(size == 20 || !holds(size + 1));
    EXPECT_EQ(shown_in(stream).size(), folder_merge::wrapped_lines(value, font, size, 94).size());
  }
}

TEST(FieldDrawing, AListBoxShowsItsItemsFromItsTopOneTheChosenOnesMarked) {
  const WidgetFrame frame{.width = 100, .height = 40, .border_width = 1};
  const auto stream = folder_merge::list_box_drawing(
      frame, helvetica(10), {"zero", "one", "two", "three", "four"}, {false, false, true, false, false}, 1);
  // Rows 11 high from 1.5 below the border, as far as the box goes.
  const std::vector<Shown> shown = {{3, 29, "one"}, {3, 18, "two"}, {3, 7, "three"}, {3, -4, "four"}};
  EXPECT_EQ(shown_in(stream), shown) << stream;
  EXPECT_NE(stream.find("0 g 1 15.5 98 11 re f\nBT\n1 g /Helv 10 Tf\n1 0 0 1 3 18 Tm (two)"),
            std::string::npos)
      << stream;
}

TEST(FieldDrawing, TheFrameIsTheBackgroundAndTheBorderInsideTheBox) {
  const WidgetFrame frame{
      .width = 100, .height = 20, .border_width = 2, .background = "1 g", .border = "1 0 0 RG"};
  EXPECT_EQ(folder_merge::frame_drawing(frame), "1 g 0 0 100 20 re f\n1 0 0 RG 2 w 1 1 98 18 re S\n");
  EXPECT_EQ(folder_merge::frame_drawing({.width = 100, .height = 20}), "");
  EXPECT_EQ(folder_merge::colour_operators({0.5}, false), "0.5 g");
  EXPECT_EQ(folder_merge::colour_operators({1, 0, 0}, true), "1 0 0 RG");
  EXPECT_EQ(folder_merge::colour_operators({0, 0, 0, 1}, false), "0 0 0 1 k");
  EXPECT_EQ(folder_merge::colour_operators({}, false), "");
  EXPECT_EQ(folder_merge::colour_operators({1, 0}, true), "");
}

TEST(FieldDrawing, TextIsWrittenInWinAnsiEncodingOrNotAtAll) {
  EXPECT_EQ(folder_merge::win_ansi_text("abc"), "abc");
  EXPECT_EQ(folder_merge::win_ansi_text("cr\xc3\xa8me \xe2\x82\xac"), "cr\xe8me \x80");  // crème €
  EXPECT_EQ(folder_merge::win_ansi_text("\xe4\xb8\xad"), std::nullopt);                  // 中
  EXPECT_EQ(folder_merge::win_ansi_text("\xcf\x80"), std::nullopt);                      // π
  EXPECT_EQ(folder_merge::win_ansi_text("a\tb"), std::nullopt);
  EXPECT_EQ(folder_merge::win_ansi_text("\xc3"), std::nullopt);  // no UTF-8
  const auto stream =
      folder_merge::text_field_drawing({.width = 100, .height = 20}, helvetica(10), "(a\\b) \xe8", {});
  EXPECT_NE(stream.find(R"((\(a\\b\) \350) Tj)"), std::string::npos) << stream;
}

}  // namespace
