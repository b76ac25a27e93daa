// Stream data deflated for the merged file (the zlib format that
// /FlateDecode reads), where that makes the stream smaller: data too short
// to gain, or that does not shrink, is better written as stored.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct libdeflate_compressor;

namespace folder_merge::pdf {

// What deflating adds to a stream's dictionary besides its new length.
inline constexpr std::string_view kDeflatedFilter = " /Filter /FlateDecode";

// One compressor's tables, kept for every stream of a document: making
// them costs about what deflating a small stream does.
class StreamDeflater {
 public:
  // Throws std::bad_alloc where the tables cannot be had.
  StreamDeflater();

  // `data` deflated, where that is shorter than `data` by more than
  // kDeflatedFilter; none where it is not, or where a trial on its first
  // bytes says it does not shrink (as data already compressed never does).
  // The same data gives the same bytes on every run and system.
  std::optional<std::string> deflated(std::string_view data);

 private:
  struct Free {
    void operator()(libdeflate_compressor* compressor) const;
  };
  std::unique_ptr<libdeflate_compressor, Free> compressor_;
};

}  // namespace folder_merge::pdf
