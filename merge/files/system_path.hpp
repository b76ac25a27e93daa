// Paths as the system's file calls take them, at any length.
//
// Windows limits paths to 260 characters unless a program opts out, which
// the program's manifest does but which also needs a system setting, or
// uses the extended-length form (\\?\C:\... and \\?\UNC\server\share\...),
// which every wide file call takes up to 32,767 characters. That form is
// taken as it stands, with no "." or ".." and no "/", so a path is made
// absolute first, as Windows itself would make it. It is for the calls
// alone: paths that the person sees, in texts and errors, stay as given.
#pragma once

#include <filesystem>
#include <string>

namespace folder_merge {

// On Windows, `path` made absolute in the extended-length form; elsewhere
// `path` itself.
std::filesystem::path system_path(const std::filesystem::path& path);

// The extended-length form of a path that Windows has made absolute
// (C:\..., \\server\share\...); a path already in that form, a device path
// (\\.\...) and anything else as it is.
std::wstring extended_length_form(const std::wstring& absolute);

}  // namespace folder_merge
