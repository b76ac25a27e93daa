// The page labels of all documents: each page keeps the label it had.
#pragma once

#include "parts/document_part.hpp"

#include <vector>

namespace folder_merge {

class PageLabels final : public DocumentPart {
 public:
  void append(const AppendedDocument& document) override;
  // Labels only when some document has them.
  void finish(QPDFObjectHandle catalog) override;

 private:
  std::vector<QPDFObjectHandle> numbers_;  // page index, label, ... for /PageLabels /Nums
  bool any_ = false;
};

}  // namespace folder_merge
