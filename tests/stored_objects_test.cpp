// The reader: where a file's cross-reference sections say each object is,
// the objects read from there, and the files it does not vouch for.
#include "pdf/read/reader.hpp"
#include "pdf/syntax/value.hpp"

#include "folder_merge_tuning.hpp"
#include "pdf_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {
using folder_merge::pdf::BytesInMemory;
using folder_merge::pdf::NotVouched;
using folder_merge::pdf::StoredBytes;
using folder_merge::pdf::Reader;

// A file written piece by piece, each object's offset noted.
struct TestFile {
  std::string bytes = "%PDF-1.7\n";
  std::map<int, std::size_t> offsets;

  void object(int number, const std::string& body, int generation = 0) {
    offsets[number] = bytes.size();
    bytes += std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
  }
  static std::string entry(std::size_t offset, int generation, char type, const char* end = " \n") {
    char text[32];
    std::snprintf(text, sizeof text, "%010zu %05d %c%s", offset, generation, type, end);
    return text;
  }
  // A table of one subsection from 0: the free head, then `numbers`.
  std::size_t table(const std::vector<int>& numbers, const std::string& trailer, const char* end = " \n") {
    const auto at = bytes.size();
    bytes += "xref\n0 " + std::to_string(numbers.size() + 1) + "\n" + entry(0, 65535, 'f', end);
    for (const int number : numbers) {
      bytes += entry(offsets.at(number), 0, 'n', end);
    }
    bytes += "trailer\n" + trailer + "\n";
    return at;
  }
  // A cross-reference stream, numbered `number`, of W [1 2 1] entries.
  struct Entry {
    int type;
    std::size_t field2;
    int field3;
  };
  std::size_t stream(int number, const std::vector<Entry>& entries, const std::string& keys, bool predicted) {
    std::string rows;
    std::string previous(4, '\0');
    for (const auto& e : entries) {
      std::string row = {static_cast<char>(e.type), static_cast<char>(e.field2 >> 8), static_cast<char>(e.field2),
                         static_cast<char>(e.field3)};
      if (predicted) {  // PNG "up": each byte less the one above it
        std::string up = row;
        for (int i = 0; i < 4; ++i) {
          up[i] = static_cast<char>(row[i] - previous[i]);
        }
        rows += '\2' + up;
        previous = row;
      } else {
        rows += row;
      }
    }
    const auto data = fixture::deflated(rows);
    const auto at = bytes.size();
    offsets[number] = at;
    bytes += std::to_string(number) + " 0 obj\n<< /Type /XRef /W [1 2 1] /Filter /FlateDecode " +
             (predicted ? "/DecodeParms << /Predictor 12 /Columns 4 >> " : "") + keys + " /Length " +
             std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    return at;
  }
  void start(std::size_t section) { bytes += "startxref\n" + std::to_string(section) + "\n%%EOF\n"; }
  // An object stream numbered `number` holding `members` (number, body).
  void object_stream(int number, const std::vector<std::pair<int, std::string>>& members) {
    std::string header;
    std::string body;
    for (const auto& [member, text] : members) {
      header += std::to_string(member) + " " + std::to_string(body.size()) + " ";
      body += text + " ";
    }
    const auto data = fixture::deflated(header + body);
    object(number, "<< /Type /ObjStm /N " + std::to_string(members.size()) + " /First " +
                       std::to_string(header.size()) + " /Filter /FlateDecode /Length " + std::to_string(data.size()) +
                       " >>\nstream\n" + data + "\nendstream");
  }
};

constexpr const char* kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
constexpr const char* kPages = "<< /Type /Pages /Kids [] /Count 0 >>";

// What the reader reads of object `number` into `object`: its value as
// stored, or none.
std::optional<std::string> read_value(Reader& reader, int number, StoredBytes& object, int generation = 0) {
  if (!reader.read(number, generation, object)) {
    return std::nullopt;
  }
  const auto& scanned = object.scanned;
  return std::string(object.bytes().substr(scanned.value_begin, scanned.value_end - scanned.value_begin));
}

std::optional<std::string> read_value(Reader& reader, int number, int generation = 0) {
  StoredBytes object;
  return read_value(reader, number, object, generation);
}

