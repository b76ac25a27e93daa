#include "parts/structure_tree.hpp"

#include "parts/content_digest.hpp"
#include "parts/name_tree.hpp"
#include "parts/unique_name.hpp"
#include "pdf/syntax/text_string.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace folder_merge {
namespace {

using pdf::dictionary_text;
using pdf::is_reference;
using pdf::name_value;
using pdf::reference_text;

// Parent tree keys beyond this are damage, and would overflow once moved up
// by the keys of thousands of documents.
constexpr long long kMaxKey = 1LL << 40;

using pdf::Value;
using Values = std::vector<Value>;

Values items_of(const Value& value) {
  if (value.type == Value::Type::Array) {
    return value.items;
  }
  return value.type == Value::Type::Null ? Values{} : Values{value};
}

// The same without a copy of an array's items; `single` holds what is no
// array.
const Values& items_in(const Value& value, Values& single) {
  if (value.type == Value::Type::Array) {
    return value.items;
  }
  single = items_of(value);
  return single;
}

Value reference_to(pdf::ObjectId object) { return pdf::reference_to(object.number, object.generation); }

// The element at `path` in `kids`, a /K as written; null where there is
// none.
Value* element_at(Value& kids, const std::vector<std::size_t>& path) {
  Value* node = &kids;
  for (std::size_t level = 0; level < path.size(); ++level) {
    if (level > 0) {
      node = node->find("/K");
      if (!node) {
        return nullptr;
      }
    }
    if (node->type == Value::Type::Array) {
      if (path[level] >= node->items.size()) {
        return nullptr;
      }
      node = &node->items[path[level]];
    } else if (path[level] != 0) {
      return nullptr;  // a single kid, not in an array
    }
  }
  return node->type == Value::Type::Dictionary ? node : nullptr;
}

pdf::ObjectId id_of(const Value& reference) {
  return pdf::ObjectId{static_cast<int>(reference.integer), reference.generation};
}

// A structure element (`object` read), as opposed to the marked-content and
// object references among an element's kids.
bool is_element(const Value& object) {
  if (object.type != Value::Type::Dictionary || object.get("/S").type != Value::Type::Name) {
    return false;
  }
  const auto& type = object.get("/Type");
  return !type.is_name("/MCR") && !type.is_name("/OBJR");
}

// The standard type a role stands for in its document, through its role map.
std::string standard_role(const Value& element, const Value& role_map, const pdf::DocumentValues& values) {
  const auto& own = element.get("/S");
  if (own.type != Value::Type::Name) {
    return "";
  }
  std::string role = own.text;
  for (int step = 0; step < kMaxTreeDepth; ++step) {
    const auto mapped = values.resolved(role_map.get(role));
    if (mapped.type != Value::Type::Name || mapped.text == role) {
      break;
    }
    role = mapped.text;
  }
  return role;
}

// The entries of a number tree, in the order met, cycles and depth bounded;
// they are moved out of `node`.
void collect_numbers(Value node, const pdf::DocumentValues& values, std::vector<std::pair<long long, Value>>& entries,
                     std::set<pdf::ObjectId>& seen, int depth) {
  if (node.type != Value::Type::Dictionary || depth > kMaxTreeDepth) {
    return;
  }
  if (auto* numbers = node.find("/Nums")) {
    for (std::size_t i = 0; i + 1 < numbers->items.size(); i += 2) {
      if (const auto key = numbers->items[i].as_integer()) {
        entries.emplace_back(*key, std::move(numbers->items[i + 1]));
      }
    }
  }
  for (const auto& kid : items_of(node.get("/Kids"))) {
    if (!is_reference(kid) || seen.insert(id_of(kid)).second) {
      collect_numbers(values.resolved(kid), values, entries, seen, depth + 1);
    }
  }
}

const std::string* renamed_name(const Value& name, const std::map<std::string, std::string>& renames) {
  if (name.type != Value::Type::Name) {
    return nullptr;
  }
  const auto found = renames.find(name.text);
  return found == renames.end() ? nullptr : &found->second;
}

// Takes every entry of `incoming`, a map of the document, into `merged`,
// one of the merged document's (with what is known of its `entries`). An
// entry whose name `merged` has for something else is taken under a new
// name, "<name>_2", "<name>_3", ...; returns those renames.
std::map<std::string, std::string> merge_map(std::map<std::string, std::string>& merged,
                                             StructureTree::MapEntries& entries, const Value& incoming,
                                             const AppendedDocument& document) {
  auto& digests = entries.digests;
  std::map<std::string, std::string> renames;
  for (const auto& [key, value] : incoming.entries) {
    if (value.type == Value::Type::Null) {
      continue;  // as if it were not there
    }
    auto digest = content_digest(value, document.values);
    if (!merged.count(key)) {
      merged[key] = document.bridge.text(value);
      digests[key] = std::move(digest);
    } else if (!digest || digests[key] != digest) {
      const auto renamed = free_name(
          entries.next_number.try_emplace(key, 2).first->second,
          [&key = key](int number) { return key + "_" + std::to_string(number); },
          [&](const std::string& candidate) { return merged.count(candidate) != 0; });
      merged[renamed] = document.bridge.text(value);
      digests[renamed] = std::move(digest);
      renames[key] = renamed;
    }
  }
  return renames;
}

// The element's classes, renamed; none when none is.
std::optional<Value> renamed_classes(const Value& classes, const std::map<std::string, std::string>& renames) {
  if (const auto* renamed_class = renamed_name(classes, renames)) {
    return name_value(*renamed_class);
  }
  if (classes.type != Value::Type::Array) {
    return std::nullopt;
  }
  auto names = classes;
  bool any_renamed = false;
  for (auto& name : names.items) {
    if (const auto* renamed_class = renamed_name(name, renames)) {
      name = name_value(*renamed_class);
      any_renamed = true;
    }
  }
  return any_renamed ? std::optional<Value>(std::move(names)) : std::nullopt;
}

}  // namespace

