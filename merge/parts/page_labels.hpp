// The page labels of all documents: each page keeps the label it had.
#pragma once

#include "parts/document_part.hpp"

#include <string>

namespace folder_merge {

class PageLabels final : public DocumentPart {
 public:
  explicit PageLabels(pdf::MergedObjects& output) : output_(output) {}

  void append(const AppendedDocument& document) override;
  // Labels only when some document has them.
  void finish(Catalog& catalog) override;

 private:
  pdf::MergedObjects& output_;
  std::string numbers_;  // page index, label, ... for /PageLabels /Nums, as the merged file's text
  bool any_ = false;
};

}  // namespace folder_merge
