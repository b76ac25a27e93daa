/*
 * Builds one PDF out of many: append() runs once for each input, finish() once after the last.
 * append() numbers the input's pages, gives them what they had from their old tree, lets the parts
 * add theirs and then writes the copied objects. Page numbers, the highest version, the identity
 * digest and the counts build up in members across the calls, and finish() turns the first three
 * into the page tree, the version and the /ID. The order of the append() calls is the order of the
 * pages.
 */
#include "document/output_document.hpp"

#include "document/document_title.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace folder_merge {
namespace {

// The version a document declares, and the extension level of its catalog.
PdfVersion version_of(const std::string& text, int extension) {
  int major = 0;
  int minor = 0;
  std::size_t i = text.find_first_not_of(" \t\r\n\f");
  // Stops once the value reaches 100, so a long run of digits cannot overflow it: 999 is the
  // largest result. False means there was no digit.
  auto number = [&](int& value) {
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100; ++i, any = true) {
      value = value * 10 + (text[i] - '0');
    }
    return any;
  };
  // "1.7" gives 1 and 7; "17" fails for want of a point, "1." for want of a second number.
  if (i == std::string::npos || !number(major) || i >= text.size() || text[i++] != '.' || !number(minor)) {
    return {1, 3, extension};  // a version that cannot be made out is the least
  }
  return {major, minor, extension};
}

int extension_level(const pdf::DocumentValues& values) {
  const auto adobe = values.resolved(values.resolved(values.catalog().get("/Extensions")).get("/ADBE"));
  const auto level = values.resolved(adobe.get("/ExtensionLevel")).as_integer();
  // The stored integer may be wider than an int, so it is clamped before it is narrowed.
  return level ? static_cast<int>(std::clamp<long long>(*level, std::numeric_limits<int>::min(),
                                                        std::numeric_limits<int>::max()))
               : 0;
}

}  // namespace

// Members are set up in the order they are declared: merged_ needs file_, and page_tree_ takes its
// number from merged_, so pages can refer to the page tree long before it is written.
OutputDocument::OutputDocument(ReplacementFile& file, const MergeTuning& tuning)
    : tuning_(tuning), file_(file) {}

