#include "parts/field_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace folder_merge {
namespace {

constexpr double kTextPadding = 2;       // beside the border, left and right
constexpr double kTopPadding = 3;        // above the first line of a multi-line field
constexpr double kBaselineDrop = 0.4;    // of the size, below the middle of one line
constexpr double kLargestAutoSize = 20;  // of a multi-line field sized to fit
constexpr double kListAutoSize = 12;
constexpr double kListRow = 1.1;        // a list box's rows, in font sizes
constexpr double kListDescent = 0.25;   // of the size, a row's baseline above its bottom
constexpr double kListTopPadding = 1.5;  // between the border and the first row
constexpr char kHighlight[] = "0 g";    // a chosen item's row, as poppler draws it,
constexpr char kHighlighted[] = "1 g";  // and its text

double text_width(std::string_view text, const TextFont& font, double size) {
  double width = 0;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    width += code >= 32 ? font.widths[code - 32u] : 0;
  }
  return width * size / 1000;
}

// A literal string of `bytes`, escaped where content streams need it.
std::string string_text(std::string_view bytes) {
  std::string text = "(";
  for (const char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') {
      text += '\\';
      text += c;
    } else if (code < 32 || code > 126) {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", code);
      text += octal;
    } else {
      text += c;
    }
  }
  return text + ")";
}

std::string rectangle(double x, double y, double width, double height) {
  return number_text(x) + " " + number_text(y) + " " + number_text(width) + " " + number_text(height) + " re";
}

// A line of text with its left end of the baseline at (x, y).
std::string shown_at(double x, double y, std::string_view text) {
  return "1 0 0 1 " + number_text(x) + " " + number_text(y) + " Tm " + string_text(text) + " Tj\n";
}

double line_start(const WidgetFrame& frame, Quadding quadding, double width) {
  switch (quadding) {
    case Quadding::centred:
      return (frame.width - width) / 2;
    case Quadding::right:
      return frame.width - frame.border_width - kTextPadding - width;
    case Quadding::left:
      break;
  }
  return frame.border_width + kTextPadding;
}

double one_line_baseline(const WidgetFrame& frame, double size) {
  return frame.height / 2 - kBaselineDrop * size;
}

// The sizes a field of size 0 is drawn in, never below 1.
double fitted(double size) { return std::max(1.0, std::floor(size)); }

std::string one_line(const WidgetFrame& frame, const TextFont& font, std::string_view text, Quadding quadding,
                     double& size) {
  const double inner_height = frame.height - 2 * frame.border_width;
  if (size <= 0) {
    const double unit_width = text_width(text, font, 1);
    const double room = frame.width - 2 * frame.border_width - 2 * kTextPadding;
    size = fitted(unit_width > 0 ? std::min(inner_height, room / unit_width) : inner_height);
  }
  return shown_at(line_start(frame, quadding, text_width(text, font, size)), one_line_baseline(frame, size),
                  text);
}

// Each character in the middle of its cell; the cells left, centred or
// right as the field's quadding says.
std::string combed(const WidgetFrame& frame, const TextFont& font, std::string_view text,
                   const TextLayout& layout, double& size) {
  const auto cells = static_cast<std::size_t>(layout.comb);
  text = text.substr(0, cells);
  const double cell = (frame.width - 2 * frame.border_width) / static_cast<double>(cells);
  if (size <= 0) {
    size = fitted(std::min(frame.height - 2 * frame.border_width, cell));
  }
  const auto empty = static_cast<double>(cells - text.size());
  const double first = frame.border_width + cell * (layout.quadding == Quadding::centred ? empty / 2
                                                    : layout.quadding == Quadding::right ? empty
                                                                                         : 0);
  std::string drawn;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto glyph = text.substr(i, 1);
    const double x = first + cell * static_cast<double>(i) + (cell - text_width(glyph, font, size)) / 2;
    drawn += shown_at(x, one_line_baseline(frame, size), glyph);
  }
  return drawn;
}

std::string multiple_lines(const WidgetFrame& frame, const TextFont& font, std::string_view text,
                           Quadding quadding, double& size) {
  const double room = frame.width - 2 * frame.border_width - 2 * kTextPadding;
  if (size <= 0) {
    // The largest size at which every line fits, with a third of a line
    // to spare below the last.
    for (size = kLargestAutoSize; size > 1; --size) {
      const auto lines = static_cast<double>(wrapped_lines(text, font, size, room).size());
      if (frame.height - kTopPadding - lines * size >= size / 3) {
        break;
      }
    }
  }
  std::string drawn;
  double baseline = frame.height - kTopPadding;
  for (const auto& line : wrapped_lines(text, font, size, room)) {
    baseline -= size;
    drawn += shown_at(line_start(frame, quadding, text_width(line, font, size)), baseline, line);
  }
  return drawn;
}

// What `drawing` draws, marked as a field's variable text and clipped to the
// box inside its border.
std::string clipped(const WidgetFrame& frame, const std::string& drawing) {
  const double border = frame.border_width;
  return "/Tx BMC\nq\n" + rectangle(border, border, frame.width - 2 * border, frame.height - 2 * border) +
         " W n\n" + drawing + "Q\nEMC\n";
}

