#include "parts/layers.hpp"

#include <set>
#include <utility>
#include <vector>

namespace folder_merge {
namespace {

using pdf::Value;

// The items of the array `array` is or refers to, each as stored.
std::vector<Value> items_of(const pdf::DocumentValues& values, const Value& array) {
  return values.resolved(array).items;
}

// Which object an item is; a direct one is none, like every other.
std::pair<long long, int> object_of(const Value& item) {
  return item.type == Value::Type::Reference ? std::make_pair(item.integer, item.generation) : std::make_pair(0LL, 0);
}

void import_all(const AppendedDocument& document, std::string& to, const std::vector<Value>& from) {
  for (const auto& item : from) {
    to += " " + document.bridge.text(item);
  }
}

std::string array_text(const std::string& items) { return "[" + items + " ]"; }

}  // namespace

void Layers::append(const AppendedDocument& document) {
  const auto& values = document.values;
  const auto properties = values.resolved(values.catalog().get("/OCProperties"));
  if (properties.type != Value::Type::Dictionary) {
    document.bridge.ignore_optional_content();
    return;
  }
  any_ = true;
  const auto groups = items_of(values, properties.get("/OCGs"));
  const auto defaults = values.resolved(properties.get("/D"));
  const auto on = items_of(values, defaults.get("/ON"));
  std::vector<Value> off;
  if (defaults.get("/BaseState").is_name("/OFF")) {
    // All off but those listed as on: in the merged document the base state is on.
    std::set<std::pair<long long, int>> listed_on;
    for (const auto& item : on) {
      listed_on.insert(object_of(item));
    }
    for (const auto& group : groups) {
      if (!listed_on.count(object_of(group))) {
        off.push_back(group);
      }
    }
  } else {
    off = items_of(values, defaults.get("/OFF"));
  }
  for (const auto& group : groups) {
    if (const int number = document.bridge.number(group)) {
      listed_.insert(number);
    }
  }
  import_all(document, groups_, groups);
  import_all(document, order_, items_of(values, defaults.get("/Order")));
  import_all(document, radio_buttons_, items_of(values, defaults.get("/RBGroups")));
  import_all(document, locked_, items_of(values, defaults.get("/Locked")));
  import_all(document, on_, on);
  import_all(document, off_, off);
}

void Layers::written(const std::vector<int>& layers) {
  for (const int number : layers) {
    if (listed_.insert(number).second) {
      unlisted_.push_back(number);
    }
  }
}

void Layers::finish(Catalog& catalog) {
  if (!any_) {
    return;  // no document sets the state of a layer: viewers show all
  }
  for (const int number : unlisted_) {
    // Shown, and not in the layers panel, as in its own document.
    const auto reference = " " + pdf::reference_text(number);
    groups_ += reference;
    on_ += reference;
  }
  std::string defaults = "<< /Order " + array_text(order_) + " /ON " + array_text(on_) + " /OFF " + array_text(off_);
  if (!radio_buttons_.empty()) {
    defaults += " /RBGroups " + array_text(radio_buttons_);
  }
  if (!locked_.empty()) {
    defaults += " /Locked " + array_text(locked_);
  }
  const auto properties = "<< /OCGs " + array_text(groups_) + " /D " + defaults + " >> >>";
  catalog.entries["/OCProperties"] = pdf::reference_text(merged_.write_text(properties));
}

}  // namespace folder_merge
