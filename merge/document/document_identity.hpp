// The /ID of the merged document, from what it is made of: the same inputs
// give the same /ID, other inputs almost surely another one.
//
// The writer can derive an /ID from the written bytes, but hashing them all
// costs more than the rest of writing a folder of scans.
#pragma once

#include "pdf/read/document_values.hpp"

#include <nettle/md5.h>

#include <cstddef>
#include <string>

namespace folder_merge {

class DocumentIdentity {
 public:
  DocumentIdentity();

  // Takes in what tells a document from other documents: the file name of
  // `path` (not the folder), its own /ID, its document information,
  // `version`, its trailer's /Size and its number of `pages`.
  void add(const std::string& path, const pdf::DocumentValues& values, const std::string& version,
           std::size_t pages);

  // The /ID array of the merged document, written out; call once, after
  // every add().
  std::string id();

 private:
  md5_ctx digest_;
};

}  // namespace folder_merge
