// Merged documents keep working as they did on their own: bookmarks, named
// destinations and links, form fields, page labels, layers and attachments
// of every document, not just the first.
#include "folder_merge.hpp"
#include "folder_merge_tuning.hpp"
#include "pdf_fixture.hpp"
#include "files/narrow_name.hpp"
#include "tested_tuning.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using H = QPDFObjectHandle;

class MergedDocument {
 public:
  explicit MergedDocument(const fs::path& path) {
    fixture::open_merged(pdf, path);
    auto tree = pdf.getRoot().getKey("/Names").getKey("/Dests");
    if (tree.isDictionary()) {
      names = QPDFNameTreeObjectHelper(tree, pdf).getAsMap();
    }
  }

  // The marker of the page a destination or a GoTo action opens, "-" for none.
  std::string target_of(H holder) {
    auto dest = holder.getKey("/Dest");
    auto action = holder.getKey("/A");
    if (action.isDictionary()) {
      dest = action.getKey("/D");
    }
    if (dest.isString()) {
      const auto found = names.find(dest.getUTF8Value());
      dest = found == names.end() ? H::newNull() : found->second;
    }
    if (dest.isDictionary()) {
      dest = dest.getKey("/D");
    }
    if (!dest.isArray() || dest.getArrayNItems() == 0) {
      return "-";
    }
    auto marker = dest.getArrayItem(0).getKey("/TestMarker");
    return marker.isString() ? marker.getStringValue() : "?";
  }

  // The bookmarks, an item a line: depth, title, the page it opens, and
  // its /Count as written: open items count the items they show, closed
  // ones, negated, those they would show opened.
  Strings outline() {
    Strings lines;
    std::function<void(H, int)> walk = [&](H item, int depth) {
      for (; item.isDictionary(); item = item.getKey("/Next")) {
        auto count = item.getKey("/Count");
        const std::string state = count.isInteger() ? " /Count " + std::to_string(count.getIntValue()) : "";
        lines.push_back(std::string(depth * 2, ' ') + item.getKey("/Title").getUTF8Value() + " -> " +
                        target_of(item) + state);
        walk(item.getKey("/First"), depth + 1);
      }
    };
    walk(pdf.getRoot().getKey("/Outlines").getKey("/First"), 0);
    return lines;
  }

  QPDF pdf;
  std::map<std::string, H> names;
};

