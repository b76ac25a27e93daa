// libFuzzer target: the reader on its own, on one mutated file: its
// cross-reference sections, then every object they list, object streams
// included, each read as stored and as a value (its strings' bytes too),
// from memory or piece by piece; an encrypted file, through its objects
// decrypted with the empty password. Any outcome but a crash, a hang, a leak
// or a sanitizer report is fine; a file the reader does not vouch for is
// expected.
#include "pdf/read/reader.hpp"
#include "pdf/repair/decrypted_file.hpp"
#include "pdf/syntax/value.hpp"
#include "pdf_fixture.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Reads the bytes of every string in `value`.
std::size_t string_bytes_in(const folder_merge::pdf::Value& value) {
  std::size_t size = folder_merge::pdf::string_bytes(value).size();
  for (const auto& item : value.items) {
    size += string_bytes_in(item);
  }
  for (const auto& entry : value.entries) {
    size += string_bytes_in(entry.second);
  }
  return size;
}

// Reads every object the file lists, one after another into the same room,
// as the copy reads them.
void read_every_object(folder_merge::pdf::ByteSource& file) {
  folder_merge::pdf::Reader reader(file);
  folder_merge::pdf::StoredBytes object;
  for (int number = 1; number < reader.places().end(); ++number) {
    reader.read(number, 0, object);
    folder_merge::pdf::Value value;
    if (reader.value(number, 0, value)) {
      string_bytes_in(value);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  folder_merge::pdf::BytesInMemory held(std::string(reinterpret_cast<const char*>(data), size));
  fixture::ReadPieceByPiece pieces(held);
  // Files held in memory are read in place, others piece by piece.
  folder_merge::pdf::ByteSource& file = size % 2 ? static_cast<folder_merge::pdf::ByteSource&>(pieces) : held;
  try {
    read_every_object(file);
  } catch (const folder_merge::pdf::NotVouched& reason) {
    if (std::string(reason.what()) != folder_merge::pdf::kEncrypted) {
      return 0;
    }
    try {
      folder_merge::pdf::DecryptedFile decrypted(file);
      read_every_object(decrypted);
    } catch (const folder_merge::pdf::NotVouched&) {
    }
  }
  return 0;
}
