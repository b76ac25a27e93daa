// Form fields of many documents in one form: every field keeps the fonts its
// own document meant, however the documents name them, and the look its own
// producer gave it.
#include "folder_merge.hpp"
#include "pdf_fixture.hpp"
#include "tested_tuning.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using H = QPDFObjectHandle;
using fixture::FormField;
using fixture::FormFont;
using fixture::FormOptions;

class MergedForm {
 public:
  explicit MergedForm(const fs::path& path) {
    fixture::open_merged(pdf, path);
    QPDFAcroFormDocumentHelper forms(pdf);
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
      for (auto& widget : forms.getWidgetAnnotationsForPage(page)) {
        widgets[widget.getObjectHandle().getKey("/T").getUTF8Value()] = widget.getObjectHandle();
      }
    }
  }

  H form() { return pdf.getRoot().getKey("/AcroForm"); }

  // The base font of what a field's default appearance names, looked up in
  // `resources` (the merged form's /DR unless given).
  std::string font_of(const std::string& field, H resources = H::newNull()) {
    const auto appearance = QPDFFormFieldObjectHelper(widgets.at(field)).getDefaultAppearance();
    std::smatch name;
    if (!std::regex_search(appearance, name, std::regex(R"((/[^\s/]+)\s+[\d.]+\s+Tf)"))) {
      return "no font in \"" + appearance + "\"";
    }
    if (resources.isNull()) {
      resources = form().getKey("/DR");
    }
    return base_font(resources.getKey("/Font").getKey(name[1]));
  }

  static std::string base_font(H font) {
    return font.isDictionary() ? font.getKey("/BaseFont").getName().substr(1) : "none";
  }

  QPDF pdf;
  std::map<std::string, H> widgets;  // by field name
};

std::string stream_text(H stream) {
  auto data = stream.getStreamData();
  return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
}

TEST(FormFields, EveryFieldKeepsTheFontsOfItsOwnDocument) {
  struct Document {
    const char* file;
    FormOptions form;
  };
  const std::vector<Document> documents = {
      {"a.pdf", {.fonts = {{"/F2", "Helvetica"}, {"/F1", "Helvetica-Bold"}}, .fields = {{"a2", "/F2"}, {"a1", "/F1"}}}},
      {"b.pdf", {.fonts = {{"/F2", "Times-Roman"}, {"/F1", "Times-Bold"}}, .fields = {{"b2", "/F2"}, {"b1", "/F1"}}}},
      {"c.pdf",
       {.fonts = {{"/F2", "Courier"}, {"/F2_1", "Courier-Bold"}, {"/F1", "Courier-Oblique"}},
        .fields = {{"c2", "/F2"}, {"c21", "/F2_1"}, {"c1", "/F1"}}}},
      {"d.pdf", {.fonts = {{"/F2", "Symbol"}, {"/F1_1", "ZapfDingbats"}}, .fields = {{"d2", "/F2"}, {"d11", "/F1_1"}}}},
      // The same font as a's /F2, and a field with a /DR of its own.
      {"e.pdf",
       {.fonts = {{"/F2", "Helvetica"}},
        .fields = {{"e2", "/F2"}, {.name = "e-own", .font = "/F1", .own_resources = {{"/F1", "Times-Italic"}}}}}},
      // The default appearance on the form only.
      {"f.pdf", {.fonts = {{"/F1", "Courier-BoldOblique"}}, .form_font = "/F1", .fields = {{.name = "f-form"}}}},
      // An appearance that draws with the form's font, having no resources of its own.
      {"g.pdf",
       {.fonts = {{"/F2", "Helvetica-Oblique"}}, .fields = {{.name = "g-drawn", .font = "/F2", .drawn_with = "/F2"}}}},
      // A font name that its own form does not define (as filling tools
      // leave them) must not come to mean another document's /F2.
      {"h.pdf", {.fonts = {{"/F9", "Times-BoldItalic"}}, .fields = {{"h-missing", "/F2"}}}},
  };
  fixture::TempDir dir;
  for (const auto& document : documents) {
    fixture::write_form_pdf(dir / document.file, document.file, document.form);
  }
  const auto output = dir / "merged.out";
  folder_merge::merge_folder(dir.path(), output, tested_tuning());
  MergedForm merged(output);

  const std::map<std::string, std::string> expected = {
      {"a2", "Helvetica"},    {"a1", "Helvetica-Bold"},  {"b2", "Times-Roman"},       {"b1", "Times-Bold"},
      {"c2", "Courier"},      {"c21", "Courier-Bold"},   {"c1", "Courier-Oblique"},   {"d2", "Symbol"},
      {"d11", "ZapfDingbats"}, {"e2", "Helvetica"},      {"e-own", "Times-Italic"},   {"f-form", "Courier-BoldOblique"},
      {"g-drawn", "Helvetica-Oblique"}, {"h-missing", "none"}};
  for (const auto& [field, base_font] : expected) {
    EXPECT_EQ(merged.font_of(field), base_font) << field;
  }
  EXPECT_EQ(merged.widgets.size(), expected.size());

  // The field's own /DR says the same as the form's.
  EXPECT_EQ(merged.font_of("e-own", merged.widgets.at("e-own").getKey("/DR")), "Times-Italic");
  // The appearance that relied on its form's fonts finds its own.
  auto drawing = merged.widgets.at("g-drawn").getKey("/AP").getKey("/N");
  EXPECT_EQ(MergedForm::base_font(drawing.getDict().getKey("/Resources").getKey("/Font").getKey("/F2")),
            "Helvetica-Oblique");

  // One entry for each font, and names changed only where they clash.
  std::set<std::string> fonts;
  for (auto& [name, font] : merged.form().getKey("/DR").getKey("/Font").ditems()) {
    EXPECT_TRUE(fonts.insert(MergedForm::base_font(font)).second) << name;
  }
  EXPECT_EQ(fonts.size(), 13u);
  for (const auto& [field, name] : std::map<std::string, std::string>{{"a2", "/F2"}, {"a1", "/F1"}, {"e2", "/F2"}}) {
    EXPECT_EQ(merged.widgets.at(field).getKey("/DA").getUTF8Value(), name + " 10 Tf 0 g") << field;
  }
}

