#include "parts/layers.hpp"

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
    for (auto& group : groups) {
      bool listed_on = false;
      for (auto& item : on) {
        listed_on = listed_on || item.getObjGen() == group.getObjGen();
      }
      if (!listed_on) {
        off.push_back(group);
      }
    }
  } else {
    append_items(off, defaults.getKey("/OFF"));
  }
  import_all(document, groups_, groups);
  import_all(document, order_, order);
  import_all(document, radio_buttons_, radio_buttons);
  import_all(document, locked_, locked);
  import_all(document, on_, on);
  import_all(document, off_, off);
}

void Layers::finish(QPDFObjectHandle catalog) {
  if (!any_) {
    return;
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
