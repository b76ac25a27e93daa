// libFuzzer target: merges one mutated document, between two good ones,
// through the program's own folder merge. Any outcome but a crash, a hang,
// a leak or a sanitizer report is fine; failures are expected and ignored.
#include "folder_merge.hpp"
#include "pdf_fixture.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;

// A folder of its own with the two good documents, made once per process.
struct Workspace {
  fs::path folder;
  fs::path output;
  Workspace() {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    folder = base / ("pdf-merger-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(folder / "in");
    // Tagged, so that a mutated structure tree meets one to merge with.
    // (No designated initializers: this build reads the code as C++17.)
    fixture::TaggedOptions tagged;
    tagged.language = "en";
    tagged.id = "x";
    fixture::write_tagged_pdf(folder / "in" / "a.pdf", "a", tagged);
    fixture::write_pdf(folder / "in" / "z.pdf", {"z"});
    output = folder / "out.pdf";
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Workspace workspace;
  fixture::write_bytes(workspace.folder / "in" / "m.pdf",
                       std::string(reinterpret_cast<const char*>(data), size));
  try {
    folder_merge::merge_folder(workspace.folder / "in", workspace.output);
  } catch (const std::exception&) {
    // A damaged document is a failed merge, which is what should happen.
  }
  return 0;
}
