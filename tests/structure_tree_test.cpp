// The structure trees of tagged documents, merged: what a screen reader
// reads of each document stays what it read there.
#include "folder_merge.hpp"
#include "pdf_fixture.hpp"
#include "files/narrow_name.hpp"
#include "tested_tuning.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFNumberTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;
using fixture::StructureDamage;
using fixture::TaggedOptions;
using fixture::TempDir;
using fixture::write_tagged_pdf;
using H = QPDFObjectHandle;

struct MarkedText {
  int mcid;
  std::string text;
};

// The marked content of one of the fixture's pages, in content order.
std::vector<MarkedText> marked_texts(H page) {
  auto data = page.getKey("/Contents").getStreamData();
  const std::string content(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  static const std::regex pattern(R"(/MCID (\d+) >> BDC BT /F1 10 Tf 10 \d+ Td \(([^)]*)\) Tj)");
  std::vector<MarkedText> texts;
  for (std::sregex_iterator match(content.begin(), content.end(), pattern), end; match != end; ++match) {
    texts.push_back({std::stoi((*match)[1]), (*match)[2]});
  }
  return texts;
}

// Writes a document that was tagged with its structure tree taken out: its
// pages still carry the keys of a parent tree that is gone.
void write_untagged_pdf(const fs::path& path, const std::string& marker) {
  write_tagged_pdf(path, marker, {});
  const auto temporary = fs::path(path).concat(".new");
  {  // closed before the rename: Windows replaces no open file
    QPDF pdf;
    pdf.processFile(folder_merge::narrow_name(path).c_str());
    pdf.getRoot().removeKey("/StructTreeRoot");
    pdf.getRoot().removeKey("/MarkInfo");
    const auto name = folder_merge::narrow_name(temporary);  // the writer keeps the pointer
    QPDFWriter writer(pdf, name.c_str());
    writer.write();
  }
  fs::rename(temporary, path);
}

class Merged {
 public:
  explicit Merged(const fs::path& path) {
    fixture::open_merged(pdf_, path);
    for (auto& page : QPDFPageDocumentHelper(pdf_).getAllPages()) {
      pages.push_back(page.getObjectHandle());
    }
    catalog = pdf_.getRoot();
    tree = catalog.getKey("/StructTreeRoot");
  }

  H parent_entry(H key) {
    H value = H::newNull();
    if (key.isInteger()) {
      QPDFNumberTreeObjectHelper(tree.getKey("/ParentTree"), pdf_).findObject(key.getIntValue(), value);
    }
    return value;
  }

  // The element that holds marked content `mcid` of `page`, through the parent tree.
  H holder(H page, int mcid) {
    auto entry = parent_entry(page.getKey("/StructParents"));
    return entry.isArray() && mcid < entry.getArrayNItems() ? entry.getArrayItem(mcid) : H::newNull();
  }

  H with_id(const std::string& id) {
    H element = H::newNull();
    QPDFNameTreeObjectHelper(tree.getKey("/IDTree"), pdf_).findObject(id, element);
    return element;
  }

  // Every element, each once, walking down from the root; fails the test
  // when one is met twice or names another parent than the one above it.
  std::vector<H> elements() {
    std::vector<H> found;
    std::set<QPDFObjGen> seen;
    std::vector<std::pair<H, H>> todo;
    for (auto& top : tree.getKey("/K").aitems()) {
      todo.emplace_back(top, tree);
    }
    while (!todo.empty()) {
      auto [element, parent] = todo.back();
      todo.pop_back();
      if (!seen.insert(element.getObjGen()).second) {
        ADD_FAILURE() << "element met twice: " << element.unparse();
        continue;
      }
      EXPECT_EQ(element.getKey("/P").getObjGen(), parent.getObjGen()) << element.getKey("/T").getUTF8Value();
      found.push_back(element);
      auto kids = element.getKey("/K");
      for (auto& kid : kids.isArray() ? kids.getArrayAsVector() : std::vector<H>{kids}) {
        if (kid.isDictionary() && kid.hasKey("/S")) {
          todo.emplace_back(kid, element);
        }
      }
    }
    return found;
  }

  // The document-level element an element belongs to.
  H top_of(H element) {
    for (int steps = 0; steps < 100 && element.getKey("/P").getObjGen() != tree.getObjGen(); ++steps) {
      element = element.getKey("/P");
    }
    return element;
  }

  std::vector<H> pages;
  H catalog;
  H tree;

 private:
  QPDF pdf_;
};

class StructureTree : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path source = dir / "source";
  fs::path output = dir / "out.pdf";
  void SetUp() override { fs::create_directory(source); }
};

