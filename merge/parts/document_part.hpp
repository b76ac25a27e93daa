// One document-level part of the merged document, such as its bookmarks or
// its form: what each appended document brings of it, made one.
#pragma once

#include "pdf/read/document_values.hpp"
#include "pdf/write/merged_objects.hpp"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace folder_merge {

// Deeper than any real outline, field tree, name or number tree, role map
// chain or structure tree: a bound for damaged ones, and for the recursion
// that walks them on the window's thread, whose stack is 1 MiB on Windows.
inline constexpr int kMaxTreeDepth = 256;

// The document being appended, as its parts see it: its own objects, which
// a part may change until the document is written, right after the parts
// have taken what they need of it.
// The merged document's catalog as the parts make it, before it is
// written: its entries and those of its /Names, as the texts of their
// values.
struct Catalog {
  std::map<std::string, std::string> entries;
  std::map<std::string, std::string> names;
};

struct AppendedDocument {
  std::string title;                               // what the person calls it: its file name, as text
  std::size_t first_page = 0;                      // the merged document's index of its first page
  std::vector<pdf::Value> pages = {};              // its pages, references
  std::vector<pdf::Value> annotations = {};        // the /Annots of each page (see DocumentPage)
  const pdf::DocumentBridge& bridge;               // to refer to its objects from the merged document's, and back
  const pdf::DocumentValues& values;               // its objects as the reader reads them
};

class DocumentPart {
 public:
  virtual ~DocumentPart() = default;

  // Takes what this part needs of the document into the merged document's
  // own objects, changing the document's objects where they must change.
  virtual void append(const AppendedDocument& document) = 0;

  // Before the write: puts the part into the merged document's catalog.
  virtual void finish(Catalog& catalog) = 0;
};

}  // namespace folder_merge