void StructureTree::append(const AppendedDocument& document) {
  const auto& values = document.values;
  const auto& catalog = values.catalog();
  note_settings(values);
  const auto& tree_reference = catalog.get("/StructTreeRoot");
  const auto tree = values.resolved(tree_reference);
  const bool tagged = tree.type == Value::Type::Dictionary;
  const long long offset = next_key_;
  move_parent_keys(document.bridge, tagged, offset);
  if (!tagged) {
    return;
  }
  const auto suspects = values.resolved(values.resolved(catalog.get("/MarkInfo")).get("/Suspects"));
  suspects_ = suspects_ || (suspects.type == Value::Type::Boolean && suspects.integer != 0);
  if (root_ == 0) {
    root_ = output_.reserve();
  }
  const auto own_roles = values.resolved(tree.get("/RoleMap"));
  const auto roles = merge_roles(own_roles, document);
  const auto classes = merge_map(class_map_, class_entries_, values.resolved(tree.get("/ClassMap")), document);

  // The document's tree root (its catalog, when the root is no object of
  // its own) is not written: it stands for the element its top-level
  // elements go under.
  const auto& holder = is_reference(tree_reference) ? tree_reference : values.trailer().get("/Root");
  const auto elements = top_elements(tree, document);
  if (elements.empty()) {
    return;
  }
  tree_holder_ = holder;
  kids_written_.clear();
  document_element_ = 0;
  place_top(elements, holder, own_roles, document);
  adopted_.clear();
  adopt(elements, holder, roles, classes, document);
  for (auto& [object, kids] : kids_written_) {
    document.bridge.set(reference_to(object), "/K", std::move(kids));
  }
  write_document_element(document);
  auto last_key = append_parent_tree(tree, offset, document);
  const auto next = values.resolved(tree.get("/ParentTreeNextKey")).as_integer();
  if (next && *next > 0 && *next <= kMaxKey) {
    last_key = std::max(last_key, offset + *next - 1);
  }
  next_key_ = std::max(next_key_, last_key + 1);
}

