// An object stream decoded: its members read the same whether its bytes are
// kept as they are or packed in chunks, and every bound a file controls
// refusing the stream. Small bounds stand for the reader's own, so that each
// case is a few kilobytes.
#include "pdf/read/object_stream.hpp"
#include "pdf_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {
using folder_merge::pdf::ByteSource;
using folder_merge::pdf::ObjectStream;
using folder_merge::pdf::ObjectStreamBounds;
using folder_merge::pdf::Value;

// The reader's bounds, scaled down: packed past 8 KiB in 1 KiB chunks.
const ObjectStreamBounds kBounds = {.decoded = 64u << 10, .packed = 12u << 10, .pack_past = 8u << 10, .chunk = 1u << 10,
                                    .unpacked_chunks = 2, .decoded_whole = 64u << 10, .header = 4u << 10,
                                    .member = 16u << 10};

// Bytes that do not compress, the same on every run.
std::string noise(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (auto& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// A file's bytes read through read_at alone, as a file on disk is.
class FileOnDisk final : public ByteSource {
 public:
  explicit FileOnDisk(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t read_at(std::uint64_t offset, char* data, std::size_t size) override {
    return offset < bytes_.size() ? bytes_.copy(data, size, static_cast<std::size_t>(offset)) : 0;
  }
  std::uint64_t file_size() override { return bytes_.size(); }

 private:
  std::string bytes_;
};

struct Member {
  int number;
  std::string body;
};

struct Case {
  const char* name = "";
  std::vector<Member> members = {};  // in the header's order
  bool bodies_reversed = false;  // laid out in the opposite order to the header
  long long count_added = 0;    // to /N
  std::string data_replaced = {};  // the stored data, where not deflated from the members
  bool decodes = true;
  bool packed = false;  // whether it takes less memory than its decoded bytes
};

// Members of `size` bytes in all, each of `each` bytes but the last.
std::vector<Member> members_of(std::size_t size, std::size_t each, const std::string& fill = "") {
  std::vector<Member> members;
  for (int number = 10; size > 0; ++number) {
    const auto body_size = std::min(size, each);
    members.push_back({number, fill.empty() ? std::string(body_size, 'a' + number % 26) : fill.substr(0, body_size)});
    size -= body_size;
  }
  return members;
}

// The header, and the bodies laid out as the case says, each followed by a
// newline.
std::pair<std::string, std::string> stream_of(const Case& c) {
  std::vector<std::size_t> offsets(c.members.size());
  std::string bodies;
  for (std::size_t i = 0; i < c.members.size(); ++i) {
    const auto index = c.bodies_reversed ? c.members.size() - 1 - i : i;
    offsets[index] = bodies.size();
    bodies += c.members[index].body + "\n";
  }
  std::string header;
  for (std::size_t i = 0; i < c.members.size(); ++i) {
    header += std::to_string(c.members[i].number) + " " + std::to_string(offsets[i]) + " ";
  }
  return {header, bodies};
}

std::vector<Case> cases() {
  std::vector<Case> all;
  all.push_back({.name = "small", .members = {{1, "<< /Type /Catalog >>"}, {2, "(two)"}, {3, "[3]"}}});
  all.push_back({.name = "members listed out of the order of their offsets",
                 .members = {{5, "(five)"}, {4, "(four)"}, {7, "<< >>"}},
                 .bodies_reversed = true});
  {
    // Decoded to the pack bound exactly, then one byte past it.
    Case under{.name = "just under the pack bound", .members = members_of(kBounds.pack_past, 500)};
    const auto [header, bodies] = stream_of(under);
    const auto size = header.size() + bodies.size();
    under.members.back().body.resize(under.members.back().body.size() - (size - kBounds.pack_past));
    all.push_back(under);
    Case over = under;
    over.name = "just over the pack bound";
    over.members.back().body += "b";
    over.packed = true;
    all.push_back(over);
  }
  all.push_back({.name = "members spanning chunks, laid out in the opposite order",
                 .members = members_of(20u << 10, 1500),
                 .bodies_reversed = true,
                 .packed = true});
  all.push_back({.name = "decoded past the bound", .members = members_of(kBounds.decoded + 1, 4000), .decodes = false});
  all.push_back({.name = "packed past the bound",
                 .members = members_of(kBounds.packed + 4096, 4000, noise(4000)),
                 .decodes = false});
  all.push_back({.name = "more members than the header holds",
                 .members = {{1, "(one)"}, {2, "(two)"}},
                 .count_added = 1,
                 .decodes = false});
  all.push_back({.name = "data that is no zlib data",
                 .members = {{1, "(one)"}},
                 .data_replaced = "not zlib",
                 .decodes = false});
  return all;
}

class ObjectStreams : public testing::TestWithParam<bool> {};

TEST_P(ObjectStreams, ReadEveryMemberOrRefuseTheStream) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto [header, bodies] = stream_of(c);
    const auto data = c.data_replaced.empty() ? fixture::deflated(header + bodies) : c.data_replaced;
    const std::string prefix = "%PDF-1.7\n";
    const auto file_bytes = prefix + data;
    folder_merge::pdf::BytesInMemory held(file_bytes);
    FileOnDisk on_disk(file_bytes);
    ByteSource& file = GetParam() ? static_cast<ByteSource&>(held) : on_disk;
    Value dictionary;
    ASSERT_EQ(folder_merge::pdf::parse_value(
                  "<< /Type /ObjStm /N " + std::to_string(static_cast<long long>(c.members.size()) + c.count_added) +
                      " /First " + std::to_string(header.size()) + " /Filter /FlateDecode >>",
                  dictionary),
              folder_merge::pdf::Scan::Ok);
    auto stream = ObjectStream::decoded(file, 6, dictionary, prefix.size(), data.size(), kBounds);
    if (!c.decodes) {
      EXPECT_EQ(stream, nullptr);
      continue;
    }
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->members().size(), c.members.size());
    EXPECT_EQ(stream->footprint() < header.size() + bodies.size(), c.packed);
    // In the header's order, then backwards: the unpacked chunks kept are
    // few, so the second pass unpacks again.
    std::string read;
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t k = 0; k < c.members.size(); ++k) {
        const auto i = pass == 0 ? k : c.members.size() - 1 - k;
        EXPECT_EQ(stream->members()[i].number, c.members[i].number);
        ASSERT_TRUE(stream->copy(i, read));
        EXPECT_EQ(read, c.members[i].body + "\n") << "member " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(HeldOrOnDisk, ObjectStreams, testing::Bool());

TEST(ObjectStreams, AMemberPastItsBoundIsNotRead) {
  auto bounds = kBounds;
  bounds.member = 101;
  const std::string decoded = "1 0 2 101 " + std::string(101, 'a') + std::string(102, 'b');
  const auto data = fixture::deflated(decoded);
  folder_merge::pdf::BytesInMemory file(data);
  Value dictionary;
  ASSERT_EQ(folder_merge::pdf::parse_value("<< /Type /ObjStm /N 2 /First 10 /Filter /FlateDecode >>", dictionary),
            folder_merge::pdf::Scan::Ok);
  auto stream = ObjectStream::decoded(file, 6, dictionary, 0, data.size(), bounds);
  ASSERT_NE(stream, nullptr);
  std::string read;
  ASSERT_TRUE(stream->copy(0, read));
  EXPECT_EQ(read, std::string(101, 'a'));
  EXPECT_FALSE(stream->copy(1, read));
}

}  // namespace
