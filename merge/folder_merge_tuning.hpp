// The merge with its tuning knobs exposed, for tests and benchmarks that need
// to drive each way of working.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace folder_merge {

// Inputs up to this size are read whole into memory and parsed there; larger
// ones are parsed from the file.
inline constexpr std::uintmax_t kInMemoryLimit = 4u << 20;

struct MergeTuning {
  std::uintmax_t in_memory_limit = kInMemoryLimit;
  // Objects that the merge leaves as they are copied as their stored bytes;
  // off, every object is written from the reader's value of it, as parsed
  // (to check the one way against the other).
  bool byte_copy = true;
  // Every document is read in repair mode, over an index rebuilt from its
  // objects (to check the repair mode against the file's own index).
  bool repair_all = false;
  // Bookmarks, named destinations, forms, labels, layers and attachments of
  // every document; off, the pages alone are copied (to measure what keeping
  // the rest costs).
  bool document_parts = true;
  // Called with each input's path once the merge has read it, before it
  // looks whether the input was rewritten meanwhile: where a test rewrites it.
  std::function<void(const std::filesystem::path& input)> after_read = {};
};

// How the objects of the merged file were written.
struct MergeCounts {
  std::uint64_t stored_objects = 0;  // copied as stored, references renumbered
  std::uint64_t stored_bytes = 0;
  std::uint64_t parsed_objects = 0;  // written from the reader's values
  std::uint64_t parsed_bytes = 0;
  std::uint64_t shared_objects = 0;  // not written again: the same was written before
  // Objects that a document read in repair mode lists but the reader
  // cannot read, written as null, as viewers read them.
  std::uint64_t null_objects = 0;
  // Documents that the reader decrypted as it read them, by how (the
  // security handler's revision and methods).
  std::map<std::string, std::uint64_t> decrypted;
  // Documents that the reader could not vouch for, by why (what, and where):
  // read in repair mode, over an index rebuilt from their objects.
  std::map<std::string, std::uint64_t> repaired;
};

MergeCounts merge_folder(const std::filesystem::path& source_dir, const std::filesystem::path& output_path,
                         const MergeTuning& tuning);

}  // namespace folder_merge
