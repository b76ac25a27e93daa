// Files that viewers open although qpdf gives up on them: no trailer left,
// a /Root that leads nowhere, an /Encrypt that is no encryption
// dictionary, encryption qpdf does not read, a page tree with a loop or a
// damaged /Kids. Each merges, alone
// and between two good documents, with the pages a viewer shows.
#include "folder_merge.hpp"
#include "folder_merge_tuning.hpp"
#include "pdf_fixture.hpp"
#include "qpdf_name.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// What else the merged document must have, by the damage of its file.
const std::map<std::string, std::function<void(QPDF& merged)>> kChecks = {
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
  using folder_merge::MergeTuning;
  for (const auto& c : fixture::damaged_pdfs()) {
    for (const bool between : {false, true}) {
      for (const auto& tuning : {MergeTuning{}, MergeTuning{.byte_copy = false}}) {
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
        merged.processFile(folder_merge::qpdf_name(output).c_str());
        merged.getAllPages();
        EXPECT_FALSE(merged.anyWarnings());
        if (const auto check = kChecks.find(c.damage); check != kChecks.end()) {
          check->second(merged);
        }
      }
    }
  }
}

// An embedded file that opens only with a password fails the document, as
// one whose pages need it: nothing is left out unsaid.
TEST(DamagedFiles, AnEmbeddedFileThatNeedsAPasswordFailsTheMerge) {
  fixture::TempDir scratch;
  const auto folder = scratch / "in";
  fs::create_directory(folder);
  fixture::write_bytes(folder / "m.pdf", fixture::odd_encryption_pdf(fixture::OddEncryption::files_only_password, "m"));
  const auto output = scratch / "out.pdf";
  try {
    folder_merge::merge_folder(folder, output);
    ADD_FAILURE() << "merged";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("m.pdf: invalid password"), std::string::npos) << error.what();
  }
  EXPECT_EQ(fixture::entry_names(scratch.path()), (std::vector<std::string>{"in"}));
}

}  // namespace
