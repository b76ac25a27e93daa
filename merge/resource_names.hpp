// Resource dictionaries of several documents merged into one without any
// entry replacing another's, and the names that had to change.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <string>

namespace folder_merge {

// Resource kind ("/Font", "/ExtGState", ...) -> name -> the name it has now.
using ResourceRenames = std::map<std::string, std::map<std::string, std::string>>;

class ResourceDictionary {
 public:
  // The merged dictionary.
  QPDFObjectHandle object() const { return dictionary_; }

  // Takes every entry of each kind of `resources` in (all of them objects of
  // the merged document already). An entry keeps its name unless the name
  // stands for a different object there; an entry equal to the one of its
  // name shares it. A renamed entry gets the first free "name_N" that its
  // own dictionary does not use either. Returns the renames.
  ResourceRenames merge(QPDFObjectHandle resources);

 private:
  QPDFObjectHandle dictionary_ = QPDFObjectHandle::newDictionary();
  std::map<std::string, int> next_suffix_;  // by kind and name
};

// `resources` with the names of its entries changed as `renames` says.
QPDFObjectHandle renamed_resources(QPDFObjectHandle resources, const ResourceRenames& renames);

// Content operators (such as a field's default appearance "/F1 12 Tf 0 g")
// with the resource names they use changed as `renames` says. Text that is
// not well-formed comes back unchanged.
std::string renamed_in_content(const std::string& content, const ResourceRenames& renames);

}  // namespace folder_merge
