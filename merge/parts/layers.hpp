// The layers (optional content groups) of all documents, each with the
// default state it had: a layer hidden by default in its own document stays
// hidden. A layer that a document's content, forms or annotations belong to
// but that its document does not list is shown, as viewers show it there;
// so is all content of a document that lists no layers.
#pragma once

#include "parts/document_part.hpp"

#include <string>
#include <unordered_set>
#include <vector>

namespace folder_merge {

class Layers final : public DocumentPart {
 public:
  explicit Layers(pdf::MergedObjects& merged) : merged_(merged) {}

  void append(const AppendedDocument& document) override;
  // The merged file's numbers of every layer written with a document.
  void written(const std::vector<int>& layers);
  void finish(Catalog& catalog) override;

 private:
  pdf::MergedObjects& merged_;
  // Of /OCGs and of /D's /Order, /ON, /OFF, /RBGroups and /Locked: the
  // items of each document, as the merged file's text.
  std::string groups_, order_, on_, off_, radio_buttons_, locked_;
  std::unordered_set<int> listed_;  // numbers of the layers in groups_
  std::vector<int> unlisted_;
  bool any_ = false;
};

}  // namespace folder_merge
