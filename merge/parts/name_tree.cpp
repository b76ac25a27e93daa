#include "parts/name_tree.hpp"

#include <utility>

namespace folder_merge {

QPDFObjectHandle name_tree(QPDF& pdf, const std::map<std::string, QPDFObjectHandle>& entries) {
  std::map<std::string, std::pair<QPDFObjectHandle, QPDFObjectHandle>> by_bytes;
  for (const auto& [name, value] : entries) {
    auto key = QPDFObjectHandle::newUnicodeString(name);
    by_bytes.emplace(key.getStringValue(), std::make_pair(key, value));
  }
  auto names = QPDFObjectHandle::newArray();
  for (auto& [bytes, entry] : by_bytes) {
    names.appendItem(entry.first);
    names.appendItem(entry.second);
  }
  auto tree = QPDFObjectHandle::newDictionary();
  tree.replaceKey("/Names", names);
  return pdf.makeIndirectObject(tree);
}

void add_to_names(QPDF& pdf, QPDFObjectHandle catalog, const std::string& key,
                  const std::map<std::string, QPDFObjectHandle>& entries) {
  if (!entries.empty()) {
    add_to_names(catalog, key, name_tree(pdf, entries));
  }
}

void add_to_names(QPDFObjectHandle catalog, const std::string& key, QPDFObjectHandle tree) {
  if (!catalog.getKey("/Names").isDictionary()) {
    catalog.replaceKey("/Names", QPDFObjectHandle::newDictionary());
  }
  catalog.getKey("/Names").replaceKey(key, tree);
}

}  // namespace folder_merge
