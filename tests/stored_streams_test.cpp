// How the merge stores streams: encoded ones exactly as their producer did,
// those stored without a filter deflated where that pays, and streams that
// several documents carry once.
#include "folder_merge_tuning.hpp"
#include "pdf_fixture.hpp"
#include "files/narrow_name.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using fixture::TempDir;
using H = QPDFObjectHandle;

// `size` bytes that do not shrink, the same on every run.
std::string random_bytes(std::size_t size) {
  std::mt19937 generator(7);
  std::string out(size, '\0');
  for (auto& c : out) {
    c = static_cast<char>(generator());
  }
  return out;
}

// `bytes` shown as one string of a content stream: as incompressible as they are.
std::string shown_string(const std::string& bytes) {
  std::string out = "(";
  for (const char c : bytes) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  return out + ") Tj";
}

// `size` bytes of a content stream's text, each line its own.
std::string text_lines(std::size_t size) {
  std::string out;
  for (int line = 0;; ++line) {
    const auto text = "BT /F1 9 Tf 20 " + std::to_string(line % 700) + " Td (line " + std::to_string(line) + ") Tj ET\n";
    if (out.size() + text.size() > size) {
      break;
    }
    out += text;
  }
  // Filled up with white space, not cut within a line: the content stays whole.
  out.resize(size, ' ');
  return out;
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two lowercase digits for a byte, high half first, then the ">" that ends ASCIIHexDecode data:
// the byte 0x5a gives "5a", and n bytes give 2n + 1 characters.
std::string hex(const std::string& data) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, because a plain char from 0x80 up may be negative and its shifted value would index
  // before `digits`.
  for (unsigned char c : data) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out + ">";
}

// A stream stored as given: `raw` are its bytes, `dictionary` the rest.
struct StoredStream {
  // Already encoded in the way `dictionary` says; nothing below checks that the two agree.
  std::string raw;
  std::string dictionary = "<< >>";
};

// A one-page document whose page shows `content` and draws the picture
// `picture` (when given) as /Im0, each stored exactly as given.
void write_document(const fs::path& path, const StoredStream& content, const StoredStream* picture = nullptr) {
  QPDF pdf;
  pdf.emptyPDF();
  auto stored = [&](const StoredStream& stream) {
    auto object = H::newStream(&pdf);
    auto dictionary = H::parse(stream.dictionary);
    object.replaceStreamData(stream.raw, dictionary.getKey("/Filter"), dictionary.getKey("/DecodeParms"));
    for (const auto& key : dictionary.getKeys()) {
      object.getDict().replaceKey(key, dictionary.getKey(key));
    }
    return object;
  };
  auto page = H::parse("<< /Type /Page /MediaBox [0 0 200 100] /Resources << /XObject << >> >> >>");
  page.replaceKey("/Contents", stored(content));
  if (picture != nullptr) {
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", stored(*picture));
  }
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  const auto name = folder_merge::narrow_name(path);
  QPDFWriter writer(pdf, name.c_str());
  writer.setCompressStreams(false);
  writer.setDecodeLevel(qpdf_dl_none);
  writer.setStaticID(true);
  writer.write();
}

// The bytes as they lie in the file, before a filter is undone. Built from pointer and size, so
// zero bytes inside do not cut the string short.
std::string raw_bytes(H stream) {
  auto data = stream.getRawStreamData();
  return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
}

// Undoes the whole filter chain, so it shows what a reader sees however the stream is stored.
std::string decoded(H stream) {
  auto data = stream.getStreamData(qpdf_dl_all);
  return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
}

class StoredStreams : public ::testing::TestWithParam<folder_merge::MergeTuning> {
 protected:
  // The merged file, opened: its pages in merge order.
  std::vector<H> merge() {
    folder_merge::merge_folder(source, output, GetParam());
    fixture::open_merged(merged, output);
    std::vector<H> pages;
    for (auto& page : QPDFPageDocumentHelper(merged).getAllPages()) {
      pages.push_back(page.getObjectHandle());
    }
    return pages;
  }
  TempDir dir;
  fs::path source = dir / "source";
  fs::path output = dir / "out.pdf";
  QPDF merged;
  void SetUp() override { fs::create_directory(source); }
};

INSTANTIATE_TEST_SUITE_P(ReadingModes, StoredStreams,
                         ::testing::Values(folder_merge::MergeTuning{}, folder_merge::MergeTuning{.in_memory_limit = 0},
                                           folder_merge::MergeTuning{.byte_copy = false}),
                         [](const auto& info) {
                           // byte_copy is looked at first, so the parsed mode gets its name
                           // whatever its memory limit. The names must differ, as gtest refuses
                           // duplicates.
                           return !info.param.byte_copy ? "AsParsed" : info.param.in_memory_limit == 0 ? "FromDisk" : "InMemory";
                         });