// What the reader reads of object `number` as a value, written out; none
// when it cannot read it.
std::optional<std::string> value_text(Reader& reader, int number) {
  folder_merge::pdf::Value value;
  if (!reader.value(number, 0, value)) {
    return std::nullopt;
  }
  return folder_merge::pdf::text_of(value);
}

struct ReaderCase {
  const char* name;
  std::string file;
  std::map<int, std::string> values;  // by object number: the value read
  std::vector<int> missing;           // free, or in no section: a reference to them is one to null
  std::vector<int> unreadable;        // listed, but their stored bytes cannot be vouched for
};

ReaderCase classic(const char* name, const char* entry_end) {
  TestFile f;
  f.object(1, kCatalog);
  f.object(2, kPages);
  f.object(3, "(three)");
  f.start(f.table({1, 2, 3}, "<< /Size 4 /Root 1 0 R >>", entry_end));
  return {name, f.bytes, {{1, kCatalog}, {3, "(three)"}}, {0, 4}, {}};
}

std::vector<ReaderCase> reader_cases() {
  std::vector<ReaderCase> cases = {classic("a classic table", " \n"), classic("entries ending in CR LF", "\r\n"),
                                   classic("entries ending in one LF", "\n"), classic("entries ending in one CR", "\r")};
  {
    TestFile f;
    f.object(1, kCatalog);
    f.object(2, kPages);
    const auto at = f.bytes.size();
    // Numbered from 1 though it begins with the free head of the list.
    f.bytes += "xref\n1 3\n" + TestFile::entry(0, 65535, 'f') + TestFile::entry(f.offsets[1], 0, 'n') +
               TestFile::entry(f.offsets[2], 0, 'n') + "trailer\n<< /Size 3 /Root 1 0 R >>\n";
    f.start(at);
    cases.push_back({"a table numbered from 1 by mistake", f.bytes, {{1, kCatalog}, {2, kPages}}, {3}, {}});
  }
  {
    TestFile f;
    f.object(1, kCatalog);
    f.object(2, kPages);
    f.object(3, "(three)");
    const auto at = f.bytes.size();
    // Object 0 marked in use; object 3 past /Size.
    f.bytes += "xref\n0 4\n" + TestFile::entry(0, 0, 'n') + TestFile::entry(f.offsets[1], 0, 'n') +
               TestFile::entry(f.offsets[2], 0, 'n') + TestFile::entry(f.offsets[3], 0, 'n') +
               "trailer\n<< /Size 3 /Root 1 0 R >>\n";
    f.start(at);
    cases.push_back({"a first entry not free, an entry past /Size", f.bytes, {{1, kCatalog}, {3, "(three)"}}, {0}, {}});
  }
  {
    TestFile f;
    f.object(1, kCatalog);
    f.object(2, kPages);
    const auto at = f.bytes.size();
    // Fields not of the format's widths, a comment between entries.
    f.bytes += "xref\n0 3\n0 65535 f\n" + std::to_string(f.offsets[1]) + " 0 n % one\n  " +
               std::to_string(f.offsets[2]) + "  00000  n\ntrailer\n<< /Size 3 /Root 1 0 R >>\n";
    f.start(at);
    cases.push_back({"entries of other widths", f.bytes, {{1, kCatalog}, {2, kPages}}, {3}, {}});
  }
  for (const bool predicted : {false, true}) {
    TestFile f;
    f.object(1, kCatalog);
    f.object(2, kPages);
    f.object(7, "[7]");
    const auto at = f.stream(9, {{0, 0, 0}, {1, f.offsets[1], 0}, {1, f.offsets[2], 0}, {1, f.offsets[7], 0},
                                 {1, f.bytes.size(), 0}},
                             "/Size 10 /Index [0 3 7 1 9 1] /Root 1 0 R", predicted);
    f.start(at);
    cases.push_back({predicted ? "a cross-reference stream with a PNG predictor" : "a cross-reference stream",
                     f.bytes, {{1, kCatalog}, {2, kPages}, {7, "[7]"}}, {3, 8}, {}});
  }
  {
    // A hybrid file: the table lists what older readers need; the stream
    // it names lists the objects in an object stream.
    TestFile f;
    f.object(1, kCatalog);
    f.object(2, kPages);
    f.object_stream(3, {{4, "(four)"}, {5, "<< /Five 5 >>"}});
    const auto stream = f.stream(6, {{2, 3, 0}, {2, 3, 1}}, "/Size 7 /Index [4 2]", false);
    f.start(f.table({1, 2, 3}, "<< /Size 7 /Root 1 0 R /XRefStm " + std::to_string(stream) + " >>"));
    cases.push_back({"a hybrid file and an object stream", f.bytes,
                     {{1, kCatalog}, {4, "(four)"}, {5, "<< /Five 5 >>"}}, {7}, {}});
  }
  for (const int index : {0, 1}) {
    // One object twice in an object stream's header: the copy at the index
    // its entry gives, as poppler and pdf.js read it.
    TestFile f;
    f.object(1, kCatalog);
    f.object(2, kPages);
    f.object_stream(3, {{4, "(first)"}, {4, "(second)"}});
    const auto stream = f.stream(6, {{2, 3, index}}, "/Size 7 /Index [4 1]", false);
    f.start(f.table({1, 2, 3}, "<< /Size 7 /Root 1 0 R /XRefStm " + std::to_string(stream) + " >>"));
    cases.push_back({index == 0 ? "an object twice in an object stream, its entry naming the first"
                                : "an object twice in an object stream, its entry naming the second",
                     f.bytes, {{1, kCatalog}, {4, index == 0 ? "(first)" : "(second)"}}, {}, {}});
  }
  {
    // Three updates after the first version: 3 changed in the second,
    // freed in the last; 4 added in the first; the newest entry wins.
    TestFile f;
    f.object(1, kCatalog);
    f.object(2, kPages);
    f.object(3, "(old)");
    auto previous = f.table({1, 2, 3}, "<< /Size 4 /Root 1 0 R >>");
    f.start(previous);
    f.object(4, "(added)");
    auto update = [&](const std::string& entries, int size) {
      const auto at = f.bytes.size();
      f.bytes += "xref\n" + entries + "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R /Prev " +
                 std::to_string(previous) + " >>\n";
      f.start(at);
      previous = at;
    };
    update("4 1\n" + TestFile::entry(f.offsets[4], 0, 'n'), 5);
    f.object(3, "(new)");
    update("3 1\n" + TestFile::entry(f.offsets[3], 0, 'n'), 5);
    update("3 1\n" + TestFile::entry(0, 1, 'f'), 5);
    cases.push_back({"three incremental updates", f.bytes, {{2, kPages}, {4, "(added)"}}, {3}, {}});
  }
  {
    TestFile f;
    f.object(1, kCatalog);
    f.object(2, kPages);
    f.object(3, "(here)");
    const auto at = f.table({1, 2, 3}, "<< /Size 4 /Root 1 0 R /Prev 0 >>");
    // A /Prev that leads back to this table: read once.
    f.bytes.replace(f.bytes.find("/Prev 0"), 7, "/Prev " + std::to_string(at));
    f.start(at);
    cases.push_back({"a /Prev that loops", f.bytes, {{3, "(here)"}}, {}, {}});
  }
  {
    TestFile f;
    f.object(1, kCatalog);
    f.object(2, kPages);
    f.object(3, "(three)");
    f.offsets[3] += 2;  // the table points past the object's start
    f.object(4, "<< /Length 99 >>\nstream\nshort\nendstream");
    f.start(f.table({1, 2, 3, 4}, "<< /Size 5 /Root 1 0 R >>"));
    // The stream's data runs to its "endstream", as viewers read it.
    cases.push_back({"objects not where the table says, a /Length past endstream", f.bytes,
                     {{1, kCatalog}, {4, "<< /Length 99 >>"}}, {}, {3}});
  }
  {
    // Found by fuzzing: each length read the other's, without end.
    TestFile f;
    f.object(1, kCatalog);
    f.object(2, kPages);
    f.object(3, "<< /Length 3 0 R >>\nstream\nabc\nendstream");
    f.object(4, "<< /Length 5 0 R >>\nstream\nabc\nendstream");
    f.object(5, "<< /Length 4 0 R >>\nstream\nabc\nendstream");
    f.start(f.table({1, 2, 3, 4, 5}, "<< /Size 6 /Root 1 0 R >>"));
    // No length read: each stream's data runs to its "endstream".
    cases.push_back({"a /Length that leads to itself, or to a stream whose /Length leads back", f.bytes,
                     {{1, kCatalog}, {3, "<< /Length 3 0 R >>"}, {4, "<< /Length 5 0 R >>"}, {5, "<< /Length 4 0 R >>"}},
                     {}, {}});
  }
  return cases;
}