// One document asking viewers to draw its fields must not make them redraw
// another document's fields, throwing away the look its producer gave them.
TEST(FormFields, EachDocumentsFieldsKeepTheirOwnLook) {
  const FormOptions own_look{.fonts = {{"/Helv", "Helvetica"}},
                             .fields = {{.name = "drawn", .font = "/Helv", .own_look = true}}};
  const FormOptions asks_viewer{.fonts = {{"/Helv", "Times-Roman"}},
                                .fields = {{.name = "asks", .font = "/Helv", .own_look = true}},  // a stale look
                                .need_appearances = true};
  const FormOptions no_look{.fonts = {{"/Helv", "Courier"}}, .fields = {{"plain", "/Helv"}}};
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const FormOptions*>> documents;
    bool need_appearances;  // in the merged form
  };
  const std::vector<Case> cases = {
      {"own look, then a form that asks", {{"1.pdf", &own_look}, {"2.pdf", &asks_viewer}}, false},
      {"a form that asks, then own look", {{"1.pdf", &asks_viewer}, {"2.pdf", &own_look}}, false},
      // Fields without any look are drawn by viewers either way.
      {"a form that asks, and one with no look", {{"1.pdf", &asks_viewer}, {"2.pdf", &no_look}}, true},
      {"only forms that ask", {{"1.pdf", &asks_viewer}, {"2.pdf", &asks_viewer}}, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    fixture::TempDir dir;
    for (const auto& [file, form] : test.documents) {
      fixture::write_form_pdf(dir / file, file, *form);
    }
    const auto output = dir / "merged.out";
    folder_merge::merge_folder(dir.path(), output, tested_tuning());
    MergedForm merged(output);
    EXPECT_EQ(QPDFAcroFormDocumentHelper(merged.pdf).getNeedAppearances(), test.need_appearances);
    for (auto& [name, widget] : merged.widgets) {
      if (name == "drawn") {
        auto data = widget.getKey("/AP").getKey("/N").getStreamData();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
                  "1 0 0 rg 0 0 180 20 re f\n");
      } else if (name == "asks" && !test.need_appearances) {
        // Drawn as viewers draw it alone: from its value, in its own font.
        auto look = widget.getKey("/AP").getKey("/N");
        auto data = look.getStreamData();
        const std::string drawn(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        EXPECT_NE(drawn.find(" asks) Tj"), std::string::npos) << drawn;
        EXPECT_EQ(MergedForm::base_font(look.getDict().getKey("/Resources").getKey("/Font").getKey("/Helv")),
                  "Times-Roman");
      }
    }
  }
}