// The elements of the tree's /K, each once.
std::vector<StructureTree::Element> StructureTree::top_elements(const Value& tree,
                                                                const AppendedDocument& document) const {
  const auto& values = document.values;
  std::vector<Element> elements;
  std::set<pdf::ObjectId> listed;
  const auto kids = items_of(values.resolved(tree.get("/K")));
  for (std::size_t i = 0; i < kids.size(); ++i) {
    if (is_reference(kids[i])) {
      auto kid = values.resolved(kids[i]);
      if (is_element(kid) && listed.insert(id_of(kids[i])).second) {
        elements.push_back({std::move(kid), kids[i], {}});
      }
    } else if (is_element(kids[i])) {
      // Written within the root: it goes into the new /Document element.
      elements.push_back({kids[i], {}, {elements.size()}});
    }
  }
  return elements;
}

void StructureTree::note_settings(const pdf::DocumentValues& values) {
  language_ = values.resolved(values.catalog().get("/Lang"));
  if (language_.type == Value::Type::String) {
    languages_.insert(pdf::text_of_string(language_));
  } else {
    language_ = {};
    any_without_language_ = true;
  }
  const auto preferences = values.resolved(values.catalog().get("/ViewerPreferences"));
  const auto display_title = values.resolved(preferences.get("/DisplayDocTitle"));
  display_title_ = display_title_ || (display_title.type == Value::Type::Boolean && display_title.integer != 0);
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
StructureTree::Renames StructureTree::merge_roles(const Value& own_roles, const AppendedDocument& document) {
  std::set<std::string> roles_before;
  for (const auto& [key, value] : role_map_) {
    roles_before.insert(key);
  }
  const auto roles = merge_map(role_map_, role_entries_, own_roles, document);
  for (const auto& [key, value] : own_roles.entries) {
    const auto found = roles.find(key);
    const auto merged_key = found == roles.end() ? key : found->second;
    if (value.type != Value::Type::Null && (found != roles.end() || !roles_before.count(key))) {
      const auto* role = renamed_name(value, roles);
      role_map_[merged_key] = role ? pdf::text_of(name_value(*role)) : document.bridge.text(value);
    }
  }
  return roles;
}

// The document's top-level elements go under its one top-level /Document
// element, put under the merged root, or under a new /Document element
// holding them all; `holder` stands for that element.
void StructureTree::place_top(const std::vector<Element>& elements, const Value& holder, const Value& own_roles,
                              const AppendedDocument& document) {
  const auto& bridge = document.bridge;
  if (elements.size() == 1 && elements[0].reference.type == Value::Type::Reference &&
      standard_role(elements[0].value, own_roles, document.values) == "/Document") {
    if (language_.type == Value::Type::String && elements[0].value.get("/Lang").type == Value::Type::Null) {
      bridge.set(elements[0].reference, "/Lang", language_);
    }
    bridge.stand_in(holder, root_);
    tops_.push_back(bridge.number(elements[0].reference));
    return;
  }
  const int top = output_.reserve();
  document_element_ = top;
  document_kids_ = Value{};
  document_kids_.type = Value::Type::Array;
  for (const auto& element : elements) {
    const bool indirect = element.reference.type == Value::Type::Reference;
    document_kids_.items.push_back(indirect ? element.reference : element.value);
  }
  bridge.stand_in(holder, top);
  tops_.push_back(top);
}

// Once its top-level elements written within the tree's root have changed.
void StructureTree::write_document_element(const AppendedDocument& document) {
  if (document_element_ == 0) {
    return;
  }
  std::string text = "<< /Type /StructElem /S /Document /P " + reference_text(root_) + " /K [";
  for (const auto& kid : document_kids_.items) {
    text += " " + document.bridge.text(kid);
  }
  text += " ]";
  if (language_.type == Value::Type::String) {
    text += " /Lang " + pdf::text_of(language_);
  }
  output_.write_text(document_element_, text + " >>");
}

// Gives every element from `elements` (under the tree's root, written in
// `holder`) down its parent, its renamed role and classes, and an ID
// unique in the merged document. An element met a second time (a loop, or
// an element with two parents) is cut loose there; kids that are neither
// elements nor content references are dropped. Elements are read as the
// reader reads them, and their changes written into them as stored; one
// written within another object changes in that object's /K.
void StructureTree::adopt(const std::vector<Element>& elements, const Value& holder, const Renames& roles,
                          const Renames& classes, const AppendedDocument& document) {
  std::vector<Adoption> todo;
  for (const auto& element : elements) {
    const bool indirect = element.reference.type == Value::Type::Reference;
    if (indirect) {
      adopted_.insert(id_of(element.reference));
    }
    todo.push_back({element, holder, indirect ? element.reference : holder});
  }
  while (!todo.empty()) {
    auto next = std::move(todo.back());
    todo.pop_back();
    rename_keys(next, roles, classes, document);
    take_kids(next, todo, document);
  }
}

// An element written within another object changes in that object's /K.
void StructureTree::change(const Adoption& adoption, const char* key, Value value, const AppendedDocument& document) {
  const auto& element = adoption.element;
  if (element.reference.type == Value::Type::Reference) {
    document.bridge.set(element.reference, key, std::move(value));
    return;
  }
  if (auto* written = element_at(kids_written_in(adoption.holder, document), element.path)) {
    written->set(key, std::move(value));
  }
}

Value& StructureTree::kids_written_in(const Value& holder, const AppendedDocument& document) {
  if (is_reference(holder) && is_reference(tree_holder_) && id_of(holder) == id_of(tree_holder_)) {
    return document_kids_;
  }
  auto [found, added] = kids_written_.try_emplace(id_of(holder));
  if (added) {
    found->second = document.values.resolved(holder).get("/K");
  }
  return found->second;
}

// Most elements keep every key (their parent is the same object, stood in
// for where it is the tree root): those are copied as stored.
void StructureTree::rename_keys(const Adoption& adoption, const Renames& roles, const Renames& classes,
                                const AppendedDocument& document) {
  const auto& element = adoption.element.value;
  const auto& own_parent = element.get("/P");
  const auto& parent = adoption.parent;
  if (!is_reference(own_parent) || !is_reference(parent) || id_of(own_parent) != id_of(parent)) {
    change(adoption, "/P", adoption.parent, document);
  }
  if (const auto* role = renamed_name(element.get("/S"), roles)) {
    change(adoption, "/S", name_value(*role), document);
  }
  if (auto renamed = renamed_classes(element.get("/C"), classes)) {
    change(adoption, "/C", std::move(*renamed), document);
  }
  if (auto id = unique_id(adoption.element, document)) {
    change(adoption, "/ID", std::move(*id), document);
  }
}

// Puts the element's kids that are elements not met before on `todo`, and
// drops from its /K those met before and those that are no kids. The
// kids get the element for parent, or, where it is written within another
// object, that object (which a reference can reach).
void StructureTree::take_kids(const Adoption& adoption, std::vector<Adoption>& todo,
                              const AppendedDocument& document) {
  const auto& values = document.values;
  const auto& element = adoption.element;
  const bool indirect = element.reference.type == Value::Type::Reference;
  Values single;
  const auto& kids = items_in(element.value.get("/K"), single);
  const auto& parent = indirect ? element.reference : adoption.holder;
  std::vector<std::size_t> kept;
  bool direct_kept = false;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    const bool reference = is_reference(kids[i]);
    Value resolved;
    const auto& kid = values.resolved_in(kids[i], resolved);
    if (is_element(kid)) {
      if (reference && !adopted_.insert(id_of(kids[i])).second) {
        continue;
      }
      // Made where it is kept: an adoption moved holds several values.
      auto& adopted = todo.emplace_back();
      if (reference) {
        adopted.element.value = std::move(resolved);
        adopted.element.reference = kids[i];
        adopted.holder = kids[i];
      } else {
        adopted.element.value = kid;
        // Where it is in the /K it is kept in.
        if (!indirect) {
          adopted.element.path = element.path;
        }
        adopted.element.path.push_back(kept.size());
        adopted.holder = adoption.holder;
        direct_kept = true;
      }
      adopted.parent = parent;
    } else if (kid.type != Value::Type::Integer && kid.type != Value::Type::Dictionary) {
      continue;
    }
    kept.push_back(i);
  }
  if (kept.size() == kids.size()) {
    return;
  }
  Value kept_kids;
  kept_kids.type = Value::Type::Array;
  for (const auto i : kept) {
    kept_kids.items.push_back(kids[i]);
  }
  if (indirect && direct_kept) {
    kids_written_[id_of(element.reference)] = std::move(kept_kids);  // the kids written within it change there
    return;
  }
  change(adoption, "/K", std::move(kept_kids), document);
}