TEST_P(StoredStreams, EncodedStreamsAreCopiedByteForByteHoweverTheirFiltersAreSpelled) {
  struct Case {
    std::string filter;  // the /Filter and /DecodeParms as the producer wrote them
    bool hex_encoded;    // an ASCIIHexDecode layer over the Flate data
  };
  const std::vector<Case> cases = {
      {"/Filter /FlateDecode", false},
      {"/Filter [/FlateDecode]", false},
      {"/Filter /Fl", false},
      {"/Filter [/Fl]", false},
      {"/Filter [/FlateDecode] /DecodeParms [<< /Columns 1 >>]", false},
      {"/Filter [/FlateDecode] /DecodeParms [null]", false},
      {"/Filter [/ASCIIHexDecode /FlateDecode]", true},
      {"/Filter [/AHx /Fl] /DecodeParms [null null]", true},
  };
  std::vector<StoredStream> contents;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Level 1 compression, as a producer might choose; the writer's own
    // default would give other bytes.
    const auto text = "BT /F1 12 Tf 20 50 Td (page " + std::to_string(i) + ") Tj ET\n";
    auto data = fixture::deflated(text);
    contents.push_back({cases[i].hex_encoded ? hex(data) : data, "<< " + cases[i].filter + " >>"});
    write_document(source / ("doc" + std::to_string(10 + i) + ".pdf"), contents.back());
  }
  const std::string unencoded(2000, ' ');
  write_document(source / "doc90.pdf", {"BT (large) Tj ET" + unencoded});
  write_document(source / "doc91.pdf", {"BT (small) Tj ET"});

  auto pages = merge();
  ASSERT_EQ(pages.size(), cases.size() + 2);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].filter);
    auto stream = pages[i].getKey("/Contents");
    auto expected = H::parse(contents[i].dictionary);
    EXPECT_EQ(stream.getDict().getKey("/Filter").unparse(), expected.getKey("/Filter").unparse());
    EXPECT_EQ(stream.getDict().getKey("/DecodeParms").unparse(), expected.getKey("/DecodeParms").unparse());
    EXPECT_EQ(raw_bytes(stream), contents[i].raw);
    EXPECT_EQ(decoded(stream), "BT /F1 12 Tf 20 50 Td (page " + std::to_string(i) + ") Tj ET\n");
  }
  auto large = pages[cases.size()].getKey("/Contents");
  EXPECT_EQ(large.getDict().getKey("/Filter").unparse(), "/FlateDecode");
  EXPECT_EQ(decoded(large), "BT (large) Tj ET" + unencoded);
  auto small = pages[cases.size() + 1].getKey("/Contents");
  EXPECT_TRUE(small.getDict().getKey("/Filter").isNull());
  EXPECT_EQ(raw_bytes(small), "BT (small) Tj ET");
}

TEST_P(StoredStreams, StreamsStoredWithoutAFilterAreDeflatedWhereThatPays) {
  // Pixels as a producer compressed them, stored without saying so.
  std::string pixels(600000, '\0');
  std::mt19937 grain(3);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<char>(i % 600 / 3 + grain() % 48);
  }
  constexpr std::size_t kLargestDeflated = 16u << 20;
  auto one_byte_other = text_lines(5000);
  one_byte_other[2500] ^= 1;
  struct Case {
    std::string name;
    std::string data;
    bool deflated;
  };
  const std::vector<Case> cases = {
      {"empty", "", false},
      {"a few bytes", "q Q", false},
      {"thirty equal bytes, too few to gain with the /Filter entry", std::string(30, 'a'), false},
      {"a hundred equal bytes", std::string(100, 'a'), true},
      {"text", text_lines(5000), true},
      {"the same text again, deflated as before", text_lines(5000), true},
      {"the same text but for a byte", one_byte_other, true},
      {"random bytes", shown_string(random_bytes(4000)), false},
      {"random bytes, more than the first block tried", shown_string(random_bytes(200000)), false},
      {"compressed picture data", shown_string(fixture::deflated(pixels)), false},
      {"a first block that does not shrink before text that does", shown_string(random_bytes(20000)) + "\n" + text_lines(200000),
       false},
      {"16 MB of text", text_lines(kLargestDeflated), true},
      {"just past 16 MB of text", text_lines(kLargestDeflated + 1), false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    write_document(source / ("doc" + std::to_string(10 + i) + ".pdf"), {cases[i].data});
  }

  auto pages = merge();
  ASSERT_EQ(pages.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    auto stream = pages[i].getKey("/Contents");
    const auto raw = raw_bytes(stream);
    EXPECT_EQ(stream.getDict().getKey("/Length").getIntValue(), static_cast<long long>(raw.size()));
    EXPECT_EQ(stream.getDict().getKey("/Filter").unparse(), cases[i].deflated ? "/FlateDecode" : "null");
    EXPECT_TRUE(decoded(stream) == cases[i].data);
    if (cases[i].deflated) {
      EXPECT_LT(raw.size() + std::string_view(" /Filter /FlateDecode").size(), cases[i].data.size());
    } else {
      EXPECT_TRUE(raw == cases[i].data);
    }
  }
  EXPECT_FALSE(merged.anyWarnings());
  // The same folder merged again gives the same file.
  const auto again = dir / "again.pdf";
  folder_merge::merge_folder(source, again, GetParam());
  EXPECT_TRUE(file_bytes(again) == file_bytes(output));
}

