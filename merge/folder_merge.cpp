#include "folder_merge.hpp"

#include "allocator_tuning.hpp"
#include "document/output_document.hpp"
#include "document/source_document.hpp"
#include "files/narrow_name.hpp"
#include "files/replacement_file.hpp"
#include "folder_listing.hpp"
#include "folder_merge_tuning.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace folder_merge {
namespace fs = std::filesystem;

namespace {

// Few enough to leave room under any limit on open files; each input is read
// in its turn alone.
constexpr std::size_t kMaxOpenInputs = 8;

// Appends the entry at `path` to `output`. Whatever throws (the reader, the
// standard library), the failure's text begins with the entry's
// name, so that the person knows which file to take out; a filesystem error
// names its paths itself (and the window writes them again on Windows).
void append_entry(const fs::path& path, const fs::path& name, const MergeTuning& tuning,
                  OpenFileBudget& budget, OutputDocument& output) {
  const auto shown = narrow_name(path);
  try {
    SourceDocument source(path, tuning, budget);
    output.append(source, name);
    if (tuning.after_read) {
      tuning.after_read(path);
    }
    // Its objects were read as it was when opened, its stream data as it
    // is now: the two must be of one file.
    if (!source.snapshot().unchanged()) {
      throw changed_during_merge(shown);
    }
  } catch (const fs::filesystem_error&) {
    throw;
  } catch (const std::exception& failure) {
    const std::string text = failure.what();
    if (text.compare(0, shown.size(), shown) == 0) {
      throw;
    }
    throw std::runtime_error(shown + ": " + text);
  }
}

}  // namespace

std::size_t count_pdf_entries(const fs::path& folder) { return pdf_entry_names(folder).size(); }

void merge_folder(const fs::path& source_dir, const fs::path& output_path) {
  merge_folder(source_dir, output_path, MergeTuning{});
}

MergeCounts merge_folder(const fs::path& source_dir, const fs::path& output_path, const MergeTuning& tuning) {
  keep_freed_buffers_for_reuse();
  auto names = pdf_entry_names(source_dir);
  std::sort(names.begin(), names.end(),
            [](const fs::path& a, const fs::path& b) { return precedes_in_merge_order(a, b); });

  OpenFileBudget budget(kMaxOpenInputs);
  ReplacementFile file(output_path);
  OutputDocument output(file, tuning);
  for (const auto& name : names) {
    append_entry(source_dir / name, name, tuning, budget, output);
  }
  output.finish();
  // Every input is closed before the rename: Windows refuses to replace a
  // file that is still open, and the output may replace one of the inputs.
  budget.close_all();
  file.commit();
  return output.counts();
}

}  // namespace folder_merge
