#include "source_document.hpp"

#include "qpdf_name.hpp"
#include "files/system_path.hpp"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFWriter.hh>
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

// Where qpdf writes the clean copy of a document.
class ToFile final : public Pipeline {
 public:
  explicit ToFile(ReplacementFile& file) : Pipeline("clean copy", nullptr), file_(file) {}
  void write(unsigned char const* data, size_t size) override {
    if (const auto error = file_.write(reinterpret_cast<const char*>(data), size)) {
      throw fs::filesystem_error("cannot write the output file", file_.target(), error);
    }
    written += size;
  }
  void finish() override {}
  std::uintmax_t written = 0;

 private:
  ReplacementFile& file_;
};

}  // namespace

SourceDocument::SourceDocument(const fs::path& path, const fs::path& output, const MergeTuning& tuning,
                               OpenFileBudget& budget) {
  const auto name = qpdf_name(path);
  require_regular_file(path, name);
  // A file whose size cannot be told is left to the open, which reports why.
  snapshot_ = FileSnapshot::of(path);
  std::string not_vouched;
  open(name, qpdf_name(system_path(path)), snapshot_.size, tuning, budget, not_vouched);
  if (!tuning.byte_copy) {
    return;
  }
  // What qpdf repairs in the page tree, or while opening, the reader would
  // not see.
  pdf_->getAllPages();
  if (tuning.repair_all) {
    repaired_because_ = "asked for";
  } else if (!not_vouched.empty()) {
    repaired_because_ = not_vouched;
  } else if (pdf_->anyWarnings()) {
    repaired_because_ = "repaired by qpdf";
  }
  if (!repaired_because_.empty()) {
    repair(name, output, tuning, budget);
  }
}

void SourceDocument::open(const std::string& name, const std::string& open_name, std::uintmax_t size,
                          const MergeTuning& tuning, OpenFileBudget& budget, std::string& not_vouched) {
  const bool known = size != static_cast<std::uintmax_t>(-1);
  file_ = std::make_shared<BudgetedFileSource>(
      name, open_name, budget,
      known && size > 0 && size <= tuning.in_memory_limit ? read_whole(name, open_name, size) : std::string());
  pdf_ = std::make_unique<QPDF>();
  // Warnings about damage that qpdf repairs are no concern of the person: the
  // document is merged as repaired, and the program writes to no console.
  pdf_->setSuppressWarnings(true);
  pdf_->processInputSource(file_);
  if (!tuning.byte_copy) {
    return;
  }
  bytes_ = std::make_unique<pdf::InputBytes>(*file_);
  try {
    reader_ = std::make_unique<pdf::StoredObjects>(*bytes_);
  } catch (const pdf::NotVouched& reason) {
    not_vouched = reason.what();
  }
}

void SourceDocument::repair(const std::string& name, const fs::path& output, const MergeTuning& tuning,
                            OpenFileBudget& budget) {
  reader_.reset();
  clean_copy_ = std::make_unique<ReplacementFile>(output);
  ToFile copy(*clean_copy_);
  try {
    QPDFWriter writer(*pdf_);
    writer.setOutputPipeline(&copy);
    writer.setPreserveEncryption(false);
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    // The same inputs give the same merged file.
    writer.setDeterministicID(true);
    writer.write();
  } catch (const fs::filesystem_error&) {
    throw;
  } catch (const std::exception& error) {
    // What qpdf reads but cannot write again is written from its reading.
    clean_copy_.reset();
    unvouched_because_ = std::string("no clean copy: ") + error.what();
    return;
  }
  pdf_.reset();
  bytes_.reset();
  file_->drop_contents();
  file_.reset();
  open(name, qpdf_name(system_path(clean_copy_->temporary_name())), copy.written, tuning, budget,
       unvouched_because_);
}

SourceDocument::~SourceDocument() {
  if (file_) {
    file_->drop_contents();
  }
}

}  // namespace folder_merge
