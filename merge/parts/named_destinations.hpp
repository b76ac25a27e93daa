// The named destinations of all documents, each name unique, and the links
// and bookmarks of each document going where they went in it.
#pragma once

#include "parts/document_part.hpp"
#include "parts/unique_name.hpp"

#include <map>
#include <set>
#include <string>
#include <variant>

namespace folder_merge {

class NamedDestinations final : public DocumentPart {
 public:
  explicit NamedDestinations(pdf::MergedObjects& output) : output_(output) {}

  // Also makes the document's links name its destinations as the merged
  // document knows them.
  void append(const AppendedDocument& document) override;
  void finish(QPDFObjectHandle catalog) override;

  // What the destination `name` of the document appended last is called in
  // the merged document: renamed where the name clashed. Its links and
  // bookmarks name their destinations so, and always by string (the merged
  // document keeps its names in the name tree alone).
  std::string renamed(const std::string& name) const;

 private:
  // A destination kept as an object of its document is known by its number
  // in the merged file: a stand-in object for each of a folder's hundreds of
  // thousands would cost more memory than the rest of the merge.
  using Destination = std::variant<int, QPDFObjectHandle>;

  pdf::MergedObjects& output_;
  std::map<std::string, Destination> destinations_;
  UniqueNames names_;
  std::map<std::string, std::string> renames_;  // of the document appended last
};

}  // namespace folder_merge
