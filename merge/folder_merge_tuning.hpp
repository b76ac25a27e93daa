// The merge with its one tuning knob exposed, for tests and benchmarks that
// need to drive both ways of reading an input.
#pragma once

#include <cstdint>
#include <filesystem>

namespace folder_merge {

// Inputs up to this size are read whole into memory and released as soon as
// their pages are copied; larger ones are read from disk during the write.
inline constexpr std::uintmax_t kInMemoryLimit = 4u << 20;

void merge_folder(const std::filesystem::path& source_dir, const std::filesystem::path& output_path,
                  std::uintmax_t in_memory_limit);

}  // namespace folder_merge