std::string roman(int number) {
  static const std::vector<std::pair<int, const char*>> digits = {
      {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
  std::string text;
  for (const auto& [value, letters] : digits) {
    for (; number >= value; number -= value) {
      text += letters;
    }
  }
  return text;
}

std::string label_text(H label) {
  const auto start = label.getKey("/St").isInteger() ? static_cast<int>(label.getKey("/St").getIntValue()) : 1;
  std::string text = label.getKey("/P").isString() ? label.getKey("/P").getUTF8Value() : "";
  auto style = label.getKey("/S");
  if (style.isNameAndEquals("/D")) {
    text += std::to_string(start);
  } else if (style.isNameAndEquals("/r")) {
    text += roman(start);
  }
  return text;
}

// Each document with pages has an item named after its file, closed over
// its own bookmarks, whether it has any or not.
TEST(Fidelity, EachDocumentHasABookmarkNamedAfterItsFile) {
  struct Document {
    std::string name;  // UTF-8, or on POSIX any bytes
    Strings pages;     // markers; "rich": a document with bookmarks, pages R1 to R3
  };
  std::vector<Document> documents = {
      {".pdf", {"dot"}},       {"a.pdf", {"rich"}},           {"b.PDF", {"B1", "B2"}}, {"empty.pdf", {}},
      {"第1章.pdf", {"C1"}}, {"😀 smile.pdf", {"D1"}},
  };
  Strings expected = {".pdf -> dot",
                      "a -> R1 /Count -4",
                      "  R Chapter 1 -> R2 /Count 2", "    R Section 1.1 -> R3", "    R Section 1.2 -> R1",
                      "  R Chapter 2 -> - /Count -1", "    R Nowhere -> -",
                      "b -> B1", "第1章 -> C1", "😀 smile -> D1"};
#ifndef _WIN32
  documents.push_back({"\xff\xfe bad.pdf", {"E1"}});
  expected.push_back("\xEF\xBF\xBD\xEF\xBF\xBD bad -> E1");  // U+FFFD for each byte that is no UTF-8
#endif
  fixture::TempDir dir;
  for (const auto& [name, pages] : documents) {
    if (pages == Strings{"rich"}) {
      fixture::write_rich_pdf(dir / fixture::from_utf8(name), "R", 3);
    } else {
      fixture::write_pdf(dir / fixture::from_utf8(name), pages);
    }
  }
  const auto output = dir / "merged.out";
  folder_merge::merge_folder(dir.path(), output, tested_tuning());
  MergedDocument merged(output);
  EXPECT_EQ(merged.outline(), expected);
  // Closed items show as one line each.
  EXPECT_EQ(merged.pdf.getRoot().getKey("/Outlines").getKey("/Count").getIntValue(),
            static_cast<long long>(documents.size()) - 1);
  EXPECT_FALSE(merged.pdf.getRoot().hasKey("/PageMode"));
}

TEST(Fidelity, EveryDocumentKeepsItsBookmarksLinksFormsLabelsLayersAndAttachments) {
  fixture::TempDir dir;
  fixture::write_rich_pdf(dir / "a.pdf", "A", 4, {.labels = true});
  fixture::write_rich_pdf(dir / "b.pdf", "B", 3, {.need_appearances = true, .direct_links = true});
  fixture::write_pdf(dir / "c.pdf", {"C1", "C2"});
  const auto output = dir / "merged.out";
  folder_merge::merge_folder(dir.path(), output, tested_tuning());
  MergedDocument merged(output);

  EXPECT_EQ(fixture::page_markers(output), (Strings{"A1", "A2", "A3", "A4", "B1", "B2", "B3", "C1", "C2"}));

  auto outlines = merged.pdf.getRoot().getKey("/Outlines");
  EXPECT_EQ(merged.outline(), (Strings{"a -> A1 /Count -4",  //
                              "  A Chapter 1 -> A2 /Count 2", "    A Section 1.1 -> A3", "    A Section 1.2 -> A1",
                              "  A Chapter 2 -> - /Count -1", "    A Nowhere -> -",  //
                              "b -> B1 /Count -4",                                   //
                              "  B Chapter 1 -> B2 /Count 2", "    B Section 1.1 -> B3", "    B Section 1.2 -> B1",
                              "  B Chapter 2 -> - /Count -1", "    B Nowhere -> -",  //
                              "c -> C1"}));
  EXPECT_EQ(outlines.getKey("/Count").getIntValue(), 3);
  auto first_chapter = outlines.getKey("/First").getKey("/First");
  EXPECT_EQ(first_chapter.getKey("/C").unparse(), "[ 1 0 0 ]");
  EXPECT_EQ(first_chapter.getKey("/F").getIntValue(), 2);

  // Links: where each one on a page goes, by the page's marker.
  std::map<std::string, Strings> links;
  for (auto page : merged.pdf.getAllPages()) {
    auto annotations = page.getKey("/Annots");
    for (auto& annotation : annotations.isArray() ? annotations.getArrayAsVector() : std::vector<H>{}) {
      if (annotation.getKey("/Subtype").isNameAndEquals("/Link")) {
        links[page.getKey("/TestMarker").getStringValue()].push_back(merged.target_of(annotation));
      }
    }
  }
  EXPECT_EQ(links, (std::map<std::string, Strings>{{"A1", {"A2", "A1", "A3"}}, {"B1", {"B2", "B1", "B3"}}}));

  // Fields: unique full names, each keeping its value, on its own page.
  QPDFAcroFormDocumentHelper forms(merged.pdf);
  std::set<std::string> field_names;
  for (auto& field : forms.getFormFields()) {
    EXPECT_TRUE(field_names.insert(field.getFullyQualifiedName()).second) << field.getFullyQualifiedName();
  }
  std::map<std::string, std::string> value_on_page;
  for (auto& page : QPDFPageDocumentHelper(merged.pdf).getAllPages()) {
    for (auto& widget : forms.getWidgetAnnotationsForPage(page)) {
      value_on_page[page.getObjectHandle().getKey("/TestMarker").getStringValue()] =
          forms.getFieldForAnnotation(widget).getValueAsString();
    }
  }
  EXPECT_EQ(field_names.size(), 2u);
  EXPECT_EQ(value_on_page, (std::map<std::string, std::string>{{"A1", "A value"}, {"B1", "B value"}}));
  EXPECT_TRUE(forms.getNeedAppearances());
  EXPECT_TRUE(merged.pdf.getRoot().getKey("/AcroForm").getKey("/DR").getKey("/Font").isDictionary());

  // Page labels: A's own, then plain page numbers.
  QPDFPageLabelDocumentHelper labels(merged.pdf);
  Strings label_texts;
  for (int i = 0; i < 9; ++i) {
    label_texts.push_back(label_text(labels.getLabelForPage(i)));
  }
  EXPECT_EQ(label_texts, (Strings{"i", "ii", "1", "2", "5", "6", "7", "8", "9"}));

  // Layers: both documents', both hidden by default.
  auto layers = merged.pdf.getRoot().getKey("/OCProperties");
  Strings off;
  for (auto& group : layers.getKey("/D").getKey("/OFF").getArrayAsVector()) {
    off.push_back(group.getKey("/Name").getUTF8Value());
  }
  EXPECT_EQ(off, (Strings{"A hidden", "B hidden"}));
  EXPECT_EQ(layers.getKey("/OCGs").getArrayNItems(), 2);

  // Attachments: both, under names of their own.
  std::map<std::string, std::string> attachments;
  for (auto& [name, file_spec] : QPDFEmbeddedFileDocumentHelper(merged.pdf).getEmbeddedFiles()) {
    auto data = file_spec->getEmbeddedFileStream().getStreamData();
    attachments[name] = std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  }
  EXPECT_EQ(attachments, (std::map<std::string, std::string>{{"notes.txt", "A notes"}, {"notes.txt (2)", "B notes"}}));
}

// Every name and number tree the merge writes holds its keys in order (names
// by their bytes, as the format requires of readers that search them) under
// right /Limits, whatever order the documents gave them in: the first
// document's names come after the later ones' in bytes.
TEST(Fidelity, EveryTreeTheMergeWritesHoldsItsKeysInOrder) {
  fixture::TempDir dir;
  const auto destination = [](const std::string& key) { return key + " [3 0 R /Fit]"; };
  fixture::write_bytes(dir / "0.pdf",
                       fixture::raw_pdf({"<< /Type /Catalog /Pages 2 0 R /Names << /Dests 4 0 R >> >>",
                                         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", fixture::raw_page(2, "N1"),
                                         "<< /Names [" + destination("(zz)") + destination("(\\351t\\351)") +
                                             destination("<FEFF4E2D>") + "] >>"}));
  fixture::write_rich_pdf(dir / "a.pdf", "A", 3, {.labels = true});
  fixture::write_rich_pdf(dir / "b.pdf", "B", 3);
  fixture::write_tagged_pdf(dir / "t.pdf", "T", {.id = "zeta"});
  fixture::write_tagged_pdf(dir / "u.pdf", "U", {.id = "alpha"});
  const auto output = dir / "merged.out";
  folder_merge::merge_folder(dir.path(), output, tested_tuning());
  MergedDocument merged(output);
  auto root = merged.pdf.getRoot();
  struct Tree {
    const char* name;
    H root;
    const char* kind;
    Strings keys;
  };
  const std::vector<Tree> trees = {
      {"named destinations", root.getKey("/Names").getKey("/Dests"), "/Names",
       {"intro", "intro (2)", "legacy", "legacy (2)", "zz", "\xe9t\xe9", "\xfe\xff\x4e\x2d"}},
      {"attachments", root.getKey("/Names").getKey("/EmbeddedFiles"), "/Names", {"notes.txt", "notes.txt (2)"}},
      {"page labels", root.getKey("/PageLabels"), "/Nums", {"0", "1", "3", "4", "7", "9"}},
      {"parent tree", root.getKey("/StructTreeRoot").getKey("/ParentTree"), "/Nums", {"0", "1", "2", "3", "4", "5"}},
      {"element identifiers", root.getKey("/StructTreeRoot").getKey("/IDTree"), "/Names", {"alpha", "zeta"}},
  };
  for (const auto& tree : trees) {
    SCOPED_TRACE(tree.name);
    EXPECT_EQ(fixture::tree_keys(tree.root, tree.kind), tree.keys);
  }
}

// Layers that content belongs to but that no document lists, or whose
// document lists none, are shown as alone, each document's its own; they
// stay out of the layers panel. (Their renders: layers_render_check.)
// What a label says of its page: style, prefix and number; "no label" for
// a page labelled by neither style nor prefix.
std::string label_keys(H label) {
  if (!label.isDictionary() || (label.getKey("/S").isNull() && label.getKey("/P").isNull())) {
    return "no label";
  }
  return label.getKey("/S").unparse() + " " + label.getKey("/P").unparse() + " " + label.getKey("/St").unparse();
}

// Each page keeps the label qpdf reads for it in its document alone, in
// whatever shape the document's number tree has.
TEST(Fidelity, EachPageKeepsTheLabelItHadWhateverTheShapeOfItsLabels) {
  struct Case {
    const char* shape;
    int pages;
    // The /PageLabels of the document, and the objects it refers to.
    std::vector<std::string> nodes;
    std::string labels;
  };
  const std::vector<Case> cases = {
      {"a label from the second page on, counting from 3",
       5,
       {},
       "<< /Nums [1 << /S /r /St 3 >> 3 << /S /D /P (A-) >>] >>"},
      {"nodes under /Kids, indirect labels, one past the last page",
       4,
       {"<< /S /A /St 5 >>", "<< /Limits [0 0] /Nums [0 @1] >>",
        "<< /Limits [2 9] /Nums [2 << /P (x) >> 9 << /S /D >>] >>"},
       "<< /Kids [@2 @3] >>"},
      {"a first label that is no dictionary", 3, {}, "<< /Nums [0 5 1 << /S /R /St -2 >>] >>"},
      {"an empty number tree", 2, {}, "<< /Nums [] >>"},
  };
  fixture::TempDir scratch;
  const auto dir = scratch / "in";
  fs::create_directory(dir);
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto plain = scratch / ("plain" + std::to_string(i) + ".pdf");
    fixture::write_pdf(plain, Strings(static_cast<std::size_t>(cases[i].pages), "m"));
    QPDF document;
    document.processFile(folder_merge::narrow_name(plain).c_str());
    // "@N" names the Nth node, made indirect in turn.
    std::vector<std::string> references;
    auto named = [&](std::string text) {
      for (std::size_t n = references.size(); n > 0; --n) {
        const auto placeholder = "@" + std::to_string(n);
        for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder)) {
          text.replace(at, placeholder.size(), references[n - 1]);
        }
      }
      return text;
    };
    for (const auto& node : cases[i].nodes) {
      const auto object = document.makeIndirectObject(H::parse(&document, named(node)));
      references.push_back(std::to_string(object.getObjectID()) + " 0 R");
    }
    const auto labels = named(cases[i].labels);
    document.getRoot().replaceKey("/PageLabels", H::parse(&document, labels));
    const auto path = dir / ("d" + std::to_string(i) + ".pdf");
    QPDFWriter(document, folder_merge::narrow_name(path).c_str()).write();
    // Read back: qpdf's label helper mends in memory a tree it finds faulty.
    QPDF written;
    written.processFile(folder_merge::narrow_name(path).c_str());
    QPDFPageLabelDocumentHelper alone(written);
    for (int page = 0; page < cases[i].pages; ++page) {
      expected.push_back(std::string(cases[i].shape) + ": " + label_keys(alone.getLabelForPage(page)));
    }
  }
  const auto output = dir / "merged.out";
  folder_merge::merge_folder(dir, output, tested_tuning());
  MergedDocument merged(output);
  QPDFPageLabelDocumentHelper labels(merged.pdf);
  std::vector<std::string> got;
  std::size_t page = 0;
  for (const auto& c : cases) {
    for (int i = 0; i < c.pages; ++i) {
      got.push_back(std::string(c.shape) + ": " + label_keys(labels.getLabelForPage(static_cast<long long>(page++))));
    }
  }
  EXPECT_EQ(got, expected);
}

