// make_corpus KIND FOLDER COUNT: writes COUNT deterministic PDF documents of
// one kind into FOLDER, for benchmarking merges.
//   text   small text documents, three pages each, with an embedded font
//   scans  large documents of four JPEG page images each (about 16 MB)
//   huge   the same, but no two pages share an image: COUNT 660 makes a
//          folder of 10.5 GB that the merge cannot store in less
//   tiny   one-page documents of a few hundred bytes, for scaling by count
//   rich   six-page documents with bookmarks, named destinations, links, a
//          form field, a hidden layer and an attachment, all named alike;
//          every third one a tagged two-page document instead
//   members  one one-page document whose page leads to COUNT objects, all
//          kept in one object stream
//   objstm65k  one clean document of 65,545 objects of about a kilobyte, all
//          but its content stream in one object stream that decodes to more
//          than 64 MB, beside COUNT text documents
#include "pdf_fixture.hpp"
#include "files/narrow_name.hpp"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_DCT.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace fs = std::filesystem;

std::string noise(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (auto& byte : bytes) {
    byte = static_cast<char>(random());
  }
  return bytes;
}

void add_page(QPDF& pdf, QPDFObjectHandle resources, const std::string& content) {
  auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
  page.replaceKey("/Resources", resources);
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
}

void write(QPDF& pdf, const fs::path& path) {
  const auto name = folder_merge::narrow_name(path);
  QPDFWriter writer(pdf, name.c_str());
  writer.setStaticID(true);
  writer.write();
}

// A font program of realistic size that compresses like one; the merge
// copies it as it is, so its inside does not matter here.
void write_text_document(const fs::path& path, int index) {
  std::mt19937 random(static_cast<unsigned>(index));
  QPDF pdf;
  pdf.emptyPDF();
  auto font_file = QPDFObjectHandle::newStream(&pdf, noise(random, 48000) + std::string(16000, 'F'));
  auto descriptor = QPDFObjectHandle::parse(
      "<< /Type /FontDescriptor /FontName /BenchSans /Flags 32 /FontBBox [0 -200 1000 900]"
      " /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>");
  descriptor.replaceKey("/FontFile2", font_file);
  auto font = QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /TrueType /BaseFont /BenchSans /Encoding /WinAnsiEncoding >>");
  font.replaceKey("/FontDescriptor", pdf.makeIndirectObject(descriptor));
  auto resources = QPDFObjectHandle::parse("<< /Font << >> >>");
  resources.getKey("/Font").replaceKey("/F1", pdf.makeIndirectObject(font));
  for (int page = 1; page <= 3; ++page) {
    std::string content = "BT /F1 11 Tf 72 720 Td 14 TL\n";
    for (int line = 0; line < 45; ++line) {
      content += "(Document " + std::to_string(index) + " page " + std::to_string(page) + " line " +
                 std::to_string(line) + ": the quick brown fox jumps over the lazy dog) '\n";
    }
    add_page(pdf, resources, content + "ET\n");
  }
  write(pdf, path);
}

std::string jpeg_image(int seed, int width, int height) {
  std::mt19937 random(static_cast<unsigned>(seed));
  Pl_Buffer jpeg("jpeg");
  Pl_DCT encoder("dct", &jpeg, width, height, 3, JCS_RGB);
  const auto pixels = noise(random, static_cast<std::size_t>(width) * height * 3);
  encoder.write(reinterpret_cast<const unsigned char*>(pixels.data()), pixels.size());
  encoder.finish();
  auto buffer = jpeg.getBufferSharedPointer();
  return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

// `jpeg` with a comment segment after its start marker that names `page`:
// image data of its own, for the price of a few bytes, decoded alike.
std::string unique_jpeg(const std::string& jpeg, int page) {
  const auto text = "page " + std::to_string(page);
  const auto length = text.size() + 2;
  return jpeg.substr(0, 2) + "\xff\xfe" + static_cast<char>(length >> 8) + static_cast<char>(length & 0xff) + text +
         jpeg.substr(2);
}

void write_scan_document(const fs::path& path, int index, const std::vector<std::string>& images,
                         int width, int height, bool unique) {
  QPDF pdf;
  pdf.emptyPDF();
  for (int page = 0; page < 4; ++page) {
    auto image = QPDFObjectHandle::newStream(&pdf);
    auto dict = QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /ColorSpace /DeviceRGB"
                                        " /BitsPerComponent 8 >>");
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    image.replaceDict(dict);
    const auto& jpeg = images[(index * 4 + page) % images.size()];
    image.replaceStreamData(unique ? unique_jpeg(jpeg, index * 4 + page) : jpeg,
                            QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
    auto resources = QPDFObjectHandle::parse("<< /XObject << >> >>");
    resources.getKey("/XObject").replaceKey("/Im0", image);
    add_page(pdf, resources, "q 612 0 0 792 0 0 cm /Im0 Do Q\n");
  }
  write(pdf, path);
}

std::string deflated(const std::string& data) {
  Pl_Buffer buffer("deflated");
  Pl_Flate flate("flate", &buffer, Pl_Flate::a_deflate);
  flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  flate.finish();
  auto bytes = buffer.getBufferSharedPointer();
  return {reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize()};
}

// A cross-reference stream's row: /W [1 4 3], big-endian.
std::string xref_row(int type, std::uint64_t field2, std::uint32_t field3) {
  std::string row(1, static_cast<char>(type));
  for (int shift = 24; shift >= 0; shift -= 8) {
    row += static_cast<char>((field2 >> shift) & 0xff);
  }
  for (int shift = 16; shift >= 0; shift -= 8) {
    row += static_cast<char>((field3 >> shift) & 0xff);
  }
  return row;
}

// The shape of the clean files of real collections that keep every object
// but the content stream (object 4) in one object stream, of about 65,545
// objects of a kilobyte each: catalog, page tree, page and font among the
// members, the rest a tree of small dictionaries that the catalog refers to.
constexpr int kBigContents = 4;
constexpr int kBigObjectStream = 6;

std::vector<std::pair<int, std::string>> big_object_stream_members() {
  constexpr int kMembers = 65545;
  constexpr int kFirstData = 7;
  constexpr int kData = kMembers - 4;
  std::vector<std::pair<int, std::string>> members = {
      {1, "<< /Type /Catalog /Pages 2 0 R /Data 7 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3,
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
       " /Resources << /Font << /F1 5 0 R >> >> >>"},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}};
  const std::string note(1000, 'n');
  for (int i = 0; i < kData; ++i) {
    std::string body = "<< /Index " + std::to_string(i) + " /Kids [";
    for (int kid = 2 * i + 1; kid <= 2 * i + 2 && kid < kData; ++kid) {
      body += " " + std::to_string(kFirstData + kid) + " 0 R";
    }
    members.emplace_back(kFirstData + i, body + " ] /Note (" + note + std::to_string(i) + ") >>");
  }
  return members;
}

