/*
 * Walks a document's name and number trees and writes a merged name tree as a single node. Both
 * readers share one recursive walk, with a fresh set of met references for each call.
 */
#include "parts/name_tree.hpp"
#include "pdf/syntax/text_string.hpp"

#include "parts/document_part.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace folder_merge {
namespace {

using pdf::Value;

void visit(const pdf::DocumentValues& values, const Value& node, const char* items_key, const TakeEntry& take,
           std::set<std::pair<long long, int>>& seen, int depth) {
  // The root has depth 0. Direct kids have no object number to remember, so only this limit bounds
  // their nesting.
  if (node.type != Value::Type::Dictionary || depth > kMaxTreeDepth) {
    return;
  }
  if (auto items = values.resolved(node.get(items_key)); items.type == Value::Type::Array) {
    // A last key without a value is dropped: five items give two pairs, and an empty array none.
    for (std::size_t i = 0; i + 1 < items.items.size(); i += 2) {
      take(std::move(items.items[i]), std::move(items.items[i + 1]));
    }
    // A node with an items array, even an empty one, never has its /Kids read.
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
    // Without this, a kid referring back to the root would give its entries twice.
    seen.emplace(root.integer, root.generation);
  }
  visit(values, values.resolved(root), items_key, take, seen, 0);
}

void for_each_name(const pdf::DocumentValues& values, const Value& root, const TakeName& take) {
  for_each_entry(values, root, "/Names", [&](Value&& key, Value&& value) {
    if (key.type == Value::Type::String) {
      take(pdf::text_of_string(key), std::move(value));
    }
  });
}

int write_name_tree(pdf::MergedObjects& output, const std::map<std::string, std::string>& entries) {
  std::vector<std::pair<std::string, const std::string*>> by_bytes;
  by_bytes.reserve(entries.size());
  for (const auto& [name, value] : entries) {
    by_bytes.emplace_back(pdf::text_string_bytes(name), &value);
  }
  // The map's order is that of the text; readers search by the encoded bytes, which can sort
  // differently.
  std::sort(by_bytes.begin(), by_bytes.end());
  return output.write_text_in_pieces([&](const auto& write) {
    write("<< /Names [");
    for (const auto& [bytes, value] : by_bytes) {
      write("\n" + pdf::string_value(bytes).text + " " + *value);
    }
    write(" ] >>");
  });
}

}  // namespace folder_merge
