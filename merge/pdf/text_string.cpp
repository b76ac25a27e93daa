/*
 * Converts text between UTF-8 and the encodings of PDF strings, leaving the conversions to qpdf's
 * QUtil.
 */
#include "text_string.hpp"

#include <qpdf/QUtil.hh>

namespace folder_merge::pdf {

std::string text_of_bytes(const std::string& bytes) {
  if (QUtil::is_utf16(bytes)) {
    return QUtil::utf16_to_utf8(bytes);
  }
  if (QUtil::is_explicit_utf8(bytes)) {
    // Drops the three bytes of the UTF-8 mark.
    return bytes.substr(3);
  }
  return QUtil::pdf_doc_to_utf8(bytes);
}

std::string text_string_bytes(const std::string& utf8) {
  std::string bytes;
  // False when a character had to become "?"; `bytes` is then replaced whole.
  if (!QUtil::utf8_to_pdf_doc(utf8, bytes, '?')) {
    bytes = QUtil::utf8_to_utf16(utf8);
  }
  return bytes;
}

}  // namespace folder_merge::pdf
