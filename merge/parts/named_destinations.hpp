// The named destinations of all documents, each name unique, and the links
// and bookmarks of each document going where they went in it.
#pragma once

#include "parts/document_part.hpp"
#include "parts/unique_name.hpp"

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace folder_merge {

class NamedDestinations final : public DocumentPart {
 public:
  explicit NamedDestinations(pdf::MergedObjects& output) : output_(output) {}

  // Also makes the document's links name its destinations as the merged
  // document knows them.
  void append(const AppendedDocument& document) override;
  void finish(Catalog& catalog) override;

  // What the destination `name` of the document appended last is called in
  // the merged document: renamed where the name clashed. Its links and
  // bookmarks name their destinations so, and always by string (the merged
  // document keeps its names in the name tree alone).
  std::string renamed(const std::string& name) const;

 private:
  pdf::MergedObjects& output_;
  // Each name with the merged file's number of its destination (0: null),
  // or, for one kept in its document's tree itself, -1 - its place in
  // `held_`: an object for each of a folder's hundreds of thousands would
  // cost more memory than the rest of the merge.
  UniqueNames<int> destinations_;
  std::vector<std::string_view> held_;  // their texts, written at the end
  TextStore held_texts_;
  // The names of the document appended last that clashed, with their new
  // names, by name once all are in (the last of a name given twice wins).
  std::vector<std::pair<std::string_view, std::string_view>> renames_;
  TextStore rename_texts_;
};

}  // namespace folder_merge
