#include "parts/outline.hpp"

#include <set>
#include <utility>

namespace folder_merge {
namespace {

// What an item says of itself; the links between items are made anew.
constexpr const char* kItemKeys[] = {"/Title", "/Dest", "/A", "/C", "/F", "/SE"};

// Deeper than any real outline; a bound for damaged ones.
constexpr int kMaxDepth = 256;

// The items from `first` on, each with its kids, as plain data of the
// merged document: what each says of itself read as the reader's values,
// the objects it refers to left unread (written with the document).
QPDFObjectHandle items_as_data(const AppendedDocument& document, const pdf::Value& first,
                               std::set<std::pair<long long, int>>& seen, int depth) {
  using pdf::Value;
  auto items = QPDFObjectHandle::newArray();
  for (auto next = first; depth < kMaxDepth;) {
    if (next.type == Value::Type::Reference && !seen.emplace(next.integer, next.generation).second) {
      break;
    }
    const auto item = document.values.resolved(next);
    if (item.type != Value::Type::Dictionary) {
      break;
    }
    auto data = QPDFObjectHandle::newDictionary();
    for (const char* key : kItemKeys) {
      if (const auto& value = item.get(key); value.type != Value::Type::Null) {
        data.replaceKey(key, document.bridge.import(value));
      }
    }
    const auto count = item.get("/Count").as_integer();
    data.replaceKey("/Open", QPDFObjectHandle::newBool(!count || *count >= 0));
    data.replaceKey("/Kids", items_as_data(document, item.get("/First"), seen, depth + 1));
    items.appendItem(data);
    next = item.get("/Next");
  }
  return items;
}

// Builds real outline items in `output` from such data, as children of
// `parent`, after `previous` (null when they are the first). Returns the
// last item made, or `previous` when there were none; adds to `visible` how
// many items show under `parent` when it is open.
QPDFObjectHandle build_items(QPDF& output, QPDFObjectHandle data, QPDFObjectHandle parent,
                             QPDFObjectHandle previous, int& visible) {
  for (auto& entry : data.aitems()) {
    auto item = output.makeIndirectObject(QPDFObjectHandle::newDictionary());
    for (const char* key : kItemKeys) {
      if (entry.hasKey(key)) {
        item.replaceKey(key, entry.getKey(key));
      }
    }
    item.replaceKey("/Parent", parent);
    if (previous.isNull()) {
      parent.replaceKey("/First", item);
    } else {
      previous.replaceKey("/Next", item);
      item.replaceKey("/Prev", previous);
    }
    parent.replaceKey("/Last", item);
    previous = item;

    int below = 0;
    build_items(output, entry.getKey("/Kids"), item, QPDFObjectHandle::newNull(), below);
    const bool open = entry.getKey("/Open").getBoolValue();
    if (below > 0) {
      item.replaceKey("/Count", QPDFObjectHandle::newInteger(open ? below : -below));
    }
    visible += 1 + (open ? below : 0);
  }
  return previous;
}

// Makes the links of the document's own items (plain data) go where they
// went in it.
void follow_targets(QPDFObjectHandle items, const NamedDestinations& destinations, int depth) {
  for (auto& item : items.aitems()) {
    pdf::follow_destinations(item, [&](const std::string& name) { return destinations.renamed(name); });
    if (depth < kMaxDepth) {
      follow_targets(item.getKey("/Kids"), destinations, depth + 1);
    }
  }
}

}  // namespace

void Outline::append(const AppendedDocument& document) {
  const auto outlines = document.values.resolved(document.values.catalog().get("/Outlines"));
  auto own_items = QPDFObjectHandle::newArray();
  if (outlines.type == pdf::Value::Type::Dictionary) {
    std::set<std::pair<long long, int>> seen;
    own_items = items_as_data(document, outlines.get("/First"), seen, 0);
    follow_targets(own_items, destinations_, 0);
  }
  if (document.pages.empty()) {
    add(own_items);  // nothing to open: what bookmarks it has stay as they are
    return;
  }
  // An item for the document, closed over its own bookmarks, so that the
  // outline reads as a list of the merged files first.
  auto item = QPDFObjectHandle::newDictionary();
  item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(document.title));
  const auto none = QPDFObjectHandle::newNull();
  item.replaceKey("/Dest", QPDFObjectHandle::newArray({document.bridge.own(document.pages.front()),
                                                        QPDFObjectHandle::newName("/XYZ"), none, none, none}));
  item.replaceKey("/Open", QPDFObjectHandle::newBool(false));
  item.replaceKey("/Kids", own_items);
  add(QPDFObjectHandle::newArray({item}));
}

void Outline::add(QPDFObjectHandle items) {
  if (items.getArrayNItems() == 0) {
    return;
  }
  if (outlines_.isNull()) {
    outlines_ = output_.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
  }
  last_item_ = build_items(output_, items, outlines_, last_item_, visible_items_);
}

void Outline::finish(QPDFObjectHandle catalog) {
  if (!outlines_.isNull()) {
    outlines_.replaceKey("/Count", QPDFObjectHandle::newInteger(visible_items_));
    catalog.replaceKey("/Outlines", outlines_);
  }
}

}  // namespace folder_merge