TEST_F(StructureTree, TaggedDocumentsBecomeOneTreeInMergeOrder) {
  const std::string classes_a = "<< /O /Layout /Placement /Block >>";
  const std::string classes_b = "<< /O /Layout /Placement /Inline >>";
  write_tagged_pdf(source / "a.pdf", "a",
                   {.language = "en", .heading_role = "/Heading", .role_maps_to = "/H1", .heading_class = "/Big",
                    .class_attributes = classes_a, .id = "intro"});
  write_tagged_pdf(source / "b.pdf", "b",
                   {.language = "de", .heading_role = "/Heading", .role_maps_to = "/P", .heading_class = "/Big",
                    .class_attributes = classes_b, .id = "intro", .document_element = true});
  write_untagged_pdf(source / "c.pdf", "c");
  write_tagged_pdf(source / "d.pdf", "d",
                   {.language = "zh-CN", .heading_role = "/Heading", .role_maps_to = "/H1", .id = "intro"});
  folder_merge::merge_folder(source, output, tested_tuning());

  Merged merged(output);
  ASSERT_EQ(merged.pages.size(), 8u);
  ASSERT_TRUE(merged.tree.isDictionary());
  EXPECT_TRUE(merged.catalog.getKey("/MarkInfo").getKey("/Marked").getBoolValue());
  EXPECT_FALSE(merged.catalog.hasKey("/Lang"));  // the documents disagree

  // One top element each for a, b and d, in that order: b's own /Document,
  // new ones for a and d, each in its document's language.
  auto tops = merged.tree.getKey("/K").getArrayAsVector();
  ASSERT_EQ(tops.size(), 3u);
  const std::vector<std::string> languages{"en", "de", "zh-CN"};
  for (std::size_t i = 0; i < tops.size(); ++i) {
    EXPECT_EQ(tops[i].getKey("/S").getName(), "/Document");
    EXPECT_EQ(tops[i].getKey("/Lang").getUTF8Value(), languages[i]);
  }
  EXPECT_EQ(tops[1].getKey("/T").getUTF8Value(), "b-document");
  EXPECT_EQ(merged.elements().size(), 3u * 6);  // each document's top and its five elements

  // Every piece of marked content on the tagged documents' pages leads to
  // its own element, on its own page, in its own document's part.
  const std::vector<std::pair<std::string, std::size_t>> documents{{"a", 0}, {"b", 2}, {"d", 6}};
  long long last_key = -1;
  for (std::size_t d = 0; d < documents.size(); ++d) {
    const auto& [marker, first_page] = documents[d];
    SCOPED_TRACE(marker);
    for (std::size_t p = first_page; p < first_page + 2; ++p) {
      auto page = merged.pages[p];
      last_key = std::max(last_key, page.getKey("/StructParents").getIntValue());
      const auto texts = marked_texts(page);
      ASSERT_FALSE(texts.empty());
      for (const auto& [mcid, text] : texts) {
        auto element = merged.holder(page, mcid);
        ASSERT_TRUE(element.isDictionary()) << text;
        EXPECT_EQ(element.getKey("/T").getUTF8Value(), text);
        EXPECT_EQ(element.getKey("/Pg").getObjGen(), page.getObjGen()) << text;
        EXPECT_EQ(merged.top_of(element).getObjGen(), tops[d].getObjGen()) << text;
      }
    }
    // The link's object reference is the link annotation the page holds,
    // and the annotation leads back to the link element.
    auto annotation = merged.pages[first_page].getKey("/Annots").getArrayItem(0);
    auto link = merged.holder(merged.pages[first_page], 3);
    EXPECT_EQ(link.getKey("/K").getArrayItem(1).getKey("/Obj").getObjGen(), annotation.getObjGen());
    EXPECT_EQ(merged.parent_entry(annotation.getKey("/StructParent")).getObjGen(), link.getObjGen());
    last_key = std::max(last_key, annotation.getKey("/StructParent").getIntValue());
  }
  EXPECT_GT(merged.tree.getKey("/ParentTreeNextKey").getIntValue(), last_key);

  // The untagged document's pages lead into no other document's tree.
  EXPECT_FALSE(merged.pages[4].hasKey("/StructParents"));
  EXPECT_FALSE(merged.pages[4].getKey("/Annots").getArrayItem(0).hasKey("/StructParent"));

  // b maps the role and the class differently: its names are renamed, and
  // its heading follows; d maps the role as a does and shares the name.
  auto roles = merged.tree.getKey("/RoleMap");
  EXPECT_EQ(roles.getKey("/Heading").unparse(), "/H1");
  EXPECT_EQ(roles.getKey("/Heading_2").unparse(), "/P");
  auto heading_of = [&](std::size_t page) { return merged.holder(merged.pages[page], 0); };
  EXPECT_EQ(heading_of(0).getKey("/S").getName(), "/Heading");
  EXPECT_EQ(heading_of(2).getKey("/S").getName(), "/Heading_2");
  EXPECT_EQ(heading_of(6).getKey("/S").getName(), "/Heading");
  auto classes = merged.tree.getKey("/ClassMap");
  EXPECT_EQ(classes.getKey("/Big").unparse(), H::parse(classes_a).unparse());
  EXPECT_EQ(classes.getKey("/Big_2").unparse(), H::parse(classes_b).unparse());
  EXPECT_EQ(heading_of(2).getKey("/C").getName(), "/Big_2");

  // Each ID once, the later ones renamed, and found in the ID tree.
  const std::vector<std::pair<std::string, std::size_t>> ids{{"intro", 0}, {"intro (2)", 2}, {"intro (3)", 6}};
  for (const auto& [id, page] : ids) {
    EXPECT_EQ(heading_of(page).getKey("/ID").getUTF8Value(), id);
    EXPECT_EQ(merged.with_id(id).getObjGen(), heading_of(page).getObjGen()) << id;
  }
}