std::optional<Value> StructureTree::unique_id(const Element& element, const AppendedDocument& document) {
  const auto& stored = element.value.get("/ID");
  if (stored.type != Value::Type::String || element.reference.type != Value::Type::Reference) {
    return std::nullopt;
  }
  const auto bytes = pdf::string_bytes(stored);
  const auto unique = id_names_.take(pdf::text_of_bytes(bytes));
  ids_[unique] = reference_text(document.bridge.number(element.reference));
  const auto id = pdf::text_string_bytes(unique);
  return id == bytes ? std::nullopt : std::optional<Value>(pdf::hex_string(id));
}

// A parent tree entry's value, an element or one page's array of them, as
// written in the merged parent tree; none when it leads to no element. An
// array with gaps (what is no element is one) is written out in the tree.
std::optional<std::string> StructureTree::entry_text(const Value& value, const AppendedDocument& document) {
  auto reference = [&](const Value& object) {
    const int number = document.bridge.number(object);
    return pdf::reference_text(number);
  };
  auto is_element_at = [&](const Value& item) {
    return is_reference(item) && (adopted_.count(id_of(item)) || is_element(document.values.resolved(item)));
  };
  Value resolved;
  const auto& array = document.values.resolved_in(value, resolved);
  if (array.type != Value::Type::Array) {
    if (is_element_at(value)) {
      return reference(value);
    }
    // An element written into the tree itself, which nothing can refer to.
    return is_element(value) ? std::optional<std::string>("null") : std::nullopt;
  }
  std::string text = "[";
  bool gaps = false;
  for (const auto& item : array.items) {
    const bool element = is_element_at(item);
    gaps = gaps || !element;
    text += element ? reference(item) : std::string("null");
    text += ' ';
  }
  return is_reference(value) && !gaps ? reference(value) : text + "]";
}