// A form that asks viewers to draw its fields, between forms with a look of
// their own: its option buttons show the choice its fields hold, as viewers
// draw them alone, and nothing else of it or of the others changes.
TEST(FormFields, ButtonsOfAFormThatAsksShowMergedTheStateTheyShowAlone) {
  using fixture::ButtonField;
  const std::vector<ButtonField> buttons = {
      {"check-on-value-off", {"/Yes"}, "/Yes", "/Off"},  // viewers draw a check box by its /AS
      {"check-off-value-on", {"/Yes"}, "", "/Yes"},
      {"first-shown-second-chosen", {"/1", "/2"}, "/1", "/2"},
      {"chosen-as-string", {"/one", "/two"}, "/two", "(/two)"},  // no name: no choice
      {"agreeing", {"/1", "/2"}, "/2", "/2"},
  };
  // Each widget's /AS, in the order of the buttons' widgets.
  const std::vector<std::string> alone = {"/Yes", "/Off", "/1", "/Off", "/Off", "/two", "/Off", "/2"};
  const std::vector<std::string> shown = {"/Yes", "/Off", "/Off", "/Off", "/Off", "/Off", "/Off", "/2"};
  struct Case {
    const char* name;
    bool asks;        // the button form asks viewers to draw its fields
    bool own_look;    // beside a form whose fields have their own look
    const std::vector<std::string>* expected;
  };
  const std::vector<Case> cases = {
      {"asks, beside own look", true, true, &shown},
      {"asks, beside a form that asks too: viewers still draw it", true, false, &alone},
      {"does not ask: untouched", false, true, &alone},
  };
  const FormOptions own_look{.fonts = {{"/Helv", "Helvetica"}},
                             .fields = {{.name = "drawn", .font = "/Helv", .own_look = true}}};
  const FormOptions asks{.fonts = {{"/Helv", "Helvetica"}}, .fields = {{"plain", "/Helv"}}, .need_appearances = true};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    fixture::TempDir dir;
    fixture::write_form_pdf(dir / "a.pdf", "a", test.own_look ? own_look : asks);
    fixture::write_button_form_pdf(dir / "b.pdf", "b", buttons, test.asks);
    fixture::write_form_pdf(dir / "c.pdf", "c", test.own_look ? own_look : asks);
    const auto output = dir / "merged.out";
    folder_merge::merge_folder(dir.path(), output, tested_tuning());
    MergedForm merged(output);
    std::vector<std::string> states;
    auto page = merged.pdf.getAllPages().at(1);
    for (auto& widget : page.getKey("/Annots").aitems()) {
      states.push_back(widget.getKey("/AS").getName());
      EXPECT_TRUE(widget.getKey("/AP").getKey("/N").isDictionary());  // a look for each state
    }
    EXPECT_EQ(states, *test.expected);
  }
}

}  // namespace

// A field tree that names each kid twice in one /Kids, and its top field
// twice in /Fields (viewers walk all 2^depth paths of such a tree): merged,
// each field is named once in its parent, the widget drawn the same. (Its
// page names the widget twice too: it is written once.)
TEST(FormFields, AFieldNamedTwiceInItsParentIsWrittenOnce) {
  const std::string look = "0 0 1 rg 0 0 100 20 re f\n";
  auto page = fixture::raw_page(2, "twice");
  page.insert(page.rfind(">>"), "/Annots [7 0 R 7 0 R] ");
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 4 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      page,
      "<< /FT /Tx /T (top) /Kids [5 0 R 5 0 R] >>",
      "<< /T (middle) /Parent 4 0 R /Kids 9 0 R >>",  // an array of its own
      "<< /T (leaf) /Parent 5 0 R /V (deep) /Kids [7 0 R 7 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [10 10 110 30] /AP << /N 8 0 R >> >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Length " + std::to_string(look.size()) +
          " >>\nstream\n" + look + "endstream",
      "[6 0 R 6 0 R 6 0 R]",
  };
  fixture::TempDir dir;
  fixture::write_bytes(dir / "a.pdf", fixture::raw_pdf(objects));
  fixture::write_pdf(dir / "b.pdf", {"b1"});
  const auto output = dir / "merged.out";
  folder_merge::merge_folder(dir.path(), output, tested_tuning());
  MergedForm merged(output);
  auto fields = merged.form().getKey("/Fields");
  ASSERT_EQ(fields.getArrayNItems(), 1);
  auto field = fields.getArrayItem(0);
  for (const char* name : {"top", "middle", "leaf"}) {
    EXPECT_EQ(field.getKey("/T").getUTF8Value(), name);
    auto kids = field.getKey("/Kids");
    ASSERT_EQ(kids.getArrayNItems(), 1) << name;
    field = kids.getArrayItem(0);
  }
  auto first_page = merged.pdf.getAllPages().at(0);
  auto widgets = first_page.getKey("/Annots");
  ASSERT_EQ(widgets.getArrayNItems(), 2);
  EXPECT_EQ(widgets.getArrayItem(0).getObjGen(), field.getObjGen());
  auto data = field.getKey("/AP").getKey("/N").getStreamData();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), look);
}