TEST(Fidelity, LayersNoDocumentListsAreShownAndEachDocumentKeepsItsOwn) {
  using folder_merge::MergeTuning;
  for (const auto& tuning : {tested_tuning(), MergeTuning{.byte_copy = false}}) {
    SCOPED_TRACE(tuning.byte_copy ? "as stored" : "as parsed");
    fixture::TempDir dir;
    fixture::write_layer_pdf(dir / "a.pdf", "A", fixture::LayerCase::listed_visible);
    fixture::write_layer_pdf(dir / "b.pdf", "B", fixture::LayerCase::marked_content);
    fixture::write_layer_pdf(dir / "c.pdf", "B", fixture::LayerCase::marked_content);  // the same bytes
    fixture::write_layer_pdf(dir / "d.pdf", "D", fixture::LayerCase::all_off);
    fixture::write_layer_pdf(dir / "e.pdf", "E", fixture::LayerCase::unlisted_annotation);
    const auto output = dir / "merged.out";
    folder_merge::merge_folder(dir.path(), output, tuning);
    MergedDocument merged(output);
    auto names = [](H array) {
      Strings names;
      for (auto& group : array.getArrayAsVector()) {
        names.push_back(group.getKey("/Name").getUTF8Value());
      }
      return names;
    };
    auto layers = merged.pdf.getRoot().getKey("/OCProperties");
    EXPECT_EQ(names(layers.getKey("/OCGs")), (Strings{"A layer", "E layer", "Marked", "Marked", "Unlisted"}));
    EXPECT_EQ(names(layers.getKey("/D").getKey("/ON")), (Strings{"A layer", "Marked", "Marked", "Unlisted"}));
    EXPECT_EQ(names(layers.getKey("/D").getKey("/Order")), (Strings{"A layer", "E layer"}));
    EXPECT_EQ(layers.getKey("/D").getKey("/OFF").getArrayNItems(), 0);
    auto pages = merged.pdf.getAllPages();
    ASSERT_EQ(pages.size(), 5u);
    auto marked = [](H page) { return page.getKey("/Resources").getKey("/Properties").getKey("/Prop1").getObjGen(); };
    EXPECT_NE(marked(pages[1]), marked(pages[2]));
    // Viewers ignore the /OCMD of a document that lists no layers.
    auto membership = pages[3].getKey("/Resources").getKey("/XObject").getKey("/Fm0").getDict().getKey("/OC");
    EXPECT_EQ(membership.unparseResolved(), "<< /Type /OCMD >>");
  }
}

}  // namespace
