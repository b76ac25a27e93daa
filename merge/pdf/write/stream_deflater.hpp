// Stream data deflated for the merged file (the zlib format that
// /FlateDecode reads), where that makes the stream smaller: data too short
// to gain, or that does not shrink, is better written as stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct libdeflate_compressor;
struct libdeflate_decompressor;

namespace folder_merge::pdf {

// What deflating adds to a stream's dictionary besides its new length.
inline constexpr std::string_view kDeflatedFilter = " /Filter /FlateDecode";

// One compressor's tables, kept for every stream of a merge (making them
// costs about what deflating a small stream does), and the data deflated
// lately: documents of one producer carry the same fonts and pictures,
// each of which is deflated once for all of them.
class StreamDeflater {
 public:
  // Throws std::bad_alloc where the tables cannot be had.
  StreamDeflater();

  // `data` deflated, where that is shorter than `data` by more than
  // kDeflatedFilter; none where it is not, or where a trial on its first
  // bytes says it does not shrink (as data already compressed never does).
  // The same data gives the same bytes on every run and system, whatever
  // was deflated before it.
  std::optional<std::string> deflated(std::string_view data);

 private:
  struct Recent {
    std::uint64_t hash = 0;  // of the data
    std::size_t size = 0;    // of the data
    std::string deflated;
  };

  std::optional<std::string> deflated_anew(std::string_view data);
  // What was deflated lately from the same bytes as `data`, of `hash`;
  // null where nothing was.
  const std::string* recent(std::uint64_t hash, std::string_view data);
  void remember(std::uint64_t hash, std::size_t size, const std::string& deflated);

  struct Free {
    void operator()(libdeflate_compressor* compressor) const;
    void operator()(libdeflate_decompressor* decompressor) const;
  };
  std::unique_ptr<libdeflate_compressor, Free> compressor_;
  std::unique_ptr<libdeflate_decompressor, Free> decompressor_;
  // Oldest first, within kRecentBytes; each found by its hash through
  // its place in the order of all remembered (`first_` is the front's).
  std::deque<Recent> recent_;
  std::unordered_map<std::uint64_t, std::uint64_t> by_hash_;
  std::uint64_t first_ = 0;
  std::size_t recent_bytes_ = 0;
};

}  // namespace folder_merge::pdf
