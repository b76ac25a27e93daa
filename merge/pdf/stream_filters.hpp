// Stream data decoded, for the streams the reader itself reads: cross-
// reference streams and object streams. Only what such streams are written
// with is known (no filter, or Flate with or without a PNG or TIFF
// predictor). A cross-reference stream of any other filter sends its
// document to repair mode; an object stream of one is not read, its
// members null there, as viewers that cannot decode it read them.
#pragma once

#include "value.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace folder_merge::pdf {

// `data` decoded as `dictionary` (the stream's) says; none when its filters
// are not known, the data does not decode, or it would decode to more than
// `limit` bytes.
std::optional<std::string> decoded(std::string_view data, const Value& dictionary, std::size_t limit);

}  // namespace folder_merge::pdf
