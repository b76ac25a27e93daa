#include "source_document.hpp"

#include "qpdf_name.hpp"
#include "files/system_path.hpp"
#include "mended_streams.hpp"
#include "page_tree.hpp"
#include "uncleared_bytes.hpp"
#include "pdf/recovery.hpp"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <system_error>

namespace folder_merge {
namespace fs = std::filesystem;

namespace {

// A rebuilt file is written in pieces of this size.
constexpr std::size_t kCopyPiece = 1u << 20;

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
void require_regular_file(const FileSnapshot& snapshot, const std::string& name) {
  if (snapshot.type != fs::file_type::none && snapshot.type != fs::file_type::regular) {
    throw std::runtime_error(name + ": " + kind_of(snapshot.type) + ", not a PDF file");
  }
}

FileContents read_whole(const std::string& name, const std::string& open_name, std::uintmax_t expected_size) {
  QUtil::FileCloser file(open_for_reading(name, open_name));
  // Read straight into the contents, not through a buffer of the C
  // library's own, which it would size by asking for the file's status.
  std::setvbuf(file.f, nullptr, _IONBF, 0);
  const auto size = static_cast<std::size_t>(expected_size);
  FileContents contents{uncleared_bytes(size), 0};
  contents.size = std::fread(contents.bytes.get(), 1, size, file.f);
  if (std::ferror(file.f)) {
    throw QPDFSystemError("read " + name, errno);
  }
  // A file that grew since its size was taken is one being rewritten: not
  // read on, however long it grows.
  char more = 0;
  if (contents.size == size && std::fread(&more, 1, 1, file.f) == 1) {
    throw changed_during_merge(name);
  }
  return contents;
}

bool encrypts_only_embedded_files(QPDF& document) {
  int revision = 0;
  int permissions = 0;
  int version = 0;
  QPDF::encryption_method_e streams = QPDF::e_none;
  QPDF::encryption_method_e strings = QPDF::e_none;
  QPDF::encryption_method_e files = QPDF::e_none;
  return document.isEncrypted(revision, permissions, version, streams, strings, files) && streams == QPDF::e_none &&
         strings == QPDF::e_none && files != QPDF::e_none;
}

void write_all(ReplacementFile& file, const char* data, std::size_t size) {
  if (const auto error = file.write(data, size)) {
    throw fs::filesystem_error("cannot write the output file", file.target(), error);
  }
}

// Where qpdf writes the clean copy of a document.
class ToFile final : public Pipeline {
 public:
  explicit ToFile(ReplacementFile& file) : Pipeline("clean copy", nullptr), file_(file) {}
  void write(unsigned char const* data, size_t size) override {
    write_all(file_, reinterpret_cast<const char*>(data), size);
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
  // A file whose size cannot be told is left to the open, which reports why.
  snapshot_ = FileSnapshot::of(path);
  require_regular_file(snapshot_, name);
  std::string not_vouched;
  open_file(name, qpdf_name(system_path(path)), snapshot_.size, tuning, budget, not_vouched);
  if (read_without_qpdf(tuning)) {
    return;
  }
  if (opened_rebuilt(name, output, tuning, budget, not_vouched)) {
    repaired_because_ = "an index rebuilt from its objects";
  }
  // qpdf leaves embedded files that are encrypted alone as they are stored.
  if (repaired_because_.empty() && encrypts_only_embedded_files(pdf_->get()) &&
      open_rebuilt(name, output, tuning, budget, not_vouched)) {
    repaired_because_ = "embedded files encrypted alone";
  }
  // A page tree that qpdf reads as it is stored is not read by qpdf at all:
  // qpdf would read every object stream that holds a node or a page.
  // (Walked through qpdf where the reader cannot read the file, so that
  // the pages viewers show are known before qpdf writes its clean copy.)
  read_pages();
  const bool pages_rebuilt = !pages_.as_stored && rebuild_page_tree(pdf_->get(), pages_);
  if (!tuning.byte_copy) {
    reader_.reset();
    read_pages();
    return;
  }
  // What qpdf repairs while opening, or in the page tree, the reader would
  // not see: the clean copy has it.
  std::string clean_copy_because = tuning.repair_all     ? "asked for"
                                   : pages_rebuilt        ? "a page tree qpdf cannot walk"
                                   : !not_vouched.empty() ? not_vouched
                                   : pdf_->get().anyWarnings() ? "repaired by qpdf"
                                                          : "";
  const bool repairs = !clean_copy_because.empty();
  if (repairs) {
    if (repaired_because_.empty()) {
      repaired_because_ = std::move(clean_copy_because);
    }
    repair(name, output, tuning, budget);
  }
  if (repairs || !pages_.as_stored) {
    read_pages();
  }
}

bool SourceDocument::read_without_qpdf(const MergeTuning& tuning) {
  if (!reader_ || !tuning.byte_copy || tuning.repair_all) {
    return false;
  }
  header_version_ = pdf::header_version(*bytes_);
  if (!header_version_) {
    return false;
  }
  new_pdf();
  try {
    read_pages();
  } catch (const QPDFExc&) {
    // What the reader could not read of the page tree, qpdf could not open:
    // the document is opened as any other that qpdf must read.
    pages_ = {};
  }
  if (!pages_.as_stored) {
    values_.reset();
    header_version_.reset();
    return false;
  }
  return true;
}

void SourceDocument::read_pages() {
  values_ = std::make_unique<pdf::DocumentValues>(*pdf_, reader_.get());
  pages_ = document_pages(*values_);
}

std::string SourceDocument::version() const {
  return header_version_ ? *header_version_ : pdf_->get().getPDFVersion();
}

bool SourceDocument::opened_rebuilt(const std::string& name, const fs::path& output, const MergeTuning& tuning,
                                    OpenFileBudget& budget, std::string& not_vouched) {
  // A file with neither "startxref" nor a trailer left is rebuilt before
  // qpdf reads it: qpdf's releases recover such a file each in its own way,
  // or not at all. Where it cannot be rebuilt, qpdf (which needs a
  // trailer) cannot open it either; the rebuild says what is missing.
  if (not_vouched == pdf::kNoStartxref && !pdf::has_trailer(*bytes_)) {
    std::string why_none;
    if (open_rebuilt(name, output, tuning, budget, not_vouched, &why_none)) {
      return true;
    }
    throw std::runtime_error(name + ": " + why_none);
  }
  // Where the rebuilt file does not open either, qpdf's text for the
  // document's own is the one that says why.
  const auto rebuilt_instead = [&] {
    const auto unreadable = std::current_exception();
    try {
      if (open_rebuilt(name, output, tuning, budget, not_vouched)) {
        return true;
      }
    } catch (const QPDFExc&) {
    }
    std::rethrow_exception(unreadable);
  };
  try {
    open_pdf();
    return false;
  } catch (const QPDFExc&) {
    return rebuilt_instead();
  } catch (const std::range_error&) {
    // Some releases of qpdf give up on an object numbered past the
    // integers while they recover the file's index, which the rebuild
    // passes over as viewers do.
    return rebuilt_instead();
  }
}

bool SourceDocument::open_rebuilt(const std::string& name, const fs::path& output, const MergeTuning& tuning,
                                  OpenFileBudget& budget, std::string& not_vouched, std::string* why_none) {
  const auto index = pdf::rebuilt_index(*bytes_, why_none);
  if (!index) {
    return false;
  }
  auto rebuilt = std::make_unique<ReplacementFile>(output);
  const auto size = bytes_->file_size();
  std::string piece;
  for (std::uint64_t at = 0; at < size; at += kCopyPiece) {
    piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyPiece, size - at)));
    if (bytes_->read_at(at, piece.data(), piece.size()) != piece.size()) {
      throw changed_during_merge(name);
    }
    write_all(*rebuilt, piece.data(), piece.size());
  }
  write_all(*rebuilt, index->data(), index->size());
  read_instead(std::move(rebuilt), name, size + index->size(), tuning, budget, not_vouched);
  return true;
}

