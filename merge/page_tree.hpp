// A page tree made anew where qpdf cannot read one that viewers can.
#pragma once

#include "document_pages.hpp"

#include <qpdf/QPDF.hh>

namespace folder_merge {

// Where qpdf cannot walk the document's page tree (a loop among its nodes),
// or finds no page in it, or the pages viewers show are outside it (a tree
// whose /Kids is damaged or leads nowhere, with /Count saying there are
// pages), the tree becomes one node listing the pages as viewers show them,
// as `walked` (the tree walked through the reader's values) lists them,
// each given what it inherited from the nodes above it. Returns whether the
// tree was made anew.
bool rebuild_page_tree(QPDF& document, const DocumentPages& walked);

}  // namespace folder_merge
