// Name trees of the merged document (its attachments and structure element
// IDs, each made unique across documents) and the catalog's /Names.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <string>

namespace folder_merge {

// A name tree of one node, its keys in the order of their bytes as written.
// (qpdf's helper rebalances on every insertion, which costs more than the
// rest of writing a merge's names.)
QPDFObjectHandle name_tree(QPDF& pdf, const std::map<std::string, QPDFObjectHandle>& entries);

// Puts the name tree of `entries` under `key` in the catalog's /Names.
void add_to_names(QPDF& pdf, QPDFObjectHandle catalog, const std::string& key,
                  const std::map<std::string, QPDFObjectHandle>& entries);

// Puts `tree` under `key` in the catalog's /Names.
void add_to_names(QPDFObjectHandle catalog, const std::string& key, QPDFObjectHandle tree);

}  // namespace folder_merge
