// Text strings: the strings a PDF keeps text in (titles, names of fields,
// destinations and attachments, languages), read and written as viewers read them.
#pragma once

#include "pdf/syntax/value.hpp"

#include <string>

namespace folder_merge::pdf {

// The text of the bytes of a text string, as UTF-8: UTF-16 after its byte
// order mark, UTF-8 after its, else PDFDocEncoding.
std::string text_of_bytes(const std::string& bytes);
// The same of a string value; empty for what is no string.
inline std::string text_of_string(const Value& string) { return text_of_bytes(string_bytes(string)); }

// The bytes of a text string that says `utf8`: PDFDocEncoding where that
// can say it all, else UTF-16 with its byte order mark.
std::string text_string_bytes(const std::string& utf8);

// `character` appended to `text` as UTF-8.
void append_utf8(std::string& text, char32_t character);

}  // namespace folder_merge::pdf
