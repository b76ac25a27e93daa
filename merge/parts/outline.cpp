#include "parts/outline.hpp"
#include "pdf/syntax/text_string.hpp"

#include <set>
#include <utility>
#include <vector>

namespace folder_merge {
namespace {

using Item = Outline::Item;
using pdf::Value;

// What an item says of itself; the links between items are made anew.
constexpr const char* kItemKeys[] = {"/Title", "/Dest", "/A", "/C", "/F", "/SE"};

using pdf::reference_text;

// The items from `first` on, each with its kids, as read: the objects
// they refer to are left unread (written with the document), and their
// links go to the destinations as the merged document names them.
std::vector<Item> read_items(const AppendedDocument& document, const NamedDestinations& destinations,
                             const Value& first, std::set<std::pair<long long, int>>& seen, int depth) {
  std::vector<Item> items;
  for (auto next = first; depth < kMaxTreeDepth;) {
    if (next.type == Value::Type::Reference && !seen.emplace(next.integer, next.generation).second) {
      break;
    }
    const auto item = document.values.resolved(next);
    if (item.type != Value::Type::Dictionary) {
      break;
    }
    Value own;
    own.type = Value::Type::Dictionary;
    for (const char* key : kItemKeys) {
      if (const auto& value = item.get(key); value.type != Value::Type::Null) {
        own.entries.emplace_back(key, value);
      }
    }
    pdf::follow_destinations(own, [&](const std::string& name) { return destinations.renamed(name); });
    std::string keys;
    for (const auto& [key, value] : own.entries) {
      keys += " " + key + " " + document.bridge.text(value);
    }
    const auto count = item.get("/Count").as_integer();
    items.push_back({std::move(keys), !count || *count >= 0,
                     read_items(document, destinations, item.get("/First"), seen, depth + 1)});
    next = item.get("/Next");
  }
  return items;
}

std::vector<int> reserved(pdf::MergedObjects& output, std::size_t count) {
  std::vector<int> numbers(count);
  for (auto& number : numbers) {
    number = output.reserve();
  }
  return numbers;
}

// The links to an item's kids, numbered `kids`, of which `below` show when
// it is open.
std::string kid_links(const Item& item, const std::vector<int>& kids, int below) {
  if (kids.empty()) {
    return "";
  }
  std::string text = " /First " + reference_text(kids.front()) + " /Last " + reference_text(kids.back());
  if (below > 0) {
    text += " /Count " + std::to_string(item.open ? below : -below);
  }
  return text;
}

// Writes `items`, numbered `numbers`, and theirs, as kids of item `parent`;
// returns how many of them show when it is open.
int write_items(pdf::MergedObjects& output, const std::vector<Item>& items, const std::vector<int>& numbers,
                int parent) {
  int visible = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    const auto kids = reserved(output, item.kids.size());
    const int below = write_items(output, item.kids, kids, numbers[i]);
    std::string text = "<<" + item.keys + " /Parent " + reference_text(parent);
    if (i > 0) {
      text += " /Prev " + reference_text(numbers[i - 1]);
    }
    if (i + 1 < items.size()) {
      text += " /Next " + reference_text(numbers[i + 1]);
    }
    output.write_text(numbers[i], text + kid_links(item, kids, below) + " >>");
    visible += 1 + (item.open ? below : 0);
  }
  return visible;
}

}  // namespace

void Outline::append(const AppendedDocument& document) {
  const auto outlines = document.values.resolved(document.values.catalog().get("/Outlines"));
  std::vector<Item> own_items;
  if (outlines.type == Value::Type::Dictionary) {
    std::set<std::pair<long long, int>> seen;
    own_items = read_items(document, destinations_, outlines.get("/First"), seen, 0);
  }
  if (document.pages.empty()) {
    // Nothing to open: what bookmarks it has stay as they are.
    for (const auto& item : own_items) {
      add_top(item);
    }
    return;
  }
  // An item for the document, closed over its own bookmarks, so that the
  // outline reads as a list of the merged files first.
  const auto title = pdf::text_string_bytes(document.title);
  const auto page = document.bridge.number(document.pages.front());
  add_top({" /Title " + pdf::text_of(pdf::hex_string(title)) + " /Dest [" +
               reference_text(page) + " /XYZ null null null]",
           false, std::move(own_items)});
}

void Outline::add_top(const Item& item) {
  if (outlines_ == 0) {
    outlines_ = output_.reserve();
  }
  const int number = output_.reserve();
  const auto kids = reserved(output_, item.kids.size());
  const int below = write_items(output_, item.kids, kids, number);
  if (last_) {
    output_.write_text(last_, last_text_ + " /Next " + reference_text(number) + " >>");
  } else {
    first_ = number;
  }
  last_text_ = "<<" + item.keys + " /Parent " + reference_text(outlines_) +
               (last_ ? " /Prev " + reference_text(last_) : std::string()) + kid_links(item, kids, below);
  last_ = number;
  visible_items_ += 1 + (item.open ? below : 0);
}

void Outline::finish(Catalog& catalog) {
  if (!last_) {
    return;
  }
  output_.write_text(last_, last_text_ + " >>");
  output_.write_text(outlines_, "<< /Type /Outlines /First " + reference_text(first_) + " /Last " +
                                    reference_text(last_) + " /Count " + std::to_string(visible_items_) + " >>");
  catalog.entries["/Outlines"] = reference_text(outlines_);
}

}  // namespace folder_merge
