// The look a viewer gives a widget of a form that asks viewers to draw its
// fields: appearance streams drawn from its field's value, its /DA and its
// /MK, as viewers draw them, for a merged file in which the form can no
// longer ask.
#pragma once

#include "pdf/read/document_values.hpp"
#include "pdf/syntax/value.hpp"
#include "pdf/write/merged_objects.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace folder_merge {

// What a field has of `key`, itself or from the fields above it.
pdf::Value inherited(const pdf::DocumentValues& values, pdf::Value field, const std::string& key);

// A widget's /N appearance as a viewer draws it: one stream, named by the
// empty name, for a widget without states, else one for each of its states
// ("/Off", "/Yes"). Each is a stream object's whole text, its references
// the merged file's numbers.
using ViewerLook = std::vector<std::pair<std::string, std::string>>;

// The widget of `field` (of the document's form `form`) as viewers draw
// it; none where the merge cannot draw it as they do: a font that cannot
// show its value, a widget turned by /MK /R, a password, a signature.
std::optional<ViewerLook> viewer_look(const pdf::DocumentValues& values, const pdf::DocumentBridge& bridge,
                                      const pdf::Value& widget, const pdf::Value& field,
                                      const pdf::Value& form);

}  // namespace folder_merge
