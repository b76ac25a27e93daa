// One PDF entry, opened to have its pages and parts copied into the output.
#pragma once

#include "files/budgeted_file_source.hpp"
#include "files/file_snapshot.hpp"
#include "folder_merge_tuning.hpp"

#include <qpdf/QPDF.hh>

#include <cstdint>
#include <filesystem>
#include <memory>

namespace folder_merge {

class SourceDocument {
 public:
  // Opens the PDF document at `path`. A file of at most `in_memory_limit`
  // bytes is read whole and parsed from memory; a larger one is parsed from
  // disk, through `budget`.
  // Throws when `path` is not a regular file (links followed) or cannot be
  // read as a PDF document (qpdf's own exception and text).
  SourceDocument(const std::filesystem::path& path, const MergeTuning& tuning, OpenFileBudget& budget);
  SourceDocument(const SourceDocument&) = delete;
  SourceDocument& operator=(const SourceDocument&) = delete;
  // Gives back the memory the file was read into.
  ~SourceDocument();

  QPDF& pdf() { return pdf_; }

  // The file's bytes, as qpdf reads them.
  BudgetedFileSource& input() { return *file_; }

  // The file as it was when the document was read.
  const FileSnapshot& snapshot() const { return snapshot_; }

 private:
  FileSnapshot snapshot_;
  std::shared_ptr<BudgetedFileSource> file_;
  QPDF pdf_;
};

}  // namespace folder_merge