TEST_P(StoredStreams, StreamsEqualInDictionaryAndBytesAreStoredOnce) {
  const std::string pixels(3000, '\x5a');
  const std::string picture_dictionary = "<< /Type /XObject /Subtype /Image /Width 100 /Height 30 /ColorSpace "
                                         "/DeviceGray /BitsPerComponent 8 /Filter /FlateDecode >>";
  const StoredStream picture{fixture::deflated(pixels), picture_dictionary};
  auto one_byte_off = picture;
  one_byte_off.raw.back() ^= 1;
  auto other_key = picture;
  other_key.dictionary = "<< /Type /XObject /Subtype /Image /Width 100 /Height 30 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8 /Filter /FlateDecode /Interpolate true >>";
  // Larger than the ends of a stream that its hash takes in, and copied as
  // stored: told apart by a byte in the middle alone.
  std::string wide_pixels(20000, '\0');
  for (std::size_t i = 0; i < wide_pixels.size(); ++i) {
    wide_pixels[i] = static_cast<char>(i * 7 % 251);
  }
  const StoredStream wide{hex(wide_pixels), "<< /Type /XObject /Subtype /Image /Width 100 /Height 200 /ColorSpace "
                                            "/DeviceGray /BitsPerComponent 8 /Filter /ASCIIHexDecode >>"};
  auto middle_off = wide;
  middle_off.raw[wide.raw.size() / 2] ^= 1;  // another hexadecimal digit
  struct Document {
    std::string name;
    const StoredStream* picture;
  };
  const std::vector<Document> documents = {{"a", &picture},    {"b", &picture},    {"c", &one_byte_off},
                                           {"d", &other_key},  {"e", &picture},    {"f", &wide},
                                           {"g", &middle_off}, {"h", &wide}};
  for (const auto& document : documents) {
    // The same content bytes in every document: shared as well.
    write_document(source / (document.name + ".pdf"), {"q 100 0 0 30 0 0 cm /Im0 Do Q" + std::string(200, ' ')},
                   document.picture);
  }

  auto pages = merge();
  ASSERT_EQ(pages.size(), documents.size());
  std::vector<H> pictures;
  std::set<QPDFObjGen> contents;
  for (auto& page : pages) {
    pictures.push_back(page.getKey("/Resources").getKey("/XObject").getKey("/Im0"));
    contents.insert(page.getKey("/Contents").getObjGen());
  }
  EXPECT_EQ(contents.size(), 1u);
  EXPECT_EQ(pictures[0].getObjGen(), pictures[1].getObjGen());
  EXPECT_EQ(pictures[0].getObjGen(), pictures[4].getObjGen());
  EXPECT_NE(pictures[0].getObjGen(), pictures[2].getObjGen());
  EXPECT_NE(pictures[0].getObjGen(), pictures[3].getObjGen());
  EXPECT_NE(pictures[2].getObjGen(), pictures[3].getObjGen());
  EXPECT_EQ(pictures[5].getObjGen(), pictures[7].getObjGen());
  EXPECT_NE(pictures[5].getObjGen(), pictures[6].getObjGen());
  EXPECT_TRUE(raw_bytes(pictures[6]) == middle_off.raw) << "the picture a byte in the middle tells apart";
  EXPECT_EQ(raw_bytes(pictures[2]), one_byte_off.raw);
  EXPECT_TRUE(pictures[3].getDict().getKey("/Interpolate").isBool());
  EXPECT_EQ(decoded(pictures[0]), pixels);
  // Nothing added on the way.
  EXPECT_EQ(pictures[0].getDict().getKeys(),
            (std::set<std::string>{"/BitsPerComponent", "/ColorSpace", "/Filter", "/Height", "/Length", "/Subtype",
                                   "/Type", "/Width"}));
}

