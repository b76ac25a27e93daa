// One PDF entry, opened to have its pages copied into the output document.
#pragma once

#include "budgeted_file_source.hpp"

#include <qpdf/QPDF.hh>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace folder_merge {

class SourceDocument {
 public:
  // Opens the PDF document at `path`. A file of at most `in_memory_limit`
  // bytes is read whole and parsed from memory, and its stream data is
  // copied along with anything copied from it; a larger one is parsed from
  // disk and read again, through `budget`, while the output is written.
  // Throws when `path` is not a regular file (links followed) or cannot be
  // read as a PDF document (qpdf's own exception and text).
  SourceDocument(const std::filesystem::path& path, std::uintmax_t in_memory_limit,
                 OpenFileBudget& budget);
  SourceDocument(const SourceDocument&) = delete;
  SourceDocument& operator=(const SourceDocument&) = delete;

  QPDF& pdf() { return pdf_; }

  // Whether this document must stay alive until the output is written, to
  // supply the stream data of what was copied from it.
  bool needed_for_write() const { return file_ != nullptr; }

 private:
  std::string contents_;
  std::shared_ptr<BudgetedFileSource> file_;
  QPDF pdf_;
};

}  // namespace folder_merge
