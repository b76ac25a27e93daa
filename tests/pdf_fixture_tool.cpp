// The test fixtures from the command line, for the end-to-end test:
//   pdf_fixture_tool write FILE MARKER...   a PDF with one page per marker
//   pdf_fixture_tool rich FILE LETTER PAGES  a document with bookmarks, links, a form...
//   pdf_fixture_tool markers FILE           prints the page markers, one a line
#include "pdf_fixture.hpp"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
  try {
    if (argc >= 3 && std::strcmp(argv[1], "write") == 0) {
      fixture::write_pdf(argv[2], std::vector<std::string>(argv + 3, argv + argc));
      return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "rich") == 0) {
      fixture::write_rich_pdf(argv[2], argv[3], std::atoi(argv[4]), {.labels = true});
      return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "markers") == 0) {
      for (const auto& marker : fixture::page_markers(argv[2])) {
        std::cout << marker << '\n';
      }
      return 0;
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  std::cerr << "usage: pdf_fixture_tool write FILE MARKER... | rich FILE LETTER PAGES | markers FILE\n";
  return 2;
}
