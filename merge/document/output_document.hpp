// The merged document being built and written: every page of every
// appended document, and what makes each document work beyond its pages.
// Each document is written as it is appended; the merged document's own
// objects (catalog, page tree, outline, form...) come last.
#pragma once

#include "document/document_identity.hpp"
#include "document/pdf_version.hpp"
#include "document/source_document.hpp"
#include "files/replacement_file.hpp"
#include "folder_merge_tuning.hpp"
#include "parts/attachments.hpp"
#include "parts/form_fields.hpp"
#include "parts/layers.hpp"
#include "parts/named_destinations.hpp"
#include "parts/outline.hpp"
#include "parts/page_labels.hpp"
#include "parts/structure_tree.hpp"
#include "pdf/write/document_copy.hpp"
#include "pdf/write/merged_file.hpp"
#include "pdf/write/merged_objects.hpp"
#include "pdf/write/stored_once.hpp"
#include "pdf/write/stream_deflater.hpp"

#include <array>
#include <filesystem>

namespace folder_merge {

class OutputDocument {
 public:
  // Starts writing the merged document into `file`.
  OutputDocument(ReplacementFile& file, const MergeTuning& tuning);
  OutputDocument(const OutputDocument&) = delete;
  OutputDocument& operator=(const OutputDocument&) = delete;

  // Appends every page of `source`, in its own order,
  // with their annotations, then its named destinations, bookmarks, form
  // fields, page labels, layers, attachments and structure tree, renaming
  // what clashes with earlier documents and following the renames in the
  // document's own links and bookmarks; and writes all of it. `source` may
  // go once this returns. `name`, the source's file name, names its
  // bookmark. Throws std::runtime_error for a document that cannot be read,
  // and std::filesystem::filesystem_error when the output cannot be written.
  void append(SourceDocument& source, const std::filesystem::path& name);

  // Writes the merged document's own objects and ends the file; the same
  // inputs give the same bytes.
  void finish();

  // How many objects went each way so far.
  const pdf::CopyCounts& counts() const { return counts_; }

 private:
  MergeTuning tuning_;
  pdf::MergedFile file_;
  pdf::StoredOnce stored_once_;
  pdf::StreamDeflater deflater_;
  pdf::MergedObjects merged_{file_};
  int page_tree_ = merged_.reserve();  // the merged file's number of the page tree, written last
  std::vector<int> pages_;              // the merged file's numbers of every page written
  PdfVersion version_;  // the least a merged document declares, or more
  DocumentIdentity identity_;
  pdf::CopyCounts counts_;

  NamedDestinations destinations_{merged_};
  Outline outline_{merged_, destinations_};  // after the destinations, whose renames it follows
  FormFields forms_{merged_};
  PageLabels labels_{merged_};
  Layers layers_{merged_};
  Attachments attachments_{merged_};
  StructureTree structure_{merged_};
  std::array<DocumentPart*, 7> parts_{&destinations_, &outline_, &forms_, &labels_,
                                      &layers_, &attachments_, &structure_};
};

}  // namespace folder_merge
