#include "document/source_document.hpp"

#include "files/narrow_name.hpp"
#include "files/system_path.hpp"
#include "uncleared_bytes.hpp"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace folder_merge {
namespace fs = std::filesystem;

namespace {

// A header is looked for this far into the file, as viewers look for it.
constexpr std::size_t kHeaderSearch = 1024;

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

FileContents read_whole(const std::string& name, const fs::path& path, std::uintmax_t expected_size) {
  FileCloser file(open_for_reading(name, path));
  // Read straight into the contents, not through a buffer of the C
  // library's own, which it would size by asking for the file's status.
  std::setvbuf(file.file, nullptr, _IONBF, 0);
  const auto size = static_cast<std::size_t>(expected_size);
  FileContents contents{uncleared_bytes(size), 0};
  contents.size = std::fread(contents.bytes.get(), 1, size, file.file);
  if (std::ferror(file.file)) {
    throw std::system_error(errno, std::generic_category(), "read " + name);
  }
  // A file that grew since its size was taken is one being rewritten: not
  // read on, however long it grows.
  char more = 0;
  if (contents.size == size && std::fread(&more, 1, 1, file.file) == 1) {
    throw changed_during_merge(name);
  }
  return contents;
}

// The size of a file whose size its status did not tell: opened, which
// says why it cannot be, and sought to its end.
std::uint64_t size_when_open(const std::string& name, const fs::path& path) {
  FileCloser file(open_for_reading(name, path));
#ifdef _WIN32
  const bool found = _fseeki64(file.file, 0, SEEK_END) == 0;
  const auto size = _ftelli64(file.file);
#else
  const bool found = fseeko(file.file, 0, SEEK_END) == 0;
  const auto size = ftello(file.file);
#endif
  if (!found || size < 0) {
    throw std::system_error(errno, std::generic_category(), "read " + name);
  }
  return static_cast<std::uint64_t>(size);
}

// The version the header declares, where it is in the file's first bytes
// (read as header_version reads one at the start); 1.2 where there is
// none, as viewers take it.
std::string declared_version(pdf::ByteSource& file) {
  char start[kHeaderSearch];
  const std::string_view head(start, file.read_at(0, start, sizeof start));
  const auto at = head.find("%PDF-");
  if (at == std::string_view::npos) {
    return "1.2";
  }
  pdf::BytesInMemory header{std::string(head.substr(at))};
  return pdf::header_version(header).value_or("1.2");
}

}  // namespace

SourceDocument::SourceDocument(const fs::path& path, const MergeTuning& tuning, OpenFileBudget& budget)
    : name_(narrow_name(path)) {
  snapshot_ = FileSnapshot::of(path);
  require_regular_file(snapshot_, name_);
  const auto open_path = system_path(path);
  const bool known = snapshot_.size != static_cast<std::uintmax_t>(-1);
  const auto size = known ? snapshot_.size : size_when_open(name_, open_path);
  file_ = std::make_unique<BudgetedFileSource>(
      name_, open_path, size, budget,
      size > 0 && size <= tuning.in_memory_limit ? read_whole(name_, open_path, size) : FileContents{});
  version_ = declared_version(*file_);
  std::string not_vouched = open_reader(*file_);
  if (not_vouched.empty()) {
    // An object the merge may need that cannot be read where the index
    // says: the whole document is read again in repair mode.
    not_vouched = reader_->first_unreadable();
  }
  if (not_vouched.empty() && pdf::DocumentValues(*reader_).catalog().type != pdf::Value::Type::Dictionary) {
    not_vouched = "a trailer whose /Root leads to no catalog";
  }
  if (not_vouched.empty() && tuning.repair_all) {
    not_vouched = "asked for";
  }
  if (!not_vouched.empty()) {
    repair(std::move(not_vouched));
  }
  values_ = std::make_unique<pdf::DocumentValues>(*reader_);
  pages_ = document_pages(*values_);
  if (!repaired_because_.empty()) {
    require_readable_pages();
  }
}