// The same widget twice on its page, in a form that asks beside one with
// its own look: it is drawn, and written, once.
TEST(FormFields, AWidgetOnItsPageTwiceIsDrawnOnce) {
  auto page = fixture::raw_page(2, "twice");
  page.insert(page.rfind(">>"), "/Annots [4 0 R 4 0 R] ");
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /NeedAppearances true "
      "/DR << /Font << /Helv 5 0 R >> >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      page,
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (twice) /V (once) /DA (/Helv 10 Tf 0 g) /Rect [10 10 110 30] >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  fixture::TempDir dir;
  fixture::write_bytes(dir / "b.pdf", fixture::raw_pdf(objects));
  fixture::write_form_pdf(dir / "a.pdf", "a",
                          {.fonts = {{"/Helv", "Helvetica"}},
                           .fields = {{.name = "drawn", .font = "/Helv", .own_look = true}}});
  const auto output = dir / "merged.out";
  folder_merge::merge_folder(dir.path(), output, tested_tuning());
  MergedForm merged(output);
  auto widget = merged.widgets.at("twice");
  EXPECT_NE(stream_text(widget.getKey("/AP").getKey("/N")).find("(once) Tj"), std::string::npos);
  const auto bytes = fixture::read_bytes(output);
  const auto head = "\n" + std::to_string(widget.getObjectID()) + " 0 obj";
  EXPECT_EQ(bytes.find(head), bytes.rfind(head));
}

