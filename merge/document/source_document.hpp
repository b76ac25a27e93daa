// One PDF entry, opened to have its pages and parts copied into the output.
#pragma once

#include "document/document_pages.hpp"
#include "files/budgeted_file_source.hpp"
#include "files/file_snapshot.hpp"
#include "folder_merge_tuning.hpp"
#include "pdf/read/document_values.hpp"
#include "pdf/read/reader.hpp"
#include "pdf/repair/decrypted_file.hpp"
#include "pdf/repair/recovery.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace folder_merge {

class SourceDocument {
 public:
  // Opens the PDF document at `path`. A file of at most `in_memory_limit`
  // bytes is read whole and parsed from memory; a larger one is parsed from
  // disk, through `budget`.
  //
  // The reader reads every document, over the file's own cross-reference
  // sections where it vouches for them and every object they list reads;
  // an encrypted file that opens with the empty password is read through
  // its objects decrypted (see decrypted_file.hpp). Any other document (every
  // one, with `repair_all`) is read in repair mode: over an index rebuilt
  // from its objects, appended to the file as it is read (recovery.hpp),
  // decrypted after that where it is encrypted. Nothing is written for it.
  // An object whose syntax is damaged is read as viewers read it (see
  // viewer_reading.hpp). In repair mode an object that still cannot be read
  // is null, as viewers read it; but a page's content stream that cannot be
  // read fails the document, and so do pages its tree lists that cannot be
  // read (document_pages.hpp).
  //
  // Throws std::system_error ("open NAME: reason") where the file cannot be
  // read, and std::runtime_error, its text beginning with the file's name,
  // where it is no regular file (links followed) or cannot be read as a PDF
  // document: no index can be rebuilt (the rebuild says why), a password is
  // needed, pages its page tree lists that are not in the file, a page's
  // content stream that cannot be read.
  SourceDocument(const std::filesystem::path& path, const MergeTuning& tuning, OpenFileBudget& budget);
  SourceDocument(const SourceDocument&) = delete;
  SourceDocument& operator=(const SourceDocument&) = delete;
  // Gives back the memory the file was read into.
  ~SourceDocument();

  // The version its header declares.
  const std::string& version() const { return version_; }

  // The file's bytes, as they are open.
  BudgetedFileSource& input() { return *file_; }

  // The reader of the document's objects.
  pdf::Reader& reader() { return *reader_; }

  // The document's objects as the reader's values.
  const pdf::DocumentValues& values() const { return *values_; }

  // The pages of its page tree.
  const DocumentPages& pages() const { return pages_; }

  // How the reader decrypted the document as it read it (the security
  // handler's revision and methods); empty for one it did not decrypt.
  const std::string& decrypted_as() const { return decrypted_as_; }

  // Why the document was read in repair mode; empty when it was not.
  const std::string& repaired_because() const { return repaired_because_; }

  // The file as it was when the document was read.
  const FileSnapshot& snapshot() const { return snapshot_; }

 private:
  // Opens the reader over `bytes`, decrypting where they are encrypted;
  // returns why the reader does not vouch for them, empty where it does.
  // Throws where a password is needed even with the index rebuilt.
  std::string open_reader(pdf::ByteSource& bytes);
  // Opens the reader over the file with an index rebuilt from its objects;
  // throws where none can be rebuilt, or the reader cannot read that either.
  void repair(std::string because);
  // Throws where a page's content stream cannot be read in repair mode.
  void require_readable_pages();

  std::string name_;
  FileSnapshot snapshot_;
  std::unique_ptr<BudgetedFileSource> file_;
  std::unique_ptr<pdf::AppendedBytes> rebuilt_;      // file_ with a rebuilt index after it
  std::unique_ptr<pdf::DecryptedFile> decrypted_;    // file_ (or rebuilt_) with its objects decrypted
  std::unique_ptr<pdf::AppendedBytes> rebuilt_decrypted_;  // decrypted_ over rebuilt_, rebuilt again
  std::unique_ptr<pdf::Reader> reader_;
  std::unique_ptr<pdf::DocumentValues> values_;
  DocumentPages pages_;
  std::string version_;
  std::string decrypted_as_;
  std::string repaired_because_;
};

}  // namespace folder_merge
