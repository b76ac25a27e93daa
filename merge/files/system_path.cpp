#include "files/system_path.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace folder_merge {

std::wstring extended_length_form(const std::wstring& absolute) {
  if (absolute.rfind(L"\\\\?\\", 0) == 0 || absolute.rfind(L"\\\\.\\", 0) == 0) {
    return absolute;
  }
  if (absolute.rfind(L"\\\\", 0) == 0) {
    return L"\\\\?\\UNC\\" + absolute.substr(2);
  }
  const bool drive = absolute.size() >= 3 && absolute[1] == L':' && absolute[2] == L'\\' &&
                     ((absolute[0] >= L'A' && absolute[0] <= L'Z') || (absolute[0] >= L'a' && absolute[0] <= L'z'));
  return drive ? L"\\\\?\\" + absolute : absolute;
}

std::filesystem::path system_path(const std::filesystem::path& path) {
#ifdef _WIN32
  if (path.empty()) {
    return path;
  }
  // The current folder, a drive's own current folder ("D:notes"), "." and
  // "..", and "/" as Windows reads them.
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return path;  // the call that uses it says why
  }
  std::wstring absolute(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, absolute.data(), nullptr);
  if (length == 0 || length >= needed) {
    return path;
  }
  absolute.resize(length);
  return extended_length_form(absolute);
#else
  return path;
#endif
}

}  // namespace folder_merge
