#include "pdf_fixture.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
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
  return "BT /F1 12 Tf 20 50 Td (" + marker + ") Tj ET\n";
}

}  // namespace

void write_pdf(const fs::path& path, const std::vector<std::string>& markers,
               const PdfOptions& options) {
  QPDF pdf;
  pdf.emptyPDF();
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
    pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  }
  if (options.inherited_attributes) {
    auto root = pdf.getRoot().getKey("/Pages");
    root.replaceKey("/MediaBox", QPDFObjectHandle::parse(kBox));
    root.replaceKey("/CropBox", QPDFObjectHandle::parse("[10 10 190 90]"));
    root.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
    root.replaceKey("/Resources", resources);
  }
  const auto name = path.string();
  QPDFWriter writer(pdf, name.c_str());
  writer.setStaticID(true);
  if (options.user_password != nullptr) {
    writer.setR6EncryptionParameters(options.user_password, "owner", true, true, true, true, true,
                                     true, qpdf_r3p_full, true);
  }
  writer.write();
}

std::vector<std::string> page_markers(const fs::path& path) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.string().c_str());
  std::vector<std::string> markers;
  for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    markers.push_back(page.getObjectHandle().getKey(kMarkerKey).getUTF8Value());
  }
  return markers;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path.string());
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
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
  std::error_code ignored;
  // Tests take rights away from some entries; give them back so all can go.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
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
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace fixture
