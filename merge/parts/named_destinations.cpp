#include "parts/named_destinations.hpp"
#include "pdf/syntax/text_string.hpp"

#include "parts/name_tree.hpp"

#include <algorithm>
#include <deque>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

namespace folder_merge {

// Named destinations of a document come from both places they may be kept:
// the /Dests dictionary (keyed by names) and the /Dests name tree (by
// strings).
void NamedDestinations::append(const AppendedDocument& document) {
  renames_.clear();
  rename_texts_.clear();
  const auto& values = document.values;
  const auto& catalog = values.catalog();
  // A destination kept as an object is known by its number (unread: the
  // names of a long manual are tens of thousands); one kept in the tree
  // itself by its text, held to the end; one that the document does not
  // have is null.
  auto add = [&](const std::string& name, const pdf::Value& destination) {
    int number = 0;
    if (destination.type != pdf::Value::Type::Reference) {
      held_.push_back(held_texts_.keep(document.bridge.text(destination)));
      number = -static_cast<int>(held_.size());
    } else {
      number = document.bridge.number(destination);
    }
    const auto unique = destinations_.take(name, number);
    if (unique != name) {
      renames_.emplace_back(rename_texts_.keep(name), rename_texts_.keep(unique));
    }
  };
  // A dictionary's key whose value is null is no key at all.
  for (const auto& [key, destination] : values.resolved(catalog.get("/Dests")).entries) {
    if (values.resolved(destination).type != pdf::Value::Type::Null) {
      add(key.substr(1), destination);
    }
  }
  const auto tree = values.resolved(catalog.get("/Names")).get("/Dests");
  for_each_name(values, tree, [&](const std::string& key, pdf::Value&& destination) { add(key, destination); });
  std::stable_sort(renames_.begin(), renames_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Its links go by the new names as they are written; an annotation kept
  // inside the page's array of annotations is written with that array, or
  // with the page where the array is the page's own.
  document.bridge.rename_destinations([this](const std::string& name) { return renamed(name); });
  for (std::size_t i = 0; i < document.annotations.size(); ++i) {
    const auto& annotations = document.annotations[i];
    const auto items = values.resolved(annotations).items;
    if (std::any_of(items.begin(), items.end(),
                    [](const pdf::Value& item) { return item.type != pdf::Value::Type::Reference; })) {
      document.bridge.changed(annotations.type == pdf::Value::Type::Reference ? annotations : document.pages[i]);
    }
  }
}

// The name tree has one node, its keys in the order of their bytes as
// written, and is written as text.
void NamedDestinations::finish(Catalog& catalog) {
  if (destinations_.empty()) {
    return;
  }
  std::deque<std::string> converted;  // the keys whose bytes are not their names' UTF-8
  std::vector<std::pair<std::string_view, int>> by_bytes;
  by_bytes.reserve(destinations_.size());
  destinations_.for_each([&](std::string_view name, int number) {
    auto bytes = pdf::text_string_bytes(std::string(name));
    by_bytes.emplace_back(bytes == name ? name : std::string_view(converted.emplace_back(std::move(bytes))), number);
  });
  std::sort(by_bytes.begin(), by_bytes.end());
  for (auto& [bytes, number] : by_bytes) {
    if (number < 0) {
      number = output_.write_text(held_[static_cast<std::size_t>(-number - 1)]);
    }
  }
  // A folder of manuals has hundreds of thousands of names: the tree is
  // written as it is made.
  const int tree = output_.write_text_in_pieces([&](const auto& write) {
    write("<< /Names [");
    for (const auto& [bytes, number] : by_bytes) {
      write("\n");
      write(pdf::string_value(std::string(bytes)).text);
      write(" " + pdf::reference_text(number));
    }
    write(" ] >>");
  });
  catalog.names["/Dests"] = pdf::reference_text(tree);
}

std::string NamedDestinations::renamed(const std::string& name) const {
  const auto after = std::upper_bound(renames_.begin(), renames_.end(), std::string_view(name),
                                      [](std::string_view wanted, const auto& rename) { return wanted < rename.first; });
  return after == renames_.begin() || std::prev(after)->first != name ? name : std::string(std::prev(after)->second);
}

}  // namespace folder_merge
