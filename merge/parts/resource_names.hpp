// Resource dictionaries of several documents merged into one without any
// entry replacing another's, and the names that had to change.
#pragma once

#include "pdf/read/document_values.hpp"
#include "pdf/write/merged_objects.hpp"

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
  // The merged dictionary, written out.
  std::string text() const;

  // Takes every entry of each kind of `resources`, a resource dictionary of
  // the document that `values` and `bridge` reach, in. An entry keeps its
  // name unless the name stands for a different object here; an entry
  // equal to the one of its name shares it. A renamed entry gets the first
  // free "name_N" that its own dictionary does not use either. Returns the
  // renames.
  ResourceRenames merge(const pdf::Value& resources, const pdf::DocumentValues& values,
                        const pdf::DocumentBridge& bridge);

  // A name for an entry of `kind` that a document uses without defining it:
  // one that the merged dictionary does not define and never will, so that
  // it means nothing here as it meant nothing there.
  std::string name_for_missing(const std::string& kind, const std::string& name);

 private:
  // One kind of resource: a dictionary of entries (their texts in the
  // merged file), or some other value (such as a /ProcSet array).
  struct Kind {
    std::map<std::string, std::string> entries;
    std::optional<std::string> other;
  };

  bool taken(const std::string& kind, const std::string& name) const;

  std::map<std::string, Kind> kinds_;
  std::map<std::string, std::optional<std::string>> digests_;  // of each entry, by kind and name
  std::map<std::string, int> next_suffix_;                 // by kind and name
  std::map<std::string, std::set<std::string>> missing_;  // names kept undefined, by kind
};

// `resources`, a resource dictionary of the document that `values` reads,
// with the names of its entries changed as `renames` says.
pdf::Value renamed_resources(const pdf::Value& resources, const ResourceRenames& renames,
                             const pdf::DocumentValues& values);

// Resource kind and name -> the name to use instead (or the same name).
using ResourceRename = std::function<std::string(const std::string& kind, const std::string& name)>;

// Content operators (such as a field's default appearance "/F1 12 Tf 0 g")
// with the resource names they use changed by `rename`. Text that is not
// well-formed comes back unchanged.
std::string renamed_in_content(const std::string& content, const ResourceRename& rename);

}  // namespace folder_merge
