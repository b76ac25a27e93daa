// The content of the appearance streams that viewers draw a form field's
// widget with when its form asks them to: its background and border, and
// its value laid out as poppler lays it out (a padding of the border's
// width and 2 more points on either side, the baseline of one line 0.4 of
// the font size below the middle, lines of a multi-line field one font
// size apart from 3 points below the top; pdf.js and MuPDF place it within
// a point or two of that). Widget coordinates: the box is [0 0 width height].
#pragma once

#include "parts/standard_fonts.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace folder_merge {

// A widget's box and frame, as its /Rect, /MK and /BS say.
struct WidgetFrame {
  double width = 0;
  double height = 0;
  double border_width = 1;      // the padding's, drawn or not
  std::string background = {};  // fill colour operators ("1 g"); empty: none
  std::string border = {};      // stroke colour operators ("0 G"); empty: none
};

// The font a field's text is drawn in, as its /DA says.
struct TextFont {
  std::string name;    // its resource name ("/Helv")
  double size = 0;     // 0: as large as the box holds
  std::string colour;  // fill colour operators ("0 g")
  GlyphWidths widths{};
};

enum class Quadding { left, centred, right };

// How a text field lays its value out.
struct TextLayout {
  Quadding quadding = Quadding::left;
  bool multiline = false;
  int comb = 0;  // cells of a comb field (its /MaxLen); 0: no comb
};

// A number as a content stream writes it: at most two decimals.
std::string number_text(double number);

// A colour of /MK (an array of 1, 3 or 4 components) as fill or stroke
// operators; empty for any other.
std::string colour_operators(const std::vector<double>& components, bool stroke);

// The background and the border.
std::string frame_drawing(const WidgetFrame& frame);

// A text field's look: its frame, then `text` (bytes of the font's
// encoding, lines apart at line feeds) laid out and clipped to the box.
std::string text_field_drawing(const WidgetFrame& frame, const TextFont& font, std::string_view text,
                               const TextLayout& layout);

// A list box's look: its items from `top` down, those `chosen` in white
// on black.
std::string list_box_drawing(const WidgetFrame& frame, const TextFont& font,
                             const std::vector<std::string>& items, const std::vector<bool>& chosen,
                             std::size_t top);

// The lines of a multi-line field: at its line feeds, and between words
// (within a word too long for a line) where a line would be wider than
// `width`.
std::vector<std::string> wrapped_lines(std::string_view text, const TextFont& font, double size,
                                       double width);

}  // namespace folder_merge
