// Small PDF documents built for the tests: every page carries a marker, in its
// content and in its dictionary, so that the order and origin of the pages of
// a merged file can be read back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fixture {

struct PdfOptions {
  // MediaBox, CropBox, Rotate and Resources set on the page tree's root, for
  // the pages to inherit, instead of on each page.
  bool inherited_attributes = false;
  // Encrypt with this user password ("" opens without one); none when unset.
  const char* user_password = nullptr;
};

// Writes a PDF with one page per marker.
void write_pdf(const std::filesystem::path& path, const std::vector<std::string>& markers,
               const PdfOptions& options = {});

// A PDF file's bytes written by hand, for structures no writer would make:
// `objects[i]` is the body of object i + 1, the catalog is object 1, and
// `trailer` adds keys to the trailer. The cross-reference table is correct.
std::string raw_pdf(const std::vector<std::string>& objects, const std::string& trailer = "");

// A page object's body for raw_pdf, carrying `marker` like write_pdf's pages.
std::string raw_page(int parent, const std::string& marker);

// The markers of a PDF's pages, in page order.
std::vector<std::string> page_markers(const std::filesystem::path& path);

// A whole file's bytes, and writing bytes to a file.
std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

// A fresh, empty folder, removed with everything in it at the end of its scope.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Names of the entries of `folder`, sorted, for checking what a merge left.
std::vector<std::string> entry_names(const std::filesystem::path& folder);

}  // namespace fixture
