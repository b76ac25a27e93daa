// The interactive forms of all merged documents as one form: every field
// keeps a unique name, its value, and the fonts and other resources its own
// document meant, and each document's fields look as they did alone.
#pragma once

#include "parts/document_part.hpp"
#include "parts/resource_names.hpp"
#include "parts/unique_name.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace folder_merge {

class FormFields final : public DocumentPart {
 public:
  explicit FormFields(pdf::MergedObjects& merged) : merged_(merged), output_(merged.pdf()) {}


  // Makes the document's top-level field names unique among all documents
  // so far, and takes its form, and the widgets on its pages, into the
  // merged form.
  void append(const AppendedDocument& document) override;

  // Completes the merged form, and decides who draws the fields whose
  // documents asked the viewer to.
  void finish(QPDFObjectHandle catalog) override;

 private:
  // Where the resource names of a field's default appearance are looked up:
  // a /DR as copied, and what its names are called in the merged /DR.
  struct Scope {
    QPDFObjectHandle resources;
    ResourceRenames renames;
  };

  void rename_top_fields(QPDFObjectHandle fields, const pdf::DocumentBridge& bridge);
  // The form's fields into the merged form, with what leads to them.
  void adopt_fields(QPDFObjectHandle form, const Scope& document, std::set<QPDFObjGen>& seen);
  void hold_viewer_drawn(const std::vector<QPDFObjectHandle>& widgets, const pdf::DocumentBridge& bridge);
  // The scope of a /DR of the document, merged into the merged /DR the first time.
  const Scope& scope_of(QPDFObjectHandle resources);
  // What a resource name of a field in `scope` is called in the merged /DR.
  // A name that its scope does not define meant nothing there: it must not
  // come to mean another document's resource of that name.
  std::string merged_name(const Scope& scope, const std::string& kind, const std::string& name);
  void adopt(QPDFObjectHandle field, const Scope& document, std::set<QPDFObjGen>& seen);

  pdf::MergedObjects& merged_;
  QPDF& output_;
  QPDFObjectHandle form_ = QPDFObjectHandle::newNull();  // the merged /AcroForm, once a document has one
  ResourceDictionary resources_;                        // its /DR
  std::vector<QPDFObjectHandle> calculation_order_;     // its /CO
  UniqueNames<> field_names_;                           // top-level field names
  std::map<QPDFObjGen, Scope> scopes_;                  // by /DR object, of the document appended
  const Scope no_resources_{QPDFObjectHandle::newNull(), {}};
  // Text and choice widgets of documents that asked the viewer to draw
  // them, and option buttons there that show another choice than their
  // field's: whether they keep their stored look (or state) is known at the
  // end.
  std::vector<std::shared_ptr<pdf::HeldObject>> left_to_viewer_;
  std::list<Scope> direct_scopes_;  // of /DR dictionaries that are no objects of their own
  const AppendedDocument* appended_ = nullptr;  // while one is appended
  bool any_asks_viewer_ = false;
  bool any_own_look_ = false;  // a document that did not ask has fields drawn by its producer
};

}  // namespace folder_merge
