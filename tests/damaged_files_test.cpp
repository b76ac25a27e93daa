// Files that viewers open although qpdf gives up on them: no trailer left,
// a /Root that leads nowhere, an /Encrypt that is no encryption
// dictionary, encryption qpdf does not read, a page tree with a loop or a
// damaged /Kids. Each merges, alone
// and between two good documents, with the pages a viewer shows. And files
// damaged where a merge could lose pages or text unsaid (cut short, a
// stream's /Length wrong, a page tree leading nowhere): each merges with
// all a viewer shows of it, or fails naming the file.
#include "document/document_pages.hpp"
#include "files/narrow_name.hpp"
#include "folder_merge.hpp"
#include "folder_merge_tuning.hpp"
#include "pdf/read/reader.hpp"
#include "pdf/repair/recovery.hpp"
#include "pdf_fixture.hpp"
#include "tested_tuning.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// The one page of an encrypted fixture draws its square.
void expect_content_decrypted(QPDF& merged) {
  const auto pages = merged.getAllPages();
  auto page = pages.at(pages.size() == 1 ? 0 : 1);
  auto data = page.getKey("/Contents").getStreamData();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
            fixture::kOddEncryptionContent);
}

// What else the merged document must have, by the damage of its file.
const std::map<std::string, std::function<void(QPDF& merged)>> kChecks = {
    {"revision 4 encryption with a 40-bit RC4 key", expect_content_decrypted},
    {"revision 4 encryption with a 40-bit AES key", expect_content_decrypted},
    {"a loop among the page tree's nodes",
     [](QPDF& merged) {
       // The second page keeps what it had from the node the loop ran through.
       const auto pages = merged.getAllPages();
       auto page = pages.at(pages.size() == 2 ? 1 : 2);
       EXPECT_EQ(page.getKey("/Rotate").getIntValue(), 90);
       EXPECT_EQ(page.getKey("/MediaBox").unparse(), "[ 0 0 300 150 ]");
     }},
    {"only embedded files encrypted, with the empty password",
     [](QPDF& merged) {
       auto files = QPDFEmbeddedFileDocumentHelper(merged).getEmbeddedFiles();
       ASSERT_EQ(files.size(), 1u);
       auto data = files.begin()->second->getEmbeddedFileStream().getStreamData();
       EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), "the attached notes");
     }},
};

TEST(DamagedFiles, MergeWithThePagesViewersShow) {
  for (const auto& c : fixture::damaged_pdfs()) {
    for (const bool between : {false, true}) {
      auto as_parsed = tested_tuning();
      as_parsed.byte_copy = false;
      for (const auto& tuning : {tested_tuning(), as_parsed}) {
        SCOPED_TRACE(std::string(c.damage) + (between ? ", between two others" : ", alone") +
                     (tuning.byte_copy ? "" : ", as parsed"));
        fixture::TempDir scratch;
        const auto folder = scratch / "in";
        fs::create_directory(folder);
        fixture::write_bytes(folder / "m.pdf", c.bytes);
        auto expected = c.pages;
        if (between) {
          fixture::write_pdf(folder / "a.pdf", {"a"});
          fixture::write_pdf(folder / "z.pdf", {"z"});
          expected.insert(expected.begin(), "a");
          expected.push_back("z");
        }
        const auto output = scratch / "out.pdf";
        ASSERT_NO_THROW(folder_merge::merge_folder(folder, output, tuning));
        EXPECT_EQ(fixture::page_markers(output), expected);
        // Nothing of the rebuilt files is left beside the output.
        EXPECT_EQ(fixture::entry_names(scratch.path()), (std::vector<std::string>{"in", "out.pdf"}));
        QPDF merged;
        fixture::open_merged(merged, output);
        if (const auto check = kChecks.find(c.damage); check != kChecks.end()) {
          check->second(merged);
        }
      }
    }
  }
}

