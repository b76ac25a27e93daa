#include "parts/layers.hpp"

#include <set>

namespace folder_merge {
namespace {

using Handles = std::vector<QPDFObjectHandle>;

void append_items(Handles& to, QPDFObjectHandle array) {
  if (array.isArray()) {
    for (auto& item : array.aitems()) {
      to.push_back(item);
    }
  }
}

void import_all(const AppendedDocument& document, Handles& to, const Handles& from) {
  for (auto& item : from) {
    to.push_back(document.bridge.import(item));
  }
}

}  // namespace

void Layers::append(const AppendedDocument& document) {
  auto properties = document.source.getRoot().getKey("/OCProperties");
  if (!properties.isDictionary()) {
    document.bridge.ignore_optional_content();
    return;
  }
  any_ = true;
  Handles groups;
  append_items(groups, properties.getKey("/OCGs"));
  auto defaults = properties.getKey("/D");
  Handles order;
  Handles radio_buttons;
  Handles locked;
  Handles on;
  Handles off;
  append_items(order, defaults.getKey("/Order"));
  append_items(radio_buttons, defaults.getKey("/RBGroups"));
  append_items(locked, defaults.getKey("/Locked"));
  append_items(on, defaults.getKey("/ON"));
  if (defaults.getKey("/BaseState").isNameAndEquals("/OFF")) {
    // All off but those listed as on: in the merged document the base state is on.
    std::set<QPDFObjGen> listed_on;
    for (auto& item : on) {
      listed_on.insert(item.getObjGen());
    }
    for (auto& group : groups) {
      if (!listed_on.count(group.getObjGen())) {
        off.push_back(group);
      }
    }
  } else {
    append_items(off, defaults.getKey("/OFF"));
  }
  for (auto& group : groups) {
    if (group.isIndirect()) {
      listed_.insert(document.bridge.number(group));
    }
  }
  import_all(document, groups_, groups);
  import_all(document, order_, order);
  import_all(document, radio_buttons_, radio_buttons);
  import_all(document, locked_, locked);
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

void Layers::finish(QPDFObjectHandle catalog) {
  if (!any_) {
    return;  // no document sets the state of a layer: viewers show all
  }
  for (const int number : unlisted_) {
    // Shown, and not in the layers panel, as in its own document.
    groups_.push_back(merged_.stand_in(number));
    on_.push_back(groups_.back());
  }
  auto defaults = QPDFObjectHandle::newDictionary();
  defaults.replaceKey("/Order", QPDFObjectHandle::newArray(order_));
  defaults.replaceKey("/ON", QPDFObjectHandle::newArray(on_));
  defaults.replaceKey("/OFF", QPDFObjectHandle::newArray(off_));
  if (!radio_buttons_.empty()) {
    defaults.replaceKey("/RBGroups", QPDFObjectHandle::newArray(radio_buttons_));
  }
  if (!locked_.empty()) {
    defaults.replaceKey("/Locked", QPDFObjectHandle::newArray(locked_));
  }
  auto properties = QPDFObjectHandle::newDictionary();
  properties.replaceKey("/OCGs", QPDFObjectHandle::newArray(groups_));
  properties.replaceKey("/D", defaults);
  catalog.replaceKey("/OCProperties", properties);
}

}  // namespace folder_merge
