/*
 * Collects named destinations under unique names and points links at the names they ended up with.
 * append fills destinations_ and renames_ for one document, then passes its annotations to follow;
 * finish writes the collected names. renames_ and followed_ hold until the next append, so any
 * other holder of that document must be followed before then.
 */
#include "named_destinations.hpp"

#include "name_tree.hpp"

#include <qpdf/QPDFNameTreeObjectHelper.hh>

namespace folder_merge {

// Named destinations of a document come from both places they may be kept:
// the /Dests dictionary (keyed by names) and the /Dests name tree (by
// strings).
void NamedDestinations::append(const AppendedDocument& document) {
  // A rename left from an earlier document would send this one's links elsewhere.
  renames_.clear();
  followed_.clear();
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
      // Drops the slash, so that the key /Intro and the string Intro are looked up alike.
      add(key.substr(1), destination);
    }
  }
  if (tree.isDictionary()) {
    for (auto& [key, destination] : QPDFNameTreeObjectHelper(tree, document.source)) {
      add(key, destination);
    }
  }
  // Links come after both loops, when renames_ is complete.
  for (auto annotations : document.annotations) {
    if (annotations.isArray()) {
      for (auto& annotation : annotations.aitems()) {
        follow(annotation);
      }
    }
  }
}

void NamedDestinations::finish(QPDFObjectHandle catalog) { add_to_names(output_, catalog, "/Dests", destinations_); }

void NamedDestinations::follow(QPDFObjectHandle holder) {
  if (first_visit(holder)) {
    follow(holder, "/Dest");
  }
  auto action = holder.getKey("/A");
  // The action is checked apart from its holder, since several holders may share one action.
  if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo") && first_visit(action)) {
    follow(action, "/D");
  }
}

bool NamedDestinations::first_visit(QPDFObjectHandle object) {
  // A second pass could rename twice: with a renamed to b and b to c, a link to a would end at c.
  // Direct objects have no number to remember and always count as new.
  return !object.isIndirect() || followed_.insert(object.getObjGen()).second;
}

void NamedDestinations::follow(QPDFObjectHandle holder, const char* key) {
  auto target = holder.getKey(key);
  std::string name;
  if (target.isName()) {
    name = target.getName().substr(1);
  } else if (target.isString()) {
    name = target.getUTF8Value();
  } else {
    // An explicit destination, such as an array, has no name to change.
    return;
  }
  const auto renamed = renames_.find(name);
  holder.replaceKey(key, QPDFObjectHandle::newUnicodeString(renamed == renames_.end() ? name : renamed->second));
}

}  // namespace folder_merge
