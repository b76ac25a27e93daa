// The named destinations of all documents, each name unique, and the links
// and bookmarks of each document going where they went in it.
#pragma once

#include "document_part.hpp"
#include "unique_name.hpp"

#include <map>
#include <set>
#include <string>

namespace folder_merge {

class NamedDestinations final : public DocumentPart {
 public:
  explicit NamedDestinations(QPDF& output) : output_(output) {}

  // Also makes the document's links name its destinations as the merged
  // document knows them.
  void append(const AppendedDocument& document) override;
  void finish(QPDFObjectHandle catalog) override;

  // Makes a link or bookmark of the document appended last go to the
  // destination it went to there: its /Dest, or the /D of its GoTo action,
  // renamed where the name clashed, and always by string (the merged
  // document keeps its names in the name tree alone). One met twice is
  // changed once.
  void follow(QPDFObjectHandle holder);

 private:
  bool first_visit(QPDFObjectHandle object);
  void follow(QPDFObjectHandle holder, const char* key);

  QPDF& output_;
  std::map<std::string, QPDFObjectHandle> destinations_;
  UniqueNames names_;
  std::map<std::string, std::string> renames_;  // of the document appended last
  std::set<QPDFObjGen> followed_;               // of the document appended last
};

}  // namespace folder_merge
