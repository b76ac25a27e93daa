// The version a PDF document declares: its header's, with the extension
// level its catalog names. Versions compare by all three, in that order.
#pragma once

#include <string>
#include <tuple>

namespace folder_merge {

struct PdfVersion {
  int major = 1;
  int minor = 3;
  int extension = 0;

  friend bool operator<(const PdfVersion& a, const PdfVersion& b) {
    return std::tie(a.major, a.minor, a.extension) < std::tie(b.major, b.minor, b.extension);
  }

  // "1.7", as a header writes it.
  std::string number() const { return std::to_string(major) + "." + std::to_string(minor); }
};

}  // namespace folder_merge
