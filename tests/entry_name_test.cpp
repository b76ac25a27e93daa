/*
 * Checks the rules that work on a file's name alone: whether it counts as a PDF, where it falls in
 * the merge order and what bookmark title it gives. Tables hold the same name as UTF-8 and as
 * UTF-16, and both forms must give the same answer, so that a folder merges alike on POSIX and
 * Windows. Separate checks cover names that are not valid text.
 */
#include "document/document_title.hpp"
#include "entry_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using folder_merge::is_pdf_entry;
using folder_merge::precedes_in_merge_order;

// The same name as UTF-8 bytes (POSIX) and as UTF-16 units (Windows).
struct Name {
  std::u8string utf8;
  std::u16string utf16;
  // Views the UTF-8 units as plain char, the type the functions take for POSIX names. The view
  // points into this Name and must not outlive it.
  std::string_view bytes() const {
    return {reinterpret_cast<const char*>(utf8.data()), utf8.size()};
  }
};

struct RuleCase {
  Name name;
  bool is_pdf;
};

TEST(PdfEntryRule, JudgesTheLastFourCharactersAlikeInUtf8AndUtf16) {
  // The ending ignores case for ASCII letters only: fullwidth letters or a fullwidth stop do not
  // match. ".pdf" is just long enough, while shorter names, even an empty one, must be refused
  // without reading before their start.
  const std::vector<RuleCase> cases = {
      {{u8"report.pdf", u"report.pdf"}, true},
      {{u8"REPORT.PDF", u"REPORT.PDF"}, true},
      {{u8"Report.Pdf", u"Report.Pdf"}, true},
      {{u8"x.pDf", u"x.pDf"}, true},
      {{u8".pdf", u".pdf"}, true},
      {{u8"a..pdf", u"a..pdf"}, true},
      {{u8"第1章.pdf", u"第1章.pdf"}, true},
      {{u8"𠀀.pdf", u"𠀀.pdf"}, true},
      {{u8"pdf", u"pdf"}, false},
      {{u8"x.p", u"x.p"}, false},
      {{u8"a", u"a"}, false},
      {{u8"", u""}, false},
      {{u8"xpdf", u"xpdf"}, false},
      {{u8"x.pdf.bak", u"x.pdf.bak"}, false},
      {{u8"x.pdfx", u"x.pdfx"}, false},
      {{u8"x.pdf ", u"x.pdf "}, false},
      {{u8"x.ＰＤＦ", u"x.ＰＤＦ"}, false},
      {{u8"x．pdf", u"x．pdf"}, false},
      {{u8"İ.pdf", u"İ.pdf"}, true},
      {{u8"x.pdİ", u"x.pdİ"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.bytes());
    EXPECT_EQ(is_pdf_entry(c.name.bytes()), c.is_pdf);
    EXPECT_EQ(is_pdf_entry(std::u16string_view(c.name.utf16)), c.is_pdf);
  }
}

// Each row is in merge order.
TEST(MergeOrder, SortsByCodePointInUtf8AndUtf16) {
  // Digits compare as characters, so "10" precedes "2". The rows with 𠀀 and 😀 matter most for
  // UTF-16: U+20000 begins with the unit D840, below FF21 for Ａ, so comparing plain units would
  // reverse them.
  const std::vector<std::vector<Name>> rows = {
      {{u8"10.pdf", u"10.pdf"}, {u8"2.pdf", u"2.pdf"}},
      {{u8"B.pdf", u"B.pdf"}, {u8"a.pdf", u"a.pdf"}},
      {{u8"a.PDF", u"a.PDF"}, {u8"a.pdf", u"a.pdf"}},
      {{u8"a (2).pdf", u"a (2).pdf"}, {u8"a.pdf", u"a.pdf"}},
      {{u8"a.pdf", u"a.pdf"}, {u8"a.pdf.pdf", u"a.pdf.pdf"}},
      {{u8"第10章.pdf", u"第10章.pdf"}, {u8"第1章.pdf", u"第1章.pdf"}, {u8"第2章.pdf", u"第2章.pdf"}},
      {{u8"一.pdf", u"一.pdf"}, {u8"三.pdf", u"三.pdf"}, {u8"二.pdf", u"二.pdf"}},
      {{u8"Ａ.pdf", u"Ａ.pdf"}, {u8"𠀀.pdf", u"𠀀.pdf"}},
      {{u8"\uE000.pdf", u"\uE000.pdf"}, {u8"\uFFFD.pdf", u"\uFFFD.pdf"}, {u8"😀.pdf", u"😀.pdf"}},
      {{u8".cover.pdf", u".cover.pdf"}, {u8"1.pdf", u"1.pdf"}, {u8"a.pdf", u"a.pdf"}},
  };
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Takes every pair in both directions and each name with itself, where i < j is false: equal
      // names must not precede each other, as sorting requires.
      for (std::size_t j = 0; j < row.size(); ++j) {
        SCOPED_TRACE(std::string(row[i].bytes()) + " vs " + std::string(row[j].bytes()));
        EXPECT_EQ(precedes_in_merge_order(row[i].bytes(), row[j].bytes()), i < j);
        EXPECT_EQ(precedes_in_merge_order(std::u16string_view(row[i].utf16),
                                          std::u16string_view(row[j].utf16)),
                  i < j);
      }
    }
  }
}

