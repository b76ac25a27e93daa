// The end of qpdf's writing pipeline: buffers what the writer emits, in many
// small pieces, and hands it to the output file in large ones.
#pragma once

#include "replacement_file.hpp"

#include <qpdf/Pipeline.hh>

#include <cstddef>
#include <system_error>
#include <vector>

namespace folder_merge {

class FileSink final : public Pipeline {
 public:
  explicit FileSink(ReplacementFile& file);

  // These never throw: the writer finishes its pipelines in destructors, where
  // an exception would end the program. The first failure is kept instead,
  // and nothing more is written after it.
  void write(unsigned char const* data, size_t size) override;
  void finish() override;

  // Throws std::filesystem::filesystem_error naming the output file when any
  // write failed. Call once the writer is done.
  void check() const;

 private:
  void flush();
  void pass_on(const char* data, std::size_t size);

  ReplacementFile& file_;
  std::vector<char> buffer_;
  std::error_code failure_;
};

}  // namespace folder_merge
