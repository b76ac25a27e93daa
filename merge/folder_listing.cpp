#include "folder_listing.hpp"

#include "entry_name.hpp"
#include "files/system_path.hpp"

#include <algorithm>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <memory>
#endif

namespace folder_merge {
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// The C++ library's directory iterator on Windows goes through a C runtime
// call limited to 260 characters: folders are listed by the system's own.
std::vector<fs::path> entry_names(const fs::path& folder, std::error_code& error) {
  std::vector<fs::path> names;
  auto pattern = system_path(folder).native();
  if (!pattern.empty() && pattern.back() != L'\\') {
    pattern += L'\\';
  }
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  const HANDLE first = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (first == INVALID_HANDLE_VALUE) {
    const DWORD reason = GetLastError();
    if (reason != ERROR_FILE_NOT_FOUND) {  // a drive's root with nothing on it
      error.assign(static_cast<int>(reason), std::system_category());
    }
    return names;
  }
  const std::unique_ptr<void, decltype(&FindClose)> search(first, &FindClose);
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") {
      names.emplace_back(name);
    }
  } while (FindNextFileW(search.get(), &entry));
  if (GetLastError() != ERROR_NO_MORE_FILES) {
    error.assign(static_cast<int>(GetLastError()), std::system_category());
  }
  return names;
}
#else
std::vector<fs::path> entry_names(const fs::path& folder, std::error_code& error) {
  std::vector<fs::path> names;
  fs::directory_iterator entry(folder, error), end;
  for (; !error && entry != end; entry.increment(error)) {
    names.push_back(entry->path().filename());
  }
  return names;
}
#endif

}  // namespace

std::vector<fs::path> pdf_entry_names(const fs::path& folder) {
  std::error_code error;
  auto names = entry_names(folder, error);
  if (error) {
    // Named as the person knows the folder, not as the system was asked.
    throw fs::filesystem_error("cannot list the folder", folder, error);
  }
  names.erase(std::remove_if(names.begin(), names.end(), [](const fs::path& name) { return !is_pdf_entry(name); }),
              names.end());
  return names;
}

}  // namespace folder_merge
