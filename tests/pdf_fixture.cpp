/*
 * Builds small PDFs in two ways and reads back what a merge made of them. write_pdf goes through
 * qpdf's object model and writer, while raw_pdf and raw_page put the bytes together by hand, for
 * write_bytes to store. Both ways put the marker under the same private page key, which
 * page_markers reads in page order, so the pages of a merged file can be traced to their sources.
 * The rest handles plain files and folders, with errors thrown as exceptions except during
 * TempDir's cleanup.
 */
#include "pdf_fixture.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fixture {
namespace fs = std::filesystem;

namespace {

constexpr const char* kMarkerKey = "/TestMarker";
constexpr const char* kBox = "[0 0 200 100]";

// Page content that shows the marker, so it can also be seen or extracted.
std::string content_for(const std::string& marker) {
  // The marker goes in unescaped, so it must hold no backslash or unbalanced parenthesis. /F1 has
  // to match the font name in write_pdf's resources.
  return "BT /F1 12 Tf 20 50 Td (" + marker + ") Tj ET\n";
}

}  // namespace

void write_pdf(const fs::path& path, const std::vector<std::string>& markers,
               const PdfOptions& options) {
  QPDF pdf;
  pdf.emptyPDF();
  // An indirect object, so the pages refer to one font instead of each holding a copy.
  auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  auto resources = QPDFObjectHandle::parse("<< /Font << >> >>");
  resources.getKey("/Font").replaceKey("/F1", font);
  QPDFPageDocumentHelper pages(pdf);
  for (const auto& marker : markers) {
    auto page = QPDFObjectHandle::parse("<< /Type /Page >>");
    page.replaceKey(kMarkerKey, QPDFObjectHandle::newString(marker));
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content_for(marker)));
    if (!options.inherited_attributes) {
      page.replaceKey("/MediaBox", QPDFObjectHandle::parse(kBox));
      page.replaceKey("/Resources", resources);
    }
    // false adds the page at the end, which keeps the pages in the order of the markers.
    pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  }
  if (options.inherited_attributes) {
    auto root = pdf.getRoot().getKey("/Pages");
    root.replaceKey("/MediaBox", QPDFObjectHandle::parse(kBox));
    // Set only in this mode, like /Rotate: 10 units inside the media box on each side, so a lost
    // inherited value shows.
    root.replaceKey("/CropBox", QPDFObjectHandle::parse("[10 10 190 90]"));
    root.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
    root.replaceKey("/Resources", resources);
  }
  const auto name = path.string();
  QPDFWriter writer(pdf, name.c_str());
  // Gives the file a fixed /ID instead of a new one each time.
  writer.setStaticID(true);
  if (options.user_password != nullptr) {
    // All permissions are granted, so the passwords are the only thing that sets this file apart
    // from a plain one.
    writer.setR6EncryptionParameters(options.user_password, "owner", true, true, true, true, true,
                                     true, qpdf_r3p_full, true);
  }
  writer.write();
}

std::string raw_pdf(const std::vector<std::string>& objects, const std::string& trailer) {
  std::string pdf = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it is where its number begins. The header is 9 bytes
    // long, so object 1 gets the entry "0000000009 00000 n".
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const auto xref = pdf.size();
  // The count is one more than the objects because entry 0 is the head of the free list; four
  // objects give "0 5".
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const auto offset : offsets) {
    char entry[24];
    // Each entry must be exactly 20 bytes, as readers find entries by multiplication; the space
    // before the newline makes up the length.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailer +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

std::string raw_page(int parent, const std::string& marker) {
  // Has a marker key but no content stream. Callers insert further keys before the closing ">>",
  // so that must stay last.
  return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox " + kBox + " " +
         kMarkerKey + " (" + marker + ") >>";
}

std::vector<std::string> page_markers(const fs::path& path) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.string().c_str());
  std::vector<std::string> markers;
  for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    auto marker = page.getObjectHandle().getKey(kMarkerKey);
    // A page without a marker gives an empty string, so the list still has one item per page.
    markers.push_back(marker.isString() ? marker.getStringValue() : "");
  }
  return markers;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path.string());
  }
  std::ostringstream bytes;
  // An empty file sets only the fail bit of bytes, and the result is an empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  // Small writes stay in the buffer until flushed, so a full disk may show only here. A failed
  // open is caught here too.
  if (!out.flush()) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

TempDir::TempDir() {
  std::random_device random;
  path_ = fs::temp_directory_path() / ("pdf-merger-test-" + std::to_string(random()));
  fs::create_directory(path_);
}

TempDir::~TempDir() {
  // Errors are collected and ignored, since an exception leaving a destructor would end the
  // program.
  std::error_code ignored;
  // Tests take rights away from some entries; give them back so all can go.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Changing rights follows a link to its target, which may lie outside this folder.
    if (!it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

std::vector<std::string> entry_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order, and the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace fixture