TEST_F(StructureTree, DamagedTreesAreKeptAsFarAsTheyHold) {
  for (auto damage : {StructureDamage::loop, StructureDamage::no_parents, StructureDamage::parent_tree_to_nowhere,
                      StructureDamage::page_without_entry, StructureDamage::parent_tree_loop,
                      StructureDamage::direct_element, StructureDamage::direct_top_element}) {
    SCOPED_TRACE(static_cast<int>(damage));
    TempDir folder;
    write_tagged_pdf(folder / "a.pdf", "a", {.language = "en"});
    write_tagged_pdf(folder / "b.pdf", "b", {.document_element = true, .damage = damage});
    folder_merge::merge_folder(folder.path(), output, tested_tuning());

    Merged merged(output);
    ASSERT_EQ(merged.pages.size(), 4u);
    merged.elements();  // a tree again: each element once, under the parent it names
    for (std::size_t p = 0; p < merged.pages.size(); ++p) {
      for (const auto& [mcid, text] : marked_texts(merged.pages[p])) {
        auto element = merged.holder(merged.pages[p], mcid);
        if (p < 2) {
          ASSERT_TRUE(element.isDictionary()) << text;  // the sound document loses nothing
        }
        if (!element.isNull()) {  // what is kept of the damaged one leads where it did
          EXPECT_EQ(element.getKey("/T").getUTF8Value(), text);
        }
      }
    }
  }
}

TEST_F(StructureTree, TheWholeHasALanguageOnlyWhenEveryDocumentHasTheSame) {
  struct Case {
    std::vector<std::string> languages;  // "-": an untagged document without one
    std::string expected;                // "": none
  };
  const std::vector<Case> cases = {
      {{"en", "en"}, "en"},
      {{"en", "de"}, ""},
      {{"en", "-"}, ""},
      {{"-", "-"}, ""},
  };
  for (const auto& c : cases) {
    TempDir folder;
    for (std::size_t i = 0; i < c.languages.size(); ++i) {
      const auto path = folder / (std::to_string(i) + ".pdf");
      if (c.languages[i] == "-") {
        fixture::write_pdf(path, {"x"});
      } else {
        write_tagged_pdf(path, "x", {.language = c.languages[i]});
      }
    }
    folder_merge::merge_folder(folder.path(), output, tested_tuning());
    Merged merged(output);
    const bool tagged = c.languages.front() != "-";
    EXPECT_EQ(merged.catalog.getKey("/Lang").isString() ? merged.catalog.getKey("/Lang").getUTF8Value() : "",
              c.expected);
    EXPECT_EQ(merged.tree.isDictionary(), tagged);
    EXPECT_EQ(merged.catalog.hasKey("/MarkInfo"), tagged);
  }
}

TEST_F(StructureTree, TheSameFolderGivesTheSameBytes) {
  write_tagged_pdf(source / "a.pdf", "a", {.language = "en", .id = "x"});
  write_tagged_pdf(source / "b.pdf", "b", {.id = "x", .document_element = true});
  fixture::write_rich_pdf(source / "c.pdf", "c", 3);
  fixture::write_rich_pdf(source / "d.pdf", "d", 3);
  folder_merge::merge_folder(source, dir / "first.pdf", tested_tuning());
  // A writer that derives the /ID from the time would give another one now.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  folder_merge::merge_folder(source, dir / "second.pdf", tested_tuning());
  EXPECT_TRUE(fixture::read_bytes(dir / "first.pdf") == fixture::read_bytes(dir / "second.pdf"));

  // Another folder, another /ID.
  fs::remove(source / "d.pdf");
  folder_merge::merge_folder(source, dir / "third.pdf", tested_tuning());
  auto id_of = [](const fs::path& path) {
    QPDF pdf;
    fixture::open_merged(pdf, path);
    return pdf.getTrailer().getKey("/ID").getArrayItem(0).getStringValue();
  };
  EXPECT_NE(id_of(dir / "first.pdf"), id_of(dir / "third.pdf"));
}

}  // namespace
