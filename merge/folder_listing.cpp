#include "folder_listing.hpp"

#include "entry_name.hpp"

namespace folder_merge {

std::vector<std::filesystem::path> pdf_entry_names(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    auto name = entry.path().filename();
    if (is_pdf_entry(name)) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

}  // namespace folder_merge
