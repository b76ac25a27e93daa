#include "folder_listing.hpp"

#include "entry_name.hpp"
#include "system_path.hpp"

namespace folder_merge {

std::vector<std::filesystem::path> pdf_entry_names(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> names;
  std::error_code error;
  std::filesystem::directory_iterator entry(system_path(folder), error), end;
  for (; !error && entry != end; entry.increment(error)) {
    auto name = entry->path().filename();
    if (is_pdf_entry(name)) {
      names.push_back(std::move(name));
    }
  }
  if (error) {
    // Named as the person knows the folder, not as the system was asked.
    throw std::filesystem::filesystem_error("cannot list the folder", folder, error);
  }
  return names;
}

}  // namespace folder_merge
