// Resource dictionaries of several documents merged into one without any
// entry replacing another's, and the names that had to change.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace folder_merge {

// Resource kind ("/Font", "/ExtGState", ...) -> name -> the name it has now.
using ResourceRenames = std::map<std::string, std::map<std::string, std::string>>;

class ResourceDictionary {
 public:
  // The merged dictionary.
  QPDFObjectHandle object() const { return dictionary_; }

  // Takes every entry of each kind of `resources` (of an appended document)
  // in, as `import` makes it a value of the merged document. An entry keeps
  // its name unless the name stands for a different object there; an entry
  // equal to the one of its name shares it. A renamed entry gets the first
  // free "name_N" that its own dictionary does not use either. Returns the
  // renames.
  ResourceRenames merge(QPDFObjectHandle resources, const std::function<QPDFObjectHandle(QPDFObjectHandle)>& import);

  // A name for an entry of `kind` that a document uses without defining it:
  // one that the merged dictionary does not define and never will, so that
  // it means nothing here as it meant nothing there.
  std::string name_for_missing(const std::string& kind, const std::string& name);

 private:
  bool taken(const std::string& kind, const std::string& name) const;

  QPDFObjectHandle dictionary_ = QPDFObjectHandle::newDictionary();
  std::map<std::string, std::optional<std::string>> digests_;  // of each entry, by kind and name
  std::map<std::string, int> next_suffix_;                 // by kind and name
  std::map<std::string, std::set<std::string>> missing_;  // names kept undefined, by kind
};

// `resources` with the names of its entries changed as `renames` says.
QPDFObjectHandle renamed_resources(QPDFObjectHandle resources, const ResourceRenames& renames);

// Resource kind and name -> the name to use instead (or the same name).
using ResourceRename = std::function<std::string(const std::string& kind, const std::string& name)>;

// Content operators (such as a field's default appearance "/F1 12 Tf 0 g")
// with the resource names they use changed by `rename`. Text that is not
// well-formed comes back unchanged.
std::string renamed_in_content(const std::string& content, const ResourceRename& rename);

}  // namespace folder_merge