TEST(Reader, ReadsWhatEachKindOfCrossReferenceSectionSays) {
  for (const auto& c : reader_cases()) {
    SCOPED_TRACE(c.name);
    BytesInMemory file(c.file);
    std::optional<Reader> read;
    try {
      read.emplace(file);
    } catch (const NotVouched& error) {
      ADD_FAILURE() << "not vouched for: " << error.what();
      continue;
    }
    auto& reader = *read;
    fixture::ReadPieceByPiece pieces(file);
    Reader from_disk(pieces);
    for (const auto& [number, value] : c.values) {
      EXPECT_EQ(read_value(reader, number), value) << "object " << number;
      // Its value, read without a scan of the object, held in memory or not.
      folder_merge::pdf::Value parsed;
      ASSERT_EQ(folder_merge::pdf::parse_value(value, parsed), folder_merge::pdf::Scan::Ok) << "object " << number;
      EXPECT_EQ(value_text(reader, number), folder_merge::pdf::text_of(parsed)) << "object " << number;
      EXPECT_EQ(value_text(from_disk, number), folder_merge::pdf::text_of(parsed)) << "object " << number;
    }
    // One after another into the same room, as the copy reads them (by
    // readers that have kept no scan of them).
    Reader again(file);
    Reader again_from_disk(pieces);
    for (auto* objects : {&again, &again_from_disk}) {
      StoredBytes reused;
      for (const auto& [number, value] : c.values) {
        EXPECT_EQ(read_value(*objects, number, reused), value) << "object " << number << ", read after another";
      }
    }
    for (const int number : c.missing) {
      EXPECT_FALSE(reader.has(number, 0)) << "object " << number;
    }
    for (const int number : c.unreadable) {
      EXPECT_TRUE(reader.has(number, 0)) << "object " << number;
      EXPECT_EQ(read_value(reader, number), std::nullopt) << "object " << number;
    }
  }
}

