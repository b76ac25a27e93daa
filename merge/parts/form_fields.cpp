#include "parts/form_fields.hpp"

#include <qpdf/QPDFFormFieldObjectHelper.hh>

#include <utility>

namespace folder_merge {
namespace {

bool is_widget(QPDFObjectHandle annotation) {
  return annotation.isDictionary() && annotation.getKey("/Subtype").isNameAndEquals("/Widget");
}

// A widget's appearance streams: normal, rollover and down, each one stream
// or one for each state.
std::vector<QPDFObjectHandle> appearance_streams(QPDFObjectHandle widget) {
  std::vector<QPDFObjectHandle> streams;
  auto appearances = widget.getKey("/AP");
  if (!appearances.isDictionary()) {
    return streams;
  }
  for (auto& [kind, appearance] : appearances.ditems()) {
    if (appearance.isStream()) {
      streams.push_back(appearance);
    } else if (appearance.isDictionary()) {
      for (auto& [state, stream] : appearance.ditems()) {
        if (stream.isStream()) {
          streams.push_back(stream);
        }
      }
    }
  }
  return streams;
}

// The field a widget shows: the widget itself when the two are one
// dictionary, else its parent.
QPDFObjectHandle field_of(QPDFObjectHandle widget) {
  auto parent = widget.getKey("/Parent");
  return widget.hasKey("/T") || !parent.isDictionary() ? widget : parent;
}

// Whether an option button shows itself chosen (/AS) though its field's
// value (/V) is another choice. Viewers that draw the fields of a form that
// asks them to show it chosen only when the value is its state too.
bool shows_other_choice(QPDFObjectHandle widget, QPDFFormFieldObjectHelper& field) {
  auto shown = widget.getKey("/AS");
  auto value = field.getValue();
  return shown.isName() && shown.getName() != "/Off" && !(value.isName() && value.getName() == shown.getName());
}

}  // namespace

void FormFields::append(const AppendedDocument& appended) {
  const auto& values = appended.values;
  const auto form_value = values.resolved(values.catalog().get("/AcroForm"));
  if (form_value.type != pdf::Value::Type::Dictionary ||
      values.resolved(form_value.get("/Fields")).type != pdf::Value::Type::Array) {
    return;  // widgets of a document without a form stay what they were there
  }
  auto form = appended.source.get().getRoot().getKey("/AcroForm");
  rename_top_fields(form.getKey("/Fields"), appended.bridge);
  appended_ = &appended;
  scopes_.clear();  // of one document
  direct_scopes_.clear();
  if (form_.isNull()) {
    form_ = output_.makeIndirectObject(QPDFObjectHandle::parse("<< /Fields [] >>"));
  }
  const auto& document = scope_of(form.getKey("/DR"));
  std::set<QPDFObjGen> seen;
  adopt_fields(form, document, seen);

  // Widgets that no field leads to are shown all the same.
  std::vector<QPDFObjectHandle> widgets;
  bool own_look = false;
  for (std::size_t i = 0; i < appended.annotations.size(); ++i) {
    // A direct array is the page's own, changed where it is.
    const auto& stored = appended.annotations[i];
    auto annotations = stored.type == pdf::Value::Type::Reference ? values.object_handle(stored)
                                                                  : values.object_handle(appended.pages[i]).getKey("/Annots");
    if (!annotations.isArray()) {
      continue;
    }
    for (auto& annotation : annotations.aitems()) {
      if (is_widget(annotation)) {
        if (annotation.isIndirect() && !seen.count(annotation.getObjGen())) {
          adopt(annotation, document, seen);
        }
        own_look = own_look || annotation.hasKey("/AP");
        widgets.push_back(annotation);
      }
    }
  }
  auto order = form.getKey("/CO");
  if (order.isArray()) {
    for (auto& field : order.aitems()) {
      calculation_order_.push_back(appended.bridge.import(field));
    }
  }
  auto asks = form.getKey("/NeedAppearances");
  if (asks.isBool() && asks.getBoolValue()) {
    any_asks_viewer_ = true;
    hold_viewer_drawn(widgets, appended.bridge);
  } else {
    any_own_look_ = any_own_look_ || own_look;
  }
}

// A full field name is its top-level field's name and below, so unique
// top-level names keep every field apart.
void FormFields::rename_top_fields(QPDFObjectHandle fields, const pdf::DocumentBridge& bridge) {
  for (auto& field : fields.aitems()) {
    auto name = field.isDictionary() ? field.getKey("/T") : QPDFObjectHandle::newNull();
    if (name.isString()) {
      const auto wanted = name.getUTF8Value();
      const auto unique = field_names_.take(wanted);
      if (unique != wanted) {
        bridge.set(field, "/T", QPDFObjectHandle::newUnicodeString(unique));
      }
    }
  }
}

// The document's defaults would not reach its fields from the merged form:
// its top-level fields take them over.
void FormFields::adopt_fields(QPDFObjectHandle form, const Scope& document, std::set<QPDFObjGen>& seen) {
  const auto& bridge = appended_->bridge;
  auto default_appearance = form.getKey("/DA");
  auto default_quadding = form.getKey("/Q");
  auto fields = form_.getKey("/Fields");
  for (auto& field : form.getKey("/Fields").aitems()) {
    if (!field.isDictionary() || !field.isIndirect() || seen.count(field.getObjGen())) {
      continue;
    }
    if (default_appearance.isString() && !field.hasKey("/DA")) {
      bridge.set(field, "/DA", default_appearance);
    }
    if (default_quadding.isInteger() && default_quadding.getIntValue() != 0 && !field.hasKey("/Q")) {
      bridge.set(field, "/Q", default_quadding);
    }
    adopt(field, document, seen);
    fields.appendItem(bridge.import(field));
  }
}

// A document may ask viewers to draw its fields themselves, throwing away
// any appearance they have. In the merged file that request would apply to
// every document's fields; whether their stored look goes is known once
// every document is in.
void FormFields::hold_viewer_drawn(const std::vector<QPDFObjectHandle>& widgets, const pdf::DocumentBridge& bridge) {
  for (auto widget : widgets) {
    QPDFFormFieldObjectHelper field(field_of(widget));
    const auto type = field.getFieldType();
    if (!widget.isIndirect()) {
      continue;
    }
    if ((type == "/Tx" || type == "/Ch") && widget.getKey("/AP").isDictionary()) {
      left_to_viewer_.push_back(bridge.hold(widget, {"/AP"}));
    } else if (field.isRadioButton() && shows_other_choice(widget, field)) {
      left_to_viewer_.push_back(bridge.hold(widget, {"/AS", QPDFObjectHandle::newName("/Off")}));
    }
  }
}

const FormFields::Scope& FormFields::scope_of(QPDFObjectHandle resources) {
  if (!resources.isDictionary()) {
    return no_resources_;
  }
  const auto& bridge = appended_->bridge;
  auto merge = [&] { return resources_.merge(resources, [&](QPDFObjectHandle value) { return bridge.import(value); }); };
  if (!resources.isIndirect()) {
    return direct_scopes_.emplace_back(Scope{resources, merge()});
  }
  auto found = scopes_.find(resources.getObjGen());
  if (found == scopes_.end()) {
    found = scopes_.emplace(resources.getObjGen(), Scope{resources, merge()}).first;
  }
  return found->second;
}

std::string FormFields::merged_name(const Scope& scope, const std::string& kind, const std::string& name) {
  const auto kind_renames = scope.renames.find(kind);
  if (kind_renames != scope.renames.end()) {
    const auto to = kind_renames->second.find(name);
    if (to != kind_renames->second.end()) {
      return to->second;
    }
  }
  auto resources = scope.resources;
  auto own = resources.isDictionary() ? resources.getKey(kind) : QPDFObjectHandle::newNull();
  return own.isDictionary() && own.hasKey(name) ? name : resources_.name_for_missing(kind, name);
}

// Gives one field, and every field and widget below it, names that resolve
// in the merged /DR to what they meant in their own document. A field with
// a /DR of its own looks its names up there, and so do the fields below it.
void FormFields::adopt(QPDFObjectHandle field, const Scope& document, std::set<QPDFObjGen>& seen) {
  struct Node {
    QPDFObjectHandle object;
    const Scope* scope;
    int depth;
  };
  std::vector<Node> todo{{field, &document, 0}};
  while (!todo.empty()) {
    // Not a structured binding: the fuzzing build, whose compiler cannot
    // read qpdf's headers as C++20, captures it below.
    auto object = todo.back().object;
    const Scope* scope = todo.back().scope;
    const int depth = todo.back().depth;
    todo.pop_back();
    if (!object.isDictionary() || depth > kMaxTreeDepth ||
        (object.isIndirect() && !seen.insert(object.getObjGen()).second)) {
      continue;
    }
    auto own_resources = object.getKey("/DR");
    if (own_resources.isDictionary()) {
      scope = &scope_of(own_resources);
      appended_->bridge.set(object, "/DR", renamed_resources(scope->resources, scope->renames));
    }
    auto appearance = object.getKey("/DA");
    if (appearance.isString()) {
      const auto text = appearance.getStringValue();
      const auto renamed = renamed_in_content(text, [this, scope](const std::string& kind, const std::string& name) {
        return merged_name(*scope, kind, name);
      });
      if (renamed != text) {
        appended_->bridge.set(object, "/DA", QPDFObjectHandle::newString(renamed));
      }
    }
    // An appearance stream without resources of its own can only have meant
    // its document's /DR: it keeps that, under the names it uses.
    auto resources = scope->resources;
    for (auto& stream : appearance_streams(object)) {
      if (!stream.getDict().hasKey("/Resources") && resources.isDictionary()) {
        appended_->bridge.set(stream, "/Resources", resources);
      }
    }
    auto kids = object.getKey("/Kids");
    if (kids.isArray()) {
      for (auto& kid : kids.aitems()) {
        todo.push_back({kid, scope, depth + 1});
      }
    }
  }
}

void FormFields::finish(QPDFObjectHandle catalog) {
  if (form_.isNull()) {
    return;
  }
  catalog.replaceKey("/AcroForm", form_);
  form_.replaceKey("/DR", output_.makeIndirectObject(resources_.object()));
  if (!calculation_order_.empty()) {
    form_.replaceKey("/CO", QPDFObjectHandle::newArray(calculation_order_));
  }
  // Some other document's fields may have the look their producer drew;
  // then the merged form cannot ask viewers to draw every field. The
  // fields of the documents that asked are left to the viewer all the
  // same: their stored look (drawn before they were filled, or by no one)
  // goes, and a viewer draws a text or choice field without one from its
  // value and /DA, as it draws the document alone. Buttons keep theirs: it
  // names their states, and which state shows is the widget's own choice
  // (/AS), with or without the flag; but an option button that shows
  // itself chosen while its field holds another choice is shown off, as
  // viewers draw it alone. Signatures keep theirs: no viewer draws one anew.
  if (any_asks_viewer_ && !any_own_look_) {
    form_.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
  }
  for (const auto& widget : left_to_viewer_) {
    merged_.write_held(*widget, !any_own_look_);
  }
}

}  // namespace folder_merge
