// The merge with its tuning knobs exposed, for tests and benchmarks that need
// to drive each way of working.
#pragma once

#include <cstdint>
#include <filesystem>

namespace folder_merge {

// Inputs up to this size are read whole into memory and parsed there; larger
// ones are parsed from the file.
inline constexpr std::uintmax_t kInMemoryLimit = 4u << 20;

// The stream data of inputs up to this size is copied into memory along with
// their objects; that of larger ones stays on disk, to be read while the
// output is written. Holding all data in memory would make the merge's
// memory grow with the inputs' size; reading it all again would mean
// opening every one of thousands of tiny files twice.
inline constexpr std::uintmax_t kImmediateCopyLimit = 16u << 10;

struct MergeTuning {
  std::uintmax_t in_memory_limit = kInMemoryLimit;
  std::uintmax_t immediate_copy_limit = kImmediateCopyLimit;
  // Bookmarks, named destinations, forms, labels, layers and attachments of
  // every document; off, the pages alone are copied (to measure what keeping
  // the rest costs).
  bool document_parts = true;
};

void merge_folder(const std::filesystem::path& source_dir, const std::filesystem::path& output_path,
                  const MergeTuning& tuning);

}  // namespace folder_merge