// A stream's data is its /Length bytes where they end at "endstream"; else
// it runs to the "endstream" that closes it (the last before the next
// object), never to an "endobj" or "endstream" that it holds as text.
TEST(Reader, AStreamEndsWhereItsDataEnds) {
  const std::string text = "BT (endobj is text, endstream too\nendobj) Tj ET";
  const std::string length = std::to_string(text.size());
  struct Case {
    const char* name;
    std::string stored;  // object 3 as stored
    std::optional<std::string> data;  // none where the reader cannot read it
  };
  const std::vector<Case> cases = {
      {"its /Length right", "<< /Length " + length + " >>\nstream\n" + text + "\nendstream", text},
      {"its /Length 40 bytes too long", "<< /Length " + std::to_string(text.size() + 40) + " >>\nstream\n" + text +
                                            "\nendstream", text},
      {"its /Length 20 bytes too short", "<< /Length " + std::to_string(text.size() - 20) + " >>\nstream\n" + text +
                                             "\nendstream", text},
      {"its /Length far past the file", "<< /Length 99999999999 >>\nstream\n" + text + "\nendstream", text},
      {"no /Length", "<< >>\nstream\n" + text + "\r\nendstream", text},
      {"a /Length that is no number", "<< /Length /Six >>\nstream\n" + text + "  \nendstream", text},
      {"spaces after stream", "<< /Length " + length + " >>\nstream  \r\n" + text + "\nendstream", text},
      {"spaces after stream, its /Length wrong", "<< /Length 3 >>\nstream \t\n" + text + "\nendstream", text},
      {"data ending in a NUL, its /Length wrong", "<< /Length 3 >>\nstream\n" + text + std::string(1, '\0') +
                                                      "\nendstream", text + std::string(1, '\0')},
      {"no endstream before the next object", "<< /Length 3 >>\nstream\nBT (cut short) Tj ET", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestFile f;
    f.object(1, kCatalog);
    f.object(2, kPages);
    f.object(3, c.stored);
    f.object(4, "<< /Length 9 >>\nstream\nendstream\nendstream");
    f.start(f.table({1, 2, 3, 4}, "<< /Size 5 /Root 1 0 R >>"));
    BytesInMemory file(f.bytes);
    fixture::ReadPieceByPiece pieces(file);
    for (auto* source : std::vector<folder_merge::pdf::ByteSource*>{&file, &pieces}) {
      Reader reader(*source);
      StoredBytes stream;
      ASSERT_EQ(reader.read(3, 0, stream), c.data.has_value());
      if (c.data) {
        std::string data(static_cast<std::size_t>(stream.data_length), '\0');
        ASSERT_EQ(source->read_at(stream.data_offset, data.data(), data.size()), data.size());
        EXPECT_EQ(data, *c.data);
      }
      // The next object is read as it is: its data is the word.
      StoredBytes next;
      ASSERT_TRUE(reader.read(4, 0, next));
      EXPECT_EQ(next.data_length, 9u);
    }
  }
}

// A file whose headers the search does not see (a comment inside each) and
// whose streams' /Length are all wrong would make each search for a
// stream's end run to the end of the file: the searches read a bounded
// amount, and the streams past it are not vouched for.
TEST(Reader, SearchesForTheEndsOfStreamsReadABoundedAmount) {
  constexpr int kStreams = 20000;
  TestFile f;
  f.object(1, kCatalog);
  f.object(2, kPages);
  std::vector<int> numbers = {1, 2};
  for (int number = 3; number < 3 + kStreams; ++number) {
    f.offsets[number] = f.bytes.size();
    f.bytes += std::to_string(number) + " 0 %\nobj\n<< /Length 1 >>\nstream\nBT (text) Tj ET\nendstream\nendobj\n";
    numbers.push_back(number);
  }
  f.start(f.table(numbers, "<< /Size " + std::to_string(3 + kStreams) + " /Root 1 0 R >>"));
  BytesInMemory file(f.bytes);
  Reader reader(file);
  StoredBytes stream;
  ASSERT_TRUE(reader.read(3, 0, stream));
  int read = 0;
  for (int number = 3; number < 3 + kStreams; ++number) {
    read += reader.read(number, 0, stream) ? 1 : 0;
  }
  EXPECT_GT(read, 0);
  EXPECT_LT(read, kStreams);
}

TEST(Reader, VouchesForNoFileItCannotReadWhole) {
  struct Case {
    const char* name;
    std::string file;
    const char* reason;
  };
  auto with = [](const std::string& trailer, const std::string& at_startxref = {}) {
    TestFile f;
    f.object(1, kCatalog);
    f.object(2, kPages);
    const auto at = f.table({1, 2}, trailer);
    if (at_startxref.empty()) {
      f.start(at);
    } else {
      f.bytes += at_startxref;
    }
    return f.bytes;
  };
  TestFile unknown_filter;
  unknown_filter.object(1, kCatalog);
  const auto lzw = unknown_filter.bytes.size();
  unknown_filter.bytes += "2 0 obj\n<< /Type /XRef /W [1 2 1] /Size 3 /Root 1 0 R /Filter /LZWDecode /Length 4 >>\n"
                          "stream\nabcd\nendstream\nendobj\n";
  unknown_filter.start(lzw);
  const std::vector<Case> cases = {
      {"encrypted", with("<< /Size 3 /Root 1 0 R /Encrypt << /Filter /Standard >> >>"), "encrypted"},
      {"no startxref", with("<< /Size 3 /Root 1 0 R >>", "%%EOF\n"), "no startxref"},
      {"startxref past the end", with("<< /Size 3 /Root 1 0 R >>", "startxref\n999999\n%%EOF\n"),
       "startxref names no place"},
      {"startxref at no section", with("<< /Size 3 /Root 1 0 R >>", "startxref\n9\n%%EOF\n"),
       "no cross-reference section"},
      {"a damaged table", [&] {
         auto bytes = with("<< /Size 3 /Root 1 0 R >>");
         bytes.replace(bytes.find(" 00000 n"), 8, " 0000x n");
         return bytes;
       }(),
       "a cross-reference table that does not parse"},
      {"a trailer cut short", with("<< /Size 3 /Root 1 0 R"), "a trailer that does not parse"},
      {"a /Prev past the end", with("<< /Size 3 /Root 1 0 R /Prev 99999 >>"), "a /Prev that names no place"},
      {"no catalog", with("<< /Size 3 >>"), "a trailer without a catalog"},
      {"a cross-reference stream of an unknown filter", unknown_filter.bytes, "a filter the reader does not know"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BytesInMemory file(c.file);
    try {
      Reader reader(file);
      ADD_FAILURE() << "vouched for";
    } catch (const NotVouched& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
}

// The version the header declares, where qpdf finds it: at the file's very
// start, digits, a dot, digits.
TEST(Reader, ReadsTheHeadersVersionAsQpdfDoes) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"%PDF-1.7\n%\xe2\xe3\n", "1.7"},
      {"%PDF-2.0\r\n", "2.0"},
      {"%PDF-1.4abc\n", "1.4"},
      {"%PDF-10.12 ", "10.12"},
      {"%PDF-1.7", std::nullopt},  // nothing after it: a file cut short
      {"%PDF-1.\n", std::nullopt},
      {"%PDF-.4\n", std::nullopt},
      {"%PDF-x\n", std::nullopt},
      {" %PDF-1.4\n", std::nullopt},  // not at the start: qpdf reads the file's offsets from there
      {"junk\n%PDF-1.4\n", std::nullopt},
      {"%PDF-" + std::string(100, '1') + ".1\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [bytes, version] : cases) {
    SCOPED_TRACE(bytes.substr(0, 20));
    BytesInMemory file(bytes);
    EXPECT_EQ(folder_merge::pdf::header_version(file), version);
  }
}

// Merges a document that `write` writes (as m.pdf) between two plain ones
// (a.pdf and z.pdf) into out.pdf in `scratch`.
folder_merge::MergeCounts merge_between(const fixture::TempDir& scratch,
                                        const std::function<void(const std::filesystem::path&)>& write) {
  const auto folder = scratch / "in";
  std::filesystem::create_directory(folder);
  fixture::write_pdf(folder / "a.pdf", {"a"});
  fixture::write_pdf(folder / "z.pdf", {"z"});
  write(folder / "m.pdf");
  return folder_merge::merge_folder(folder, scratch / "out.pdf", folder_merge::MergeTuning{});
}

// A document the reader vouches for is read over its own index, not in
// repair mode: its pages, what they inherit, and every part of it.
TEST(Reader, ADocumentTheReaderVouchesForIsReadOverItsOwnIndex) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> write;
    std::vector<std::string> pages;
  };
  const std::vector<Case> cases = {
      {"pages alone", [](const fs::path& path) { fixture::write_pdf(path, {"m1", "m2"}); }, {"m1", "m2"}},
      {"pages that inherit their box, resources and rotation",
       [](const fs::path& path) { fixture::write_pdf(path, {"m1", "m2"}, {.inherited_attributes = true}); },
       {"m1", "m2"}},
      {"a structure tree with renamed roles and classes, IDs and a loop",
       [](const fs::path& path) {
         fixture::write_tagged_pdf(path, "m", {.heading_role = "/Heading", .role_maps_to = "/H1",
                                               .heading_class = "/Red", .id = "a",
                                               .damage = fixture::StructureDamage::loop});
       },
       {"", ""}},  // tagged pages show their text, not a page marker
      {"layers, one hidden by default",
       [](const fs::path& path) { fixture::write_layer_pdf(path, "m1", fixture::LayerCase::base_state_off); },
       {"m1"}},
      {"a form, layers and attachments besides bookmarks and links",
       [](const fs::path& path) { fixture::write_rich_pdf(path, "m", 3); }, {"m1", "m2", "m3"}},
      {"links written within their page's annotations",
       [](const fs::path& path) { fixture::write_rich_pdf(path, "m", 3, {.direct_links = true}); },
       {"m1", "m2", "m3"}},
      {"a form that asks viewers to draw its fields",
       [](const fs::path& path) { fixture::write_rich_pdf(path, "m", 3, {.need_appearances = true}); },
       {"m1", "m2", "m3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::TempDir scratch;
    const auto counts = merge_between(scratch, c.write);
    auto expected = c.pages;
    expected.insert(expected.begin(), "a");
    expected.push_back("z");
    EXPECT_EQ(fixture::page_markers(scratch / "out.pdf"), expected);
    EXPECT_EQ(counts.null_objects, 0u);
    EXPECT_TRUE(counts.repaired.empty());
  }
}

// A document the reader does not vouch for is merged all the same, read in
// repair mode over an index rebuilt from its objects, nothing written beside
// the output; the merge says why, and where.
TEST(Reader, WhatTheReaderDoesNotVouchForIsMergedInRepairMode) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> write;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a cross-reference stream of a filter the reader does not know",
       [](const fs::path& path) {
         TestFile f;
         f.object(1, kCatalog);
         f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
         f.object(3, fixture::raw_page(2, "m"));
         std::string entries;
         char hex[16];
         for (const auto offset : {std::size_t{0}, f.offsets[1], f.offsets[2], f.offsets[3], f.bytes.size()}) {
           std::snprintf(hex, sizeof hex, "%02x%04zx00", offset ? 1 : 0, offset);
           entries += hex;
         }
         const auto at = f.bytes.size();
         f.bytes += "4 0 obj\n<< /Type /XRef /W [1 2 1] /Size 5 /Root 1 0 R /Filter /ASCIIHexDecode /Length " +
                    std::to_string(entries.size() + 1) + " >>\nstream\n" + entries + ">\nendstream\nendobj\n";
         f.start(at);
         fixture::write_bytes(path, f.bytes);
       },
       "a cross-reference stream of a filter the reader does not know"},
      {"a table whose offsets are all 8 bytes short",
       [](const fs::path& path) {
         auto bytes = fixture::raw_pdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", fixture::raw_page(2, "m")});
         // Every object moves 8 bytes on; the table still says where they were.
         bytes.insert(bytes.find('\n') + 1, "% moved\n");
         bytes.replace(bytes.rfind("startxref\n") + 10, std::string::npos,
                       std::to_string(bytes.find("xref\n")) + "\n%%EOF\n");
         fixture::write_bytes(path, bytes);
       },
       "object 2 0 not readable where the cross-reference section says (offset 58)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::TempDir scratch;
    const auto counts = merge_between(scratch, c.write);
    EXPECT_EQ(fixture::page_markers(scratch / "out.pdf"), (std::vector<std::string>{"a", "m", "z"}));
    EXPECT_EQ(counts.repaired, (std::map<std::string, std::uint64_t>{{c.reason, 1}}));
    EXPECT_EQ(counts.null_objects, 0u);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(scratch.path())) {
      left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"in", "out.pdf"}));
  }
}

