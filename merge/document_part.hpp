// One document-level part of the merged document, such as its bookmarks or
// its form: what each appended document brings of it, made one.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <string>
#include <vector>

namespace folder_merge {

// The document being appended, as its parts see it.
struct AppendedDocument {
  QPDF& source;
  std::string title;                            // what the person calls it: its file name, as text
  std::size_t first_page = 0;                   // the merged document's index of its first page
  std::vector<QPDFObjectHandle> pages = {};     // its pages, as copied
  std::vector<QPDFObjectHandle> annotations = {};  // the /Annots of each page, as copied (null: none)
  int last_object_before = 0;  // every object copied for it has a higher number
};

class DocumentPart {
 public:
  virtual ~DocumentPart() = default;

  // Before the document's parts are copied (its pages are there already):
  // what this part needs of it, as an object of `document.source`, null
  // when nothing. All parts are copied together, so that shared objects are
  // copied once and references to pages land on the copied pages.
  virtual QPDFObjectHandle take(const AppendedDocument& document) = 0;

  // Once copied: `copied` is what take() returned, in the merged document
  // (null when nothing was taken).
  virtual void append(QPDFObjectHandle copied, const AppendedDocument& document) = 0;

  // Before the write: puts the part into the merged document's catalog.
  virtual void finish(QPDFObjectHandle catalog) = 0;
};

}  // namespace folder_merge
