// Stream data decoded, for the streams the reader itself reads: cross-
// reference streams and object streams. Only what such streams are written
// with is known (no filter, or Flate with or without a PNG or TIFF
// predictor). A cross-reference stream of any other filter sends its
// document to repair mode; an object stream of one is not read, its
// members null there, as viewers that cannot decode it read them.
#pragma once

#include "pdf/syntax/value.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace folder_merge::pdf {

// `data` decoded as `dictionary` (the stream's) says; none when its filters
// are not known, the data does not decode, or it would decode to more than
// `limit` bytes.
std::optional<std::string> decoded(std::string_view data, const Value& dictionary, std::size_t limit);

// The next piece of a stream's data; empty at its end.
using DataPieces = std::function<std::string_view()>;
// Takes the next piece of the decoded data; false stops the decoding.
using DecodedPieces = std::function<bool(std::string_view)>;

// Whether `dictionary` says its data decodes in one pass, piece by piece:
// no filter, or Flate with no predictor.
bool decodes_in_pieces(const Value& dictionary);

// The data of `pieces` decoded as `dictionary` says (one that
// decodes_in_pieces), in pieces given to `sink`; false when it does not
// decode, `sink` stops it, or it would decode to more than `limit` bytes.
bool decode_in_pieces(const DataPieces& pieces, const Value& dictionary, std::size_t limit, const DecodedPieces& sink);

}  // namespace folder_merge::pdf