// Lines of text in the font, at `size`, in `colour`.
std::string text_object(const TextFont& font, double size, const std::string& colour, const std::string& lines) {
  return "BT\n" + colour + " " + font.name + " " + number_text(size) + " Tf\n" + lines + "ET\n";
}

}  // namespace

std::string number_text(double number) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", std::abs(number) < 0.005 ? 0.0 : number);
  std::string written(text);
  written.erase(written.find_last_not_of('0') + 1);
  if (written.back() == '.') {
    written.pop_back();
  }
  return written;
}

std::string colour_operators(const std::vector<double>& components, bool stroke) {
  const char* fill_operator = components.size() == 1 ? "g" : components.size() == 3 ? "rg" : "k";
  if (components.size() != 1 && components.size() != 3 && components.size() != 4) {
    return {};
  }
  std::string text;
  for (const double component : components) {
    text += number_text(component) + " ";
  }
  std::string name(fill_operator);
  if (stroke) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(c - 'a' + 'A'); });
  }
  return text + name;
}

std::string frame_drawing(const WidgetFrame& frame) {
  std::string drawn;
  if (!frame.background.empty()) {
    drawn += frame.background + " " + rectangle(0, 0, frame.width, frame.height) + " f\n";
  }
  if (!frame.border.empty() && frame.border_width > 0) {
    const double half = frame.border_width / 2;
    drawn += frame.border + " " + number_text(frame.border_width) + " w " +
             rectangle(half, half, frame.width - frame.border_width, frame.height - frame.border_width) +
             " S\n";
  }
  return drawn;
}

std::string text_field_drawing(const WidgetFrame& frame, const TextFont& font, std::string_view text,
                               const TextLayout& layout) {
  if (text.empty()) {
    return frame_drawing(frame);
  }
  double size = font.size;
  // A comb needs its cells, and a single line has no line feeds.
  const auto lines = layout.multiline  ? multiple_lines(frame, font, text, layout.quadding, size)
                     : layout.comb > 0 ? combed(frame, font, text, layout, size)
                                       : one_line(frame, font, text, layout.quadding, size);
  return frame_drawing(frame) + clipped(frame, text_object(font, size, font.colour, lines));
}

std::string list_box_drawing(const WidgetFrame& frame, const TextFont& font,
                             const std::vector<std::string>& items, const std::vector<bool>& chosen,
                             std::size_t top) {
  double size = font.size;
  if (size <= 0) {
    size = kListAutoSize;
    for (const auto& item : items) {
      const double width = text_width(item, font, 1);
      if (width > 0) {
        size = std::min(size, (frame.width - 2 * frame.border_width - 2 * kTextPadding) / width);
      }
    }
    size = fitted(size);
  }
  const double row = kListRow * size;
  const double border = frame.border_width;
  std::string rows;
  double row_top = frame.height - border - kListTopPadding;
  for (std::size_t i = top; i < items.size() && row_top > border; ++i, row_top -= row) {
    const bool highlighted = i < chosen.size() && chosen[i];
    if (highlighted) {
      rows += std::string(kHighlight) + " " + rectangle(border, row_top - row, frame.width - 2 * border, row) +
              " f\n";
    }
    rows += text_object(font, size, highlighted ? kHighlighted : font.colour,
                        shown_at(border + kTextPadding, row_top - row + kListDescent * size, items[i]));
  }
  return frame_drawing(frame) + clipped(frame, rows);
}

std::vector<std::string> wrapped_lines(std::string_view text, const TextFont& font, double size,
                                       double width) {
  // Widths are summed as the lines grow, each character's once: a long
  // value of narrow (or zero-width) characters takes no longer than a short one.
  const double space = text_width(" ", font, size);
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    const auto end = std::min(text.find('\n', begin), text.size());
    const auto paragraph = text.substr(begin, end - begin);
    std::string line;
    double line_width = 0;
    std::size_t at = 0;
    while (at < paragraph.size()) {
      const auto word_end = std::min(paragraph.find(' ', at), paragraph.size());
      const auto word = paragraph.substr(at, word_end - at);
      const double word_width = text_width(word, font, size);
      const double joined = line.empty() ? word_width : line_width + space + word_width;
      if (joined <= width || (line.empty() && word.size() <= 1)) {
        line += line.empty() ? std::string(word) : " " + std::string(word);
        line_width = joined;
        at = word_end + 1;
      } else if (!line.empty()) {
        lines.push_back(std::move(line));
        line.clear();
        line_width = 0;
      } else {
        // A word wider than a line: as many of its characters as fit, one at least.
        std::size_t fit = 1;
        double fit_width = text_width(word.substr(0, 1), font, size);
        while (fit < word.size() && fit_width + text_width(word.substr(fit, 1), font, size) <= width) {
          fit_width += text_width(word.substr(fit, 1), font, size);
          ++fit;
        }
        lines.emplace_back(word.substr(0, fit));
        at += fit;
      }
    }
    lines.push_back(std::move(line));
    begin = end + 1;
  }
  return lines;
}

}  // namespace folder_merge
