// The merge with its tuning knobs exposed, for tests and benchmarks that need
// to drive each way of working.
#pragma once

#include <cstdint>
#include <filesystem>

namespace folder_merge {

// Inputs up to this size are read whole into memory and released as soon as
// their pages are copied; larger ones are read from disk during the write.
inline constexpr std::uintmax_t kInMemoryLimit = 4u << 20;

struct MergeTuning {
  std::uintmax_t in_memory_limit = kInMemoryLimit;
  // Bookmarks, named destinations, forms, labels, layers and attachments of
  // every document; off, the pages alone are copied (to measure what keeping
  // the rest costs).
  bool document_parts = true;
};

void merge_folder(const std::filesystem::path& source_dir, const std::filesystem::path& output_path,
                  const MergeTuning& tuning);

}  // namespace folder_merge
