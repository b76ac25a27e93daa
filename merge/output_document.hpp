// The merged document being built: every page of every appended document,
// and what makes each document work beyond its pages.
#pragma once

#include "attachments.hpp"
#include "document_identity.hpp"
#include "form_fields.hpp"
#include "layers.hpp"
#include "named_destinations.hpp"
#include "outline.hpp"
#include "page_labels.hpp"
#include "replacement_file.hpp"
#include "structure_tree.hpp"

#include <qpdf/PDFVersion.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <array>
#include <filesystem>

namespace folder_merge {

class OutputDocument {
 public:
  // With `document_parts` off, append() copies the pages alone.
  explicit OutputDocument(bool document_parts);
  OutputDocument(const OutputDocument&) = delete;
  OutputDocument& operator=(const OutputDocument&) = delete;

  // Appends every page of `source`, in its own order, with their
  // annotations, then its named destinations, bookmarks, form fields, page
  // labels, layers, attachments and structure tree, renaming what clashes
  // with earlier documents and following the renames in the document's own
  // links and bookmarks. Everything needed of `source` is copied, except the
  // stream data of a source that is not read whole into memory: keep such a
  // source until write() is done. `name`, the source's file name, names
  // its bookmark. Throws qpdf's exceptions for a document that cannot be
  // read.
  void append(QPDF& source, const std::filesystem::path& name);

  // Writes the whole document to `file`; the same inputs give the same
  // bytes. Throws qpdf's exceptions, and std::filesystem::filesystem_error
  // when the file cannot be written.
  void write(ReplacementFile& file);

 private:
  // Copies a document's pages, without their annotations (which are
  // collected in `annotations`); returns the copies.
  std::vector<QPDFObjectHandle> append_pages(std::vector<QPDFObjectHandle>& source_pages,
                                             std::vector<QPDFObjectHandle>& annotations);

  bool document_parts_;
  QPDF pdf_;
  QPDFPageDocumentHelper pages_;
  PDFVersion version_;
  std::size_t page_count_ = 0;
  DocumentIdentity identity_;

  NamedDestinations destinations_{pdf_};
  Outline outline_{pdf_, destinations_};  // after the destinations, whose renames it follows
  FormFields forms_{pdf_};
  PageLabels labels_;
  Layers layers_;
  Attachments attachments_{pdf_};
  StructureTree structure_{pdf_};
  std::array<DocumentPart*, 7> parts_{&destinations_, &outline_, &forms_, &labels_,
                                      &layers_, &attachments_, &structure_};
};

}  // namespace folder_merge
