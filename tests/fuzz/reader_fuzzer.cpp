// libFuzzer target: the reader on its own, on one mutated file: its
// cross-reference sections, then every object they list, object streams
// included. Any outcome but a crash, a hang, a leak or a sanitizer report
// is fine; a file the reader does not vouch for is expected.
#include "pdf/stored_objects.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  folder_merge::pdf::BytesInMemory file(std::string(reinterpret_cast<const char*>(data), size));
  try {
    folder_merge::pdf::StoredObjects reader(file);
    for (int number = 1; number < reader.places().end(); ++number) {
      folder_merge::pdf::StoredBytes object;
      reader.read(number, 0, object);
    }
  } catch (const folder_merge::pdf::NotVouched&) {
  }
  return 0;
}
