/*
 * Walks a page tree depth first from the catalog's /Pages and lists its pages in reading order,
 * each with the attributes it lacks and a node above it has. A stack of kids still to visit drives
 * the walk: node() adds to it, page() records a result. Anything irregular clears as_stored_ but
 * does not end the walk, which goes on with what it can still read.
 */
#include "document_pages.hpp"

#include <memory>
#include <set>
#include <utility>

namespace folder_merge {
namespace {

using pdf::Value;
// Shared by the kids of a node, as they are walked.
using Attributes = std::array<Value, kInheritable.size()>;
using Inherited = std::shared_ptr<const Attributes>;
using ObjectId = std::pair<long long, int>;

ObjectId id_of(const Value& reference) { return {reference.integer, reference.generation}; }

// qpdf's rule: a kid with /Kids is a node, any other a page.
bool is_node(const Value& object) { return object.get("/Kids").type != Value::Type::Null; }

// Good for one walk: the sets of visited objects and as_stored_ are not reset.
class Walk {
 public:
  explicit Walk(const pdf::DocumentValues& values) : values_(values) {}

  DocumentPages pages() {
    DocumentPages found;
    found.root = values_.catalog().get("/Pages");
    Value root;
    found.as_stored = values_.stored_dictionary(found.root, root) && root.get("/Parent").type == Value::Type::Null;
    root = values_.resolved(found.root);
    // Without a usable root the result has no pages, though its root is still filled in.
    if (found.root.type != Value::Type::Reference || !is_node(root)) {
      found.as_stored = false;
      return found;
    }
    std::vector<std::pair<Value, Inherited>> todo{{found.root, std::make_shared<Attributes>()}};
    while (!todo.empty()) {
      // Moved out before the pop, as node() pushes onto the same vector and could move its
      // elements.
      auto [reference, inherited] = std::move(todo.back());
      todo.pop_back();
      Value object;
      if (!values_.stored_dictionary(reference, object)) {
        as_stored_ = false;
        object = values_.resolved(reference);
      }
      if (reference.type != Value::Type::Reference || object.type != Value::Type::Dictionary) {
        as_stored_ = false;
      } else if (is_node(object)) {
        node(reference, object, std::move(inherited), todo);
      } else {
        page(reference, object, inherited, found.pages);
      }
    }
    found.as_stored = found.as_stored && as_stored_ && !found.pages.empty();
    return found;
  }

 private:
  void node(const Value& reference, const Value& node, Inherited inherited,
            std::vector<std::pair<Value, Inherited>>& todo) {
    const auto& kids = node.get("/Kids");
    if (!node.get("/Type").is_name("/Pages") || kids.type != Value::Type::Array) {
      as_stored_ = false;
    }
    // Marked before its kids are queued, so a tree where A holds B and B holds A stops at the
    // second A.
    if (!nodes_.insert(id_of(reference)).second) {
      as_stored_ = false;  // a loop, cut here
      return;
    }
    // Copied only when this node sets something; otherwise the kids share the array from above.
    // With /MediaBox on the root and /Rotate on one node, that node's kids get both and its
    // siblings' kids only /MediaBox.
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
    // Pushed last to first, as the stack gives back the newest: for kids A, B, C, A is taken first
    // and all below it is done before B.
    for (auto kid = kids.items.rbegin(); kid != kids.items.rend(); ++kid) {
      todo.emplace_back(*kid, inherited);
    }
  }

  void page(const Value& reference, const Value& page, const Inherited& inherited, std::vector<DocumentPage>& pages) {
    if (!page.get("/Type").is_name("/Page")) {
      as_stored_ = false;
    }
    if (!pages_.insert(id_of(reference)).second) {
      as_stored_ = false;  // qpdf makes a copy of a page listed twice
      return;
    }
    DocumentPage found{reference, page.get("/Parent"), page.get("/Annots"), {}};
    for (std::size_t i = 0; i < kInheritable.size(); ++i) {
      const auto& value = (*inherited)[i];
      // The page's own value wins: one with its own /Rotate, under a node with /Rotate and
      // /MediaBox, is given only /MediaBox.
      if (value.type != Value::Type::Null && page.get(kInheritable[i]).type == Value::Type::Null) {
        found.inherited.emplace_back(kInheritable[i], value);
      }
    }
    pages.push_back(std::move(found));
  }

  const pdf::DocumentValues& values_;
  std::set<ObjectId> nodes_;
  std::set<ObjectId> pages_;
  bool as_stored_ = true;
};

}  // namespace

DocumentPages document_pages(const pdf::DocumentValues& values) { return Walk(values).pages(); }

}  // namespace folder_merge