TEST_P(StoredStreams, StoredObjectsSayWhatTheySaidThereUnderNewNumbers) {
  // A content stream of indirect length, a font missing from the file, a
  // form whose data holds what looks like references, and a second document
  // whose objects sit in object streams.
  const std::string drawing = "q /X Do Q BT /F1 9 Tf (4 0 R) Tj ET\n";
  const std::string form = "% 5 0 R endobj\n0 0 m 10 10 l S\n";
  const auto objects = std::vector<std::string>{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R"
      " /Resources << /Font << /F1 5 0 R /F2 9 0 R >> /XObject << /X 7 0 R >> >> >>",
      "<< /Length 6 0 R >>\nstream\n" + drawing + "endstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica (not a key) 1 >>",
      std::to_string(drawing.size()),
      "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F1 5 0 R >> >> /Length " +
          std::to_string(form.size()) + " >>\nstream\n" + form + "endstream",
  };
  auto plain = fixture::raw_pdf(objects);
  // The font's dictionary is damaged, so that qpdf, not the copy, reads it.
  fixture::write_bytes(source / "a.pdf", plain);
  fixture::write_bytes(source / "c.pdf", plain);
  {
    QPDF pdf;
    pdf.processMemoryFile("plain", plain.data(), plain.size());
    const auto name = folder_merge::narrow_name(source / "b.pdf");
    QPDFWriter writer(pdf, name.c_str());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.setCompressStreams(false);
    writer.setStaticID(true);
    writer.write();
  }
  auto pages = merge();
  ASSERT_EQ(pages.size(), 3u);
  for (auto& page : pages) {
    auto resources = page.getKey("/Resources");
    EXPECT_EQ(resources.getKey("/Font").getKey("/F1").getKey("/BaseFont").unparse(), "/Helvetica");
    EXPECT_TRUE(resources.getKey("/Font").getKey("/F2").isNull());
    auto contents = page.getKey("/Contents");
    EXPECT_EQ(decoded(contents), drawing);
    EXPECT_FALSE(contents.getDict().getKey("/Length").isIndirect());
    auto picture = resources.getKey("/XObject").getKey("/X");
    EXPECT_EQ(decoded(picture), form);
    EXPECT_EQ(picture.getDict().getKey("/Resources").getKey("/Font").getKey("/F1").getObjGen(),
              resources.getKey("/Font").getKey("/F1").getObjGen());
  }
  // The same file twice: its drawing and form are stored once.
  EXPECT_EQ(pages[0].getKey("/Contents").getObjGen(), pages[2].getKey("/Contents").getObjGen());
  EXPECT_EQ(pages[0].getKey("/Resources").getKey("/XObject").getKey("/X").getObjGen(),
            pages[2].getKey("/Resources").getKey("/XObject").getKey("/X").getObjGen());
}

TEST_P(StoredStreams, EveryMemberOfALargeObjectStreamIsKeptWhicheverOrderItsHeaderLists) {
  constexpr int kMembers = 3000;
  fixture::write_bytes(source / "a.pdf", fixture::one_object_stream_pdf("in order", kMembers));
  // Read as qpdf reads it, from release 12 on qpdf makes nulls of the
  // members of a header out of the order of their offsets.
  const bool reversed = GetParam().byte_copy;
  // Without the byte copy, b.pdf is not written and one page is expected.
  if (reversed) {
    fixture::write_bytes(source / "b.pdf", fixture::one_object_stream_pdf("reversed", kMembers, true));
  }
  auto pages = merge();
  ASSERT_EQ(pages.size(), reversed ? 2u : 1u);
  for (auto& page : pages) {
    SCOPED_TRACE(page.getKey("/TestMarker").getUTF8Value());
    // Node i of the tree has kids 2i+1 and 2i+2, each of its own index.
    std::vector<H> nodes = {page.getKey("/Resources").getKey("/Properties").getKey("/Data")};
    std::set<QPDFObjGen> seen;
    // `nodes` grows while it is walked, so it is indexed: push_back may invalidate iterators. Kids
    // join at the end, which makes position equal index: node 0 adds 1 and 2, node 1 adds 3 and 4.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      ASSERT_EQ(nodes[i].getKey("/Index").getIntValue(), static_cast<long long>(i));
      seen.insert(nodes[i].getObjGen());
      auto kids = nodes[i].getKey("/Kids");
      const int index = static_cast<int>(i);
      // Each comparison counts as 0 or 1. With 3000 members, node 1498 has two kids, node 1499 has
      // one (2999), and from node 1500 on there are none.
      ASSERT_EQ(kids.getArrayNItems(), (2 * index + 1 < kMembers) + (2 * index + 2 < kMembers));
      for (auto& kid : kids.aitems()) {
        nodes.push_back(kid);
      }
    }
    EXPECT_EQ(nodes.size(), static_cast<std::size_t>(kMembers));
    // As many distinct objects as nodes: no two members were folded into one.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kMembers));
  }
}

}  // namespace