std::string SourceDocument::open_reader(pdf::ByteSource& bytes) {
  try {
    reader_ = std::make_unique<pdf::Reader>(bytes);
    return {};
  } catch (const pdf::NotVouched& reason) {
    if (reason.what() != std::string_view(pdf::kEncrypted)) {
      return reason.what();
    }
  }
  try {
    decrypted_ = std::make_unique<pdf::DecryptedFile>(bytes);
    reader_ = std::make_unique<pdf::Reader>(*decrypted_);
    decrypted_as_ = decrypted_->how();
    return {};
  } catch (const pdf::NotVouched& reason) {
    reader_.reset();
    decrypted_.reset();
    // (Over the file's own index, the rebuild may still find that the
    // password is needed for its embedded files alone, and decrypt those.)
    if (rebuilt_ && reason.what() == std::string_view(pdf::kNeedsPassword)) {
      throw std::runtime_error(name_ + ": invalid password (the empty one does not open it)");
    }
    return std::string(pdf::kEncrypted) + ": " + reason.what();
  }
}

void SourceDocument::repair(std::string because) {
  std::string why_none;
  std::optional<std::string> index;
  try {
    // (The file's own index, where the reader read it, places its objects
    // over the file itself, not over a decrypted view of it.)
    index = pdf::rebuilt_index(*file_, &why_none, reader_ && !decrypted_ ? &reader_->places() : nullptr);
  } catch (const pdf::NotVouched& reason) {
    why_none = reason.what();
  }
  reader_.reset();
  decrypted_.reset();
  decrypted_as_.clear();
  if (!index) {
    if (why_none.find("need a password") != std::string::npos ||
        why_none.find("needs a password") != std::string::npos) {
      throw std::runtime_error(name_ + ": invalid password (" + why_none + ")");
    }
    throw std::runtime_error(name_ + ": " + why_none);
  }
  rebuilt_ = std::make_unique<pdf::AppendedBytes>(*file_, std::move(*index));
  if (const auto not_vouched = open_reader(*rebuilt_); !not_vouched.empty()) {
    throw std::runtime_error(name_ + ": " + not_vouched + ", even with its index rebuilt from its objects");
  }
  if (decrypted_) {
    // The members of its object streams, encrypted with them, were not
    // found by the rebuild: they are by one over the objects decrypted.
    if (auto members = pdf::rebuilt_index(*decrypted_)) {
      rebuilt_decrypted_ = std::make_unique<pdf::AppendedBytes>(*decrypted_, std::move(*members));
      try {
        reader_ = std::make_unique<pdf::Reader>(*rebuilt_decrypted_);
      } catch (const pdf::NotVouched&) {
        rebuilt_decrypted_.reset();
        reader_ = std::make_unique<pdf::Reader>(*decrypted_);
      }
    }
  }
  repaired_because_ = std::move(because);
}

void SourceDocument::require_readable_pages() {
  pdf::StoredBytes read;
  // (The pages themselves are those the reader read.)
  auto require = [&](const pdf::Value& object, const pdf::Value& page) {
    const auto number = static_cast<int>(object.integer);
    if (pdf::is_reference(object) && reader_->has(number, object.generation) &&
        !reader_->read(number, object.generation, read)) {
      throw std::runtime_error(name_ + ": the content stream " + std::to_string(number) + " " +
                               std::to_string(object.generation) + " of page object " +
                               std::to_string(page.integer) + " cannot be read, even with the index rebuilt");
    }
  };
  for (const auto& page : pages_.pages) {
    const auto contents = values_->resolved(page.reference).get("/Contents");
    require(contents, page.reference);
    for (const auto& part : values_->resolved(contents).items) {
      require(part, page.reference);
    }
  }
}

SourceDocument::~SourceDocument() {
  if (file_) {
    file_->drop_contents();
  }
}

}  // namespace folder_merge
