/*
 * Gives reads at any offset over a qpdf input source, whose size is measured once at construction.
 */
#include "input_bytes.hpp"

#include <cstdio>

namespace folder_merge::pdf {

InputBytes::InputBytes(InputSource& input, std::string_view held) : input_(input), held_(held) {
  input_.seek(0, SEEK_END);
  size_ = static_cast<std::uint64_t>(input_.tell());
}

std::size_t InputBytes::read_at(std::uint64_t offset, char* data, std::size_t size) {
  input_.seek(static_cast<qpdf_offset_t>(offset), SEEK_SET);
  std::size_t done = 0;
  // One read may return fewer bytes than asked, so only a count of zero ends early.
  while (done < size) {
    const auto count = input_.read(data + done, size - done);
    if (count == 0) {
      break;
    }
    done += count;
  }
  return done;
}

}  // namespace folder_merge::pdf
