#include "parts/page_labels.hpp"

#include <qpdf/QPDFPageLabelDocumentHelper.hh>

#include <string>

namespace folder_merge {

void PageLabels::append(const AppendedDocument& document) {
  const auto count = static_cast<long long>(document.pages.size());
  const auto first = static_cast<long long>(document.first_page);
  if (count == 0) {
    return;
  }
  if (document.source.getRoot().hasKey("/PageLabels") && QPDFPageLabelDocumentHelper(document.source).hasPageLabels()) {
    any_ = true;
    std::vector<QPDFObjectHandle> labels;
    QPDFPageLabelDocumentHelper(document.source).getLabelsForPageRange(0, count - 1, first, labels);
    for (auto& item : labels) {
      numbers_.push_back(document.bridge.import(item));
    }
    return;
  }
  numbers_.push_back(QPDFObjectHandle::newInteger(first));
  numbers_.push_back(QPDFObjectHandle::parse("<< /S /D /St " + std::to_string(first + 1) + " >>"));
}

void PageLabels::finish(QPDFObjectHandle catalog) {
  if (any_) {
    auto labels = QPDFObjectHandle::newDictionary();
    labels.replaceKey("/Nums", QPDFObjectHandle::newArray(numbers_));
    catalog.replaceKey("/PageLabels", labels);
  }
}

}  // namespace folder_merge
