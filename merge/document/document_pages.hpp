// The pages of a document's page tree, walked through the reader's values.
#pragma once

#include "pdf/read/document_values.hpp"
#include "pdf/syntax/value.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace folder_merge {

// What a page inherits from the page tree nodes above it when it does not
// have it itself.
inline constexpr std::array<const char*, 4> kInheritable = {"/MediaBox", "/CropBox", "/Resources", "/Rotate"};

struct DocumentPage {
  // The page object; a dictionary for a page kept in a /Kids itself.
  pdf::Value reference;
  pdf::Value parent;       // its /Parent, as stored
  // Its /Annots: a reference to its array of annotations, or the array it
  // holds itself without the annotations kept as objects of their own
  // (a link's, of a document's hundred thousand, would cost memory for
  // nothing); null where it has none.
  pdf::Value annotations;
  // What it inherits from the nodes above it and does not have itself (a
  // letter /MediaBox where neither it nor they say its size).
  std::vector<std::pair<std::string, pdf::Value>> inherited;
  // Whether it says it is a page (/Type /Page, no /Kids), as a page of the
  // merged tree must.
  bool typed_as_page = true;
  // Whether a page before it is the same page object, listed again: viewers
  // show it again.
  bool repeated = false;
};

struct DocumentPages {
  pdf::Value root;  // the tree's root node: the catalog's /Pages
  // Every page the tree reaches, in order (a page listed twice twice, as
  // viewers show it); what is no dictionary is passed over, and a node
  // reached again adds nothing. Where the tree promises pages (a /Kids that
  // is no empty array, or a /Count above 0) and reaches none, or its root
  // is no node that can be read, the pages viewers show instead: the
  // objects of /Type /Page, and those whose /Parent is a node of the tree (a
  // page whose /Type is damaged), in the order of the file, each inheriting
  // what the root has. The same where there is no tree (the catalog has no
  // /Pages: the trailer's /Root leads to no catalog): the pages the file
  // has, not none.
  std::vector<DocumentPage> pages;
  // Whether the pages are those outside the tree.
  bool outside_tree = false;
};

// Throws std::runtime_error, saying how many, where the tree lists pages
// that the file does not have (a file cut short, objects gone), unless the
// pages are those outside the tree, and where the tree's root is not in the
// file and no page is either: a merge that took fewer pages than the
// document has would lose them unsaid.
DocumentPages document_pages(const pdf::DocumentValues& values);

}  // namespace folder_merge
