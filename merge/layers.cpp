/*
 * Gathers the optional-content settings of each document into one /OCProperties dictionary. take
 * picks that dictionary from a source's catalog, append adds its lists to those held so far, and
 * finish puts the joined lists into the merged catalog, so it must run after the last append.
 * Lists keep the order in which documents were appended.
 */
#include "layers.hpp"

namespace folder_merge {
namespace {

using Handles = std::vector<QPDFObjectHandle>;

// Anything but an array, a missing entry included, adds nothing.
void append_items(Handles& to, QPDFObjectHandle array) {
  if (array.isArray()) {
    for (auto& item : array.aitems()) {
      to.push_back(item);
    }
  }
}

}  // namespace

QPDFObjectHandle Layers::take(const AppendedDocument& document) {
  auto properties = document.source.getRoot().getKey("/OCProperties");
  return properties.isDictionary() ? properties : QPDFObjectHandle::newNull();
}

void Layers::append(QPDFObjectHandle properties, const AppendedDocument&) {
  if (!properties.isDictionary()) {
    return;
  }
  any_ = true;
  Handles groups;
  append_items(groups, properties.getKey("/OCGs"));
  auto defaults = properties.getKey("/D");
  append_items(order_, defaults.getKey("/Order"));
  append_items(radio_buttons_, defaults.getKey("/RBGroups"));
  append_items(locked_, defaults.getKey("/Locked"));
  // This document's list alone, because on_ also holds the groups of earlier documents.
  Handles on;
  append_items(on, defaults.getKey("/ON"));
  append_items(on_, defaults.getKey("/ON"));
  // With groups A, B and C, a base state of /OFF and /ON listing B, off_ gains A and C. Groups are
  // matched by object number and generation, not by content.
  if (defaults.getKey("/BaseState").isNameAndEquals("/OFF")) {
    // All off but those listed as on: in the merged document the base state is on.
    for (auto& group : groups) {
      bool listed_on = false;
      for (auto& item : on) {
        listed_on = listed_on || item.getObjGen() == group.getObjGen();
      }
      if (!listed_on) {
        off_.push_back(group);
      }
    }
  } else {
    append_items(off_, defaults.getKey("/OFF"));
  }
  groups_.insert(groups_.end(), groups.begin(), groups.end());
}

void Layers::finish(QPDFObjectHandle catalog) {
  // Without this, a merge of documents that have no layers would still get an /OCProperties entry.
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