// Takes the document's parent tree, its keys moved up by `offset`, dropping
// entries that lead to no element. Returns the last key taken, or -1.
long long StructureTree::append_parent_tree(const Value& tree, long long offset, const AppendedDocument& document) {
  std::vector<std::pair<long long, Value>> entries;
  std::set<pdf::ObjectId> seen;
  const auto& root = tree.get("/ParentTree");
  if (is_reference(root)) {
    seen.insert(id_of(root));
  }
  collect_numbers(document.values.resolved(root), document.values, entries, seen, 0);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  long long last = -1;
  for (const auto& [key, value] : entries) {
    if (key < 0 || key > kMaxKey || key <= last) {
      continue;  // keys are unique; the first of several counts
    }
    const auto text = entry_text(value, document);
    if (!text) {
      continue;
    }
    parent_tree_ += ' ' + std::to_string(key + offset) + ' ' + *text;
    last = key;
  }
  return last < 0 ? -1 : last + offset;
}

void StructureTree::finish(Catalog& catalog) {
  if (!any_without_language_ && languages_.size() == 1) {
    catalog.entries["/Lang"] = pdf::string_value(pdf::text_string_bytes(*languages_.begin())).text;
  }
  if (display_title_) {
    catalog.entries["/ViewerPreferences"] = "<< /DisplayDocTitle true >>";
  }
  if (root_ == 0) {
    return;
  }
  std::string text = "<< /Type /StructTreeRoot /K [";
  for (const int top : tops_) {
    if (top) {
      text += " " + reference_text(top);
    }
  }
  text += " ] /ParentTree " + reference_text(output_.write_text("<< /Nums [" + parent_tree_ + " ] >>"));
  text += " /ParentTreeNextKey " + std::to_string(next_key_);
  if (!role_map_.empty()) {
    text += " /RoleMap " + dictionary_text(role_map_);
  }
  if (!class_map_.empty()) {
    text += " /ClassMap " + dictionary_text(class_map_);
  }
  if (!ids_.empty()) {
    text += " /IDTree " + reference_text(write_name_tree(output_, ids_));
  }
  output_.write_text(root_, text + " >>");
  catalog.entries["/StructTreeRoot"] = reference_text(root_);
  catalog.entries["/MarkInfo"] = suspects_ ? "<< /Marked true /Suspects true >>" : "<< /Marked true >>";
}

}  // namespace folder_merge
