// The layers (optional content groups) of all documents, each with the
// default state it had: a layer hidden by default in its own document stays
// hidden.
#pragma once

#include "parts/document_part.hpp"

#include <vector>

namespace folder_merge {

class Layers final : public DocumentPart {
 public:
  void append(const AppendedDocument& document) override;
  void finish(QPDFObjectHandle catalog) override;

 private:
  std::vector<QPDFObjectHandle> groups_, order_, on_, off_, radio_buttons_, locked_;
  bool any_ = false;
};

}  // namespace folder_merge
