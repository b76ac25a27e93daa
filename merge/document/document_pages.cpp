#include "document/document_pages.hpp"

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace folder_merge {
namespace {

using pdf::is_reference;
using pdf::Value;
// Shared by the kids of a node, as they are walked.
using Attributes = std::array<Value, kInheritable.size()>;
using Inherited = std::shared_ptr<const Attributes>;
using ObjectId = std::pair<long long, int>;

// A direct node (the root alone may be one) is told apart from every object.
ObjectId id_of(const Value& reference) {
  return reference.type == Value::Type::Reference ? ObjectId{reference.integer, reference.generation} : ObjectId{0, -1};
}

// A page's /Annots as DocumentPage keeps it: an array without the
// annotations kept as objects of their own, copied without them.
Value own_annotations(const Value& stored) {
  if (stored.type != Value::Type::Array) {
    return stored;
  }
  Value own;
  own.type = Value::Type::Array;
  std::copy_if(stored.items.begin(), stored.items.end(), std::back_inserter(own.items),
               [](const Value& item) { return item.type != Value::Type::Reference; });
  return own;
}

// A kid with /Kids is a node, any other a page; but one of /Type /Page is a
// page whatever it holds, as viewers read it.
bool is_node(const Value& object) {
  return object.get("/Kids").type != Value::Type::Null && !object.get("/Type").is_name("/Page");
}

Value letter_size() {
  Value box;
  box.type = Value::Type::Array;
  for (const long long bound : {0, 0, 612, 792}) {
    Value number;
    number.type = Value::Type::Integer;
    number.integer = bound;
    box.items.push_back(number);
  }
  return box;
}

class Walk {
 public:
  explicit Walk(const pdf::DocumentValues& values) : values_(values) {}

  DocumentPages pages() {
    DocumentPages found;
    found.root = values_.catalog().get("/Pages");
    std::vector<std::pair<Value, Inherited>> todo;
    Value root;
    if (found.root.type == Value::Type::Dictionary) {
      root = found.root;  // a direct node, which viewers read all the same
    } else if (const bool read = values_.dictionary(found.root, root); !read || !is_node(root)) {
      // No tree to walk: the pages are those outside it, as viewers
      // recover them; where the root cannot be read, a page whose /Parent
      // it is among them.
      if (!read && is_reference(found.root)) {
        nodes_.insert(id_of(found.root));
      }
      outside(Value{}, found);
      if (found.pages.empty() && !read && is_reference(found.root)) {
        throw std::runtime_error("its page tree (object " + std::to_string(found.root.integer) + " " +
                                 std::to_string(found.root.generation) + ") is not in the file, and no page is");
      }
      return found;
    }
    node(found.root, root, std::make_shared<Attributes>(), todo);
    std::size_t missing = 0;
    while (!todo.empty()) {
      auto [reference, inherited] = std::move(todo.back());
      todo.pop_back();
      Value object;
      // (A page may be kept in a /Kids itself, as a direct dictionary.)
      const bool direct = reference.type == Value::Type::Dictionary;
      const bool dictionary = direct ? (object = reference, true) : values_.dictionary(reference, object);
      if (dictionary && is_node(object)) {
        node(reference, object, std::move(inherited), todo);
      } else if (dictionary) {
        page(reference, object, inherited, found.pages);
      } else if (is_reference(reference) && object.type == Value::Type::Null) {
        // Not in the file, or cut short: what the reader cannot read.
        ++missing;
      }
    }
    if (found.pages.empty() && promises_pages(root)) {
      outside(root, found);
    }
    if (missing > 0 && !found.outside_tree) {
      throw std::runtime_error(std::to_string(missing) + " of the " + std::to_string(missing + found.pages.size()) +
                               " pages its page tree lists are not in the file (cut short, or objects gone)");
    }
    return found;
  }

 private:
  void node(const Value& reference, const Value& node, Inherited inherited,
            std::vector<std::pair<Value, Inherited>>& todo) {
    const auto& kids = node.get("/Kids");
    if (!nodes_.insert(id_of(reference)).second) {
      return;  // a loop, cut here
    }
    std::shared_ptr<Attributes> own;
    for (std::size_t i = 0; i < kInheritable.size(); ++i) {
      if (const auto& value = node.get(kInheritable[i]); value.type != Value::Type::Null) {
        if (!own) {
          own = std::make_shared<Attributes>(*inherited);
        }
        (*own)[i] = value;
      }
    }
    if (own) {
      inherited = std::move(own);
    }
    for (auto kid = kids.items.rbegin(); kid != kids.items.rend(); ++kid) {
      todo.emplace_back(*kid, inherited);
    }
    if (is_reference(kids)) {
      todo.emplace_back(kids, inherited);  // a lone kid, its array damaged: one kid, as viewers read it
    }
  }

  static bool promises_pages(const Value& root) {
    const auto& kids = root.get("/Kids");
    const auto count = root.get("/Count").as_integer();
    return kids.type != Value::Type::Array || !kids.items.empty() || (count && *count > 0);
  }

  // The pages outside the tree, where it leads to none (see DocumentPages).
  void outside(const Value& root, DocumentPages& found) {
    auto inherited = std::make_shared<Attributes>();
    for (std::size_t i = 0; i < kInheritable.size(); ++i) {
      (*inherited)[i] = root.get(kInheritable[i]);
    }
    for (const auto& reference : values_.objects_in_file_order()) {
      Value object;
      if (nodes_.count(id_of(reference)) || !values_.dictionary(reference, object) || is_node(object)) {
        continue;
      }
      const auto& parent = object.get("/Parent");
      if (object.get("/Type").is_name("/Page") || (is_reference(parent) && nodes_.count(id_of(parent)))) {
        page(reference, object, inherited, found.pages);
      }
    }
    found.outside_tree = !found.pages.empty();
  }

  void page(const Value& reference, const Value& page, const Inherited& inherited, std::vector<DocumentPage>& pages) {
    const bool repeated = is_reference(reference) && !pages_.insert(id_of(reference)).second;
    DocumentPage found{reference, page.get("/Parent"), own_annotations(page.get("/Annots")), {},
                       page.get("/Type").is_name("/Page") && page.get("/Kids").type == Value::Type::Null,
                       repeated};
    for (std::size_t i = 0; i < kInheritable.size(); ++i) {
      const auto& value = (*inherited)[i];
      if (value.type != Value::Type::Null && page.get(kInheritable[i]).type == Value::Type::Null) {
        found.inherited.emplace_back(kInheritable[i], value);
      }
    }
    if (page.get("/MediaBox").type == Value::Type::Null &&
        std::none_of(found.inherited.begin(), found.inherited.end(),
                     [](const auto& key) { return key.first == "/MediaBox"; })) {
      // A page must say its size; one that does not is shown as viewers
      // show it, a letter page.
      found.inherited.emplace_back("/MediaBox", letter_size());
    }
    pages.push_back(std::move(found));
  }

  const pdf::DocumentValues& values_;
  std::set<ObjectId> nodes_;
  std::set<ObjectId> pages_;
};

}  // namespace

DocumentPages document_pages(const pdf::DocumentValues& values) { return Walk(values).pages(); }

}  // namespace folder_merge
