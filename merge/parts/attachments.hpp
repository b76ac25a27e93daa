// The attached files of all documents, each under a unique name.
#pragma once

#include "parts/document_part.hpp"
#include "parts/unique_name.hpp"

#include <map>
#include <string>

namespace folder_merge {

class Attachments final : public DocumentPart {
 public:
  explicit Attachments(pdf::MergedObjects& output) : output_(output) {}

  void append(const AppendedDocument& document) override;
  void finish(Catalog& catalog) override;

 private:
  pdf::MergedObjects& output_;
  std::map<std::string, std::string> files_;  // each file specification as the merged file's text, by name
  UniqueNames<> names_;
};

}  // namespace folder_merge
