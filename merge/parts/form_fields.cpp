#include "parts/form_fields.hpp"

#include "parts/widget_looks.hpp"
#include "pdf/syntax/text_string.hpp"

#include <set>
#include <utility>

namespace folder_merge {
namespace {

using pdf::Value;
using Type = Value::Type;

constexpr long long kRadioFlag = 1 << 15;  // of a button field's /Ff

using pdf::is_reference;

// A widget's appearance streams, with their dictionaries: normal, rollover
// and down, each one stream or one for each state.
std::vector<std::pair<Value, Value>> appearance_streams(const pdf::DocumentValues& values, const Value& widget) {
  std::vector<std::pair<Value, Value>> streams;
  bool stream = false;
  const auto appearances = values.resolved(widget.get("/AP"));
  for (const auto& [kind, appearance] : appearances.entries) {
    auto dictionary = values.resolved(appearance, stream);
    if (stream) {
      streams.emplace_back(appearance, std::move(dictionary));
      continue;
    }
    for (const auto& [state, each] : dictionary.entries) {
      auto state_dictionary = values.resolved(each, stream);
      if (stream) {
        streams.emplace_back(each, std::move(state_dictionary));
      }
    }
  }
  return streams;
}

// The field a widget shows: the widget itself when the two are one
// dictionary, else its parent.
Value field_of(const pdf::DocumentValues& values, const Value& widget) {
  auto parent = values.resolved(widget.get("/Parent"));
  return widget.get("/T").type != Type::Null || parent.type != Type::Dictionary ? widget : parent;
}

// Whether an option button shows itself chosen (/AS) though its field's
// value (/V) is another choice. Viewers that draw the fields of a form that
// asks them to show it chosen only when the value is its state too.
bool shows_other_choice(const pdf::DocumentValues& values, const Value& widget, const Value& field) {
  const auto shown = values.resolved(widget.get("/AS"));
  const auto value = inherited(values, field, "/V");
  return shown.type == Type::Name && shown.text != "/Off" && !(value.type == Type::Name && value.text == shown.text);
}

// A /Kids (or /Fields) array with each kid once. A kid named twice is one field shown
// twice over: a tree that does it at each level is walked by viewers along
// every one of its 2^depth paths.
Value distinct_kids(const Value& kids) {
  Value distinct;
  distinct.type = Type::Array;
  std::set<std::pair<long long, int>> met;
  for (const auto& kid : kids.items) {
    if (!is_reference(kid) || met.insert({kid.integer, kid.generation}).second) {
      distinct.items.push_back(kid);
    }
  }
  return distinct;
}

}  // namespace

void FormFields::append(const AppendedDocument& appended) {
  const auto& values = appended.values;
  const auto form = values.resolved(values.catalog().get("/AcroForm"));
  const auto fields = values.resolved(form.get("/Fields"));
  if (form.type != Type::Dictionary || fields.type != Type::Array) {
    return;  // widgets of a document without a form stay what they were there
  }
  appended_ = &appended;
  any_form_ = true;
  scopes_.clear();  // of one document
  direct_scopes_.clear();
  seen_.clear();
  rename_top_fields(fields);
  const auto& document = scope_of(form.get("/DR"));
  adopt_fields(form, document);
  bool own_look = false;
  const auto widgets = adopt_widgets(document, own_look);
  for (const auto& field : values.resolved(form.get("/CO")).items) {
    calculation_order_ += " " + appended.bridge.text(field);
  }
  const auto asks = values.resolved(form.get("/NeedAppearances"));
  if (asks.type == Type::Boolean && asks.integer != 0) {
    any_asks_viewer_ = true;
    hold_viewer_drawn(widgets, form);
  } else {
    any_own_look_ = any_own_look_ || own_look;
  }
}

// A full field name is its top-level field's name and below, so unique
// top-level names keep every field apart.
void FormFields::rename_top_fields(const Value& fields) {
  const auto& values = appended_->values;
  for (const auto& field : distinct_kids(fields).items) {
    const auto name = values.resolved(values.resolved(field).get("/T"));
    if (name.type == Type::String) {
      const auto wanted = pdf::text_of_string(name);
      const auto unique = field_names_.take(wanted);
      if (unique != wanted) {
        appended_->bridge.set(field, "/T", pdf::string_value(pdf::text_string_bytes(unique)));
      }
    }
  }
}

// The document's defaults would not reach its fields from the merged form:
// its top-level fields take them over.
void FormFields::adopt_fields(const Value& form, const Scope& document) {
  const auto& values = appended_->values;
  const auto& bridge = appended_->bridge;
  const auto default_appearance = values.resolved(form.get("/DA"));
  const auto default_quadding = values.resolved(form.get("/Q"));
  for (const auto& reference : values.resolved(form.get("/Fields")).items) {
    Value field;
    if (!is_reference(reference) || seen_.count({reference.integer, reference.generation}) ||
        !values.dictionary(reference, field)) {
      continue;
    }
    std::optional<Value> appearance;
    if (default_appearance.type == Type::String && field.get("/DA").type == Type::Null) {
      appearance = default_appearance;
    }
    if (default_quadding.type == Type::Integer && default_quadding.integer != 0 &&
        field.get("/Q").type == Type::Null) {
      bridge.set(reference, "/Q", default_quadding);
    }
    adopt(reference, document, std::move(appearance));
    fields_ += " " + pdf::reference_text(bridge.number(reference));
  }
}

// Widgets that no field leads to are shown all the same.
std::vector<FormFields::Node> FormFields::adopt_widgets(const Scope& document, bool& own_look) {
  const auto& values = appended_->values;
  std::vector<Node> widgets;
  for (std::size_t i = 0; i < appended_->annotations.size(); ++i) {
    const auto& stored = appended_->annotations[i];
    // A direct array is kept without its references: the page has them.
    const auto annotations = stored.type == Type::Array ? values.resolved(appended_->pages[i]).get("/Annots")
                                                        : values.resolved(stored);
    for (const auto& annotation : annotations.items) {
      bool stream = false;
      auto dictionary = values.resolved(annotation, stream);
      if (stream || !values.resolved(dictionary.get("/Subtype")).is_name("/Widget")) {
        continue;
      }
      if (is_reference(annotation) && !seen_.count({annotation.integer, annotation.generation})) {
        adopt(annotation, document);
      }
      own_look = own_look || dictionary.get("/AP").type != Type::Null;
      widgets.push_back({annotation, std::move(dictionary)});
    }
  }
  return widgets;
}

// A document may ask viewers to draw its fields themselves, throwing away
// any appearance they have. In the merged file that request would apply to
// every document's fields; whether their stored look goes is known once
// every document is in. The look viewers would give them is drawn now, while
// the document can be read.
void FormFields::hold_viewer_drawn(const std::vector<Node>& widgets, const Value& form) {
  const auto& values = appended_->values;
  std::set<ObjectId> held;  // a widget on two pages, or twice on one, is held once
  for (const auto& widget : widgets) {
    if (!is_reference(widget.object) || !held.insert({widget.object.integer, widget.object.generation}).second) {
      continue;
    }
    const auto field = field_of(values, widget.dictionary);
    const auto type = inherited(values, field, "/FT");
    const auto flags = inherited(values, field, "/Ff").as_integer().value_or(0);
    auto look = viewer_look(values, appended_->bridge, widget.dictionary, field, form);
    std::vector<pdf::KeyChange> changes;
    if (look || ((type.is_name("/Tx") || type.is_name("/Ch")) &&
                 values.resolved(widget.dictionary.get("/AP")).type == Type::Dictionary)) {
      changes.push_back({"/AP", Value{}});
    }
    if (type.is_name("/Btn") && (flags & kRadioFlag) && shows_other_choice(values, widget.dictionary, field)) {
      changes.push_back({"/AS", pdf::name_value("/Off")});
    }
    if (!changes.empty()) {
      left_to_viewer_.push_back({appended_->bridge.hold(widget.object, std::move(changes)), std::move(look)});
    }
  }
}

const FormFields::Scope& FormFields::scope_of(const Value& resources) {
  const auto& values = appended_->values;
  const auto dictionary = values.resolved(resources);
  if (dictionary.type != Type::Dictionary) {
    return no_resources_;
  }
  auto make = [&] {
    Scope scope{resources, {}, resources_.merge(dictionary, values, appended_->bridge)};
    for (const auto& [kind, entries] : dictionary.entries) {
      for (const auto& [name, entry] : values.resolved(entries).entries) {
        if (entry.type != Type::Null) {
          scope.names[kind].insert(name);
        }
      }
    }
    return scope;
  };
  if (!is_reference(resources)) {
    return direct_scopes_.emplace_back(make());
  }
  const ObjectId id{resources.integer, resources.generation};
  auto found = scopes_.find(id);
  if (found == scopes_.end()) {
    found = scopes_.emplace(id, make()).first;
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
  const auto own = scope.names.find(kind);
  return own != scope.names.end() && own->second.count(name) ? name : resources_.name_for_missing(kind, name);
}

std::optional<FormFields::Node> FormFields::node(const Value& object) {
  if (object.type == Type::Dictionary) {
    return Node{object, object};
  }
  Value dictionary;
  if (!is_reference(object) || seen_.count({object.integer, object.generation}) ||
      !appended_->values.dictionary(object, dictionary)) {
    return std::nullopt;
  }
  seen_.insert({object.integer, object.generation});
  return Node{object, std::move(dictionary)};
}

// Gives one field, and every field and widget below it, names that resolve
// in the merged /DR to what they meant in their own document. A field with
// a /DR of its own looks its names up there, and so do the fields below it.
// (A field written within its parent's /Kids, which only an object of its
// own may be, is walked but keeps what it has.)
void FormFields::adopt(const Value& field, const Scope& document, std::optional<Value> default_appearance) {
  const auto& values = appended_->values;
  const auto& bridge = appended_->bridge;
  struct Todo {
    Value object;
    const Scope* scope;
    int depth;
    std::optional<Value> appearance;  // taken over from the form
  };
  std::vector<Todo> todo;
  todo.push_back({field, &document, 0, std::move(default_appearance)});
  while (!todo.empty()) {
    auto [object, scope, depth, taken_over] = std::move(todo.back());
    todo.pop_back();
    const auto found = depth > kMaxTreeDepth ? std::nullopt : node(object);
    if (!found) {
      continue;
    }
    const auto& dictionary = found->dictionary;
    const auto own_resources = dictionary.get("/DR");
    if (values.resolved(own_resources).type == Type::Dictionary) {
      scope = &scope_of(own_resources);
      bridge.set(object, "/DR", renamed_resources(values.resolved(scope->resources), scope->renames, values));
    }
    const auto appearance = taken_over ? *taken_over : values.resolved(dictionary.get("/DA"));
    if (appearance.type == Type::String) {
      const auto text = pdf::string_bytes(appearance);
      const auto renamed = renamed_in_content(text, [this, scope = scope](const std::string& kind, const std::string& name) {
        return merged_name(*scope, kind, name);
      });
      if (renamed != text) {
        bridge.set(object, "/DA", pdf::string_value(renamed));
      } else if (taken_over) {
        bridge.set(object, "/DA", appearance);
      }
    }
    // An appearance stream without resources of its own can only have meant
    // its document's /DR: it keeps that, under the names it uses.
    if (values.resolved(scope->resources).type == Type::Dictionary) {
      for (const auto& [stream, stream_dictionary] : appearance_streams(values, dictionary)) {
        if (stream_dictionary.get("/Resources").type == Type::Null) {
          bridge.set(stream, "/Resources", scope->resources);
        }
      }
    }
    const auto kids = values.resolved(dictionary.get("/Kids"));
    auto distinct = distinct_kids(kids);
    if (distinct.items.size() != kids.items.size()) {
      bridge.set(object, "/Kids", distinct);
    }
    for (auto& kid : distinct.items) {
      todo.push_back({std::move(kid), scope, depth + 1, std::nullopt});
    }
  }
}

void FormFields::finish(Catalog& catalog) {
  if (!any_form_) {
    return;
  }
  std::string form = "<< /Fields [" + fields_ + " ] /DR " + pdf::reference_text(merged_.write_text(resources_.text()));
  if (!calculation_order_.empty()) {
    form += " /CO [" + calculation_order_ + " ]";
  }
  // Some other document's fields may have the look their producer drew;
  // then the merged form cannot ask viewers to draw every field, and the
  // widgets of the documents that asked get the look viewers give them
  // alone, drawn from their values (and an option button that shows
  // itself chosen while its field holds another choice is shown off, as
  // viewers draw it alone). Where the merge cannot draw a text or choice
  // field as viewers do, its stored look (drawn before it was filled, or
  // by no one) goes all the same, and a viewer draws it from its value and
  // /DA; a button keeps its stored look. Signatures keep theirs: no viewer
  // draws one anew.
  if (any_asks_viewer_ && !any_own_look_) {
    form += " /NeedAppearances true";
  }
  catalog.entries["/AcroForm"] = pdf::reference_text(merged_.write_text(form + " >>"));
  std::map<std::string, int> streams;  // written, by their text: many widgets look alike
  for (const auto& [widget, look] : left_to_viewer_) {
    if (!any_own_look_) {
      merged_.write_held(*widget, true);
    } else if (look) {
      merged_.write_held(*widget, " /AP << /N " + written_look(*look, streams) + " >>");
    } else {
      merged_.write_held(*widget, false);
    }
  }
}

// A widget's /N appearance: one stream, or a dictionary of its states.
std::string FormFields::written_look(const ViewerLook& look, std::map<std::string, int>& streams) {
  auto written = [&](const std::string& stream) {
    auto found = streams.find(stream);
    if (found == streams.end()) {
      found = streams.emplace(stream, merged_.write_text(stream)).first;
    }
    return pdf::reference_text(found->second);
  };
  if (look.size() == 1 && look.front().first.empty()) {
    return written(look.front().second);
  }
  std::string states = "<<";
  for (const auto& [state, stream] : look) {
    states += " " + pdf::text_of(pdf::name_value(state)) + " " + written(stream);
  }
  return states + " >>";
}

}  // namespace folder_merge
