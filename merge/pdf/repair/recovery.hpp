// A new index for a file whose own cross-reference sections and trailer
// cannot be used: none left, a /Root that leads nowhere, an /Encrypt that
// is no encryption dictionary. Viewers rebuild such a file from its objects,
// and so does this: every "N G obj" of the file is found (the last of a
// number winning, a member of an object stream where the stream comes
// later), and the catalog is the trailer's where it leads to one, else the
// last object of /Type /Catalog with /Pages.
#pragma once

#include "pdf/read/cross_reference.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace folder_merge::pdf {

// What, appended to `file`, gives it a cross-reference stream listing every
// object found and a trailer naming its catalog, and /Info and /ID where the
// file's last trailer has usable ones; an /Encrypt only where it is an
// encryption dictionary. None when no catalog is found, `why_none` (where
// given) then saying why: no object at all, no catalog among them (a file
// cut short before it), or what the reader could not read. Where the file
// has an index of its own that could be read (`own`), an object it places
// where an object of that number and generation begins stays there, as
// viewers read it, whatever else of that number the file has.
std::optional<std::string> rebuilt_index(ByteSource& file, std::string* why_none = nullptr,
                                         const CrossReference* own = nullptr);

// `file` with `tail` after it.
class AppendedBytes final : public ByteSource {
 public:
  AppendedBytes(ByteSource& file, std::string tail) : file_(file), size_(file.file_size()), tail_(std::move(tail)) {}
  std::size_t read_at(std::uint64_t offset, char* data, std::size_t size) override;
  std::uint64_t file_size() override { return size_ + tail_.size(); }
  // The file's bytes are the open file's where `file`'s are.
  bool is_open_file() override { return file_.is_open_file(); }

 private:
  ByteSource& file_;
  std::uint64_t size_;
  std::string tail_;
};

}  // namespace folder_merge::pdf
