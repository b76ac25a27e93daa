// A file that qpdf reads, as the reader reads it: bytes at any offset.
#pragma once

#include "cross_reference.hpp"

#include <qpdf/InputSource.hh>

#include <cstddef>
#include <cstdint>

namespace folder_merge::pdf {

class InputBytes final : public ByteSource {
 public:
  // `held`, when given, is the whole of `input`, in memory as long as this
  // is.
  explicit InputBytes(InputSource& input, std::string_view held = {});
  std::size_t read_at(std::uint64_t offset, char* data, std::size_t size) override;
  std::uint64_t file_size() override { return size_; }
  std::string_view held() override { return held_; }

 private:
  InputSource& input_;
  std::string_view held_;
  std::uint64_t size_ = 0;
};

}  // namespace folder_merge::pdf
