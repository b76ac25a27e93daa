// The interactive forms of all merged documents as one form: every field
// keeps a unique name, its value, and the fonts and other resources its own
// document meant, and each document's fields look as they did alone.
#pragma once

#include "parts/document_part.hpp"
#include "parts/resource_names.hpp"
#include "parts/unique_name.hpp"
#include "parts/widget_looks.hpp"

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace folder_merge {

class FormFields final : public DocumentPart {
 public:
  explicit FormFields(pdf::MergedObjects& merged) : merged_(merged) {}

  // Makes the document's top-level field names unique among all documents
  // so far, and takes its form, and the widgets on its pages, into the
  // merged form.
  void append(const AppendedDocument& document) override;

  // Completes the merged form, and decides who draws the fields whose
  // documents asked the viewer to.
  void finish(Catalog& catalog) override;

 private:
  using ObjectId = std::pair<long long, int>;

  // Where the resource names of a field's default appearance are looked up:
  // a /DR as the document has it, the names each of its kinds defines, and
  // what its names are called in the merged /DR.
  struct Scope {
    pdf::Value resources;  // as stored: a reference or a dictionary
    std::map<std::string, std::set<std::string>> names;
    ResourceRenames renames;
  };

  // A field, a widget, or both in one, of the document being appended.
  struct Node {
    pdf::Value object;      // a reference, or (in a /Kids array) a dictionary
    pdf::Value dictionary;  // what it is
  };

  void rename_top_fields(const pdf::Value& fields);
  // The form's fields into the merged form, with what leads to them.
  void adopt_fields(const pdf::Value& form, const Scope& document);
  // The document's widgets that no field leads to; all of its widgets.
  std::vector<Node> adopt_widgets(const Scope& document, bool& own_look);
  void hold_viewer_drawn(const std::vector<Node>& widgets, const pdf::Value& form);
  std::string written_look(const ViewerLook& look, std::map<std::string, int>& streams);
  // The scope of a /DR of the document, merged into the merged /DR the first time.
  const Scope& scope_of(const pdf::Value& resources);
  // What a resource name of a field in `scope` is called in the merged /DR.
  // A name that its scope does not define meant nothing there: it must not
  // come to mean another document's resource of that name.
  std::string merged_name(const Scope& scope, const std::string& kind, const std::string& name);
  // `default_appearance`, when given, is the field's /DA, which it takes
  // over from its form.
  void adopt(const pdf::Value& field, const Scope& document, std::optional<pdf::Value> default_appearance = {});
  // The node `object` is, once: none for what is no dictionary, or was met before.
  std::optional<Node> node(const pdf::Value& object);

  pdf::MergedObjects& merged_;
  bool any_form_ = false;
  std::string fields_;             // of the merged /AcroForm, written out
  std::string calculation_order_;  // its /CO
  ResourceDictionary resources_;   // its /DR
  UniqueNames<> field_names_;      // top-level field names
  std::map<ObjectId, Scope> scopes_;  // by /DR object, of the document appended
  std::list<Scope> direct_scopes_;    // of /DR dictionaries that are no objects of their own
  const Scope no_resources_{};
  std::set<ObjectId> seen_;  // the document's fields and widgets met
  // Widgets of documents that asked the viewer to draw them: whether they
  // keep their stored look (and state), or take the look viewers give them
  // (none where the merge cannot draw it), is known at the end.
  struct ViewerDrawn {
    std::shared_ptr<pdf::HeldObject> widget;
    std::optional<ViewerLook> look;
  };
  std::vector<ViewerDrawn> left_to_viewer_;
  const AppendedDocument* appended_ = nullptr;  // while one is appended
  bool any_asks_viewer_ = false;
  bool any_own_look_ = false;  // a document that did not ask has fields drawn by its producer
};

}  // namespace folder_merge
