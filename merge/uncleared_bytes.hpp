// Room for bytes that are written over at once (a file read into it, a
// stream read back to be compared), left uncleared: clearing it would cost
// close to what the reading does. C++20 has make_unique_for_overwrite for
// this; the core keeps to C++17.
#pragma once

#include <cstddef>
#include <memory>

namespace folder_merge {

inline std::unique_ptr<char[]> uncleared_bytes(std::size_t size) {
  return std::unique_ptr<char[]>(new char[size]);  // chars made without a value are left as they are
}

}  // namespace folder_merge
