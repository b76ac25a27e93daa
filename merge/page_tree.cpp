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

// The pages the tree from `root` reaches, in order, each once.
Pages walk(QPDFObjectHandle root) {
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

// The pages outside the tree that `walked` lists, each inheriting what the
// root has.
Pages outside(QPDF& document, QPDFObjectHandle root, const DocumentPages& walked) {
  Pages pages;
  const auto inherited = inherit(root, {});
  for (const auto& page : walked.pages) {
    pages.emplace_back(document.getObjectByID(static_cast<int>(page.reference.integer), page.reference.generation),
                       inherited);
  }
  return pages;
}

}  // namespace

bool rebuild_page_tree(QPDF& document, const DocumentPages& walked) {
  auto root = document.getRoot().getKey("/Pages");
  if (!root.isIndirect() || !root.isDictionary()) {
    return false;
  }
  Pages pages;
  if (walked.outside_tree) {
    pages = outside(document, root, walked);
  } else {
    try {
      if (!document.getAllPages().empty()) {
        return false;
      }
    } catch (const QPDFExc&) {
      // A loop among the nodes: walked below, the loop cut.
    }
    pages = walk(root);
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
