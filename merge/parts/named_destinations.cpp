#include "parts/named_destinations.hpp"

#include "parts/name_tree.hpp"

#include <qpdf/QPDFNameTreeObjectHelper.hh>

namespace folder_merge {

// Named destinations of a document come from both places they may be kept:
// the /Dests dictionary (keyed by names) and the /Dests name tree (by
// strings).
void NamedDestinations::append(const AppendedDocument& document) {
  renames_.clear();
  auto root = document.source.getRoot();
  auto dictionary = root.getKey("/Dests");
  auto tree = root.getKey("/Names").getKey("/Dests");
  auto add = [&](const std::string& name, QPDFObjectHandle destination) {
    auto unique = names_.take(name);
    destinations_[unique] = document.bridge.import(destination);
    if (unique != name) {
      renames_[name] = unique;
    }
  };
  if (dictionary.isDictionary()) {
    for (auto& [key, destination] : dictionary.ditems()) {
      add(key.substr(1), destination);
    }
  }
  if (tree.isDictionary()) {
    for (auto& [key, destination] : QPDFNameTreeObjectHelper(tree, document.source)) {
      add(key, destination);
    }
  }
  // Its links go by the new names as they are written; an annotation kept
  // inside the page's array of annotations is written with that array, or
  // with the page where the array is the page's own.
  document.bridge.rename_destinations([this](const std::string& name) { return renamed(name); });
  for (std::size_t i = 0; i < document.annotations.size(); ++i) {
    auto annotations = document.annotations[i];
    if (annotations.isArray()) {
      for (auto& annotation : annotations.aitems()) {
        if (!annotation.isIndirect()) {
          document.bridge.changed(annotations.isIndirect() ? annotations : document.pages[i]);
          break;
        }
      }
    }
  }
}

void NamedDestinations::finish(QPDFObjectHandle catalog) { add_to_names(output_, catalog, "/Dests", destinations_); }

std::string NamedDestinations::renamed(const std::string& name) const {
  const auto found = renames_.find(name);
  return found == renames_.end() ? name : found->second;
}

}  // namespace folder_merge
