// libFuzzer target: merges one mutated document, between two good ones,
// through the program's own folder merge. Failures are expected and
// ignored; a finding is a crash, a hang, a leak, a sanitizer report, or a
// success that loses what viewers show: fewer pages of the mutated document
// than the reader finds page objects in its page tree (each listed by its
// /Parent, up to the node the catalog's /Pages names), or a string that one
// of their unfiltered content streams shows and the merged pages do not.
#include "files/narrow_name.hpp"
#include "folder_merge.hpp"
#include "pdf/read/reader.hpp"
#include "pdf/syntax/value.hpp"
#include "pdf_fixture.hpp"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// A folder of its own with the two good documents, made once per process.
struct Workspace {
  fs::path folder;
  fs::path output;
  std::size_t good_pages = 0;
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
    good_pages = 3;  // the tagged document's two, and z
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

using folder_merge::pdf::Value;

// What viewers show of a document for certain, as the reader reads it: its
// page objects in its page tree, and the strings that their unfiltered
// content streams show. None where the reader does not vouch for the file.
struct Shown {
  std::size_t pages = 0;
  std::vector<std::string> strings;
};

// The strings "(...)" of content `data`, but those with escapes or
// nested parentheses, which the check need not read.
void add_strings(const std::string& data, std::vector<std::string>& strings) {
  for (auto open = data.find('('); open != std::string::npos; open = data.find('(', open + 1)) {
    const auto close = data.find(')', open);
    if (close == std::string::npos) {
      return;
    }
    const auto text = data.substr(open, close + 1 - open);
    if (text.find_first_of("\\(", 1) == std::string::npos) {
      strings.push_back(text);
    }
  }
}

bool lists(const Value& node, const Value& kid) {
  const auto& kids = node.get("/Kids").items;
  return std::any_of(kids.begin(), kids.end(), [&](const Value& item) {
    return item.type == Value::Type::Reference && item.integer == kid.integer && item.generation == kid.generation;
  });
}

// Whether each /Parent up from `page` lists the one below it, up to `root`.
bool in_tree(folder_merge::pdf::Reader& reader, Value kid, Value object, const Value& root) {
  constexpr int kMaxDepth = 64;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    const auto parent = object.get("/Parent");
    Value node;
    if (!folder_merge::pdf::is_reference(parent) ||
        !reader.value(static_cast<int>(parent.integer), parent.generation, node) || !lists(node, kid)) {
      return false;
    }
    if (parent.integer == root.integer && parent.generation == root.generation) {
      return true;
    }
    kid = parent;
    object = std::move(node);
  }
  return false;
}

Shown shown_in(const std::string& bytes) {
  Shown shown;
  folder_merge::pdf::BytesInMemory file(bytes);
  try {
    folder_merge::pdf::Reader reader(file);
    const auto& root = reader.places().trailer().get("/Root");
    Value catalog;
    if (!folder_merge::pdf::is_reference(root) ||
        !reader.value(static_cast<int>(root.integer), root.generation, catalog) ||
        catalog.get("/Pages").type != Value::Type::Reference) {
      return {};
    }
    for (int number = 1; number < reader.places().end(); ++number) {
      const auto* place = reader.places().find(number);
      const int generation =
          place && place->kind == folder_merge::pdf::ObjectPlace::Kind::InFile ? place->generation : 0;
      Value page;
      bool stream = false;
      if (!place || !reader.value(number, generation, page, stream) || stream || !page.get("/Type").is_name("/Page") ||
          page.get("/Kids").type != Value::Type::Null ||
          !in_tree(reader, folder_merge::pdf::reference_to(number, generation), page, catalog.get("/Pages"))) {
        continue;
      }
      ++shown.pages;
      const auto& contents = page.get("/Contents");
      folder_merge::pdf::StoredBytes data;
      Value dictionary;
      if (folder_merge::pdf::is_reference(contents) &&
          reader.value(static_cast<int>(contents.integer), contents.generation, dictionary, stream) && stream &&
          dictionary.get("/Filter").type == Value::Type::Null &&
          reader.read(static_cast<int>(contents.integer), contents.generation, data)) {
        std::string raw(static_cast<std::size_t>(std::min<std::uint64_t>(data.data_length, bytes.size())), '\0');
        raw.resize(file.read_at(data.data_offset, raw.data(), raw.size()));
        add_strings(raw, shown.strings);
      }
    }
  } catch (const folder_merge::pdf::NotVouched&) {
    return {};
  }
  return shown;
}

// Stops the run on a merge that lost what viewers show, saying what.
void lost(const std::string& what) {
  std::fprintf(stderr, "the merge succeeded and lost %s\n", what.c_str());
  std::abort();
}

void check_nothing_lost(const Workspace& workspace, const std::string& bytes) {
  const auto shown = shown_in(bytes);
  QPDF merged;
  merged.setSuppressWarnings(true);
  merged.processFile(folder_merge::narrow_name(workspace.output).c_str());
  const auto pages = QPDFPageDocumentHelper(merged).getAllPages();
  if (pages.size() < workspace.good_pages + shown.pages) {
    lost(std::to_string(workspace.good_pages + shown.pages - pages.size()) + " pages");
  }
  std::string contents;
  for (auto page : pages) {
    Pl_Buffer content("content");
    try {
      page.pipeContents(&content);
    } catch (const std::exception&) {
    }
    auto buffer = content.getBufferSharedPointer();
    contents.append(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  }
  for (const auto& text : shown.strings) {
    if (contents.find(text) == std::string::npos) {
      lost("the text " + text);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Workspace workspace;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fixture::write_bytes(workspace.folder / "in" / "m.pdf", bytes);
  try {
    folder_merge::merge_folder(workspace.folder / "in", workspace.output);
  } catch (const std::exception&) {
    // A damaged document is a failed merge, which is what should happen.
    return 0;
  }
  check_nothing_lost(workspace, bytes);
  return 0;
}
