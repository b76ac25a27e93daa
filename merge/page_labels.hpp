// The page labels of all documents: each page keeps the label it had.
#pragma once

#include "document_part.hpp"

#include <vector>

namespace folder_merge {

class PageLabels final : public DocumentPart {
 public:
  // The pages of a document without labels are labelled with their plain
  // page number in the merged document, so that an earlier document's
  // labels do not run on into them.
  QPDFObjectHandle take(const AppendedDocument& document) override;
  void append(QPDFObjectHandle copied, const AppendedDocument& document) override;
  // Labels only when some document has them.
  void finish(QPDFObjectHandle catalog) override;

 private:
  std::vector<QPDFObjectHandle> numbers_;  // page index, label, ... for /PageLabels /Nums
  bool any_ = false;
};

}  // namespace folder_merge