// An object stream of a filter the reader does not decode: its members are
// null in repair mode, as for a viewer that cannot decode it; where a page
// is among them, the merge fails naming the file, a page being lost
// otherwise.
TEST(Reader, AnObjectStreamOfAFilterNotKnownHasNullMembersAndLosesNoPageUnsaid) {
  namespace fs = std::filesystem;
  const auto write = [](const fs::path& path, bool page_in_stream) {
    TestFile f;
    f.object(1, kCatalog);
    f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    const std::string page = fixture::raw_page(2, "m");
    const std::string member = page_in_stream ? page : "<< /Title (in the stream) >>";
    if (!page_in_stream) {
      f.object(3, page);
    }
    const std::string header = std::string(page_in_stream ? "3" : "4") + " 0 ";
    std::string hex;
    char digits[3];
    for (const unsigned char c : header + member) {
      std::snprintf(digits, sizeof digits, "%02x", c);
      hex += digits;
    }
    f.object(5, "<< /Type /ObjStm /N 1 /First " + std::to_string(header.size()) +
                    " /Filter /ASCIIHexDecode /Length " + std::to_string(hex.size() + 1) + " >>\nstream\n" + hex +
                    ">\nendstream");
    const int in_stream = page_in_stream ? 3 : 4;
    std::vector<TestFile::Entry> entries = {{0, 0, 255}};
    for (int number = 1; number <= 5; ++number) {
      entries.push_back(number == in_stream ? TestFile::Entry{2, 5, 0}
                        : f.offsets.count(number) ? TestFile::Entry{1, f.offsets[number], 0}
                                                  : TestFile::Entry{0, 0, 0});
    }
    entries.push_back({1, f.bytes.size(), 0});
    f.start(f.stream(6, entries, "/Size 7 /Root 1 0 R /Info 4 0 R", false));
    fixture::write_bytes(path, f.bytes);
  };
  {
    fixture::TempDir scratch;
    const auto counts = merge_between(scratch, [&](const fs::path& path) { write(path, false); });
    EXPECT_EQ(fixture::page_markers(scratch / "out.pdf"), (std::vector<std::string>{"a", "m", "z"}));
    EXPECT_EQ(counts.repaired,
              (std::map<std::string, std::uint64_t>{{"object 4 0 not readable in its object stream (object 5)", 1}}));
  }
  fixture::TempDir scratch;
  try {
    merge_between(scratch, [&](const fs::path& path) { write(path, true); });
    ADD_FAILURE() << "merged";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("m.pdf: 1 of the 1 pages"), std::string::npos) << error.what();
  }
}


