#include "stream_deflater.hpp"

#include "uncleared_bytes.hpp"

#include <libdeflate.h>

#include <new>

namespace folder_merge::pdf {
namespace {

// libdeflate's level 6 deflates in about a third of the time of zlib's
// default level, to within 1.5% of its size on every kind of stream
// measured; its lower levels leave text content streams 6% to 40% larger,
// and zlib's own lower levels take twice as long (bench/deflate_choices).
constexpr int kLevel = 6;
// The zlib format's two-byte header and four-byte checksum, and the least
// a deflate block of data takes: data no longer than these and the /Filter
// entry cannot come out shorter.
constexpr std::size_t kZlibFrame = 6;
constexpr std::size_t kLeastBlock = 3;
constexpr std::size_t kShortest = kDeflatedFilter.size() + kZlibFrame + kLeastBlock;
// Data of more than four times this many bytes is first tried on this many:
// where they do not shrink, the whole is not deflated. The trial costs at
// most a quarter more on data that does shrink.
constexpr std::size_t kTrial = 16u << 10;

}  // namespace

void StreamDeflater::Free::operator()(libdeflate_compressor* compressor) const {
  libdeflate_free_compressor(compressor);
}

StreamDeflater::StreamDeflater() : compressor_(libdeflate_alloc_compressor(kLevel)) {
  if (!compressor_) {
    throw std::bad_alloc();
  }
}

std::optional<std::string> StreamDeflater::deflated(std::string_view data) {
  if (data.size() <= kShortest) {
    return std::nullopt;
  }
  // What is not shorter than `data` by more than the /Filter entry does not
  // fit: libdeflate then gives 0.
  const auto fits = [&](std::string_view input, char* out) {
    return libdeflate_zlib_compress(compressor_.get(), input.data(), input.size(), out,
                                    input.size() - kDeflatedFilter.size() - 1);
  };
  const auto out = uncleared_bytes(data.size());
  if (data.size() > 4 * kTrial && fits(data.substr(0, kTrial), out.get()) == 0) {
    return std::nullopt;
  }
  const auto size = fits(data, out.get());
  if (size == 0) {
    return std::nullopt;
  }
  return std::string(out.get(), size);
}

}  // namespace folder_merge::pdf
