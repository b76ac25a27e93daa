#include "pdf/write/stream_deflater.hpp"

#include "pdf/write/stored_once.hpp"
#include "uncleared_bytes.hpp"

#include <libdeflate.h>

#include <cstring>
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
// How much deflated data is kept for the same data met again, each piece
// counted with what keeping it costs besides; a piece of more than an
// eighth of it is not kept, so that one cannot push out all the others.
constexpr std::size_t kRecentBytes = 4u << 20;
constexpr std::size_t kRecentCost = 96;

}  // namespace

void StreamDeflater::Free::operator()(libdeflate_compressor* compressor) const {
  libdeflate_free_compressor(compressor);
}

void StreamDeflater::Free::operator()(libdeflate_decompressor* decompressor) const {
  libdeflate_free_decompressor(decompressor);
}

StreamDeflater::StreamDeflater()
    : compressor_(libdeflate_alloc_compressor(kLevel)), decompressor_(libdeflate_alloc_decompressor()) {
  if (!compressor_ || !decompressor_) {
    throw std::bad_alloc();
  }
}

std::optional<std::string> StreamDeflater::deflated(std::string_view data) {
  if (data.size() <= kShortest) {
    return std::nullopt;
  }
  ObjectHash hasher;
  hasher.add(data);
  const auto hash = hasher.value();
  if (const auto* same = recent(hash, data)) {
    return *same;
  }
  auto deflated = deflated_anew(data);
  if (deflated) {
    remember(hash, data.size(), *deflated);
  }
  return deflated;
}

std::optional<std::string> StreamDeflater::deflated_anew(std::string_view data) {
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

const std::string* StreamDeflater::recent(std::uint64_t hash, std::string_view data) {
  const auto found = by_hash_.find(hash);
  if (found == by_hash_.end()) {
    return nullptr;
  }
  const auto& kept = recent_[static_cast<std::size_t>(found->second - first_)];
  if (kept.size != data.size()) {
    return nullptr;
  }
  // Equal hashes only say where to look: the kept bytes are those of `data`
  // where they inflate to it.
  const auto inflated = uncleared_bytes(data.size());
  std::size_t inflated_size = 0;
  const auto result = libdeflate_zlib_decompress(decompressor_.get(), kept.deflated.data(), kept.deflated.size(),
                                                 inflated.get(), data.size(), &inflated_size);
  const bool same = result == LIBDEFLATE_SUCCESS && inflated_size == data.size() &&
                    std::memcmp(inflated.get(), data.data(), data.size()) == 0;
  return same ? &kept.deflated : nullptr;
}

void StreamDeflater::remember(std::uint64_t hash, std::size_t size, const std::string& deflated) {
  const auto cost = deflated.size() + kRecentCost;
  if (cost > kRecentBytes / 8) {
    return;
  }
  by_hash_[hash] = first_ + recent_.size();
  recent_.push_back({hash, size, deflated});
  recent_bytes_ += cost;
  while (recent_bytes_ > kRecentBytes) {
    const auto& oldest = recent_.front();
    const auto found = by_hash_.find(oldest.hash);
    if (found != by_hash_.end() && found->second == first_) {
      by_hash_.erase(found);
    }
    recent_bytes_ -= oldest.deflated.size() + kRecentCost;
    recent_.pop_front();
    ++first_;
  }
}

}  // namespace folder_merge::pdf
