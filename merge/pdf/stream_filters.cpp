/*
 * Turns a stream's stored bytes back into its data in two stages: inflating, then undoing the row
 * predictor its parameters name. `decoded` picks the filter and parameters out of the dictionary
 * through `single` and hands what `inflated` gives to `unpredicted`, which checks the shape of a
 * row before either predictor loop runs. An empty optional from one stage ends the decoding, so a
 * failure halfway through the rows gives no partial data.
 */
#include "stream_filters.hpp"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>

namespace folder_merge::pdf {
namespace {

std::optional<std::string> inflated(std::string_view data, std::size_t limit) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) {
    return std::nullopt;
  }
  std::string out;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  char chunk[16384];
  int status = Z_OK;
  // Each round offers a fresh chunk of output, so Z_BUF_ERROR can only mean that the input ran out
  // before zlib's end.
  while (status == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    status = inflate(&zs, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - zs.avail_out);
    // Tested after each chunk, so `out` passes `limit` by at most 16384 bytes before the data is
    // refused, however far it would expand.
    if (out.size() > limit || (status == Z_BUF_ERROR && zs.avail_in == 0)) {
      break;
    }
  }
  inflateEnd(&zs);
  // Data cut short before zlib's end is taken as far as it goes, as
  // viewers do; data that is no zlib data is refused.
  if (out.size() > limit || (status != Z_STREAM_END && status != Z_BUF_ERROR && status != Z_OK)) {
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
  for (std::size_t at = 0; at < data.size(); at += row_bytes + 1) {
    const auto predictor = static_cast<unsigned char>(data[at]);
    // The last row may be short: with `row_bytes` 4 and 8 bytes of data, the row at 5 has 8 - 5 -
    // 1 = 2 bytes.
    const auto count = std::min(row_bytes, data.size() - at - 1);
    for (std::size_t i = 0; i < count; ++i) {
      const int raw = static_cast<unsigned char>(data[at + 1 + i]);
      // `left` comes from the row being restored, not from `data`; neighbours before the first
      // pixel count as 0.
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
          // Ties go to left, then up: left 10, up 20 and up_left 15 estimate 15, at distances 5, 5
          // and 0, so up_left is added.
          const int estimate = left + up - up_left;
          const int to_left = std::abs(estimate - left), to_up = std::abs(estimate - up),
                    to_up_left = std::abs(estimate - up_left);
          value = raw + (to_left <= to_up && to_left <= to_up_left ? left : to_up <= to_up_left ? up : up_left);
          break;
        }
        default:
          return std::nullopt;
      }
      // The cast keeps the sum modulo 256: raw 250 and left 10 give 4.
      row[i] = static_cast<char>(value);
    }
    out.append(row, 0, count);
    // `row` now holds an older row, whose bytes are overwritten before `left` reads them.
    previous.swap(row);
  }
  return out;
}

// The TIFF predictor (2) for 8-bit samples: each sample is the difference
// from the one before it in its row.
std::string tiff_unpredicted(std::string data, std::size_t row_bytes, std::size_t pixel_bytes) {
  for (std::size_t row = 0; row < data.size(); row += row_bytes) {
    // Restored in place from left to right, as each sample needs the one before it already
    // restored: 5, 1, 1 becomes 5, 6, 7.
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
  // These bounds keep `row_bytes` between 1 and 32 MiB: the product cannot overflow, and the
  // predictor loops always advance.
  if (columns < 1 || columns > (1 << 20) || colors < 1 || colors > 32 || bits != 8) {
    return std::nullopt;
  }
  const auto pixel_bytes = static_cast<std::size_t>(colors);
  const auto row_bytes = static_cast<std::size_t>(columns) * pixel_bytes;
  if (predictor == 2) {
    return tiff_unpredicted(std::move(data), row_bytes, pixel_bytes);
  }
  // All six are treated alike, since the byte that starts each row decides.
  if (predictor >= 10 && predictor <= 15) {
    return png_unpredicted(data, row_bytes, pixel_bytes);
  }
  return std::nullopt;
}

// The one filter of a stream, and its parameters: a name or an array of
// one name, a dictionary or an array of one (or null).
bool single(const Value& value, Value::Type type, const Value*& one) {
  if (value.type == Value::Type::Array) {
    if (value.items.size() > 1) {
      return false;
    }
    one = value.items.empty() ? nullptr : &value.items[0];
  } else {
    // A null `one` with true returned means there is none; false means more than one, or the wrong
    // type.
    one = value.type == Value::Type::Null ? nullptr : &value;
  }
  return !one || one->type == type || one->type == Value::Type::Null;
}

}  // namespace

std::optional<std::string> decoded(std::string_view data, const Value& dictionary, std::size_t limit) {
  const Value* filter = nullptr;
  const Value* parameters = nullptr;
  if (!single(dictionary.get("/Filter"), Value::Type::Name, filter) ||
      !single(dictionary.get("/DecodeParms"), Value::Type::Dictionary, parameters)) {
    return std::nullopt;
  }
  if (!filter || filter->type == Value::Type::Null) {
    return data.size() <= limit ? std::optional<std::string>(data) : std::nullopt;
  }
  if (!filter->is_name("/FlateDecode") && !filter->is_name("/Fl")) {
    return std::nullopt;
  }
  // `limit` need not be tested again after the predictor: PNG rows lose a byte each and TIFF rows
  // keep their size.
  auto inflated_data = inflated(data, limit);
  if (!inflated_data || !parameters) {
    return inflated_data;
  }
  return unpredicted(std::move(*inflated_data), *parameters);
}

}  // namespace folder_merge::pdf
