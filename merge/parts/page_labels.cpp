#include "parts/page_labels.hpp"

#include "parts/name_tree.hpp"

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace folder_merge {
namespace {

using pdf::Value;

// A document's labels by the index of the page each begins at; of two at
// one index, the first.
using Labels = std::map<long long, Value>;

// The label of page `page` as its own entry: the style and prefix of the
// label in effect there, its number where that label's count has come to
// (qpdf's page label helper says labels so), as the merged file's text;
// none where no label is.
std::optional<std::string> label_of_page(const Labels& labels, long long page, const AppendedDocument& document) {
  auto at = labels.upper_bound(page);
  if (at == labels.begin()) {
    return std::nullopt;
  }
  --at;
  const auto label = document.values.resolved(at->second);
  if (label.type != Value::Type::Dictionary) {
    return std::nullopt;
  }
  auto start = label.get("/St").as_integer().value_or(1);
  // The page is at or past where the label begins; a count that would not
  // fit (a label said to begin far before the first page, or to start near
  // the largest number) stays where the label says it starts.
  constexpr auto kMax = std::numeric_limits<long long>::max();
  if (at->first >= page - kMax && start <= kMax - (page - at->first)) {
    start += page - at->first;
  }
  std::string own = "<<";
  for (const char* key : {"/S", "/P"}) {
    if (const auto& value = label.get(key); value.type != Value::Type::Null) {
      own += std::string(" ") + key + " " + document.bridge.text(value);
    }
  }
  return own + " /St " + std::to_string(start) + " >>";
}

std::string numbered(long long page, const std::string& label) { return " " + std::to_string(page) + " " + label; }

}  // namespace

void PageLabels::append(const AppendedDocument& document) {
  const auto count = static_cast<long long>(document.pages.size());
  const auto first = static_cast<long long>(document.first_page);
  if (count == 0) {
    return;
  }
  const auto& values = document.values;
  const auto& tree = values.catalog().get("/PageLabels");
  if (values.resolved(tree).type == Value::Type::Null) {
    numbers_ += numbered(first, "<< /S /D /St " + std::to_string(first + 1) + " >>");
    return;
  }
  any_ = true;
  Labels labels;
  for_each_entry(values, tree, "/Nums", [&](Value&& page, Value&& label) {
    if (page.type == Value::Type::Integer) {
      labels.emplace(page.integer, std::move(label));
    }
  });
  // Its first page's label, or where it has none the numbering a document
  // without labels would have; then each label that begins on a later page.
  const auto label = label_of_page(labels, 0, document);
  numbers_ += numbered(first, label ? *label : "<< /St " + std::to_string(first + 1) + " >>");
  for (auto at = labels.upper_bound(0); at != labels.end() && at->first < count; ++at) {
    if (const auto later = label_of_page(labels, at->first, document)) {
      numbers_ += numbered(at->first + first, *later);
    }
  }
}

void PageLabels::finish(Catalog& catalog) {
  if (any_) {
    catalog.entries["/PageLabels"] = pdf::reference_text(output_.write_text("<< /Nums [" + numbers_ + " ] >>"));
  }
}

}  // namespace folder_merge