// A form that asks viewers to draw its fields, merged beside a form with its
// own look: each of its widgets carries the look viewers give it alone,
// drawn from its value, and the merged form asks nothing. Merged beside
// forms that ask too, it stays as it was, and the merged form asks.
TEST(FormFields, WidgetsOfAFormThatAsksCarryTheLookViewersGiveThem) {
  const FormOptions own_look{.fonts = {{"/Helv", "Helvetica"}},
                             .fields = {{.name = "drawn", .font = "/Helv", .own_look = true}}};
  const FormOptions asks{.fonts = {{"/Helv", "Helvetica"}}, .fields = {{"plain", "/Helv"}}, .need_appearances = true};
  // What each widget's look draws (of its on state, for a button with
  // states), and the states its look has.
  struct Drawn {
    std::vector<std::string> shows;
    std::vector<std::string> states = {};
    std::string shown_state = {};
  };
  const std::map<std::string, Drawn> expected = {
      {"text-missing", {{"0.9 0.9 1 rg 0 0 120 20 re f", "0 0 0 RG 1 w", "/Helv 10 Tf", "3 6 Tm (no stored look) Tj"}}},
      {"text-empty", {{"(an empty look) Tj"}}},
      {"text-stale", {{"0 0 1 rg /Helv 10 Tf", "(filled since) Tj"}}},
      {"text-no-value", {{}}},
      {"text-lines", {{"/Helv 9 Tf", "(first line) Tj", "(second line) Tj"}}},
      {"text-comb", {{"/Cour 12 Tf", "(1) Tj", "(4) Tj"}}},
      {"text-size-0", {{"/Helv 18 Tf", "(fitted) Tj"}}},
      {"check-on", {{"/ZaDb 16 Tf", "(4) Tj"}, {"/Off", "/Yes"}, "/Yes"}},
      {"check-off-stale", {{"(8) Tj"}, {"/Off", "/Yes"}, "/Off"}},
      {"check-no-look", {{"1 0 0 rg /ZaDb 12 Tf", "(4) Tj"}, {"/Off", "/On"}, "/On"}},
      {"push", {{"0.8 0.8 0.8 rg 0 0 120 20 re f", "(Press) Tj"}}},
      {"combo", {{"(beta) Tj"}}},
      {"list", {{"(one) Tj", "0 g 1 35.5 118 11 re f\nBT\n1 g /Helv 10 Tf\n1 0 0 1 3 38 Tm (two) Tj", "(three) Tj"}}},
  };
  struct Case {
    const char* name;
    bool beside_own_look;
  };
  for (const auto& test : {Case{"beside own look", true}, Case{"beside forms that ask", false}}) {
    SCOPED_TRACE(test.name);
    fixture::TempDir dir;
    fixture::write_form_pdf(dir / "a.pdf", "a", test.beside_own_look ? own_look : asks);
    fixture::write_asking_form_pdf(dir / "b.pdf", "b");
    fixture::write_form_pdf(dir / "c.pdf", "c", test.beside_own_look ? own_look : asks);
    const auto output = dir / "merged.out";
    folder_merge::merge_folder(dir.path(), output, tested_tuning());
    MergedForm merged(output);
    EXPECT_EQ(QPDFAcroFormDocumentHelper(merged.pdf).getNeedAppearances(), !test.beside_own_look);
    for (const auto& [name, drawn] : expected) {
      SCOPED_TRACE(name);
      auto widget = merged.widgets.at(name);
      auto look = widget.getKey("/AP").getKey("/N");
      if (!test.beside_own_look) {
        // As stored: a stale look stays for viewers to draw anew.
        EXPECT_TRUE(name != "text-stale" || stream_text(look).find("(old) Tj") != std::string::npos);
        continue;
      }
      std::vector<std::string> states;
      if (look.isDictionary() && !look.isStream()) {
        for (const auto& [state, each] : look.ditems()) {
          states.push_back(state);
        }
        EXPECT_EQ(widget.getKey("/AS").getName(), drawn.shown_state);
        EXPECT_EQ(stream_text(look.getKey("/Off")).find("Tj"), std::string::npos);
        look = look.getKey(drawn.states.back());
      }
      EXPECT_EQ(states, drawn.states);
      const auto text = stream_text(look);
      for (const auto& shown : drawn.shows) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
      }
      EXPECT_EQ(drawn.shows.empty(), text.find("Tj") == std::string::npos) << text;
      EXPECT_FALSE(widget.getKey("/AP").hasKey("/D"));
    }
    // The option buttons: the second chosen.
    auto page = merged.pdf.getAllPages().at(1);
    auto radios = page.getKey("/Annots");
    const auto count = radios.getArrayNItems();
    EXPECT_EQ(radios.getArrayItem(count - 2).getKey("/AS").getName(), "/Off");
    EXPECT_EQ(radios.getArrayItem(count - 1).getKey("/AS").getName(), "/b");
    if (test.beside_own_look) {
      EXPECT_NE(stream_text(radios.getArrayItem(count - 1).getKey("/AP").getKey("/N").getKey("/b")).find("(l) Tj"),
                std::string::npos);
      // Looks alike are written once.
      EXPECT_EQ(radios.getArrayItem(count - 2).getKey("/AP").getKey("/N").getKey("/Off").getObjGen(),
                radios.getArrayItem(count - 1).getKey("/AP").getKey("/N").getKey("/Off").getObjGen());
      // The fonts the looks use.
      auto comb = merged.widgets.at("text-comb").getKey("/AP").getKey("/N");
      EXPECT_EQ(MergedForm::base_font(comb.getDict().getKey("/Resources").getKey("/Font").getKey("/Cour")), "Courier");
      auto text = merged.widgets.at("text-stale").getKey("/AP").getKey("/N");
      EXPECT_EQ(MergedForm::base_font(text.getDict().getKey("/Resources").getKey("/Font").getKey("/Helv")), "Helvetica");
      // The forms with their own look keep it.
      EXPECT_EQ(stream_text(merged.widgets.at("drawn").getKey("/AP").getKey("/N")), "1 0 0 rg 0 0 180 20 re f\n");
    }
  }
}

