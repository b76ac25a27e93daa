/*
 * Decodes a stream's data as its dictionary says: stored as it is, or Flate, whose PNG or TIFF
 * predictor is then undone. filter_of reads the dictionary for both ways of decoding. One takes
 * the whole data and returns a string, undoing the predictor once all is inflated; the other pulls
 * pieces from its caller and hands each decoded chunk to a sink. Flate goes through the same zlib
 * loop either way, and output is held to the caller's limit.
 */
#include "pdf/read/stream_filters.hpp"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>

namespace folder_merge::pdf {
namespace {

// Data cut short before zlib's end is taken as far as it goes, as viewers
// do; data that is no zlib data is refused.
bool inflated_in_pieces(const DataPieces& pieces, std::size_t limit, const DecodedPieces& sink) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) {
    return false;
  }
  char chunk[16384];
  std::size_t size = 0;
  bool taken = true;
  bool input_ended = false;
  int status = Z_OK;
  // Z_BUF_ERROR says only that zlib could not move on; while input is left, the next round brings
  // another piece. Once an empty piece has marked the end, the same status ends the loop.
  while (status == Z_OK || (status == Z_BUF_ERROR && !input_ended)) {
    if (zs.avail_in == 0 && !input_ended) {
      const auto piece = pieces();
      input_ended = piece.empty();
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
      zs.avail_in = static_cast<uInt>(piece.size());
    }
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    status = inflate(&zs, Z_NO_FLUSH);
    const auto count = sizeof chunk - zs.avail_out;
    size += count;
    // Counted before the sink is called, so the sink gets no byte past the limit; a chunk that
    // crosses it is dropped whole.
    if (size > limit || (count > 0 && !(taken = sink(std::string_view(chunk, count))))) {
      break;
    }
  }
  inflateEnd(&zs);
  // A data error gives false even when the sink has taken earlier chunks, so what it took counts
  // only if this returns true.
  return size <= limit && taken && (status == Z_STREAM_END || status == Z_BUF_ERROR || status == Z_OK);
}

// `data` as pieces that zlib's counts hold.
DataPieces pieces_of(std::string_view data) {
  // The lambda eats its own copy of the view, so an empty piece follows the last one.
  return [data]() mutable {
    const auto piece = data.substr(0, 1u << 30);
    data.remove_prefix(piece.size());
    return piece;
  };
}

std::optional<std::string> inflated(std::string_view data, std::size_t limit) {
  std::string out;
  if (!inflated_in_pieces(pieces_of(data), limit, [&out](std::string_view piece) {
        out.append(piece);
        return true;
      })) {
    return std::nullopt;
  }
  return out;
}

// The PNG predictors (10 to 15): each row of `columns` samples starts with
// its own predictor's byte.
std::optional<std::string> png_unpredicted(const std::string& data, std::size_t row_bytes, std::size_t pixel_bytes) {
  std::string out;
  out.reserve(data.size());
  std::string previous(row_bytes, '\0');
  std::string row(row_bytes, '\0');
  // A row takes one byte more than its samples: with row_bytes 4 the rows start at 0, 5 and 10.
  // The last may be cut short.
  for (std::size_t at = 0; at < data.size(); at += row_bytes + 1) {
    const auto predictor = static_cast<unsigned char>(data[at]);
    const auto count = std::min(row_bytes, data.size() - at - 1);
    for (std::size_t i = 0; i < count; ++i) {
      const int raw = static_cast<unsigned char>(data[at + 1 + i]);
      const int left = i >= pixel_bytes ? static_cast<unsigned char>(row[i - pixel_bytes]) : 0;
      const int up = static_cast<unsigned char>(previous[i]);
      const int up_left = i >= pixel_bytes ? static_cast<unsigned char>(previous[i - pixel_bytes]) : 0;
      int value = 0;
      switch (predictor) {
        case 0:
          value = raw;
          break;
        case 1:
          value = raw + left;
          break;
        case 2:
          value = raw + up;
          break;
        case 3:
          value = raw + (left + up) / 2;
          break;
        case 4: {
          // The neighbour nearest to the estimate predicts, ties going to left, then up. Left 10,
          // up 20 and up_left 12 give 18, at distances 8, 2 and 6, so up is added.
          const int estimate = left + up - up_left;
          const int to_left = std::abs(estimate - left), to_up = std::abs(estimate - up),
                    to_up_left = std::abs(estimate - up_left);
          value = raw + (to_left <= to_up && to_left <= to_up_left ? left : to_up <= to_up_left ? up : up_left);
          break;
        }
        default:
          return std::nullopt;
      }
      // Sums wrap modulo 256: raw 200 and left 100 give 300, stored as 44.
      row[i] = static_cast<char>(value);
    }
    out.append(row, 0, count);
    previous.swap(row);
  }
  return out;
}