// A file read through read_at alone, as one on disk is, counting the reads
// that begin at `counted`.
class CountedReads final : public folder_merge::pdf::ByteSource {
 public:
  explicit CountedReads(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t read_at(std::uint64_t offset, char* data, std::size_t size) override {
    reads += offset == counted ? 1 : 0;
    return offset < bytes_.size() ? bytes_.copy(data, size, static_cast<std::size_t>(offset)) : 0;
  }
  std::uint64_t file_size() override { return bytes_.size(); }
  std::uint64_t counted = 0;
  int reads = 0;

 private:
  std::string bytes_;
};

// An object stream that does not decode is decoded once, however many of its
// members are asked for, however often.
TEST(Reader, AnObjectStreamThatDoesNotDecodeIsDecodedOnce) {
  TestFile f;
  f.object(1, kCatalog);
  f.object(2, kPages);
  const std::string data = "no zlib data";
  f.object(3, "<< /Type /ObjStm /N 2 /First 8 /Filter /FlateDecode /Length " + std::to_string(data.size()) +
                  " >>\nstream\n" + data + "\nendstream");
  const auto data_offset = f.bytes.find(data, f.offsets[3]);
  const auto at = f.stream(6, {{0, 0, 255}, {1, f.offsets[1], 0}, {1, f.offsets[2], 0}, {1, f.offsets[3], 0},
                               {2, 3, 0}, {2, 3, 1}, {1, f.bytes.size(), 0}},
                           "/Size 7 /Root 1 0 R", false);
  f.start(at);
  CountedReads file(f.bytes);
  file.counted = data_offset;
  Reader reader(file);
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_FALSE(read_value(reader, 4));
    EXPECT_FALSE(read_value(reader, 5));
    EXPECT_TRUE(reader.members(3).empty());
  }
  EXPECT_EQ(file.reads, 1);
}

// Where the page is among the members of an object stream that does not
// decode, the merge fails naming the file.
TEST(Reader, APageInAnObjectStreamThatDoesNotDecodeFailsTheMergeNamingTheFile) {
  namespace fs = std::filesystem;
  fixture::TempDir scratch;
  try {
    merge_between(scratch, [](const fs::path& path) {
      TestFile f;
      f.object(1, kCatalog);
      f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
      const std::string data = "3 0 " + fixture::raw_page(2, "m");
      f.object(5, "<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " + std::to_string(data.size()) +
                      " >>\nstream\n" + data + "\nendstream");
      f.start(f.stream(6, {{0, 0, 255}, {1, f.offsets[1], 0}, {1, f.offsets[2], 0}, {2, 5, 0}, {0, 0, 0},
                           {1, f.offsets[5], 0}, {1, f.bytes.size(), 0}},
                       "/Size 7 /Root 1 0 R", false));
      fixture::write_bytes(path, f.bytes);
    });
    ADD_FAILURE() << "merged";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("m.pdf: 1 of the 1 pages"), std::string::npos) << error.what();
  }
}

}  // namespace
