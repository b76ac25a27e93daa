// The pages of a document's page tree, walked through the reader's values.
#pragma once

#include "pdf/document_values.hpp"
#include "pdf/value.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace folder_merge {

// What a page inherits from the page tree nodes above it when it does not
// have it itself.
inline constexpr std::array<const char*, 4> kInheritable = {"/MediaBox", "/CropBox", "/Resources", "/Rotate"};

struct DocumentPage {
  pdf::Value reference;    // the page object
  pdf::Value parent;       // its /Parent, as stored
  // Its /Annots: a reference to its array of annotations, or the array it
  // holds itself without the annotations kept as objects of their own
  // (a link's, of a document's hundred thousand, would cost memory for
  // nothing); null where it has none.
  pdf::Value annotations;
  // What it inherits from the nodes above it and does not have itself.
  std::vector<std::pair<std::string, pdf::Value>> inherited;
};

struct DocumentPages {
  pdf::Value root;  // the tree's root node: the catalog's /Pages
  // Every page the tree reaches, in order, each once; what is no dictionary
  // is passed over, and a node reached again adds nothing.
  std::vector<DocumentPage> pages;
  // Whether the tree is one that qpdf reads as it is stored, with nothing to
  // repair: at least one page; the root no node's kid (it has no /Parent);
  // every node and page an indirect dictionary, not a stream, that the
  // reader reads from its stored bytes, of /Type /Pages with a /Kids array
  // or of /Type /Page, reached once.
  bool as_stored = false;
};

DocumentPages document_pages(const pdf::DocumentValues& values);

}  // namespace folder_merge