void OutputDocument::append(SourceDocument& opened, const std::filesystem::path& name) {
  const auto& values = opened.values();
  const auto version = opened.version();
  // The whole triple of one document wins: 1.7 with level 3 beats plain 1.7, but 2.0 with level 0
  // beats 1.7 with level 8, and that level is dropped.
  version_ = std::max(version_, version_of(version, extension_level(values)));
  const auto& tree = opened.pages();
  pdf::DocumentCopy copy(opened.reader(), opened.input(), file_, stored_once_, deflater_, tuning_.byte_copy);
  const pdf::DocumentBridge bridge(copy);
  // The size is taken before this document's pages are added, so it is the index of its first
  // page: 3 after a document of three pages.
  AppendedDocument document{document_title(name), pages_.size(), {}, {}, bridge, values};
  // The document's page tree stays behind: each node the pages hang from
  // stands for the merged page tree, and what a page has from the nodes
  // above it it now has itself.
  std::set<std::pair<long long, int>> page_objects;
  for (const auto& page : tree.pages) {
    page_objects.emplace(page.reference.integer, page.reference.generation);
  }
  std::map<std::pair<long long, int>, bool> is_tree_node;
  // True for a reference to a dictionary that is not itself one of the pages. The answer is kept
  // by object, as many pages share a parent.
  auto stands_for_tree = [&](const pdf::Value& node) {
    if (node.type != pdf::Value::Type::Reference) {
      return false;
    }
    const std::pair<long long, int> id{node.integer, node.generation};
    auto [found, added] = is_tree_node.try_emplace(id, false);
    if (added) {
      found->second = !page_objects.count(id) && values.resolved(node).type == pdf::Value::Type::Dictionary;
    }
    return found->second;
  };
  for (const auto& page : tree.pages) {
    if (page.reference.type == pdf::Value::Type::Dictionary) {
      // A page kept in a /Kids itself becomes an object of its own.
      auto direct = page.reference;
      for (const auto& [key, value] : page.inherited) {
        direct.set(key, value);
      }
      direct.set("/Type", pdf::name_value("/Page"));
      // A parent that cannot stand for the tree is replaced by the old root, which then leads to
      // the merged tree.
      if (stands_for_tree(page.parent)) {
        bridge.stand_in(page.parent, page_tree_);
      } else if (stands_for_tree(tree.root)) {
        direct.set("/Parent", tree.root);
        bridge.stand_in(tree.root, page_tree_);
      }
      // Each branch of this loop adds one entry to pages_, document.pages and
      // document.annotations, so document.pages[i] belongs to pages_[first_page + i].
      pages_.push_back(copy.number_of_direct(std::move(direct)));
      document.pages.emplace_back();  // no object of the document's that parts may refer to
      document.annotations.push_back(page.annotations);
      continue;
    }
    const pdf::ObjectId object{static_cast<int>(page.reference.integer), page.reference.generation};
    if (page.repeated) {
      pages_.push_back(copy.number_of_copy(object));
      document.pages.push_back(page.reference);
      document.annotations.push_back(page.annotations);
      continue;
    }
    copy.number(object);
    for (const auto& [key, value] : page.inherited) {
      copy.change(object, {key, value});
    }
    if (!page.typed_as_page) {
      // What viewers take for a page is one in the merged tree.
      copy.change(object, {"/Type", pdf::name_value("/Page")});
      // A null value in a PDF dictionary is the same as no entry, so this takes /Kids away.
      copy.change(object, {"/Kids", pdf::Value{}});
    }
    if (stands_for_tree(page.parent)) {
      bridge.stand_in(page.parent, page_tree_);
    } else if (stands_for_tree(tree.root)) {
      copy.change(object, {"/Parent", tree.root});
      bridge.stand_in(tree.root, page_tree_);
    }
    pages_.push_back(bridge.number(page.reference));
    document.pages.push_back(page.reference);
    document.annotations.push_back(page.annotations);
  }
  identity_.add(opened.input().name(), values, version, document.pages.size());
  if (tuning_.document_parts) {
    // The order of parts_ counts: the destinations settle their renames before the outline follows
    // them.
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
  counts_.null_objects += counts.null_objects;
  if (!opened.decrypted_as().empty()) {
    ++counts_.decrypted[opened.decrypted_as()];
  }
  if (!opened.repaired_because().empty()) {
    ++counts_.repaired[opened.repaired_because()];
  }
}

void OutputDocument::finish() {
  Catalog catalog;
  catalog.entries["/Type"] = "/Catalog";
  catalog.entries["/Pages"] = pdf::reference_text(page_tree_);
  // The merged tree is flat: every kid is a page, so /Count is the number of kids. Pages 5 and 9
  // give "/Kids [ 5 0 R 9 0 R ] /Count 2".
  merged_.write_text_in_pieces([this](const auto& write) {
    write("<< /Type /Pages /Kids [");
    for (const int page : pages_) {
      write(" " + pdf::reference_text(page));
    }
    write(" ] /Count " + std::to_string(pages_.size()) + " >>");
  }, page_tree_);
  // The parts fill in the catalog's entries and names, so both are turned into text only after
  // this loop.
  for (auto* part : parts_) {
    part->finish(catalog);
  }
  const auto version = version_.number();
  if (version_.extension > 0) {
    catalog.entries["/Extensions"] = "<< /ADBE << /BaseVersion " + pdf::text_of(pdf::name_value("/" + version)) +
                                     " /ExtensionLevel " + std::to_string(version_.extension) + " >> >>";
  }
  if (!catalog.names.empty()) {
    catalog.entries["/Names"] = pdf::dictionary_text(catalog.names);
  }
  const int root = merged_.write_text(pdf::dictionary_text(catalog.entries));
  // An /ID from the inputs, not from the time and place of writing: the
  // same inputs give the same file.
  file_.finish("/Root " + pdf::reference_text(root) + " /ID " + identity_.id(), version);
}

}  // namespace folder_merge
