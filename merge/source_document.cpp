#include "source_document.hpp"

#include "qpdf_name.hpp"
#include "files/system_path.hpp"

#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QUtil.hh>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace folder_merge {
namespace fs = std::filesystem;

namespace {

const char* kind_of(fs::file_type type) {
  switch (type) {
    case fs::file_type::directory:
      return "a folder";
    case fs::file_type::fifo:
      return "a named pipe";
    case fs::file_type::socket:
      return "a socket";
    case fs::file_type::block:
    case fs::file_type::character:
      return "a device";
    default:
      return "not a regular file";
  }
}

// Opening a named pipe would wait, with the window frozen, for a writer that
// may never come; so anything but a regular file is refused before it is
// opened. A path whose kind cannot be told is left for the open to report.
void require_regular_file(const fs::path& path, const std::string& name) {
  std::error_code error;
  const auto status = fs::status(system_path(path), error);
  if (!error && status.type() != fs::file_type::regular) {
    throw std::runtime_error(name + ": " + kind_of(status.type()) + ", not a PDF file");
  }
}

std::string read_whole(const std::string& name, const std::string& open_name, std::uintmax_t expected_size) {
  QUtil::FileCloser file(open_for_reading(name, open_name));
  std::string contents(expected_size, '\0');
  contents.resize(std::fread(contents.data(), 1, contents.size(), file.f));
  // The file may have grown since its size was taken.
  char chunk[65536];
  while (const auto count = std::fread(chunk, 1, sizeof chunk, file.f)) {
    contents.append(chunk, count);
  }
  if (std::ferror(file.f)) {
    throw QPDFSystemError("read " + name, errno);
  }
  return contents;
}

}  // namespace

SourceDocument::SourceDocument(const fs::path& path, const MergeTuning& tuning, OpenFileBudget& budget) {
  const auto name = qpdf_name(path);
  const auto open_name = qpdf_name(system_path(path));
  require_regular_file(path, name);
  // Warnings about damage that qpdf repairs are no concern of the person: the
  // document is merged as repaired, and the program writes to no console.
  pdf_.setSuppressWarnings(true);
  // A file whose size cannot be told is left to the open, which reports why.
  snapshot_ = FileSnapshot::of(path);
  const auto size = snapshot_.size;
  const bool known = size != static_cast<std::uintmax_t>(-1);
  file_ = std::make_shared<BudgetedFileSource>(
      name, open_name, budget,
      known && size > 0 && size <= tuning.in_memory_limit ? read_whole(name, open_name, size) : std::string());
  pdf_.processInputSource(file_);
}

SourceDocument::~SourceDocument() { file_->drop_contents(); }

}  // namespace folder_merge
