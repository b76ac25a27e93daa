// Merging every PDF entry of one folder into a single PDF file.
//
// A PDF entry is an entry directly inside the folder, of any kind, whose name
// ends in ".pdf" in any letter case (see entry_name.hpp). Paths are used
// exactly as given: nothing is made absolute or normalised.
#pragma once

#include <cstddef>
#include <filesystem>

#include "entry_name.hpp"

namespace folder_merge {

// How many PDF entries `folder` holds right now. Only names are judged;
// nothing is opened. Throws std::filesystem::filesystem_error when the folder
// cannot be listed.
std::size_t count_pdf_entries(const std::filesystem::path& folder);

// Lists `source_dir` once and appends every page of each of its PDF entries,
// in ascending code-point order of their names, to one new document, which
// replaces `output_path` (or the file a link there points to) in a single
// rename once it has been written in full. Inputs are only read; an empty
// folder gives a valid PDF with no pages.
// Throws (std::exception, with the failing operation's own text) on the
// first entry that cannot be read as a PDF, the text then beginning with
// the entry's path, or when the folder cannot be listed or the output
// cannot be written. On failure `output_path` is left
// exactly as it was and no temporary file remains.
void merge_folder(const std::filesystem::path& source_dir,
                  const std::filesystem::path& output_path);

}  // namespace folder_merge
