/*
 * Turns a PDF object stream into bytes that can be copied out member by member.
 * ObjectStream::decoded checks the dictionary, sends decoded pieces through append() into
 * DecodedBytes, closes them with finish(), then finds the members from the header. Past
 * bounds_.pack_past, plain_ stops holding everything and becomes the chunk being filled, while
 * filled chunks go deflated into packed_. The order is append, finish, copy: finish() sets up the
 * decompressor and slot table that copying from packed chunks needs. A bound passed on the way
 * makes the whole stream null.
 */
#include "pdf/read/object_stream.hpp"

#include "pdf/read/stream_filters.hpp"
#include "pdf/syntax/tokens.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace folder_merge::pdf {
namespace {

// libdeflate's fastest level: packing is paid for on every byte of a large
// stream, while what it saves is only memory held for a while.
constexpr int kPackLevel = 1;
// Stored data read from a file not held in memory in pieces of this much.
constexpr std::size_t kReadPiece = 64u << 10;
constexpr std::uint32_t kNoSlot = UINT32_MAX;

}  // namespace

void DecodedBytes::Free::operator()(libdeflate_compressor* compressor) const {
  libdeflate_free_compressor(compressor);
}

void DecodedBytes::Free::operator()(libdeflate_decompressor* decompressor) const {
  libdeflate_free_decompressor(decompressor);
}

DecodedBytes::DecodedBytes(const ObjectStreamBounds& bounds) : bounds_(bounds) {}

DecodedBytes::~DecodedBytes() = default;

bool DecodedBytes::append(std::string_view piece) {
  // Compared with the room left, not as a sum, so that nothing can overflow; size_ never exceeds
  // the bound, so the subtraction cannot wrap.
  if (piece.size() > bounds_.decoded - size_) {
    return false;
  }
  size_ += piece.size();
  if (!compressor_ && packed_.empty()) {
    if (size_ <= bounds_.pack_past) {
      plain_.append(piece);
      return true;
    }
    compressor_.reset(libdeflate_alloc_compressor(kPackLevel));
    if (!compressor_) {
      throw std::bad_alloc();
    }
    // Moved out first, because fill() appends to plain_ while it reads these bytes.
    const auto held = std::move(plain_);
    plain_.clear();
    plain_.reserve(bounds_.chunk);
    return fill(held) && fill(piece);
  }
  return fill(piece);
}

// Cuts the bytes at chunk boundaries, packing each chunk once it is full, so plain_ has room on
// entry. With chunks of 65536 and 65000 bytes in plain_, a piece of 1000 gives 536 to this chunk
// and 464 to the next.
bool DecodedBytes::fill(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto taken = std::min(bytes.size(), bounds_.chunk - plain_.size());
    plain_.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (plain_.size() == bounds_.chunk && !pack_filled()) {
      return false;
    }
  }
  return true;
}

bool DecodedBytes::pack_filled() {
  // Sized for the worst case, so compression cannot fail for want of room; the excess is given
  // back below.
  std::string packed(libdeflate_deflate_compress_bound(compressor_.get(), plain_.size()), '\0');
  packed.resize(libdeflate_deflate_compress(compressor_.get(), plain_.data(), plain_.size(), packed.data(),
                                            packed.size()));
  packed.shrink_to_fit();
  packed_bytes_ += packed.size();
  packed_.push_back(std::move(packed));
  plain_.clear();
  return packed_bytes_ <= bounds_.packed;
}

bool DecodedBytes::finish() {
  if (compressor_) {
    // Only this last chunk may be shorter than bounds_.chunk, which lets a position be turned into
    // a chunk by plain division.
    if (!plain_.empty() && !pack_filled()) {
      return false;
    }
    compressor_.reset();
    decompressor_.reset(libdeflate_alloc_decompressor());
    if (!decompressor_) {
      throw std::bad_alloc();
    }
    slot_of_.assign(packed_.size(), kNoSlot);
  }
  plain_.shrink_to_fit();
  return true;
}

