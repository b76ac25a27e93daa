// What a merged document is called in the merged file's bookmarks: its file
// name as the person reads it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace folder_merge {

// `name` (an entry name, no folder) without its final ".pdf" in any letter
// case, as UTF-8; code units that are not valid UTF-8 (POSIX names) or
// UTF-16 (Windows names) become U+FFFD. A name that is nothing but ".pdf"
// stays whole.
std::string document_title(std::string_view name);
std::string document_title(std::u16string_view name);

inline std::string document_title(const std::filesystem::path& name) {
#ifdef _WIN32
  const auto& native = name.native();
  const std::u16string units(native.begin(), native.end());
  return document_title(std::u16string_view(units));
#else
  return document_title(std::string_view(name.native()));
#endif
}

}  // namespace folder_merge
