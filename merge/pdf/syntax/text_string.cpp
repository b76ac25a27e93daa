/*
 * Converts between the stored bytes of a PDF text string and UTF-8. Reading goes by the mark the
 * bytes begin with and falls back to a table of single bytes; writing tries that same table first
 * and turns to UTF-16 as soon as one character has no byte in it. Code points are the common
 * currency: each decoder yields them and append_utf8 writes them out. Malformed input never fails
 * a conversion: what can't be decoded becomes U+FFFD, except that UTF-8 after its mark is passed
 * on unchecked.
 */
#include "pdf/syntax/text_string.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace folder_merge::pdf {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kUndefined = 0xFFFF;  // no character at all

// The bytes of PDFDocEncoding that stand for other characters than the same
// code point: 0x18 to 0x1F, then 0x80 to 0xA0, in order; kUndefined for a
// byte that stands for no character.
constexpr std::array<char32_t, 8> kLow = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed from 0x80, so the order and the count of 33 matter: the last entry, 0x20AC, is byte
// 0xA0, and the hole before it is byte 0x9F.
constexpr std::array<char32_t, 33> kHigh = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A,     0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02,     0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, kUndefined, 0x20AC};

// The result may be kUndefined, from the table or for 0x7F and 0xAD, so a caller has to test for
// it before using it as text.
char32_t pdf_doc_character(unsigned char byte) {
  if (byte >= 0x18 && byte <= 0x1F) {
    return kLow[byte - 0x18];
  }
  if (byte >= 0x80 && byte <= 0xA0) {
    return kHigh[byte - 0x80];
  }
  return byte == 0x7F || byte == 0xAD ? kUndefined : byte;
}

// The reverse of pdf_doc_character, found by searching it, so the two can't disagree. U+20AC gives
// 0xA0, while U+00A0 gives none, since that byte is taken. Codes 0x18 to 0x1F skip the shortcut
// because those bytes mean accents.
std::optional<unsigned char> pdf_doc_byte(char32_t character) {
  if (character < 0x7F && (character < 0x18 || character > 0x1F)) {
    return static_cast<unsigned char>(character);
  }
  for (unsigned byte = 0x18; byte < 256; ++byte) {
    // Without the test for kUndefined, U+FFFF would match byte 0x7F, which stands for nothing.
    if (pdf_doc_character(static_cast<unsigned char>(byte)) == character && character != kUndefined) {
      return static_cast<unsigned char>(byte);
    }
  }
  return std::nullopt;
}


// The character that the UTF-8 at `at` stands for, `at` moved past it; a
// byte that begins no well-formed character (one cut short, written longer
// than it need be, a surrogate, past U+10FFFF) is one replacement character.
char32_t next_utf8(const std::string& text, std::size_t& at) {
  // `at` must be inside the text on entry. It moves past the lead byte alone until the whole
  // character is proven, so after a failure the next call starts at the byte that follows.
  const auto lead = static_cast<unsigned char>(text[at++]);
  // The number of continuation bytes, or -1 for a byte that can't lead: 0x80 to 0xC1, and 0xF5
  // upwards.
  const int length = lead < 0x80                   ? 0
                     : lead >= 0xC2 && lead < 0xE0 ? 1
                     : lead >= 0xE0 && lead < 0xF0 ? 2
                     : lead >= 0xF0 && lead < 0xF5 ? 3
                                                   : -1;
  if (length <= 0) {
    return length == 0 ? lead : kReplacement;
  }
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three bytes to
  // follow.
  char32_t character = lead & (0x3F >> length);
  for (int i = 0; i < length; ++i) {
    if (at + i >= text.size() || (static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
      return kReplacement;
    }
    character = (character << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  constexpr std::array<char32_t, 4> kLeast = {0, 0x80, 0x800, 0x10000};
  // Catches what the lead byte alone doesn't show: E0 80 80 decodes to 0, below the least of 0x800
  // for three bytes.
  if (character < kLeast[length] || character > 0x10FFFF || (character >= 0xD800 && character < 0xE000)) {
    return kReplacement;
  }
  at += length;
  return character;
}

std::string utf16_to_utf8(const std::string& bytes, bool big_endian) {
  std::string out;
  std::optional<char32_t> high;  // a high surrogate waiting for its low one
  // Starts past the two bytes of the mark; an odd byte at the end is dropped.
  for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    const char32_t unit = big_endian ? (first << 8) | second : (second << 8) | first;
    if (unit >= 0xDC00 && unit < 0xE000 && high) {
      // D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      append_utf8(out, 0x10000 + ((*high - 0xD800) << 10) + (unit - 0xDC00));
      high.reset();
      continue;
    }
    // The waiting surrogate found no partner, so it is replaced; the present unit is still handled
    // below on its own.
    if (high) {
      append_utf8(out, kReplacement);
      high.reset();
    }
    if (unit >= 0xD800 && unit < 0xDC00) {
      high = unit;
    } else {
      append_utf8(out, unit >= 0xDC00 && unit < 0xE000 ? kReplacement : unit);
    }
  }
  if (high) {
    append_utf8(out, kReplacement);
  }
  return out;
}

bool starts_with(const std::string& bytes, std::string_view mark) {
  return bytes.compare(0, mark.size(), mark) == 0;
}

}  // namespace

// Does not check its argument: a surrogate or a value past U+10FFFF would be written as ill-formed
// UTF-8, so callers replace those first. 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t character) {
  if (character < 0x80) {
    out += static_cast<char>(character);
  } else if (character < 0x800) {
    out += static_cast<char>(0xC0 | (character >> 6));
    out += static_cast<char>(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    out += static_cast<char>(0xE0 | (character >> 12));
    out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (character >> 18));
    out += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (character & 0x3F));
  }
}

std::string text_of_bytes(const std::string& bytes) {
  if (starts_with(bytes, "\xFE\xFF") || starts_with(bytes, "\xFF\xFE")) {
    return utf16_to_utf8(bytes, bytes[0] == '\xFE');
  }
  if (starts_with(bytes, "\xEF\xBB\xBF")) {
    return bytes.substr(3);
  }
  std::string out;
  for (const char byte : bytes) {
    const auto character = pdf_doc_character(static_cast<unsigned char>(byte));
    append_utf8(out, character == kUndefined ? kReplacement : character);
  }
  return out;
}

std::string text_string_bytes(const std::string& utf8) {
  std::string pdf_doc;
  for (std::size_t at = 0; at < utf8.size();) {
    // Ill-formed UTF-8 arrives here as U+FFFD, which has no single byte, and so sends the whole
    // string to UTF-16.
    const auto byte = pdf_doc_byte(next_utf8(utf8, at));
    if (!byte) {
      pdf_doc.clear();
      break;
    }
    pdf_doc += static_cast<char>(*byte);
  }
  // Each character adds one byte, so an empty result for text that isn't empty means that the loop
  // gave up.
  if (!pdf_doc.empty() || utf8.empty()) {
    return pdf_doc;
  }
  std::string utf16 = "\xFE\xFF";
  const auto unit = [&utf16](char32_t value) {
    utf16 += static_cast<char>(value >> 8);
    utf16 += static_cast<char>(value & 0xFF);
  };
  for (std::size_t at = 0; at < utf8.size();) {
    const auto character = next_utf8(utf8, at);
    if (character >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: its top ten bits, 0x3D, make D83D and its low ten, 0x200,
      // make DE00.
      unit(0xD800 + ((character - 0x10000) >> 10));
      unit(0xDC00 + ((character - 0x10000) & 0x3FF));
    } else {
      unit(character);
    }
  }
  return utf16;
}

}  // namespace folder_merge::pdf
