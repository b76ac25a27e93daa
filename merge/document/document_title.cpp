/*
 * Cuts the ending off a file name while it is still in its own code units, then decodes the rest
 * and writes it out again as UTF-8, one code point at a time. Both overloads share the cut and
 * differ in the decoder. Malformed units are replaced and decoding goes on, so a bad name still
 * gives a title.
 */
#include "document/document_title.hpp"

#include "entry_name.hpp"
#include "pdf/syntax/text_string.hpp"

#include <cstdint>
#include <string_view>

namespace folder_merge {
namespace {

constexpr char32_t kReplacement = 0xFFFD;


// Bytes as UTF-8, each byte that starts no well-formed sequence one U+FFFD.
std::string as_utf8(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                     : lead >= 0xF0 && lead < 0xF5   ? 4 : 0;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    // Checked before the loop below, so a sequence cut off by the end of the name is not read past
    // it.
    bool valid = length > 0 && i + length <= bytes.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto unit = static_cast<unsigned char>(bytes[i + k]);
      valid = (unit & 0xC0) == 0x80;
      c = (c << 6) | (unit & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    valid = valid && !(length == 3 && c < 0x800) && !(length == 4 && (c < 0x10000 || c > 0x10FFFF)) &&
            !(c >= 0xD800 && c < 0xE000);
    pdf::append_utf8(text, valid ? c : kReplacement);
    // After a bad sequence only its lead is skipped: E2 82 41 gives two U+FFFD, then "A".
    i += valid ? length : 1;
  }
  return text;
}

// UTF-16 units as UTF-8, each unpaired surrogate one U+FFFD.
std::string as_utf8(std::u16string_view units) {
  std::string text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the increment consumes the second
      // unit.
      pdf::append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00));
    } else {
      pdf::append_utf8(text, unit >= 0xD800 && unit < 0xE000 ? kReplacement : unit);
    }
  }
  return text;
}

template <class Unit>
std::basic_string_view<Unit> without_ending(std::basic_string_view<Unit> name) {
  // Four units are cut unseen, so is_pdf_entry must accept only names ending in ".pdf".
  return name.size() > 4 && is_pdf_entry(name) ? name.substr(0, name.size() - 4) : name;
}

}  // namespace

std::string document_title(std::string_view name) { return as_utf8(without_ending(name)); }

std::string document_title(std::u16string_view name) { return as_utf8(without_ending(name)); }

}  // namespace folder_merge
