#include "page_tree.hpp"

#include "pdf/value.hpp"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <vector>

namespace folder_merge {
namespace {

// Whether qpdf reads the tree otherwise than `walked` lists its pages:
// it cannot walk it (a loop among its nodes), finds no page in it, or the
// pages are outside it.
bool qpdf_misreads(QPDF& document, const DocumentPages& walked) {
  if (walked.outside_tree) {
    return true;
  }
  try {
    return document.getAllPages().empty();
  } catch (const QPDFExc&) {
    return true;  // a loop among the nodes
  }
}

}  // namespace

bool rebuild_page_tree(QPDF& document, const DocumentPages& walked) {
  // (qpdf's walk, where it can walk the tree, mends what it reads
  // otherwise: a tree it reads as it is is left to it.)
  if (!qpdf_misreads(document, walked)) {
    return false;
  }
  auto root = document.getRoot().getKey("/Pages");
  if (walked.pages.empty() || !root.isIndirect() || !root.isDictionary()) {
    return false;
  }
  std::vector<QPDFObjectHandle> kids;
  for (const auto& found : walked.pages) {
    auto page = document.getObjectByID(static_cast<int>(found.reference.integer), found.reference.generation);
    for (const auto& [key, value] : found.inherited) {
      page.replaceKey(key, QPDFObjectHandle::parse(&document, pdf::text_of(value)));
    }
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/Parent", root);
    page.removeKey("/Kids");
    kids.push_back(page);
  }
  root.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
  root.replaceKey("/Kids", QPDFObjectHandle::newArray(kids));
  root.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(kids.size())));
  document.updateAllPagesCache();
  return true;
}

}  // namespace folder_merge