void DecodedBytes::copy(std::size_t begin, std::size_t end, std::string& out) {
  if (!packed()) {
    out.assign(plain_, begin, end - begin);
    return;
  }
  out.clear();
  out.reserve(end - begin);
  // A member that spans chunks is read across them.
  for (auto at = begin; at < end;) {
    const auto index = at / bounds_.chunk;
    // This view lasts only until the next call of unpacked(), which may reuse its slot or move the
    // slots, so it is appended at once. For bytes 130000 to 132000 in chunks of 65536, chunk 1
    // gives 1072 from its byte 64464 and chunk 2 gives the other 928.
    const auto chunk = unpacked(index);
    const auto from = at - index * bounds_.chunk;
    const auto taken = std::min(chunk.size() - from, end - at);
    out.append(chunk.substr(from, taken));
    at += taken;
  }
}

// A chunk unpacked, into the place of the one read least lately where
// every place is taken.
std::string_view DecodedBytes::unpacked(std::size_t index) {
  ++reads_;
  if (const auto slot = slot_of_[index]; slot != kNoSlot) {
    unpacked_[slot].used = reads_;
    return unpacked_[slot].bytes;
  }
  auto slot = unpacked_.size();
  if (slot < bounds_.unpacked_chunks) {
    unpacked_.emplace_back();
  } else {
    slot = static_cast<std::size_t>(std::min_element(unpacked_.begin(), unpacked_.end(),
                                                     [](const Unpacked& a, const Unpacked& b) { return a.used < b.used; }) -
                                    unpacked_.begin());
    // The chunk that loses its place must be marked as gone, or a later read of it would get the
    // new chunk's bytes.
    slot_of_[unpacked_[slot].index] = kNoSlot;
  }
  auto& chunk = unpacked_[slot];
  slot_of_[index] = static_cast<std::uint32_t>(slot);
  chunk.index = index;
  chunk.used = reads_;
  // The last chunk is shorter: of 200000 bytes in chunks of 65536, chunk 3 holds 200000 - 196608 =
  // 3392.
  chunk.bytes.resize(std::min(bounds_.chunk, size_ - index * bounds_.chunk));
  const auto& packed = packed_[index];
  std::size_t size = 0;
  if (libdeflate_deflate_decompress(decompressor_.get(), packed.data(), packed.size(), chunk.bytes.data(),
                                    chunk.bytes.size(), &size) != LIBDEFLATE_SUCCESS ||
      size != chunk.bytes.size()) {
    throw std::runtime_error("an object stream's packed chunk does not unpack");
  }
  return chunk.bytes;
}

// Counts the unpacked chunks as if all places were taken, so the figure stays the same while
// members are read. Reader adds it when it keeps a stream and subtracts it when it lets the stream
// go, so both calls must agree.
std::size_t DecodedBytes::footprint() const {
  return plain_.capacity() + packed_bytes_ + packed_.capacity() * sizeof(std::string) +
         packed_.size() * sizeof(std::uint32_t) +
         (packed() ? bounds_.unpacked_chunks * bounds_.chunk : 0);
}

std::unique_ptr<ObjectStream> ObjectStream::decoded(ByteSource& file, int number, const Value& dictionary,
                                                    std::uint64_t offset, std::uint64_t length,
                                                    const ObjectStreamBounds& bounds) {
  if (!dictionary.get("/Type").is_name("/ObjStm")) {
    return nullptr;
  }
  const auto count = dictionary.get("/N").as_integer();
  const auto first = dictionary.get("/First").as_integer();
  // Negative values are refused before the casts to unsigned types here and in find_members, where
  // they would become huge.
  if (!count || !first || *count < 0 || *first < 0 || static_cast<unsigned long long>(*first) > bounds.header) {
    return nullptr;
  }
  auto stream = std::make_unique<ObjectStream>(number, bounds);
  if (!stream->decode(file, dictionary, offset, length) ||
      !stream->find_members(*count, static_cast<std::size_t>(*first))) {
    return nullptr;
  }
  return stream;
}