// Widgets of a form that asks, beside a form with its own look, whose look
// the merge cannot draw as viewers do, or whose dictionaries say what no
// producer would: each merges, and either gets a look drawing its value, or
// loses its stored look (as before), left to the viewer to draw.
TEST(FormFields, OddWidgetsOfAFormThatAsksAreDrawnOrLeftToTheViewer) {
  const std::string text = "/FT /Tx /Rect [10 10 110 30] /V (v)";
  const std::string helvetica = " /DA (/Helv 10 Tf 0 g)";
  struct Case {
    const char* name;
    std::string keys;
    const char* draws;  // in its look; none: no look of its own
  };
  const std::vector<Case> cases = {
      {"plain", text + helvetica, "(v) Tj"},
      {"a box of three numbers", "/FT /Tx /Rect [10 10 110] /V (v)" + helvetica, nullptr},
      {"a box without room", "/FT /Tx /Rect [10 10 10 30] /V (v)" + helvetica, nullptr},
      {"a box beyond any page", "/FT /Tx /Rect [0 0 1e308 30] /V (v)" + helvetica, nullptr},
      {"turned", text + helvetica + " /MK << /R 90 >>", nullptr},
      {"a font its form does not define", text + " /DA (/F9 10 Tf 0 g)", nullptr},
      {"a composite font", text + " /DA (/T0 10 Tf 0 g)", nullptr},
      {"a /DA without a font", text + " /DA (0 g)", nullptr},
      {"a /DA that is no string", text + " /DA 12", nullptr},
      {"a value in Greek", "/FT /Tx /Rect [10 10 110 30] /V <FEFF03C0>" + helvetica, nullptr},
      {"a value no box shows", "/FT /Tx /Rect [10 10 110 30] /V (" + std::string(100000, 'v') + ")" + helvetica,
       nullptr},
      {"a password", text + helvetica + " /Ff 8192", nullptr},
      {"a size beyond any page: fitted", text + " /DA (/Helv 1e300 Tf 0 g)", "/Helv 18 Tf"},
      {"a border wider than the box", text + helvetica + " /BS << /W 1000000 >> /MK << /BC [0] >>", "5 w"},
      {"a comb of a billion cells: one line", text + helvetica + " /Ff 16777216 /MaxLen 1000000000", "3 6 Tm (v) Tj"},
      {"widths beyond any glyph", text + " /DA (/W9 10 Tf 0 g) /Q 2", "(v) Tj"},
      {"a list whose top item is beyond its items", "/FT /Ch /Rect [10 10 110 30] /Opt [(a) (b)] /TI 99 /V (a)" +
                                                        helvetica,
       "/Tx BMC"},
      {"a list whose top item is before its first", "/FT /Ch /Rect [10 10 110 30] /Opt [(a) (b)] /TI -5 /V (a)" +
                                                        helvetica,
       "(a) Tj"},
      {"options that are no text", "/FT /Ch /Ff 131072 /Rect [10 10 110 30] /Opt [1 [2] << >>] /V (x)" + helvetica,
       "(x) Tj"},
      {"a check box without an on state", "/FT /Btn /Rect [10 10 30 30] /AS /Off", nullptr},
  };
  const FormOptions own_look{.fonts = {{"/Helv", "Helvetica"}},
                             .fields = {{.name = "drawn", .font = "/Helv", .own_look = true}}};
  const std::string stale = "BT /Helv 10 Tf 3 6 Td (old) Tj ET\n";
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    auto page = fixture::raw_page(2, "odd");
    page.insert(page.rfind(">>"), "/Annots [4 0 R] ");
    const bool button = test.keys.find("/Btn") != std::string::npos;
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /NeedAppearances true /DR << /Font << /Helv 5 0 R "
        "/T0 6 0 R /W9 8 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        page,
        "<< /Type /Annot /Subtype /Widget /F 4 /P 3 0 R /T (odd) " + test.keys +
            (button ? "" : " /AP << /N 7 0 R >>") + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Odd /Encoding /Identity-H >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Length " + std::to_string(stale.size()) +
            " >>\nstream\n" + stale + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /FirstChar 118 /Widths [-5 1e9 7] >>",
    };
    fixture::TempDir dir;
    fixture::write_bytes(dir / "b.pdf", fixture::raw_pdf(objects));
    fixture::write_form_pdf(dir / "a.pdf", "a", own_look);
    const auto output = dir / "merged.out";
    folder_merge::merge_folder(dir.path(), output, tested_tuning());
    MergedForm merged(output);
    auto widget = merged.widgets.at("odd");
    if (!test.draws) {
      EXPECT_FALSE(widget.hasKey("/AP"));
      continue;
    }
    const auto drawn = stream_text(widget.getKey("/AP").getKey("/N"));
    EXPECT_NE(drawn.find(test.draws), std::string::npos) << drawn;
  }
}
