// What the merge knows of the fonts every viewer has (the standard 14 of
// them, less Symbol): their names as forms abbreviate them, and the advance
// widths a field's appearance is laid out with.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folder_merge {

// A font's advance widths in thousandths of its size, for codes 32 to 255
// (WinAnsiEncoding; ZapfDingbats in its own), 0 for a code without a glyph.
using GlyphWidths = std::array<std::uint16_t, 224>;

struct StandardFontWidths {
  const char* base_font;
  GlyphWidths widths;
};

// Every standard font but Courier, whose glyphs are all 600 wide, and the
// obliques, which are as wide as their upright fonts.
const std::vector<StandardFontWidths>& standard_font_widths();

// The standard font a form's resource name stands for where the form does
// not define it: an abbreviation viewers know ("/Helv", "/ZaDb"), or the
// font's own name ("/Helvetica"). None for any other name.
std::optional<std::string> standard_font_named(std::string_view resource_name);

// The widths of a standard font; none for a font that is not one.
std::optional<GlyphWidths> standard_widths(std::string_view base_font);

// `utf8` in WinAnsiEncoding; none where a character has no code there (or
// is a control character other than a line feed).
std::optional<std::string> win_ansi_text(std::string_view utf8);

}  // namespace folder_merge