bool ObjectStream::decode(ByteSource& file, const Value& dictionary, std::uint64_t offset, std::uint64_t length) {
  const auto sink = [this](std::string_view piece) { return bytes_.append(piece); };
  if (!decodes_in_pieces(dictionary)) {
    // A predictor's rows: decoded whole, within a bound of their own.
    if (length > bounds_.decoded_whole) {
      return false;
    }
    std::string raw(static_cast<std::size_t>(length), '\0');
    if (file.read_at(offset, raw.data(), raw.size()) != raw.size()) {
      return false;
    }
    // Qualified, since the plain name would find ObjectStream::decoded here.
    const auto data = pdf::decoded(raw, dictionary, std::min(bounds_.decoded_whole, bounds_.decoded));
    return data && sink(*data) && bytes_.finish();
  }
  // The file's bytes where it is held, else read piece by piece; the data
  // must all be in the file.
  const auto held = file.held();
  const auto end = offset + length;
  std::string piece;
  bool cut_short = false;
  // Each call gives the next piece and moves offset on; an empty view marks the end. A short read
  // sets cut_short and jumps to the end, so no further piece is asked of the file.
  const DataPieces pieces = [&]() -> std::string_view {
    if (offset >= end) {
      return {};
    }
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(end - offset, held.empty() ? kReadPiece : 1u << 30));
    if (!held.empty()) {
      const auto in_file = offset < held.size() ? held.substr(static_cast<std::size_t>(offset), size) : std::string_view();
      cut_short = in_file.size() < size;
      offset = cut_short ? end : offset + size;
      return in_file;
    }
    piece.resize(size);
    piece.resize(file.read_at(offset, piece.data(), size));
    cut_short = piece.size() < size;
    offset = cut_short ? end : offset + size;
    return piece;
  };
  // cut_short is looked at after decoding, which is what sets it: data that decodes but runs past
  // the file's end is still refused.
  return decode_in_pieces(pieces, dictionary, bounds_.decoded, sink) && !cut_short && bytes_.finish();
}

// Each member's place found once: a member ends where the next one by offset
// begins (the header need not list them in the order of their offsets).
bool ObjectStream::find_members(long long count, std::size_t first) {
  // Each member takes two numbers of the header, each of a digit at least
  // and a space between.
  if (first > bytes_.size() || static_cast<unsigned long long>(count) > (first + 1) / 4) {
    // The shortest header for two members, such as "1 0 2 5", takes 7 bytes, and (7 + 1) / 4 = 2.
    // This also limits what /N can make members_ reserve.
    return false;
  }
  std::string header;
  bytes_.copy(0, first, header);
  Scanner scanner(header, true);
  auto next_number = [&scanner](long long& value) {
    const auto token = scanner.next();
    // Text that is no integer becomes -1, which the test below refuses along with negative
    // numbers.
    value = integer_in(scanner.text(token)).value_or(-1);
    return token.kind == TokenKind::Integer && value >= 0;
  };
  members_.reserve(static_cast<std::size_t>(count));
  for (long long i = 0; i < count; ++i) {
    long long member = 0;
    long long member_offset = 0;
    if (!next_number(member) || !next_number(member_offset) || member > std::numeric_limits<int>::max() ||
        static_cast<unsigned long long>(member_offset) > bytes_.size() - first) {
      return false;
    }
    const auto begin = first + static_cast<std::size_t>(member_offset);
    members_.push_back({static_cast<int>(member), begin, begin});
  }
  // Sorted apart from members_, which must keep the header's order because members are looked up
  // by their index in it.
  std::vector<std::size_t> begins;
  begins.reserve(members_.size());
  for (const auto& member : members_) {
    begins.push_back(member.begin);
  }
  std::sort(begins.begin(), begins.end());
  for (auto& member : members_) {
    // The first begin strictly greater, so members that share an offset get the same end. With
    // /First 20, offsets 0, 30 and 10, and 100 bytes in all, the members are 20 to 30, 50 to 100
    // and 30 to 50.
    const auto next = std::upper_bound(begins.begin(), begins.end(), member.begin);
    member.end = next == begins.end() ? bytes_.size() : *next;
  }
  return true;
}

bool ObjectStream::copy(std::size_t index, std::string& out) {
  const auto& member = members_[index];
  // Tested before `out` is touched: Reader::value takes a copy left empty to mean there is nothing
  // to try reading as viewers do. The index itself is not checked here, so callers must keep it
  // below members().size().
  if (member.end - member.begin > bounds_.member) {
    return false;
  }
  bytes_.copy(member.begin, member.end, out);
  return true;
}

}  // namespace folder_merge::pdf
