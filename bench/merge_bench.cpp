// merge_bench [--pages-only] SOURCE_DIR OUTPUT_PATH: runs the program's own
// folder merge from the command line, for benchmarks and for trying the core
// without a window. --pages-only copies the pages alone, to measure what
// keeping bookmarks, links, forms and the like costs.
#include "folder_merge.hpp"
#include "folder_merge_tuning.hpp"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string_view>

namespace {

// Arguments in the system's own characters: on Windows the wide command line,
// since the narrow one loses every character outside the ANSI code page.
template <class Char>
int run(int argc, Char** argv) {
  folder_merge::MergeTuning tuning;
  if (argc == 4 && std::filesystem::path(argv[1]) == "--pages-only") {
    tuning.document_parts = false;
    ++argv;
    --argc;
  }
  if (argc != 3) {
    std::cerr << "usage: merge_bench [--pages-only] SOURCE_DIR OUTPUT_PATH\n";
    return 2;
  }
  try {
    folder_merge::merge_folder(argv[1], argv[2], tuning);
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return run(argc, argv); }
#else
int main(int argc, char** argv) { return run(argc, argv); }
#endif
