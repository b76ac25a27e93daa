// The one listing of a folder that both the count and the merge use.
#pragma once

#include <filesystem>
#include <vector>

namespace folder_merge {

// Names of the PDF entries directly inside `folder`, in listing order.
// Throws std::filesystem::filesystem_error when the folder cannot be listed.
std::vector<std::filesystem::path> pdf_entry_names(const std::filesystem::path& folder);

}  // namespace folder_merge
