#include "parts/structure_tree.hpp"

#include "parts/name_tree.hpp"
#include "parts/content_digest.hpp"
#include "parts/unique_name.hpp"

#include <algorithm>

namespace folder_merge {
namespace {

using Handles = std::vector<QPDFObjectHandle>;

// Deeper than any real parent tree or role map chain; a bound for damaged ones.
constexpr int kMaxDepth = 64;

// Parent tree keys beyond this are damage, and would overflow once moved up
// by the keys of thousands of documents.
constexpr long long kMaxKey = 1LL << 40;

Handles items_of(QPDFObjectHandle value) {
  if (value.isArray()) {
    return value.getArrayAsVector();
  }
  return value.isNull() ? Handles{} : Handles{value};
}

// A structure element, as opposed to the marked-content and object
// references among an element's kids.
bool is_element(QPDFObjectHandle object) {
  if (!object.isDictionary() || !object.getKey("/S").isName()) {
    return false;
  }
  auto type = object.getKey("/Type");
  return !type.isNameAndEquals("/MCR") && !type.isNameAndEquals("/OBJR");
}

// The standard type a role stands for in its document, through its role map.
std::string standard_role(QPDFObjectHandle element, QPDFObjectHandle role_map) {
  auto role = element.getKey("/S");
  for (int step = 0; step < kMaxDepth && role.isName(); ++step) {
    auto mapped = role_map.isDictionary() ? role_map.getKey(role.getName()) : QPDFObjectHandle::newNull();
    if (!mapped.isName() || mapped.getName() == role.getName()) {
      return role.getName();
    }
    role = mapped;
  }
  return role.isName() ? role.getName() : "";
}

// The entries of a number tree, in the order met, cycles and depth bounded.
void collect_numbers(QPDFObjectHandle node, std::vector<std::pair<long long, QPDFObjectHandle>>& entries,
                     std::set<QPDFObjGen>& seen, int depth) {
  if (!node.isDictionary() || depth > kMaxDepth || (node.isIndirect() && !seen.insert(node.getObjGen()).second)) {
    return;
  }
  auto numbers = node.getKey("/Nums");
  if (numbers.isArray()) {
    const int size = numbers.getArrayNItems();
    for (int i = 0; i + 1 < size; i += 2) {
      auto key = numbers.getArrayItem(i);
      if (key.isInteger()) {
        entries.emplace_back(key.getIntValue(), numbers.getArrayItem(i + 1));
      }
    }
  }
  for (auto& kid : items_of(node.getKey("/Kids"))) {
    collect_numbers(kid, entries, seen, depth + 1);
  }
}

// A parent tree entry's value, an element or one page's array of them, as
// written in the merged parent tree.
std::string entry_text(QPDFObjectHandle value, const pdf::DocumentBridge& bridge) {
  auto reference = [&bridge](QPDFObjectHandle object) { return std::to_string(bridge.number(object)) + " 0 R"; };
  if (value.isIndirect()) {
    return reference(value);
  }
  if (!value.isArray()) {
    return "null";  // an element written into the tree itself, which nothing can refer to
  }
  std::string text = "[";
  for (auto& item : value.aitems()) {
    text += item.isIndirect() && !item.isNull() ? reference(item) : std::string("null");
    text += ' ';
  }
  return text + "]";
}

// Takes every entry of `incoming`, a map of the document, into `merged`,
// one of the merged document's (with what is known of its `entries`). An
// entry whose name `merged` has for something else is taken under a new
// name, "<name>_2", "<name>_3", ...; returns those renames.
std::map<std::string, std::string> merge_map(QPDFObjectHandle merged, StructureTree::MapEntries& entries,
                                             QPDFObjectHandle incoming, const pdf::DocumentBridge& bridge) {
  auto& digests = entries.digests;
  std::map<std::string, std::string> renames;
  if (!incoming.isDictionary()) {
    return renames;
  }
  for (auto& [key, value] : incoming.ditems()) {
    auto digest = content_digest(value);
    if (!merged.hasKey(key)) {
      merged.replaceKey(key, bridge.import(value));
      digests[key] = std::move(digest);
    } else if (!digest || digests[key] != digest) {
      const auto renamed = free_name(
          entries.next_number.try_emplace(key, 2).first->second,
          [&key = key](int number) { return key + "_" + std::to_string(number); },
          [&](const std::string& candidate) { return merged.hasKey(candidate); });
      merged.replaceKey(renamed, bridge.import(value));
      digests[renamed] = std::move(digest);
      renames[key] = renamed;
    }
  }
  return renames;
}

QPDFObjectHandle renamed(QPDFObjectHandle name, const std::map<std::string, std::string>& renames) {
  if (name.isName()) {
    auto found = renames.find(name.getName());
    if (found != renames.end()) {
      return QPDFObjectHandle::newName(found->second);
    }
  }
  return name;
}

}  // namespace

void StructureTree::append(const AppendedDocument& document) {
  auto catalog = document.source.getRoot();
  note_settings(catalog);
  auto tree = catalog.getKey("/StructTreeRoot");
  const bool tagged = tree.isDictionary();
  const long long offset = next_key_;
  move_parent_keys(document.bridge, tagged, offset);
  if (!tagged) {
    return;
  }
  auto marks = catalog.getKey("/MarkInfo");
  auto suspects = marks.isDictionary() ? marks.getKey("/Suspects") : QPDFObjectHandle::newNull();
  suspects_ = suspects_ || (suspects.isBool() && suspects.getBoolValue());
  if (root_.isNull()) {
    root_ = output_.pdf().makeIndirectObject(QPDFObjectHandle::parse("<< /Type /StructTreeRoot >>"));
  }
  const auto roles = merge_roles(tree.getKey("/RoleMap"), document.bridge);
  const auto classes = merge_map(class_map_, class_entries_, tree.getKey("/ClassMap"), document.bridge);

  Handles elements;
  std::set<QPDFObjGen> listed;
  for (auto& kid : items_of(tree.getKey("/K"))) {
    if (is_element(kid) && (!kid.isIndirect() || listed.insert(kid.getObjGen()).second)) {
      elements.push_back(kid);
    }
  }
  if (elements.empty()) {
    return;
  }
  // The document's tree root (its catalog, when the root is no object of
  // its own) is not written: it stands for the element its top-level
  // elements go under.
  const auto holder = tree.isIndirect() ? tree : catalog;
  place_top(elements, holder, tree.getKey("/RoleMap"), document.bridge);
  adopt(elements, holder, roles, classes, document.bridge);
  auto last_key = append_parent_tree(tree, offset, document);
  auto next = tree.getKey("/ParentTreeNextKey");
  if (next.isInteger() && next.getIntValue() > 0 && next.getIntValue() <= kMaxKey) {
    last_key = std::max(last_key, offset + next.getIntValue() - 1);
  }
  next_key_ = std::max(next_key_, last_key + 1);
}

void StructureTree::note_settings(QPDFObjectHandle catalog) {
  auto language = catalog.getKey("/Lang");
  // A copy of its own: a value of the source cannot go into the output.
  language_ = language.isString() ? QPDFObjectHandle::newString(language.getStringValue())
                                  : QPDFObjectHandle::newNull();
  if (language.isString()) {
    languages_.insert(language.getUTF8Value());
  } else {
    any_without_language_ = true;
  }
  auto preferences = catalog.getKey("/ViewerPreferences");
  auto display_title = preferences.isDictionary() ? preferences.getKey("/DisplayDocTitle")
                                                  : QPDFObjectHandle::newNull();
  display_title_ = display_title_ || (display_title.isBool() && display_title.getBoolValue());
}

// The parent tree keys of the document's pages, annotations and form
// XObjects move up by `offset` as they are written; an untagged document's
// keys lead nowhere, and go. The keys given move the next document's past
// them, whatever else holds up.
void StructureTree::move_parent_keys(const pdf::DocumentBridge& bridge, bool tagged, long long offset) {
  bridge.change_parent_keys([this, offset, tagged](std::optional<long long> key) -> std::optional<long long> {
    if (!tagged || !key || *key < 0 || *key > kMaxKey) {
      return std::nullopt;
    }
    next_key_ = std::max(next_key_, *key + offset + 1);
    return *key + offset;
  });
}

// Renames make the document's role names mean in the merged role map what
// they meant in its own; a role the document maps to one of its renamed
// roles follows it.
StructureTree::Renames StructureTree::merge_roles(QPDFObjectHandle own_roles,
                                                              const pdf::DocumentBridge& bridge) {
  const auto roles_before = role_map_.getKeys();
  const auto roles = merge_map(role_map_, role_entries_, own_roles, bridge);
  for (const auto& key : own_roles.isDictionary() ? own_roles.getKeys() : std::set<std::string>{}) {
    const auto found = roles.find(key);
    const auto merged_key = found == roles.end() ? key : found->second;
    if (found != roles.end() || !roles_before.count(key)) {
      role_map_.replaceKey(merged_key, renamed(role_map_.getKey(merged_key), roles));
    }
  }
  return roles;
}

// The document's top-level elements go under its one top-level /Document
// element, put under the merged root, or under a new /Document element
// holding them all; `holder` stands for that element.
void StructureTree::place_top(const Handles& elements, QPDFObjectHandle holder, QPDFObjectHandle own_roles,
                              const pdf::DocumentBridge& bridge) {
  if (elements.size() == 1 && elements[0].isIndirect() && standard_role(elements[0], own_roles) == "/Document") {
    auto top = elements[0];
    if (language_.isString() && !top.hasKey("/Lang")) {
      bridge.set(top, "/Lang", language_);
    }
    bridge.stand_in(holder, root_);
    tops_.push_back(bridge.import(top));
    return;
  }
  auto top = output_.pdf().makeIndirectObject(QPDFObjectHandle::parse("<< /Type /StructElem /S /Document >>"));
  top.replaceKey("/P", root_);
  top.replaceKey("/K", bridge.import(QPDFObjectHandle::newArray(elements)));
  if (language_.isString()) {
    top.replaceKey("/Lang", language_);
  }
  bridge.stand_in(holder, top);
  tops_.push_back(top);
}

// Gives every element from `elements` (under `parent`) down its parent, its
// renamed role and classes, and an ID unique in the merged document. An element met a second time (a
// loop, or an element with two parents) is cut loose there; kids that are
// neither elements nor content references are dropped.
void StructureTree::adopt(const Handles& elements, QPDFObjectHandle parent, const Renames& roles,
                          const Renames& classes, const pdf::DocumentBridge& bridge) {
  // An element written inside another object (a direct one) changes with
  // the object it is written in, its holder.
  struct Adoption {
    QPDFObjectHandle element, parent, holder;
  };
  std::set<QPDFObjGen> seen;
  std::vector<Adoption> todo;
  for (auto& element : elements) {
    if (element.isIndirect()) {
      seen.insert(element.getObjGen());
    }
    todo.push_back({element, parent, element.isIndirect() ? element : parent});
  }
  while (!todo.empty()) {
    const auto next = todo.back();
    todo.pop_back();
    auto element = next.element;
    const auto& parent = next.parent;
    // Most elements keep every key (their parent is the same object, stood
    // in for where it is the tree root): those are copied as stored.
    auto change = [&](const char* key, QPDFObjectHandle value) {
      if (element.isIndirect()) {
        bridge.set(element, key, value);
      } else {
        bridge.changed(next.holder);
        element.replaceKey(key, value);
      }
    };
    auto own_parent = element.getKey("/P");
    if (!own_parent.isIndirect() || !parent.isIndirect() || own_parent.getObjGen() != parent.getObjGen()) {
      change("/P", parent);
    }
    auto role = element.getKey("/S");
    if (auto role_renamed = renamed(role, roles); role_renamed.getName() != role.getName()) {
      change("/S", role_renamed);
    }
    auto element_classes = element.getKey("/C");
    if (element_classes.isName()) {
      if (auto class_renamed = renamed(element_classes, classes);
          class_renamed.getName() != element_classes.getName()) {
        change("/C", class_renamed);
      }
    } else if (element_classes.isArray()) {
      Handles names;
      bool any_renamed = false;
      for (auto& name : element_classes.aitems()) {
        names.push_back(renamed(name, classes));
        any_renamed = any_renamed || (name.isName() && names.back().getName() != name.getName());
      }
      if (any_renamed) {
        change("/C", QPDFObjectHandle::newArray(names));
      }
    }
    auto id = element.getKey("/ID");
    if (id.isString() && element.isIndirect()) {
      const auto unique = id_names_.take(id.getUTF8Value());
      auto key = QPDFObjectHandle::newUnicodeString(unique);
      if (key.getStringValue() != id.getStringValue()) {
        change("/ID", key);
      }
      ids_[unique] = bridge.import(element);
    }
    auto kids = element.getKey("/K");
    Handles kept;
    bool changed = false;
    for (auto& kid : items_of(kids)) {
      if (is_element(kid)) {
        if (kid.isIndirect() && !seen.insert(kid.getObjGen()).second) {
          changed = true;
          continue;
        }
        todo.push_back({kid, element, kid.isIndirect() ? kid : next.holder});
      } else if (!kid.isInteger() && !kid.isDictionary()) {
        changed = true;
        continue;
      }
      kept.push_back(kid);
    }
    if (changed) {
      change("/K", QPDFObjectHandle::newArray(kept));
    }
  }
}

// Takes the document's parent tree, its keys moved up by `offset`, dropping
// entries that lead to no element. Returns the last key taken, or -1.
long long StructureTree::append_parent_tree(QPDFObjectHandle tree, long long offset,
                                            const AppendedDocument& document) {
  std::vector<std::pair<long long, QPDFObjectHandle>> entries;
  std::set<QPDFObjGen> seen;
  collect_numbers(tree.getKey("/ParentTree"), entries, seen, 0);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  long long last = -1;
  for (auto& [key, value] : entries) {
    if (key < 0 || key > kMaxKey || key <= last) {
      continue;  // keys are unique; the first of several counts
    }
    if (value.isArray()) {
      // One page's marked content, by MCID: anything but an element is a gap.
      const int size = value.getArrayNItems();
      for (int i = 0; i < size; ++i) {
        if (!is_element(value.getArrayItem(i))) {
          value.setArrayItem(i, QPDFObjectHandle::newNull());
          document.bridge.changed(value);
        }
      }
    } else if (!is_element(value)) {
      continue;
    }
    parent_tree_ += ' ' + std::to_string(key + offset) + ' ' + entry_text(value, document.bridge);
    last = key;
  }
  return last < 0 ? -1 : last + offset;
}

void StructureTree::finish(QPDFObjectHandle catalog) {
  if (!any_without_language_ && languages_.size() == 1) {
    catalog.replaceKey("/Lang", QPDFObjectHandle::newUnicodeString(*languages_.begin()));
  }
  if (display_title_) {
    catalog.replaceKey("/ViewerPreferences", QPDFObjectHandle::parse("<< /DisplayDocTitle true >>"));
  }
  if (root_.isNull()) {
    return;
  }
  root_.replaceKey("/K", QPDFObjectHandle::newArray(tops_));
  root_.replaceKey("/ParentTree", output_.stand_in(output_.write_text("<< /Nums [" + parent_tree_ + " ] >>")));
  root_.replaceKey("/ParentTreeNextKey", QPDFObjectHandle::newInteger(next_key_));
  if (!role_map_.getKeys().empty()) {
    root_.replaceKey("/RoleMap", role_map_);
  }
  if (!class_map_.getKeys().empty()) {
    root_.replaceKey("/ClassMap", class_map_);
  }
  if (!ids_.empty()) {
    root_.replaceKey("/IDTree", name_tree(output_.pdf(), ids_));
  }
  catalog.replaceKey("/StructTreeRoot", root_);
  auto marks = QPDFObjectHandle::parse("<< /Marked true >>");
  if (suspects_) {
    marks.replaceKey("/Suspects", QPDFObjectHandle::newBool(true));
  }
  catalog.replaceKey("/MarkInfo", marks);
}

}  // namespace folder_merge
