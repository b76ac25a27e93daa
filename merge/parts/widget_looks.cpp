/*
 * Draws the look of a form field's widget, as the text of form XObject streams, from the field's
 * value and settings. viewer_look gathers what is read into a Widget, has frame_of measure the
 * box, reads the /DA, and then chooses a drawing by /FT and the /Ff bits. Texts go through
 * text_look, which finds the font, turns the text into the font's codes and hands both to a
 * drawing callback; stream_object wraps the result. Each stream is paired with the state it shows,
 * an empty one where the widget has a single look. What cannot be drawn faithfully gives no look
 * at all rather than a partial one.
 */
#include "parts/widget_looks.hpp"

#include "parts/document_part.hpp"
#include "parts/field_drawing.hpp"
#include "pdf/syntax/text_string.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <sstream>

namespace folder_merge {
namespace {

using pdf::Value;
using Type = Value::Type;

// Bits of a field's /Ff.
constexpr long long kMultiline = 1 << 12;
// The PDF standard counts these bits from 1, so its bit 14 is 1 << 13 here. A bit has its meaning
// only for its own field type, so each is tested after /FT is known.
constexpr long long kPassword = 1 << 13;
constexpr long long kRadio = 1 << 15;
constexpr long long kPushButton = 1 << 16;
constexpr long long kCombo = 1 << 17;
constexpr long long kComb = 1 << 24;
constexpr int kMaxCells = 1000;      // of a comb field: more than any box can show
constexpr double kMaxMeasure = 1e6;  // of a box, a size or a width: beyond any page
// Of a value drawn: more than any box shows. A longer one is left to the viewer.
constexpr std::size_t kMaxDrawnText = 64 * 1024;

// A number as the file writes it; none for what is none, or is beyond any
// box's measure (which a content stream could not write).
std::optional<double> parsed_number(std::string_view text) {
  double number = 0;
  // A PDF number may start with a plus sign, which from_chars does not accept.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  const auto* end = text.data() + text.size();
  // The whole text has to be the number, so "12pt" gives none. from_chars also reads "nan", and
  // the negated comparison turns that away, where a plain > would let it pass.
  if (std::from_chars(text.data(), end, number).ptr != end || !(std::abs(number) <= kMaxMeasure)) {
    return std::nullopt;
  }
  return number;
}

std::optional<double> number_of(const Value& value) {
  if (value.type == Type::Integer) {
    // Made a double before std::abs, as the absolute value of the smallest integer would overflow.
    const auto number = static_cast<double>(value.integer);
    return std::abs(number) <= kMaxMeasure ? std::optional<double>(number) : std::nullopt;
  }
  return value.type == Type::Real ? parsed_number(value.text) : std::nullopt;
}

// Items that are no numbers are left out, not counted as 0, so later ones move up. Callers check
// the count: a /Rect of [0 (x) 90 30] gives three numbers, and frame_of refuses it.
std::vector<double> numbers_of(const pdf::DocumentValues& values, const Value& array) {
  std::vector<double> numbers;
  for (const auto& item : values.resolved(array).items) {
    if (const auto number = number_of(values.resolved(item))) {
      numbers.push_back(*number);
    }
  }
  return numbers;
}

// What a widget's look is drawn of, read from the document.
struct Widget {
  // Both references are borrowed, so a Widget must not outlive the values and the bridge it was
  // made with.
  const pdf::DocumentValues& values;
  const pdf::DocumentBridge& bridge;
  Value widget;
  Value field;
  Value form;
  Value characteristics;  // its /MK
  long long flags = 0;

