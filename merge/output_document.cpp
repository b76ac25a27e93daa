#include "output_document.hpp"

#include "document_title.hpp"
#include "page_tree.hpp"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace folder_merge {
namespace {

using Handles = std::vector<QPDFObjectHandle>;

// The version a document declares. (qpdf's own reading of it compiles a
// regular expression each time, which costs more than copying the pages of
// a small document.)
PDFVersion version_of(QPDF& source) {
  const auto text = source.getPDFVersion();
  const int extension = source.getExtensionLevel();
  int major = 0;
  int minor = 0;
  std::size_t i = text.find_first_not_of(" \t\r\n\f");
  auto number = [&](int& value) {
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100; ++i, any = true) {
      value = value * 10 + (text[i] - '0');
    }
    return any;
  };
  if (i == std::string::npos || !number(major) || i >= text.size() || text[i++] != '.' || !number(minor)) {
    return PDFVersion(1, 3, extension);  // as qpdf reads a version it cannot make out
  }
  return PDFVersion(major, minor, extension);
}

Handles pages_of(QPDF& source) {
  Handles pages;
  for (auto& page : QPDFPageDocumentHelper(source).getAllPages()) {
    // A damaged page tree may list things that are no dictionary, which
    // this qpdf passes on as pages; they would make the output invalid.
    if (page.getObjectHandle().isDictionary()) {
      pages.push_back(page.getObjectHandle());
    }
  }
  return pages;
}

// What each of `pages` inherits from the page tree nodes above it and does
// not have itself. (qpdf's own way makes objects of direct values in the
// document, after which qpdf reads every object of it.)
std::map<QPDFObjGen, std::vector<pdf::KeyChange>> inherited(QPDFObjectHandle root, const std::set<QPDFObjGen>& pages) {
  using Inherited = std::array<QPDFObjectHandle, kInheritable.size()>;
  std::map<QPDFObjGen, std::vector<pdf::KeyChange>> given;
  std::set<QPDFObjGen> visited;
  std::vector<std::pair<QPDFObjectHandle, Inherited>> todo{{root, {}}};
  while (!todo.empty()) {
    auto [node, inherited] = todo.back();
    todo.pop_back();
    if (!node.isDictionary() || (node.isIndirect() && !visited.insert(node.getObjGen()).second)) {
      continue;
    }
    const bool page = pages.count(node.getObjGen()) > 0;
    for (std::size_t i = 0; i < kInheritable.size(); ++i) {
      if (node.hasKey(kInheritable[i])) {
        inherited[i] = node.getKey(kInheritable[i]);
      } else if (page && inherited[i].isInitialized()) {
        given[node.getObjGen()].push_back({kInheritable[i], inherited[i]});
      }
    }
    if (!page) {
      auto kids = node.getKey("/Kids");
      for (int i = kids.isArray() ? kids.getArrayNItems() - 1 : -1; i >= 0; --i) {
        todo.emplace_back(kids.getArrayItem(i), inherited);
      }
    }
  }
  return given;
}

}  // namespace

OutputDocument::OutputDocument(ReplacementFile& file, const MergeTuning& tuning)
    : tuning_(tuning), file_(file) {
  page_tree_ = pdf_.getRoot().getKey("/Pages");
  version_ = version_of(pdf_);
}

void OutputDocument::append(SourceDocument& opened, const std::filesystem::path& name) {
  auto& source = opened.pdf();
  version_.updateIfGreater(version_of(source));
  // The pages before anything else: reading every object may meet damage
  // that makes qpdf rebuild the cross-reference table, after which the
  // page tree of a damaged file can lead elsewhere, or nowhere.
  auto pages = pages_of(source);
  pdf::DocumentCopy copy(source, &opened.input(), opened.reader(), file_, &stored_once_);
  const pdf::DocumentBridge bridge(merged_, copy);
  const pdf::DocumentValues values(source, opened.reader());
  AppendedDocument document{source, document_title(name), pages_.size(), {}, {}, bridge, values};
  // The document's page tree stays behind: each node the pages hang from
  // stands for the merged page tree.
  std::set<QPDFObjGen> page_objects;
  for (auto& page : pages) {
    page_objects.insert(page.getObjGen());
  }
  auto stands_for_tree = [&](QPDFObjectHandle node) {
    return node.isIndirect() && node.isDictionary() && !page_objects.count(node.getObjGen());
  };
  auto tree = source.getRoot().getKey("/Pages");
  // What a page has from the page tree above it it now has itself: that
  // tree stays behind.
  auto given = inherited(tree, page_objects);
  for (auto& page : pages) {
    copy.number(page);
    auto parent = page.getKey("/Parent");
    if (!stands_for_tree(parent) && stands_for_tree(tree)) {
      parent = tree;
      given[page.getObjGen()].push_back({"/Parent", tree});
    }
    for (auto& change : given[page.getObjGen()]) {
      copy.change(page, std::move(change));
    }
    if (stands_for_tree(parent)) {
      bridge.stand_in(parent, page_tree_);
    }
    pages_.push_back(bridge.import(page));
    document.annotations.push_back(page.getKey("/Annots"));
  }
  document.pages = std::move(pages);
  identity_.add(source, document.pages.size());
  if (tuning_.document_parts) {
    for (auto* part : parts_) {
      part->append(document);
    }
  } else {
    copy.change_parent_keys([](std::optional<long long>) { return std::nullopt; });
  }
  copy.write();
  layers_.written(copy.layers_written());
  const auto& counts = copy.counts();
  counts_.stored_objects += counts.stored_objects;
  counts_.stored_bytes += counts.stored_bytes;
  counts_.parsed_objects += counts.parsed_objects;
  counts_.parsed_bytes += counts.parsed_bytes;
  counts_.shared_objects += counts.shared_objects;
  if (!opened.repaired_because().empty()) {
    ++counts_.repaired[opened.repaired_because()];
  }
  if (!opened.unvouched_because().empty()) {
    ++counts_.unvouched[opened.unvouched_because()];
  }
}

void OutputDocument::finish() {
  auto catalog = pdf_.getRoot();
  page_tree_.replaceKey("/Kids", QPDFObjectHandle::newArray(pages_));
  page_tree_.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages_.size())));
  for (auto* part : parts_) {
    part->finish(catalog);
  }
  std::string version;
  int extension_level = 0;
  version_.getVersion(version, extension_level);
  if (extension_level > 0) {
    catalog.replaceKey("/Extensions", QPDFObjectHandle::parse("<< /ADBE << /BaseVersion /" + version +
                                                              " /ExtensionLevel " + std::to_string(extension_level) +
                                                              " >> >>"));
  }
  const int root = merged_.write(catalog);
  // An /ID from the inputs, not from the time and place of writing: the
  // same inputs give the same file.
  file_.finish("/Root " + std::to_string(root) + " 0 R /ID " + identity_.id().unparse(), version);
}

}  // namespace folder_merge
