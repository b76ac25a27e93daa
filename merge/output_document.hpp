// The merged document being built: every page of every appended document,
// and what makes each document work beyond its pages.
#pragma once

#include "form_fields.hpp"
#include "replacement_file.hpp"
#include "unique_name.hpp"

#include <qpdf/PDFVersion.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <map>
#include <string>
#include <vector>

namespace folder_merge {

class RenameFollower;

class OutputDocument {
 public:
  // With `document_parts` off, append() copies the pages alone.
  explicit OutputDocument(bool document_parts);
  OutputDocument(const OutputDocument&) = delete;
  OutputDocument& operator=(const OutputDocument&) = delete;

  // Appends every page of `source`, in its own order, then its bookmarks,
  // named destinations, form fields, page labels, layers and attachments,
  // renaming what clashes with earlier documents and following the renames
  // in the document's own links and bookmarks. Everything needed of
  // `source` is copied, except the stream data of a source that is not
  // read whole into memory: keep such a source until write() is done.
  // Throws qpdf's exceptions for a document that cannot be read.
  void append(QPDF& source);

  // Writes the whole document to `file`. Throws qpdf's exceptions, and
  // std::filesystem::filesystem_error when the file cannot be written.
  void write(ReplacementFile& file);

 private:
  using Renames = std::map<std::string, std::string>;

  std::vector<QPDFObjectHandle> append_pages(QPDF& source);
  void append_annotations(QPDF& source, const std::vector<QPDFObjectHandle>& annotations, std::size_t first);
  Renames append_destinations(QPDFObjectHandle pairs);
  void append_outline(QPDFObjectHandle data, RenameFollower& follower);
  void append_attachments(QPDFObjectHandle pairs);
  void append_layers(QPDFObjectHandle properties);
  void finish_catalog();

  bool document_parts_;
  QPDF pdf_;
  QPDFPageDocumentHelper pages_;
  FormFields forms_;
  PDFVersion version_;
  std::size_t page_count_ = 0;

  std::vector<QPDFObjectHandle> labels_;  // page index, label, ... for /PageLabels /Nums
  bool any_labels_ = false;

  std::map<std::string, QPDFObjectHandle> destinations_;
  UniqueNames destination_names_;
  std::map<std::string, QPDFObjectHandle> attachments_;
  UniqueNames attachment_names_;

  QPDFObjectHandle outlines_ = QPDFObjectHandle::newNull();  // the /Outlines dictionary, once there is an item
  QPDFObjectHandle last_outline_item_ = QPDFObjectHandle::newNull();
  int visible_outline_items_ = 0;

  struct Layers {
    std::vector<QPDFObjectHandle> groups, order, on, off, radio_buttons, locked;
  } layers_;
  bool any_layers_ = false;
};

}  // namespace folder_merge
