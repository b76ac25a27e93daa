// A page tree made anew where qpdf cannot read one that viewers can.
#pragma once

#include "document_pages.hpp"

#include <qpdf/QPDF.hh>

namespace folder_merge {

// Where qpdf cannot walk the document's page tree (a loop among its nodes),
// or finds no page in it, or the pages viewers show are outside it
// (`walked`, the tree as the reader walks it, says so: a tree whose /Kids
// is damaged or leads nowhere, with /Count saying there are pages), the
// tree becomes one node listing the pages as viewers show them: every page
// it reaches, once each, in order, a node reached a second time adding
// nothing; else the pages outside it that `walked` lists. Each page is
// given what it inherited from the nodes above it. Returns whether the tree
// was made anew.
bool rebuild_page_tree(QPDF& document, const DocumentPages& walked);

}  // namespace folder_merge