  // Looks in the field and then its ancestors. Entries of the widget itself, such as /Rect, /BS
  // and /AP, are not inherited and are read from `widget` directly.
  Value of_field(const std::string& key) const { return inherited(values, field, key); }
  std::string text_of(const std::string& key) const { return pdf::text_of_string(of_field(key)); }
};

// The box, and the frame /MK and /BS give it; none for a box without room,
// or turned.
std::optional<WidgetFrame> frame_of(const Widget& widget) {
  const auto& values = widget.values;
  const auto rect = numbers_of(values, widget.widget.get("/Rect"));
  const auto turned = number_of(values.resolved(widget.characteristics.get("/R"))).value_or(0);
  // A missing or unreadable /R counts as 0, and any other number gives no frame, since the drawing
  // is laid out upright.
  if (rect.size() != 4 || turned != 0) {
    return std::nullopt;
  }
  WidgetFrame frame;
  // The corners of a /Rect may come in any order: [100 20 10 50] is a box 90 wide and 30 high.
  frame.width = std::abs(rect[2] - rect[0]);
  frame.height = std::abs(rect[3] - rect[1]);
  const auto border_style = values.resolved(widget.widget.get("/BS"));
  const auto border = numbers_of(values, widget.widget.get("/Border"));
  // The /W of /BS goes before the third number of the older /Border. With neither, the frame keeps
  // its default width.
  if (const auto width = number_of(values.resolved(border_style.get("/W")))) {
    frame.border_width = *width;
  } else if (border.size() >= 3) {
    frame.border_width = border[2];
  }
  // No border is negative or takes more than a quarter of the shorter side, so room is left
  // inside: in a box of 90 by 6, a width of 3 becomes 1.5.
  frame.border_width = std::clamp(frame.border_width, 0.0, std::min(frame.width, frame.height) / 4);
  frame.background = colour_operators(numbers_of(values, widget.characteristics.get("/BG")), false);
  frame.border = colour_operators(numbers_of(values, widget.characteristics.get("/BC")), true);
  if (frame.width < 1 || frame.height < 1) {
    return std::nullopt;
  }
  return frame;
}

// A /DA's font name and size, and its last fill colour.
struct DefaultAppearance {
  std::string font;
  double size = 0;
  std::string colour = "0 g";
};

// Operands gather until an operator uses them up. "/Helv 12 Tf 0 0 1 rg" gives the font /Helv, the
// size 12 and the colour "0 0 1 rg". Where an operator comes twice, the later one counts, and
// without a colour the text is black.
DefaultAppearance read_default_appearance(const std::string& text) {
  DefaultAppearance read;
  std::istringstream in(text);
  std::vector<std::string> operands;
  for (std::string token; in >> token;) {
    const bool colour = token == "g" || token == "rg" || token == "k";
    if (token == "Tf" && operands.size() >= 2 && operands[operands.size() - 2].front() == '/') {
      read.font = operands[operands.size() - 2];
      // An unreadable size becomes 0, which in a /DA asks for a size chosen to fit.
      read.size = parsed_number(operands.back()).value_or(0);
    } else if (colour && operands.size() >= (token == "g" ? 1u : token == "rg" ? 3u : 4u)) {
      // Only the operands nearest the operator are its own; with too few of them, the colour read
      // before stays.
      const auto count = token == "g" ? 1u : token == "rg" ? 3u : 4u;
      read.colour.clear();
      for (auto i = operands.size() - count; i < operands.size(); ++i) {
        read.colour += operands[i] + " ";
      }
      read.colour += token;
    }
    // Names start with a slash and numbers with a digit, sign or point, so a leading letter marks
    // an operator. The cast is needed because isalpha is undefined for negative chars.
    const bool is_operator = std::isalpha(static_cast<unsigned char>(token.front())) != 0;
    if (is_operator) {
      operands.clear();
    } else {
      operands.push_back(token);
    }
  }
  return read;
}

// A font of the field's resources as its look uses it: the text of its
// resource entry, its widths, and whether it shows every character of
// WinAnsiEncoding (or only ASCII).
struct ResourceFont {
  std::string entry;
  GlyphWidths widths{};
  bool win_ansi = false;
};

std::string standard_font_entry(const std::string& base_font) {
  // The symbolic fonts have an encoding of their own, which /WinAnsiEncoding would replace with
  // the wrong characters.
  const bool symbolic = base_font == "ZapfDingbats" || base_font == "Symbol";
  return "<< /Type /Font /Subtype /Type1 /BaseFont /" + base_font +
         (symbolic ? "" : " /Encoding /WinAnsiEncoding") + " >>";
}

// The widths a simple font's /Widths give, the standard font's it names
// where it has none (Helvetica's for any other).
GlyphWidths widths_of(const pdf::DocumentValues& values, const Value& font) {
  auto base_font = values.resolved(font.get("/BaseFont")).text.substr(1);
  // "ABCDEF+Arial" becomes "Arial", the name the standard widths can be looked up by.
  if (base_font.size() > 7 && base_font[6] == '+') {
    base_font.erase(0, 7);  // a subset's tag
  }
  auto widths = standard_widths(base_font).value_or(*standard_widths("Helvetica"));
  const auto first = values.resolved(font.get("/FirstChar")).as_integer().value_or(-1);
  const auto stored = numbers_of(values, font.get("/Widths"));
  // Stored widths overwrite the standard ones code by code. Without a usable /FirstChar nobody can
  // tell which codes they belong to, and they are passed over.
  for (std::size_t i = 0; first >= 0 && i < stored.size(); ++i) {
    const auto code = static_cast<std::size_t>(first) + i;
    // The table starts at code 32, so the width of "A" (65) is at place 33. Codes below 32 have no
    // place, and the clamp keeps each width within 16 bits.
    if (code >= 32 && code < 256) {
      widths[code - 32] = static_cast<std::uint16_t>(std::clamp(stored[i], 0.0, 10000.0));
    }
  }
  return widths;
}

std::optional<ResourceFont> resource_font(const Widget& widget, const std::string& name) {
  const auto& values = widget.values;
  // The nearest /DR of the field or its ancestors is used whole. The form's is read only when
  // there is none, not when that one merely lacks the font.
  auto resources = values.resolved(widget.of_field("/DR"));
  if (resources.type != Type::Dictionary) {
    resources = values.resolved(widget.form.get("/DR"));
  }
  const auto entry = values.resolved(resources.get("/Font")).get(name);
  const auto font = values.resolved(entry);
  if (font.type == Type::Dictionary) {
    const auto subtype = values.resolved(font.get("/Subtype"));
    if (!subtype.is_name("/Type1") && !subtype.is_name("/TrueType")) {
      return std::nullopt;  // a composite font's codes are its CMap's
    }
    // The entry is passed on unresolved, so that a reference to a font can stay one. An /Encoding
    // that is a dictionary does not count as WinAnsi, as it may change any code; such a font is
    // used for ASCII texts only.
    return ResourceFont{widget.bridge.text(entry), widths_of(values, font),
                        values.resolved(font.get("/Encoding")).is_name("/WinAnsiEncoding")};
  }
  // A font missing from the resources can still be drawn with when its name stands for a standard
  // font, whose entry is then written out in full.
  const auto standard = standard_font_named(name);
  if (!standard) {
    return std::nullopt;
  }
  return ResourceFont{standard_font_entry(*standard), *standard_widths(*standard),
                      *standard != "ZapfDingbats"};
}

// `text` in the font's codes; none where it cannot show it all.
// Lines end in line feeds alone.
std::optional<std::string> encoded(std::string text, const ResourceFont& font) {
  for (auto at = text.find('\r'); at != std::string::npos; at = text.find('\r', at)) {
    // "\r\n" is replaced as a pair and a lone "\r" by itself: "a\r\nb\rc" becomes "a\nb\nc".
    // Replacing only one of a pair would add an empty line.
    text.replace(at, at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1, "\n");
  }
  auto bytes = win_ansi_text(text);
  const bool beyond_ascii = bytes && std::any_of(bytes->begin(), bytes->end(), [](char c) {
                              return static_cast<unsigned char>(c) >= 0x80;
                            });
  // Without WinAnsiEncoding, a code from 0x80 up could show another character, so a single one
  // makes the whole text undrawable. A text that win_ansi_text cannot encode is already none here.
  return beyond_ascii && !font.win_ansi ? std::nullopt : bytes;
}

std::string stream_object(const WidgetFrame& frame, const std::string& font_name,
                          const std::string& font_entry, const std::string& content) {
  const auto fonts = font_entry.empty()
                         ? ""
                         : "/Font << " + pdf::text_of(pdf::name_value(font_name)) + " " + font_entry + " >> ";
  // The box starts at 0 0 whatever the widget's place on the page. /Length counts the content
  // alone, without the line feed before endstream.
  return "<< /Type /XObject /Subtype /Form /BBox [0 0 " + number_text(frame.width) + " " +
         number_text(frame.height) + "] /Resources << " + fonts + ">> /Length " +
         std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// The text a field's look draws in its /DA's font: the look's one stream.
std::optional<ViewerLook> text_look(
    const Widget& widget, const WidgetFrame& frame, const DefaultAppearance& look,
    const std::optional<std::string>& text,
    const std::function<std::string(const TextFont&, const std::string&)>& draw) {
  const auto font = look.font.empty() ? std::nullopt : resource_font(widget, look.font);
  // The tests run in this order so that neither the font nor the text is read when it is none.
  // Bytes therefore imply a font, which the lines below rely on.
  const auto bytes = font && text && text->size() <= kMaxDrawnText ? encoded(*text, *font) : std::nullopt;
  if (!bytes) {
    return std::nullopt;
  }
  const TextFont text_font{look.font, look.size, look.colour, font->widths};
  return ViewerLook{{"", stream_object(frame, look.font, font->entry, draw(text_font, *bytes))}};
}

Quadding quadding_of(const Widget& widget) {
  const auto quadding = widget.of_field("/Q").as_integer().value_or(0);
  // Any value but 1 and 2 aligns left, as a missing /Q does.
  return quadding == 1 ? Quadding::centred : quadding == 2 ? Quadding::right : Quadding::left;
}

std::optional<ViewerLook> text_field_look(const Widget& widget, const WidgetFrame& frame,
                                          const DefaultAppearance& look) {
  // Drawing a password field would write its value readably into the page's content.
  if (widget.flags & kPassword) {
    return std::nullopt;
  }
  TextLayout layout{quadding_of(widget), (widget.flags & kMultiline) != 0, 0};
  const auto cells = widget.of_field("/MaxLen").as_integer().value_or(0);
  // A comb needs a single line and a /MaxLen to divide the box by; otherwise the text is drawn as
  // usual. The upper limit also keeps the cast to int in range.
  if ((widget.flags & kComb) && !layout.multiline && cells > 0 && cells <= kMaxCells) {
    layout.comb = static_cast<int>(cells);
  }
  return text_look(widget, frame, look, widget.text_of("/V"),
                   [&](const TextFont& font, const std::string& text) {
                     return text_field_drawing(frame, font, text, layout);
                   });
}

// A choice field's options: what each means (its export value) and shows.
std::vector<std::pair<std::string, std::string>> options_of(const Widget& widget) {
  std::vector<std::pair<std::string, std::string>> options;
  for (const auto& item : widget.values.resolved(widget.of_field("/Opt")).items) {
    const auto option = widget.values.resolved(item);
    // An option is a pair of export value and shown text, or one text serving as both: [(DE)
    // (Germany)] means "DE" and shows "Germany".
    if (option.type == Type::Array && option.items.size() >= 2) {
      options.emplace_back(pdf::text_of_string(widget.values.resolved(option.items[0])),
                           pdf::text_of_string(widget.values.resolved(option.items[1])));
    } else {
      const auto text = pdf::text_of_string(option);
      options.emplace_back(text, text);
    }
  }
  return options;
}

// The options chosen: those /I lists where it lists any (as poppler reads
// them, and as it says Acrobat does), else the value's.
std::vector<bool> chosen_options(const Widget& widget,
                                 const std::vector<std::pair<std::string, std::string>>& options) {
  // Runs parallel to `options`, one flag for each, and choice_look uses its positions as indexes
  // into them.
  std::vector<bool> chosen(options.size(), false);
  for (const auto& index : widget.values.resolved(widget.of_field("/I")).items) {
    const auto at = widget.values.resolved(index).as_integer().value_or(-1);
    if (at >= 0 && static_cast<std::size_t>(at) < options.size()) {
      chosen[static_cast<std::size_t>(at)] = true;
    }
  }
  // Indexes out of range set nothing, so an /I with only such ones falls through to the value as
  // well.
  if (std::find(chosen.begin(), chosen.end(), true) != chosen.end()) {
    return chosen;
  }
  const auto value = widget.values.resolved(widget.of_field("/V"));
  // A field with several choices has an array as its value. Values are compared with what options
  // mean, not what they show, and options that share a meaning are all marked.
  for (const auto& item : value.type == Type::Array ? value.items : std::vector<Value>{value}) {
    const auto text = pdf::text_of_string(widget.values.resolved(item));
    for (std::size_t i = 0; i < options.size(); ++i) {
      chosen[i] = chosen[i] || options[i].first == text;
    }
  }
  return chosen;
}

std::optional<ViewerLook> choice_look(const Widget& widget, const WidgetFrame& frame,
                                      const DefaultAppearance& look) {
  const auto options = options_of(widget);
  const auto marked = chosen_options(widget, options);
  if (widget.flags & kCombo) {
    // The value as it stands where it is no option (an editable combo box's).
    const auto first = std::find(marked.begin(), marked.end(), true);
    // Shows the display text of the first option marked, since /V holds its export value, which a
    // reader need not recognise.
    const auto shown = first != marked.end()
                           ? options[static_cast<std::size_t>(first - marked.begin())].second
                           : widget.text_of("/V");
    return text_look(widget, frame, look, shown, [&](const TextFont& font, const std::string& text) {
      return text_field_drawing(frame, font, text, {quadding_of(widget), false, 0});
    });
  }
  std::string items;  // each line an item, as one text to encode
  for (const auto& [meaning, display] : options) {
    // Each item, the last too, ends in a line feed, which is what the splitting below looks for.
    // Encoding them together means that one item the font cannot show leaves the whole list
    // undrawn.
    items += display + "\n";
  }
  // /TI is the first item in view; a negative one counts as 0, before the cast could make it huge.
  const auto top = static_cast<std::size_t>(std::max(0LL, widget.of_field("/TI").as_integer().value_or(0)));
  return text_look(widget, frame, look, items, [&](const TextFont& font, const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
      lines.push_back(text.substr(begin, end - begin));
    }
    return list_box_drawing(frame, font, lines, marked, top);
  });
}

// The states a check box or option button's stored look names, /Off first.
std::vector<std::string> states_of(const Widget& widget) {
  std::vector<std::string> states = {"/Off"};
  // The keys of the normal look's dictionary are the only place that names the on state, which
  // differs from button to button.
  const auto normal = widget.values.resolved(widget.values.resolved(widget.widget.get("/AP")).get("/N"));
  for (const auto& [state, look] : normal.entries) {
    if (state != "/Off") {
      states.push_back(state);
    }
  }
  const auto shown = widget.values.resolved(widget.widget.get("/AS"));
  // With no on state stored, the state the widget is in now can still name one.
  if (states.size() == 1 && shown.type == Type::Name && shown.text != "/Off") {
    states.push_back(shown.text);
  }
  return states;
}

// A check box or option button: its frame when off, and its mark in
// ZapfDingbats when on.
std::optional<ViewerLook> toggle_look(const Widget& widget, const WidgetFrame& frame,
                                      const DefaultAppearance& look) {
  const auto states = states_of(widget);
  if (states.size() < 2) {
    return std::nullopt;  // no on state to draw
  }
  const bool radio = (widget.flags & kRadio) != 0;
  // Read as bytes, not as text, because the caption's first byte is a code in ZapfDingbats.
  // Without one, "l" draws a filled circle and "4" a check mark.
  const auto caption = pdf::string_bytes(widget.values.resolved(widget.characteristics.get("/CA")));
  const std::string mark(1, caption.empty() ? (radio ? 'l' : '4') : caption.front());
  // The name is only a key within this stream's own resources, so the /DA's can be used even
  // though the font behind it is ZapfDingbats here.
  const std::string name = look.font.empty() ? "/ZaDb" : look.font;
  const TextFont font{name, look.size, look.colour, *standard_widths("ZapfDingbats")};
  const auto entry = standard_font_entry("ZapfDingbats");
  ViewerLook drawn;
  for (const auto& state : states) {
    drawn.emplace_back(
        state, state == "/Off" ? stream_object(frame, name, "", frame_drawing(frame))
                               : stream_object(frame, name, entry,
                                               text_field_drawing(frame, font, mark, {Quadding::centred})));
  }
  return drawn;
}

std::optional<ViewerLook> push_button_look(const Widget& widget, const WidgetFrame& frame,
                                           const DefaultAppearance& look) {
  const auto caption = pdf::text_of_string(widget.values.resolved(widget.characteristics.get("/CA")));
  // A button without a caption needs no font, so it gets its frame even when the /DA names none
  // that can be used.
  if (caption.empty()) {
    return ViewerLook{{"", stream_object(frame, "", "", frame_drawing(frame))}};
  }
  return text_look(widget, frame, look, caption, [&](const TextFont& font, const std::string& text) {
    return text_field_drawing(frame, font, text, {Quadding::centred});
  });
}

}  // namespace

Value inherited(const pdf::DocumentValues& values, Value field, const std::string& key) {
  // The depth limit ends the walk when /Parent entries form a loop. An entry that is null counts
  // as absent, and the search goes on above it.
  for (int depth = 0; depth <= kMaxTreeDepth && field.type == Type::Dictionary; ++depth) {
    auto value = values.resolved(field.get(key));
    if (value.type != Type::Null) {
      return value;
    }
    field = values.resolved(field.get("/Parent"));
  }
  return {};
}

// `field` has to come resolved: inherited finds nothing in a value that is no dictionary, and the
// type would then be unknown.
std::optional<ViewerLook> viewer_look(const pdf::DocumentValues& values, const pdf::DocumentBridge& bridge,
                                      const Value& widget, const Value& field, const Value& form) {
  Widget read{values, bridge, widget, field, form, values.resolved(widget.get("/MK"))};
  // Set after the struct is made, because of_field needs its other members.
  read.flags = read.of_field("/Ff").as_integer().value_or(0);
  const auto frame = frame_of(read);
  if (!frame) {
    return std::nullopt;
  }
  // The form's /DA is the default for fields that neither have nor inherit one.
  auto appearance = read.of_field("/DA");
  if (appearance.type != Type::String) {
    appearance = values.resolved(form.get("/DA"));
  }
  const auto look = read_default_appearance(pdf::string_bytes(appearance));
  const auto type = read.of_field("/FT");
  if (type.is_name("/Tx")) {
    return text_field_look(read, *frame, look);
  }
  if (type.is_name("/Ch")) {
    return choice_look(read, *frame, look);
  }
  if (type.is_name("/Btn")) {
    // The push button bit is tested first, so toggle_look has only check boxes and option buttons
    // to tell apart.
    return read.flags & kPushButton ? push_button_look(read, *frame, look) : toggle_look(read, *frame, look);
  }
  // Signature fields, and fields without a known type, have no look drawn here.
  return std::nullopt;
}

}  // namespace folder_merge
