// One PDF entry, opened to have its pages copied into the output document.
#pragma once

#include <qpdf/PDFVersion.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "budgeted_file_source.hpp"

namespace folder_merge {

class SourceDocument {
 public:
  // Opens the PDF document at `path`. A file of at most `in_memory_limit`
  // bytes is read whole and parsed from memory; a larger one is parsed from
  // disk and read again while the output is written, through `budget`. Throws when `path` is not a regular file (links followed) or
  // cannot be read as a PDF document (qpdf's own exception and text).
  SourceDocument(const std::filesystem::path& path, std::uintmax_t in_memory_limit,
                 OpenFileBudget& budget);
  SourceDocument(const SourceDocument&) = delete;
  SourceDocument& operator=(const SourceDocument&) = delete;

  // Appends every page, in the document's own order, to `output`.
  void append_pages_to(QPDFPageDocumentHelper& output);

  PDFVersion version() { return pdf_.getVersionAsPDFVersion(); }

  // Whether this document must stay alive until the output is written, to
  // supply the stream data of its copied pages.
  bool needed_for_write() const { return file_ != nullptr; }

 private:
  std::string contents_;
  std::shared_ptr<BudgetedFileSource> file_;
  QPDF pdf_;
};

}  // namespace folder_merge
