// Name and number trees of a document read; the name trees of the merged
// document (its attachments and structure element IDs, each made unique
// across documents) and the catalog's /Names.
#pragma once

#include "pdf/read/document_values.hpp"
#include "pdf/write/merged_objects.hpp"


#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace folder_merge {

// Gives `take` each entry of a document's name tree (`items_key` "/Names")
// or number tree ("/Nums") from its root node `root`, in the order met (a
// node's items, else its /Kids in turn), cycles and depth bounded: each key
// and value as stored.
using TakeEntry = std::function<void(pdf::Value&& key, pdf::Value&& value)>;
void for_each_entry(const pdf::DocumentValues& values, const pdf::Value& root, const char* items_key,
                    const TakeEntry& take);

// Gives `take` each entry of a document's name tree, its key as text, as
// qpdf's name tree helper gives it.
using TakeName = std::function<void(const std::string& key, pdf::Value&& value)>;
void for_each_name(const pdf::DocumentValues& values, const pdf::Value& root, const TakeName& take);

// Writes a name tree of one node: each key (as text) with its value (as the
// merged file's text), the keys in the order of their bytes as written;
// returns its number. (qpdf's helper rebalances on every insertion, which
// costs more than the rest of writing a merge's names.)
int write_name_tree(pdf::MergedObjects& output, const std::map<std::string, std::string>& entries);

}  // namespace folder_merge
