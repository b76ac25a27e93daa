// The logical structure (tags) of all tagged documents as one structure
// tree, so that the merged document reads to a screen reader, and passes an
// accessibility check, as its parts did: headings, reading order, tables,
// alternate texts and the language of each part.
#pragma once

#include "parts/document_part.hpp"
#include "parts/unique_name.hpp"
#include "pdf/syntax/object_id.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace folder_merge {

class StructureTree final : public DocumentPart {
 public:
  explicit StructureTree(pdf::MergedObjects& output) : output_(output) {}

  // Of the entries of a merged role or class map: a digest of each entry's
  // content, and the number the next rename of a name tries first.
  struct MapEntries {
    std::map<std::string, std::optional<std::string>> digests;
    std::map<std::string, int> next_number;
  };

  // Notes the document's language and whether it asks viewers to show its
  // title. When it is tagged, puts the document's top-level elements under one element of its own
  // (its own top element when that is a /Document already) after those of
  // earlier documents, and gives its pages, annotations and form XObjects
  // parent tree keys that follow on from theirs. Role and class names that
  // mean something else in an earlier document, and IDs that one uses
  // already, are renamed, with the document's elements following. A damaged
  // tree is kept as far as it holds together: loops are cut, parents set
  // anew, entries that lead nowhere dropped. An untagged document's pages
  // lose parent tree keys that lead nowhere in it.
  void append(const AppendedDocument& document) override;

  // The merged structure tree, /MarkInfo, and the documents' /Lang when they
  // all agree.
  void finish(Catalog& catalog) override;

 private:
  using Renames = std::map<std::string, std::string>;

  // The document's language and whether it asks viewers to show its title.
  void note_settings(const pdf::DocumentValues& values);
  void move_parent_keys(const pdf::DocumentBridge& bridge, bool tagged, long long offset);
  Renames merge_roles(const pdf::Value& own_roles, const AppendedDocument& document);
  // A structure element of the document: as the reader reads it, and the
  // reference to it; null for one written within another object, which
  // `path` then finds in the /K of the object it is written in (an index
  // in each /K array down from there).
  struct Element {
    pdf::Value value;
    pdf::Value reference;
    std::vector<std::size_t> path = {};
  };
  std::vector<Element> top_elements(const pdf::Value& tree,
                                    const AppendedDocument& document) const;
  void place_top(const std::vector<Element>& elements, const pdf::Value& holder, const pdf::Value& own_roles,
                 const AppendedDocument& document);
  void adopt(const std::vector<Element>& elements, const pdf::Value& holder, const Renames& roles,
             const Renames& classes, const AppendedDocument& document);
  // An element being adopted, with the parent it gets, and the object it is
  // written in (itself, when it is one of its own).
  struct Adoption {
    Element element;
    pdf::Value parent;
    pdf::Value holder;
  };
  // The element is written with `key` changed to `value` (null drops it).
  void change(const Adoption& adoption, const char* key, pdf::Value value, const AppendedDocument& document);
  // The /K of the object an element written within another is written in,
  // as it is being changed.
  pdf::Value& kids_written_in(const pdf::Value& holder, const AppendedDocument& document);
  // Writes the new /Document element of the document being appended.
  void write_document_element(const AppendedDocument& document);
  void rename_keys(const Adoption& adoption, const Renames& roles, const Renames& classes,
                   const AppendedDocument& document);
  void take_kids(const Adoption& adoption, std::vector<Adoption>& todo, const AppendedDocument& document);
  // The unique ID the element takes in the merged document, when it has an
  // ID; none when that is the one it has.
  std::optional<pdf::Value> unique_id(const Element& element, const AppendedDocument& document);
  std::optional<std::string> entry_text(const pdf::Value& value, const AppendedDocument& document);
  long long append_parent_tree(const pdf::Value& tree, long long offset, const AppendedDocument& document);

  pdf::MergedObjects& output_;
  int root_ = 0;  // the merged file's number of the merged /StructTreeRoot, once a document is tagged
  std::vector<int> tops_;                                // the merged file's numbers of each tagged document's top element
  // The merged parent tree's entries, key and value, in key order, as text:
  // its values are objects of their documents (or arrays of them), known by
  // their merged numbers, where stand-ins for each would cost more memory
  // than the rest of a merge of tagged documents.
  std::string parent_tree_;
  long long next_key_ = 0;
  // The merged role and class maps: each entry's value as the merged file's text.
  std::map<std::string, std::string> role_map_;
  std::map<std::string, std::string> class_map_;
  MapEntries role_entries_;
  MapEntries class_entries_;
  std::map<std::string, std::string> ids_;  // each element with an ID, as the merged file's reference to it
  UniqueNames<> id_names_;
  pdf::Value language_;  // of the document being appended, when it has one
  std::set<std::string> languages_;
  bool any_without_language_ = false;
  bool display_title_ = false;
  bool suspects_ = false;
  std::set<pdf::ObjectId> adopted_;  // the elements of the document being appended, by object
  // Of the document being appended: the /K of each object that holds
  // elements written within it, as changed; the holder of its top-level
  // elements; and the new /Document element made for them (0 for none),
  // with its /K.
  std::map<pdf::ObjectId, pdf::Value> kids_written_;
  pdf::Value tree_holder_;
  int document_element_ = 0;
  pdf::Value document_kids_;
};

}  // namespace folder_merge
