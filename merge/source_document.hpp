// One PDF entry, opened to have its pages and parts copied into the output.
#pragma once

#include "files/budgeted_file_source.hpp"
#include "files/file_snapshot.hpp"
#include "files/replacement_file.hpp"
#include "document_pages.hpp"
#include "folder_merge_tuning.hpp"
#include "pdf/document_values.hpp"
#include "pdf/input_bytes.hpp"
#include "pdf/decrypted_file.hpp"
#include "pdf/lazy_pdf.hpp"
#include "pdf/stored_objects.hpp"

#include <qpdf/QPDF.hh>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace folder_merge {

class SourceDocument {
 public:
  // Opens the PDF document at `path`. A file of at most `in_memory_limit`
  // bytes is read whole and parsed from memory; a larger one is parsed from
  // disk, through `budget`.
  //
  // An encrypted file that opens with the empty password is read through
  // its objects decrypted (see decrypted_file.hpp). A
  // document that the reader cannot vouch for (every one, with
  // `repair_all`) takes the repair step: qpdf opens it, recovering what is
  // damaged and decrypting, and writes a clean copy of it, unencrypted, its
  // streams as they are, into a temporary file beside `output` (the merged
  // file's), which is read instead and goes with this. Where qpdf gives up
  // on the file's cross-reference sections or trailer, the file read is
  // the document's own with an index rebuilt from its objects after it; and
  // a page tree that qpdf cannot walk is made anew (see page_tree.hpp).
  //
  // Throws when `path` is not a regular file (links followed) or cannot be
  // read as a PDF document (qpdf's own exception and text, or the
  // reader's: no catalog left in a file cut short, pages its page tree lists
  // that are not in the file), and std::filesystem::filesystem_error when
  // the clean copy cannot be written. The clean copy has the reader's
  // reading of each stream whose /Length does not lead to "endstream"
  // (mended_streams.hpp).
  SourceDocument(const std::filesystem::path& path, const std::filesystem::path& output, const MergeTuning& tuning,
                 OpenFileBudget& budget);
  SourceDocument(const SourceDocument&) = delete;
  SourceDocument& operator=(const SourceDocument&) = delete;
  // Gives back the memory the file was read into.
  ~SourceDocument();

  // qpdf's reading of the document, opened the first time it is asked
  // for: a document that the reader vouches for, with a page tree that qpdf
  // reads as stored, is not read by qpdf before that. Any other was opened
  // by qpdf at once (and took the repair step where qpdf repaired it).
  pdf::LazyPdf& pdf() { return *pdf_; }

  // The version its header declares, as qpdf reads it.
  std::string version() const;

  // The file's bytes, as qpdf reads them.
  BudgetedFileSource& input() { return *file_; }

  // The reader of the file's stored bytes; null when every object is to be
  // written from qpdf's reading (without `byte_copy`, or when the reader
  // cannot read even the clean copy).
  pdf::StoredObjects* reader() { return reader_.get(); }

  // The document's objects as the reader reads them (or qpdf, where the
  // reader cannot).
  const pdf::DocumentValues& values() const { return *values_; }

  // The pages of its page tree.
  const DocumentPages& pages() const { return pages_; }

  // How the reader decrypted the document as it read it (the security
  // handler's revision and methods); empty for one it did not decrypt, or
  // read from a clean copy after all.
  const std::string& decrypted_as() const { return decrypted_as_; }

  // Why the document took the repair step; empty when it did not.
  const std::string& repaired_because() const { return repaired_because_; }

  // Why the reader could not read the clean copy either; empty when it could.
  const std::string& unvouched_because() const { return unvouched_because_; }

  // The file as it was when the document was read.
  const FileSnapshot& snapshot() const { return snapshot_; }

 private:
  // Reads the file at `open_name`, named `name` in messages, into the
  // reader (when it can), the reader's reason for not vouching left in
  // `not_vouched`.
  void open_file(const std::string& name, const std::string& open_name, std::uintmax_t size,
                 const MergeTuning& tuning, OpenFileBudget& budget, std::string& not_vouched);
  // Reads the encrypted file read so far through its objects decrypted with
  // the empty password, where it can; else says why not in `not_vouched`.
  void read_decrypted(std::string& not_vouched);
  // Reads the document's values and walks its page tree, as the document
  // is read now.
  void read_pages();
  // Reads the file's first bytes for the document's version; true when the
  // reader vouches for the document, its header is where the file begins,
  // and its page tree is one qpdf reads as stored: qpdf then need not read
  // the document unless asked to.
  bool read_without_qpdf(const MergeTuning& tuning);
  // Readies qpdf's reading of the file read, opened when first asked for.
  void new_pdf();
  // Opens the file read into qpdf. Throws qpdf's exceptions.
  void open_pdf();
  // Opens the document in qpdf: the file read, or, where qpdf cannot or
  // would read it otherwise than viewers, the file with an index rebuilt
  // from its objects. Returns whether it was rebuilt; throws qpdf's
  // exception for the document's own file when neither opens.
  bool opened_rebuilt(const std::string& name, const std::filesystem::path& output, const MergeTuning& tuning,
                      OpenFileBudget& budget, std::string& not_vouched);
  // Opens the document's file with an index rebuilt from its objects after
  // it, written into a temporary file beside `output`; false when none can
  // be rebuilt, `why_none` (where given) then saying why.
  bool open_rebuilt(const std::string& name, const std::filesystem::path& output, const MergeTuning& tuning,
                    OpenFileBudget& budget, std::string& not_vouched, std::string* why_none = nullptr);
  // Opens `file`, of `size` bytes, instead of the file read so far.
  void read_instead(std::unique_ptr<ReplacementFile> file, const std::string& name, std::uintmax_t size,
                    const MergeTuning& tuning, OpenFileBudget& budget, std::string& not_vouched);
  // Writes qpdf's reading of the document into a temporary file beside
  // `output`, and opens that instead.
  void repair(const std::string& name, const std::filesystem::path& output, const MergeTuning& tuning,
              OpenFileBudget& budget);

  FileSnapshot snapshot_;
  // The file read instead of the document's own (rebuilt, or a clean copy):
  // never committed, gone with the document.
  std::unique_ptr<ReplacementFile> read_instead_;
  std::shared_ptr<BudgetedFileSource> file_;
  std::unique_ptr<pdf::InputBytes> bytes_;
  std::unique_ptr<pdf::DecryptedFile> decrypted_;  // bytes_ with its objects decrypted after it
  std::unique_ptr<pdf::LazyPdf> pdf_;
  std::optional<std::string> header_version_;  // where qpdf did not read the header
  std::unique_ptr<pdf::StoredObjects> reader_;
  std::unique_ptr<pdf::DocumentValues> values_;  // of pdf_ and reader_
  DocumentPages pages_;
  std::string decrypted_as_;
  std::string repaired_because_;
  std::string unvouched_because_;
};

}  // namespace folder_merge
