// A page tree made anew where qpdf cannot read one that viewers can.
#pragma once

#include "document_pages.hpp"

#include <qpdf/QPDF.hh>

namespace folder_merge {

// Where qpdf cannot walk the document's page tree (a loop among its nodes),
// or finds no page in it while the document has pages outside it (a tree
// whose /Kids is damaged, with /Count saying there are pages), the tree
// becomes one node listing the pages as viewers show them: every page it
// reaches, once each, in order, a node reached a second time adding
// nothing; failing that, the objects of /Type /Page, and those a node of
// the tree is the /Parent of. Each page is given what it inherited from the
// nodes above it. Returns whether the tree was made anew.
bool rebuild_page_tree(QPDF& document);

}  // namespace folder_merge