TEST(MergeOrder, OrdersBytesThatAreNotUtf8) {
  // Bytes above 0x7F sort after ASCII, as the characters they start would.
  EXPECT_TRUE(precedes_in_merge_order(std::string_view("z.pdf"), std::string_view("\xff.pdf")));
  // Fails if bytes are compared as signed char, where \xff is -1 and falls below 'z'.
  EXPECT_FALSE(precedes_in_merge_order(std::string_view("\xff.pdf"), std::string_view("z.pdf")));
  EXPECT_TRUE(precedes_in_merge_order(std::string_view("\xc3\xa9.pdf"), std::string_view("\xff.pdf")));
}

// A merged document's bookmark title from its name, as UTF-8 bytes (POSIX)
// or UTF-16 units (Windows): the same text for the same name, and U+FFFD for
// units that are no text.
TEST(DocumentTitle, IsTheNameWithoutItsEndingAlikeInUtf8AndUtf16) {
  struct Case {
    Name name;
    std::u8string title;
  };
  // Only one ending is removed, and ".pdf" keeps its whole name, since nothing would be left for a
  // title.
  const std::vector<Case> cases = {
      {{u8"report.pdf", u"report.pdf"}, u8"report"},
      {{u8"Scan.PDF", u"Scan.PDF"}, u8"Scan"},
      {{u8"a.pdf.pdf", u"a.pdf.pdf"}, u8"a.pdf"},
      {{u8".pdf", u".pdf"}, u8".pdf"},
      {{u8"第1章.pdf", u"第1章.pdf"}, u8"第1章"},
      {{u8"𠀀 😀.pdf", u"𠀀 😀.pdf"}, u8"𠀀 😀"},
      {{u8"notes.txt", u"notes.txt"}, u8"notes.txt"},
  };
  for (const auto& c : cases) {
    const std::string title(c.title.begin(), c.title.end());
    EXPECT_EQ(folder_merge::document_title(c.name.bytes()), title);
    EXPECT_EQ(folder_merge::document_title(std::u16string_view(c.name.utf16)), title);
  }
  // Bytes and units that are not text.
  EXPECT_EQ(folder_merge::document_title(std::string_view("\xff\xc3(\xed\xa0\x80\xf0\x9f\x98.pdf")),
            "\uFFFD\uFFFD(\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
  const std::u16string unpaired = {u'a', 0xD800, u'b', 0xDC00, u'.', u'p', u'd', u'f'};
  EXPECT_EQ(folder_merge::document_title(std::u16string_view(unpaired)), "a\uFFFDb\uFFFD");
}

}  // namespace
