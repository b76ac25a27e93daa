#include "page_tree.hpp"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <array>
#include <set>
#include <utility>
#include <vector>

namespace folder_merge {
namespace {

using Inherited = std::array<QPDFObjectHandle, kInheritable.size()>;
using Pages = std::vector<std::pair<QPDFObjectHandle, Inherited>>;

// A node's kids; a lone kid not in an array (a damaged array) is read as
// viewers read it, one kid.
std::vector<QPDFObjectHandle> kids_of(QPDFObjectHandle node) {
  auto kids = node.getKey("/Kids");
  if (kids.isArray()) {
    return kids.getArrayAsVector();
  }
  return kids.isIndirect() ? std::vector<QPDFObjectHandle>{kids} : std::vector<QPDFObjectHandle>{};
}

bool is_node(QPDFObjectHandle object) {
  return object.getKey("/Type").isNameAndEquals("/Pages") || object.getKey("/Kids").isArray();
}

Inherited inherit(QPDFObjectHandle node, Inherited inherited) {
  for (std::size_t i = 0; i < kInheritable.size(); ++i) {
    if (node.hasKey(kInheritable[i])) {
      inherited[i] = node.getKey(kInheritable[i]);
    }
  }
  return inherited;
}

// The pages the tree from `root` reaches, in order, each once; `nodes`
// gets the nodes reached.
Pages walk(QPDFObjectHandle root, std::set<QPDFObjGen>& nodes) {
  Pages pages;
  std::set<QPDFObjGen> seen;
  std::vector<std::pair<QPDFObjectHandle, Inherited>> todo{{root, {}}};
  while (!todo.empty()) {
    auto [object, inherited] = std::move(todo.back());
    todo.pop_back();
    if (!object.isIndirect() || !object.isDictionary() || !seen.insert(object.getObjGen()).second) {
      continue;
    }
    if (object.getObjGen() == root.getObjGen() || is_node(object)) {
      nodes.insert(object.getObjGen());
      const auto own = inherit(object, inherited);
      const auto kids = kids_of(object);
      for (auto kid = kids.rbegin(); kid != kids.rend(); ++kid) {
        todo.emplace_back(*kid, own);
      }
    } else {
      pages.emplace_back(object, inherited);
    }
  }
  return pages;
}

// The document's pages that its tree does not reach, in the order of their
// numbers: objects of /Type /Page, and objects that a node of the tree is
// the /Parent of (a page whose /Type is damaged).
Pages outside(QPDF& document, QPDFObjectHandle root, const std::set<QPDFObjGen>& nodes) {
  Pages pages;
  const auto inherited = inherit(root, {});
  for (auto& object : document.getAllObjects()) {
    if (!object.isDictionary() || nodes.count(object.getObjGen()) || is_node(object)) {
      continue;
    }
    auto parent = object.getKey("/Parent");
    if (object.getKey("/Type").isNameAndEquals("/Page") ||
        (parent.isIndirect() && nodes.count(parent.getObjGen()))) {
      pages.emplace_back(object, inherited);
    }
  }
  return pages;
}

}  // namespace

bool rebuild_page_tree(QPDF& document) {
  try {
    if (!document.getAllPages().empty()) {
      return false;
    }
  } catch (const QPDFExc&) {
    // A loop among the nodes: walked below, the loop cut.
  }
  auto root = document.getRoot().getKey("/Pages");
  if (!root.isIndirect() || !root.isDictionary()) {
    return false;
  }
  std::set<QPDFObjGen> nodes;
  auto pages = walk(root, nodes);
  auto count = root.getKey("/Count");
  if (pages.empty() && (!root.getKey("/Kids").isArray() || (count.isInteger() && count.getIntValue() > 0))) {
    pages = outside(document, root, nodes);
  }
  if (pages.empty()) {
    return false;
  }
  std::vector<QPDFObjectHandle> kids;
  for (auto& [page, inherited] : pages) {
    for (std::size_t i = 0; i < kInheritable.size(); ++i) {
      if (!page.hasKey(kInheritable[i]) && inherited[i].isInitialized()) {
        page.replaceKey(kInheritable[i], inherited[i]);
      }
    }
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/Parent", root);
    kids.push_back(page);
  }
  root.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
  root.replaceKey("/Kids", QPDFObjectHandle::newArray(kids));
  root.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(kids.size())));
  document.updateAllPagesCache();
  return true;
}

}  // namespace folder_merge
