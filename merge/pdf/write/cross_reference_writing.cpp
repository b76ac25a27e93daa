#include "pdf/write/cross_reference_writing.hpp"

#include <algorithm>
#include <cstring>

namespace folder_merge::pdf {
namespace {

// What a cross-reference table can hold: ten digits of offset.
constexpr std::uint64_t kMaxTableOffset = 9'999'999'999ULL;

constexpr std::size_t kTableEntrySize = 20;

// The cross-reference table's entry of an object that begins at `begin`:
// "0000012345 00000 n \n", free for 0.
std::string_view table_entry(std::uint64_t begin, char (&entry)[kTableEntrySize]) {
  std::memcpy(entry, "0000000000 00000 n \n", kTableEntrySize);
  entry[17] = begin ? 'n' : 'f';
  for (int digit = 9; digit >= 0 && begin > 0; --digit, begin /= 10) {
    entry[digit] = static_cast<char>('0' + begin % 10);
  }
  return std::string_view(entry, kTableEntrySize);
}

void write_table(const ObjectBegins& begins, std::uint64_t section, const std::string& trailer_entries,
                 const std::function<void(std::string_view)>& write) {
  const auto size = std::to_string(begins.size() + 1);
  write("xref\n0 " + size + "\n0000000000 65535 f \n");
  char entry[kTableEntrySize];
  for (const auto begin : begins) {
    write(table_entry(begin, entry));
  }
  write("trailer\n<< /Size " + size + " " + trailer_entries + " >>\nstartxref\n" + std::to_string(section) +
        "\n%%EOF\n");
}

// A stream's entry: its type (0 free, 1 in the file), the offset in
// `offset_width` bytes, and the generation in two, each most significant
// byte first.
constexpr std::size_t kGenerationWidth = 2;
constexpr std::size_t kMaxEntrySize = 1 + sizeof(std::uint64_t) + kGenerationWidth;

std::string_view stream_entry(std::uint64_t begin, unsigned generation, std::size_t offset_width,
                              char (&entry)[kMaxEntrySize]) {
  entry[0] = begin ? 1 : 0;
  for (std::size_t i = offset_width; i > 0; --i, begin >>= 8) {
    entry[i] = static_cast<char>(begin & 0xff);
  }
  entry[offset_width + 1] = static_cast<char>(generation >> 8);
  entry[offset_width + 2] = static_cast<char>(generation & 0xff);
  return std::string_view(entry, offset_width + 1 + kGenerationWidth);
}

// Uncompressed, so that its /Length is known before its data: the entries
// are then written as they are made. The stream lists itself too.
void write_stream(const ObjectBegins& begins, std::uint64_t section, const std::string& trailer_entries,
                  const std::function<void(std::string_view)>& write) {
  std::size_t offset_width = 1;
  while (offset_width < sizeof(std::uint64_t) && (section >> (8 * offset_width)) != 0) {
    ++offset_width;
  }
  const auto count = begins.size() + 2;  // the free head, the objects, the stream
  const auto length = count * (1 + offset_width + kGenerationWidth);
  write(std::to_string(begins.size() + 1) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(count) + " /W [1 " +
        std::to_string(offset_width) + " " + std::to_string(kGenerationWidth) + "] /Length " +
        std::to_string(length) + " " + trailer_entries + " >>\nstream\n");
  char entry[kMaxEntrySize];
  write(stream_entry(0, 65535, offset_width, entry));
  for (const auto begin : begins) {
    write(stream_entry(begin, 0, offset_width, entry));
  }
  write(stream_entry(section, 0, offset_width, entry));
  write("\nendstream\nendobj\nstartxref\n" + std::to_string(section) + "\n%%EOF\n");
}

}  // namespace

bool write_cross_reference(const ObjectBegins& begins, std::uint64_t section, const std::string& trailer_entries,
                           const std::function<void(std::string_view)>& write) {
  const bool stream = std::any_of(begins.begin(), begins.end(), [](auto begin) { return begin > kMaxTableOffset; });
  (stream ? write_stream : write_table)(begins, section, trailer_entries, write);
  return stream;
}

}  // namespace folder_merge::pdf
