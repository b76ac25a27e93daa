// An object stream decoded in one pass, its members found in it. Its
// decoded bytes are kept as they are while they are few; past a bound, in
// chunks each packed on its own, the few unpacked last kept, so that
// members read in about their stored order unpack each chunk about once: a
// stream of 70 MB of objects is held in a small part of that.
#pragma once

#include "pdf/read/cross_reference.hpp"
#include "pdf/syntax/value.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct libdeflate_compressor;
struct libdeflate_decompressor;

namespace folder_merge::pdf {

// What a file may make an object stream take; past any of them the stream
// is not read, its members null.
struct ObjectStreamBounds {
  std::size_t decoded = std::size_t{1} << 30;
  // What its packed chunks may take.
  std::size_t packed = 32u << 20;
  // Decoded bytes are packed past this many.
  std::size_t pack_past = 4u << 20;
  std::size_t chunk = 64u << 10;
  // The unpacked chunks kept: enough for a walk of a tree of references,
  // which reads a part of the stream for each level of the tree, to unpack
  // each chunk about once.
  std::size_t unpacked_chunks = 64;
  // A stream of a predictor is decoded whole, from at most this much data
  // to at most this much.
  std::size_t decoded_whole = 16u << 20;
  // Its header (before /First), and each member.
  std::size_t header = 16u << 20;
  std::size_t member = 16u << 20;
};

// A stream's decoded bytes, as they are or packed in chunks.
class DecodedBytes {
 public:
  explicit DecodedBytes(const ObjectStreamBounds& bounds);
  DecodedBytes(const DecodedBytes&) = delete;
  DecodedBytes& operator=(const DecodedBytes&) = delete;
  ~DecodedBytes();

  // False past a bound.
  bool append(std::string_view piece);
  // After the last piece; false past a bound.
  bool finish();
  std::size_t size() const { return size_; }
  bool packed() const { return !packed_.empty(); }
  // Bytes [begin, end) into `out`, in place of what it held.
  void copy(std::size_t begin, std::size_t end, std::string& out);
  // The memory it takes, at most, while read.
  std::size_t footprint() const;

 private:
  bool fill(std::string_view bytes);
  bool pack_filled();
  std::string_view unpacked(std::size_t index);

  struct Free {
    void operator()(libdeflate_compressor* compressor) const;
    void operator()(libdeflate_decompressor* decompressor) const;
  };
  struct Unpacked {
    std::size_t index = 0;
    std::uint64_t used = 0;  // when last read
    std::string bytes;
  };

  ObjectStreamBounds bounds_;
  std::size_t size_ = 0;
  // Every byte while none is packed; then the chunk being filled.
  std::string plain_;
  std::vector<std::string> packed_;  // each chunk's, raw deflate
  std::size_t packed_bytes_ = 0;
  std::vector<Unpacked> unpacked_;
  std::vector<std::uint32_t> slot_of_;  // by chunk: its place in unpacked_, or kNoSlot
  std::uint64_t reads_ = 0;
  std::unique_ptr<libdeflate_compressor, Free> compressor_;  // while packing
  std::unique_ptr<libdeflate_decompressor, Free> decompressor_;
};

class ObjectStream {
 public:
  struct Member {
    int number = 0;
    std::size_t begin = 0;  // in the decoded bytes
    std::size_t end = 0;    // where the next member by offset begins, or their end
  };

  // Object stream `number` of `dictionary`, its data `length` bytes at
  // `offset` of `file`, decoded; null when it cannot be vouched for, or
  // past a bound.
  static std::unique_ptr<ObjectStream> decoded(ByteSource& file, int number, const Value& dictionary,
                                               std::uint64_t offset, std::uint64_t length,
                                               const ObjectStreamBounds& bounds = {});

  ObjectStream(int number, const ObjectStreamBounds& bounds) : number_(number), bytes_(bounds), bounds_(bounds) {}

  int number() const { return number_; }
  const std::vector<Member>& members() const { return members_; }
  // The bytes of the member at `index` of the header into `out`; false for
  // one larger than the bound on a member.
  bool copy(std::size_t index, std::string& out);
  // The memory it takes, at most, while read.
  std::size_t footprint() const { return bytes_.footprint() + members_.capacity() * sizeof(Member); }

 private:
  bool decode(ByteSource& file, const Value& dictionary, std::uint64_t offset, std::uint64_t length);
  bool find_members(long long count, std::size_t first);

  int number_;
  DecodedBytes bytes_;
  ObjectStreamBounds bounds_;
  std::vector<Member> members_;  // in the order of the header
};

}  // namespace folder_merge::pdf