void SourceDocument::read_instead(std::unique_ptr<ReplacementFile> file, const std::string& name,
                                  std::uintmax_t size, const MergeTuning& tuning, OpenFileBudget& budget,
                                  std::string& not_vouched) {
  values_.reset();
  reader_.reset();
  pdf_.reset();
  decrypted_.reset();
  decrypted_as_.clear();
  bytes_.reset();
  file_->drop_contents();
  file_.reset();
  read_instead_ = std::move(file);
  not_vouched.clear();
  open_file(name, qpdf_name(system_path(read_instead_->temporary_name())), size, tuning, budget, not_vouched);
  open_pdf();
}

void SourceDocument::open_file(const std::string& name, const std::string& open_name, std::uintmax_t size,
                               const MergeTuning& tuning, OpenFileBudget& budget, std::string& not_vouched) {
  const bool known = size != static_cast<std::uintmax_t>(-1);
  file_ = std::make_shared<BudgetedFileSource>(
      name, open_name, budget,
      known && size > 0 && size <= tuning.in_memory_limit ? read_whole(name, open_name, size) : FileContents{});
  bytes_ = std::make_unique<pdf::InputBytes>(*file_, file_->contents());
  try {
    reader_ = std::make_unique<pdf::StoredObjects>(*bytes_);
  } catch (const pdf::NotVouched& reason) {
    not_vouched = reason.what();
  }
  if (not_vouched == pdf::kEncrypted) {
    read_decrypted(not_vouched);
  }
}

void SourceDocument::read_decrypted(std::string& not_vouched) {
  try {
    decrypted_ = std::make_unique<pdf::DecryptedFile>(*bytes_);
    reader_ = std::make_unique<pdf::StoredObjects>(*decrypted_);
    decrypted_as_ = decrypted_->how();
    not_vouched.clear();
  } catch (const pdf::NotVouched& reason) {
    // Left to qpdf, which fails with its own text where a password is needed.
    reader_.reset();
    decrypted_.reset();
    not_vouched += std::string(": ") + reason.what();
  }
}

void SourceDocument::new_pdf() {
  pdf_ = std::make_unique<pdf::LazyPdf>([file = file_] {
    auto pdf = std::make_unique<QPDF>();
    // Warnings about damage that qpdf repairs are no concern of the person:
    // the document is merged as repaired, and the program writes to no
    // console.
    pdf->setSuppressWarnings(true);
    pdf->processInputSource(file);
    // A file whose trailer names no catalog fails here, while its index may
    // still be rebuilt.
    pdf->getRoot();
    return pdf;
  });
}

void SourceDocument::open_pdf() {
  new_pdf();
  pdf_->get();
}

void SourceDocument::repair(const std::string& name, const fs::path& output, const MergeTuning& tuning,
                            OpenFileBudget& budget) {
  values_.reset();
  reader_.reset();
  mend_streams(pdf_->get(), *bytes_);
  auto clean_copy = std::make_unique<ReplacementFile>(output);
  ToFile copy(*clean_copy);
  try {
    QPDFWriter writer(pdf_->get());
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
    unvouched_because_ = std::string("no clean copy: ") + error.what();
    return;
  }
  read_instead(std::move(clean_copy), name, copy.written, tuning, budget, unvouched_because_);
}

SourceDocument::~SourceDocument() {
  if (file_) {
    file_->drop_contents();
  }
}

}  // namespace folder_merge
