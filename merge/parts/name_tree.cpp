#include "parts/name_tree.hpp"

#include "parts/document_part.hpp"

#include <set>
#include <utility>

namespace folder_merge {
namespace {

using pdf::Value;

void visit(const pdf::DocumentValues& values, const Value& node, const char* items_key, const TakeEntry& take,
           std::set<std::pair<long long, int>>& seen, int depth) {
  if (node.type != Value::Type::Dictionary || depth > kMaxTreeDepth) {
    return;
  }
  if (auto items = values.resolved(node.get(items_key)); items.type == Value::Type::Array) {
    for (std::size_t i = 0; i + 1 < items.items.size(); i += 2) {
      take(std::move(items.items[i]), std::move(items.items[i + 1]));
    }
    return;
  }
  for (const auto& kid : values.resolved(node.get("/Kids")).items) {
    if (kid.type != Value::Type::Reference || seen.emplace(kid.integer, kid.generation).second) {
      visit(values, values.resolved(kid), items_key, take, seen, depth + 1);
    }
  }
}

}  // namespace

void for_each_entry(const pdf::DocumentValues& values, const Value& root, const char* items_key,
                    const TakeEntry& take) {
  std::set<std::pair<long long, int>> seen;
  if (root.type == Value::Type::Reference) {
    seen.emplace(root.integer, root.generation);
  }
  visit(values, values.resolved(root), items_key, take, seen, 0);
}

void for_each_name(const pdf::DocumentValues& values, const Value& root, const TakeName& take) {
  for_each_entry(values, root, "/Names", [&](Value&& key, Value&& value) {
    if (key.type == Value::Type::String) {
      take(QPDFObjectHandle::newString(pdf::string_bytes(key)).getUTF8Value(), std::move(value));
    }
  });
}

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