// The merged page's text: what its content shows.
std::string shown_text(QPDFPageObjectHelper page) {
  Pl_Buffer content("content");
  page.pipeContents(&content);
  auto buffer = content.getBufferSharedPointer();
  std::string text(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  const auto begin = text.find('(');
  const auto end = text.rfind(')');
  return begin == std::string::npos || end == std::string::npos ? "" : text.substr(begin + 1, end - begin - 1);
}

// A damaged document merges with every page and all the text viewers show
// of it, or the merge fails, naming the file and what it lacks, and leaves
// the output as it was: never a success with less.
TEST(DamagedFiles, KeepEveryPageAndAllTextOrFailNamingTheFile) {
  for (const auto& c : fixture::lossy_pdfs()) {
    for (const bool between : {false, true}) {
      SCOPED_TRACE(c.damage + (between ? ", between two others" : ", alone"));
      fixture::TempDir scratch;
      const auto folder = scratch / "in";
      fs::create_directory(folder);
      fixture::write_bytes(folder / "m.pdf", c.bytes);
      auto pages = c.pages;
      auto texts = tested_tuning().repair_all && !c.rebuilt_texts.empty() ? c.rebuilt_texts : c.texts;
      if (between) {
        fixture::write_pdf(folder / "a.pdf", {"a"});
        fixture::write_pdf(folder / "z.pdf", {"z"});
        pages.insert(pages.begin(), "a");
        pages.push_back("z");
        texts.insert(texts.begin(), "a");
        texts.push_back("z");
      }
      const auto output = scratch / "out.pdf";
      fixture::write_bytes(output, "the old file");
      std::string failure;
      try {
        folder_merge::merge_folder(folder, output, tested_tuning());
      } catch (const std::exception& error) {
        failure = error.what();
      }
      if (!c.failure.empty()) {
        const auto named = folder_merge::narrow_name(folder / "m.pdf") + ": ";
        EXPECT_EQ(failure.substr(0, named.size()), named) << failure;
        EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
        EXPECT_EQ(fixture::read_bytes(output), "the old file");
        EXPECT_EQ(fixture::entry_names(scratch.path()), (std::vector<std::string>{"in", "out.pdf"}));
        continue;
      }
      ASSERT_EQ(failure, "");
      EXPECT_EQ(fixture::page_markers(output), pages);
      QPDF merged;
      fixture::open_merged(merged, output);
      std::vector<std::string> shown;
      for (auto& page : QPDFPageDocumentHelper(merged).getAllPages()) {
        shown.push_back(shown_text(page));
      }
      EXPECT_EQ(shown, texts);
      EXPECT_FALSE(merged.anyWarnings());
    }
  }
}

// The reader's own walk of a damaged file's page tree, over its own index
// or the one rebuilt from its objects, reaches the pages the merge gives
// (each with its marker), a page the tree reaches again again.
TEST(DamagedFiles, TheReadersOwnWalkReachesThePagesTheMergeGives) {
  using namespace folder_merge::pdf;
  for (const auto& c : fixture::lossy_pdfs()) {
    if (!c.failure.empty()) {
      continue;
    }
    SCOPED_TRACE(c.damage);
    BytesInMemory file(c.bytes);
    std::optional<Reader> reader;
    std::optional<AppendedBytes> rebuilt;
    try {
      reader.emplace(file);
    } catch (const NotVouched&) {
      const auto index = rebuilt_index(file);
      ASSERT_TRUE(index);
      rebuilt.emplace(file, *index);
      reader.emplace(*rebuilt);
    }
    DocumentValues values(*reader);
    std::vector<std::string> markers;
    try {
      for (const auto& page : folder_merge::document_pages(values).pages) {
        markers.push_back(string_bytes(values.resolved(page.reference).get("/TestMarker")));
      }
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
    EXPECT_EQ(markers, c.pages);
  }
}

// A document that opens only with a password fails, with qpdf's text; so
// does one whose embedded files alone need it: nothing is left out unsaid.
TEST(DamagedFiles, ADocumentThatNeedsAPasswordFailsTheMerge) {
  for (const auto kind : {fixture::OddEncryption::aes_40_bit_key_password, fixture::OddEncryption::files_only_password}) {
    SCOPED_TRACE(static_cast<int>(kind));
    fixture::TempDir scratch;
    const auto folder = scratch / "in";
    fs::create_directory(folder);
    fixture::write_bytes(folder / "m.pdf", fixture::odd_encryption_pdf(kind, "m"));
    const auto output = scratch / "out.pdf";
    try {
      folder_merge::merge_folder(folder, output);
      ADD_FAILURE() << "merged";
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find("m.pdf: invalid password"), std::string::npos) << error.what();
    }
    EXPECT_EQ(fixture::entry_names(scratch.path()), (std::vector<std::string>{"in"}));
  }
}

}  // namespace
