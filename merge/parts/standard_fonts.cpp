/*
 * Answers which standard font a resource name means, how wide its glyphs are, and which bytes show
 * a text in it. Name lookup leans on the width lookup to recognise a font's full name, and text
 * conversion first decodes UTF-8 to code points, then maps each to one byte. Each answer is empty
 * when the input does not fit, so callers must check before use.
 */
#include "parts/standard_fonts.hpp"

#include <algorithm>
#include <map>

namespace folder_merge {
namespace {

// The code points that WinAnsiEncoding puts at 0x80 to 0x9F (0 where none).
constexpr std::array<char32_t, 32> kWinAnsiHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code points of UTF-8 text; none for bytes that are no UTF-8.
std::optional<std::u32string> code_points(std::string_view utf8) {
  // The lead byte gives the length, and its mask keeps the payload bits: E2 82 AC has length 3, so
  // 0xE2 & 0x0F is 2, and two steps of six bits make 0x20AC.
  std::u32string points;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > utf8.size()) {
      return std::nullopt;
    }
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      point = (point << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    }
    points.push_back(point);
    i += static_cast<std::size_t>(length);
  }
  return points;
}

}  // namespace

std::optional<std::string> standard_font_named(std::string_view resource_name) {
  // Case matters in these keys: /HeBo is bold, /HeBO bold oblique.
  static const std::map<std::string_view, std::string_view> abbreviations = {
      {"/Helv", "Helvetica"},         {"/HeBo", "Helvetica-Bold"},
      {"/HeOb", "Helvetica-Oblique"}, {"/HeBO", "Helvetica-BoldOblique"},
      {"/TiRo", "Times-Roman"},       {"/TiBo", "Times-Bold"},
      {"/TiIt", "Times-Italic"},      {"/TiBI", "Times-BoldItalic"},
      {"/Cour", "Courier"},           {"/CoBo", "Courier-Bold"},
      {"/CoOb", "Courier-Oblique"},   {"/CoBO", "Courier-BoldOblique"},
      {"/ZaDb", "ZapfDingbats"}};
  const auto found = abbreviations.find(resource_name);
  if (found != abbreviations.end()) {
    return std::string(found->second);
  }
  // Drops the leading slash; the minimum keeps substr from throwing on an empty name.
  const auto own = resource_name.substr(std::min<std::size_t>(1, resource_name.size()));
  if (standard_widths(own)) {
    return std::string(own);
  }
  return std::nullopt;
}

std::optional<GlyphWidths> standard_widths(std::string_view base_font) {
  if (base_font == "Courier" || base_font == "Courier-Bold" || base_font == "Courier-Oblique" ||
      base_font == "Courier-BoldOblique") {
    GlyphWidths widths;
    widths.fill(600);
    return widths;
  }
  // An oblique is as wide as its upright font: "Helvetica-BoldOblique" as "Helvetica-Bold".
  std::string upright(base_font);
  const std::string_view oblique = "Oblique";
  // The strict comparison leaves at least one character, which back() needs. "Helvetica-Oblique"
  // first becomes "Helvetica-", then loses its hyphen.
  if (upright.size() > oblique.size() &&
      upright.compare(upright.size() - oblique.size(), oblique.size(), oblique) == 0) {
    upright.erase(upright.size() - oblique.size());
    if (upright.back() == '-') {
      upright.pop_back();
    }
  }
  for (const auto& font : standard_font_widths()) {
    if (upright == font.base_font) {
      return font.widths;
    }
  }
  return std::nullopt;
}

std::optional<std::string> win_ansi_text(std::string_view utf8) {
  const auto points = code_points(utf8);
  if (!points) {
    return std::nullopt;
  }
  std::string bytes;
  for (const auto point : *points) {
    // In these ranges the code equals the code point, so the value is stored directly.
    if (point == U'\n' || (point >= 0x20 && point < 0x7F) || (point >= 0xA0 && point <= 0xFF)) {
      bytes.push_back(static_cast<char>(point));
      continue;
    }
    const auto high = std::find(kWinAnsiHigh.begin(), kWinAnsiHigh.end(), point);
    // Zero marks the gaps in the table, so a NUL character would otherwise match one. A single
    // character without a code fails the whole text.
    if (point == 0 || high == kWinAnsiHigh.end()) {
      return std::nullopt;
    }
    // The position in the table gives the code: 0x2019 is at index 18, hence 0x92.
    bytes.push_back(static_cast<char>(0x80 + (high - kWinAnsiHigh.begin())));
  }
  return bytes;
}

}  // namespace folder_merge
