// merge_bench [--pages-only] [--as-parsed | --repaired] SOURCE_DIR OUTPUT_PATH:
// runs the program's own folder merge from the command line, for benchmarks
// and for trying the core without a window, and prints to standard error how
// many objects were copied as stored and how many written from the reader's
// values, how many encrypted documents the reader decrypted, and how (the
// security handler's revision and methods), and how many documents were read
// in repair mode, and why. --pages-only copies the pages alone, to measure
// what keeping bookmarks, links, forms and the like costs; --as-parsed
// writes every object from the reader's value of it, and --repaired reads
// every document in repair mode, over an index rebuilt from its objects, to
// check the one way against the others.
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
  for (; argc > 3; ++argv, --argc) {
    const std::filesystem::path option(argv[1]);
    if (option == "--pages-only") {
      tuning.document_parts = false;
    } else if (option == "--as-parsed") {
      tuning.byte_copy = false;
    } else if (option == "--repaired") {
      tuning.repair_all = true;
    } else {
      break;
    }
  }
  if (argc != 3) {
    std::cerr << "usage: merge_bench [--pages-only] [--as-parsed | --repaired] SOURCE_DIR OUTPUT_PATH\n";
    return 2;
  }
  try {
    const auto counts = folder_merge::merge_folder(argv[1], argv[2], tuning);
    std::cerr << "as stored: " << counts.stored_objects << " objects, " << counts.stored_bytes
              << " bytes; as parsed: " << counts.parsed_objects << " objects, " << counts.parsed_bytes
              << " bytes; stored once for several: " << counts.shared_objects << " objects\n"
              << "read as null in repair mode: " << counts.null_objects << " objects\n";
    for (const auto& [how, documents] : counts.decrypted) {
      std::cerr << "decrypted by the reader: " << documents << " documents (" << how << ")\n";
    }
    for (const auto& [reason, documents] : counts.repaired) {
      std::cerr << "read in repair mode: " << documents << " documents (" << reason << ")\n";
    }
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