// Writes the content stream, the object stream of `members` (numbered 1 to
// their count + 2, but for the two streams) and a cross-reference stream.
void write_big_object_stream_document(const fs::path& path,
                                      const std::vector<std::pair<int, std::string>>& members) {
  const std::string content = "BT /F1 24 Tf 72 700 Td (one object stream of 65545 objects) Tj ET";
  std::string header;
  std::string bodies;
  const int xref_number = static_cast<int>(members.size()) + 3;
  std::vector<std::uint32_t> index_of(static_cast<std::size_t>(xref_number));
  for (std::size_t index = 0; index < members.size(); ++index) {
    const auto& [number, body] = members[index];
    header += std::to_string(number) + " " + std::to_string(bodies.size()) + " ";
    bodies += body + "\n";
    index_of[static_cast<std::size_t>(number)] = static_cast<std::uint32_t>(index);
  }
  header += "\n";
  const auto packed = deflated(header + bodies);
  std::string pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  const auto contents_offset = pdf.size();
  pdf += "4 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
         "\nendstream\nendobj\n";
  const auto object_stream_offset = pdf.size();
  pdf += "6 0 obj\n<< /Type /ObjStm /N " + std::to_string(members.size()) + " /First " +
         std::to_string(header.size()) + " /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
         " >>\nstream\n" + packed + "\nendstream\nendobj\n";
  const auto xref_offset = pdf.size();
  std::string rows = xref_row(0, 0, 65535);
  for (int number = 1; number < xref_number; ++number) {
    rows += number == kBigContents       ? xref_row(1, contents_offset, 0)
            : number == kBigObjectStream ? xref_row(1, object_stream_offset, 0)
                                         : xref_row(2, kBigObjectStream, index_of[static_cast<std::size_t>(number)]);
  }
  rows += xref_row(1, xref_offset, 0);
  const auto packed_rows = deflated(rows);
  pdf += std::to_string(xref_number) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(xref_number + 1) +
         " /W [1 4 3] /Root 1 0 R /Filter /FlateDecode /Length " + std::to_string(packed_rows.size()) +
         " >>\nstream\n" + packed_rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref_offset) +
         "\n%%EOF\n";
  fixture::write_bytes(path, pdf);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_corpus text|scans|huge|rich|tiny|members|objstm65k FOLDER COUNT\n");
    return 2;
  }
  const std::string kind = argv[1];
  const fs::path folder = argv[2];
  const int count = std::atoi(argv[3]);
  fs::create_directories(folder);
  if (kind == "members") {
    fixture::write_bytes(folder / "members.pdf",
                         fixture::one_object_stream_pdf("members " + std::to_string(count), count));
    return 0;
  }
  if (kind == "objstm65k") {
    write_big_object_stream_document(folder / "objstm-65545.pdf", big_object_stream_members());
    for (int index = 0; index < count; ++index) {
      write_text_document(folder / ("text-" + std::to_string(index) + ".pdf"), index);
    }
    return 0;
  }
  std::vector<std::string> images;
  constexpr int kWidth = 3000;
  constexpr int kHeight = 2100;
  if (kind == "scans" || kind == "huge") {
    for (int seed = 0; seed < 8; ++seed) {
      images.push_back(jpeg_image(seed, kWidth, kHeight));
    }
  } else if (kind != "text" && kind != "rich" && kind != "tiny") {
    std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
    return 2;
  }
  for (int index = 0; index < count; ++index) {
    char name[32];
    std::snprintf(name, sizeof name, "%s-%05d.pdf", kind.c_str(), index);
    if (kind == "text") {
      write_text_document(folder / name, index);
    } else if (kind == "tiny") {
      fixture::write_pdf(folder / name, {name});
    } else if (kind == "rich" && index % 3 == 2) {
      // Tagged: structure trees to merge, with roles and IDs that clash.
      fixture::write_tagged_pdf(folder / name, std::string("T").append(std::to_string(index)),
                                {.language = index % 2 == 0 ? "en" : "de",
                                 .heading_role = "/Heading",
                                 .role_maps_to = index % 2 == 0 ? "/H1" : "/H2",
                                 .id = "intro",
                                 .document_element = index % 2 == 0});
    } else if (kind == "rich") {
      // (Built by appending: GCC 12 warns falsely on "D" + std::string.)
      fixture::write_rich_pdf(folder / name, std::string("D").append(std::to_string(index)), 6,
                              {.labels = index % 2 == 0});
    } else {
      write_scan_document(folder / name, index, images, kWidth, kHeight, kind == "huge");
    }
  }
  return 0;
}