// The TIFF predictor (2) for 8-bit samples: each sample is the difference
// from the one before it in its row.
std::string tiff_unpredicted(std::string data, std::size_t row_bytes, std::size_t pixel_bytes) {
  for (std::size_t row = 0; row < data.size(); row += row_bytes) {
    // Each sample adds one already restored, so the order has to be left to right: 5, 1, 1 with
    // one-byte pixels becomes 5, 6, 7. A row's first pixel stays as stored.
    for (std::size_t i = row + pixel_bytes; i < std::min(row + row_bytes, data.size()); ++i) {
      data[i] = static_cast<char>(data[i] + data[i - pixel_bytes]);
    }
  }
  return data;
}

std::optional<std::string> unpredicted(std::string data, const Value& parameters) {
  const auto predictor = parameters.get("/Predictor").as_integer().value_or(1);
  if (predictor == 1) {
    return data;
  }
  const auto columns = parameters.get("/Columns").as_integer().value_or(1);
  const auto colors = parameters.get("/Colors").as_integer().value_or(1);
  const auto bits = parameters.get("/BitsPerComponent").as_integer().value_or(8);
  // At least one column and one color keep row_bytes above zero, without which the TIFF loop would
  // not advance; the upper bounds hold a row to 32 MiB. With 8 bits a sample is a byte, so the
  // colors are the bytes of a pixel.
  if (columns < 1 || columns > (1 << 20) || colors < 1 || colors > 32 || bits != 8) {
    return std::nullopt;
  }
  const auto pixel_bytes = static_cast<std::size_t>(colors);
  const auto row_bytes = static_cast<std::size_t>(columns) * pixel_bytes;
  if (predictor == 2) {
    return tiff_unpredicted(std::move(data), row_bytes, pixel_bytes);
  }
  // The number only says that PNG predictors are used; each row's own byte says which.
  if (predictor >= 10 && predictor <= 15) {
    return png_unpredicted(data, row_bytes, pixel_bytes);
  }
  return std::nullopt;
}

enum class Filter { None, Flate, Unknown };

// The one filter of a stream, and its parameters: a name or an array of
// one name, a dictionary or an array of one (or null).
bool single(const Value& value, Value::Type type, const Value*& one) {
  if (value.type == Value::Type::Array) {
    if (value.items.size() > 1) {
      return false;
    }
    one = value.items.empty() ? nullptr : &value.items[0];
  } else {
    one = value.type == Value::Type::Null ? nullptr : &value;
  }
  return !one || one->type == type || one->type == Value::Type::Null;
}

// What `dictionary` says its data is decoded with; `parameters` the
// filter's, where it has any.
Filter filter_of(const Value& dictionary, const Value*& parameters) {
  const Value* filter = nullptr;
  parameters = nullptr;
  // Malformed parameters make the filter Unknown even where there is no /Filter.
  if (!single(dictionary.get("/Filter"), Value::Type::Name, filter) ||
      !single(dictionary.get("/DecodeParms"), Value::Type::Dictionary, parameters)) {
    return Filter::Unknown;
  }
  if (!filter || filter->type == Value::Type::Null) {
    return Filter::None;
  }
  return filter->is_name("/FlateDecode") || filter->is_name("/Fl") ? Filter::Flate : Filter::Unknown;
}

}  // namespace

std::optional<std::string> decoded(std::string_view data, const Value& dictionary, std::size_t limit) {
  const Value* parameters = nullptr;
  switch (filter_of(dictionary, parameters)) {
    case Filter::None:
      return data.size() <= limit ? std::optional<std::string>(data) : std::nullopt;
    case Filter::Unknown:
      return std::nullopt;
    case Filter::Flate:
      break;
  }
  auto inflated_data = inflated(data, limit);
  if (!inflated_data || !parameters) {
    return inflated_data;
  }
  // The limit was checked on the inflated data; undoing a predictor does not make it longer, so it
  // still holds.
  return unpredicted(std::move(*inflated_data), *parameters);
}

bool decodes_in_pieces(const Value& dictionary) {
  const Value* parameters = nullptr;
  const auto filter = filter_of(dictionary, parameters);
  return filter == Filter::None ||
         (filter == Filter::Flate && (!parameters || parameters->get("/Predictor").as_integer().value_or(1) == 1));
}

// Requires a dictionary that decodes_in_pieces accepts: a predictor is not looked at here, and
// data of any filter but Flate goes to the sink as it is.
bool decode_in_pieces(const DataPieces& pieces, const Value& dictionary, std::size_t limit, const DecodedPieces& sink) {
  const Value* parameters = nullptr;
  if (filter_of(dictionary, parameters) == Filter::Flate) {
    return inflated_in_pieces(pieces, limit, sink);
  }
  std::size_t size = 0;
  for (auto piece = pieces(); !piece.empty(); piece = pieces()) {
    size += piece.size();
    if (size > limit || !sink(piece)) {
      return false;
    }
  }
  return true;
}

}  // namespace folder_merge::pdf
