#include "pdf_merger.hpp"

#include <QApplication>

#ifndef _WIN32
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#endif

namespace {

// Qt needs characters in UTF-8. Where the environment names no such locale
// (a fresh system, a session with no LANG), Qt 6.8 switches to one itself
// and says so on the console; the program says nothing there, so it makes
// that switch before Qt starts.
void use_utf8_characters() {
#ifndef _WIN32
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    const char* all = std::getenv("LC_ALL");
    ::setenv(all != nullptr && *all != '\0' ? "LC_ALL" : "LC_CTYPE", "C.UTF-8", 1);
  }
#endif
}

}  // namespace

// Qt's Windows entry point calls main with the command line; the program
// takes none, whatever it is given.
int main(int, char**) {
  int argc = 1;
  char name[] = "pdf-merger";
  char* argv[] = {name, nullptr};
  use_utf8_characters();
  QApplication application(argc, argv);
  // Ties the window to its menu entry, for the desktop's icon and grouping.
  QGuiApplication::setDesktopFileName("org.pdfmerger.PdfMerger");
  set_up_toolkit();
  PDFMergerApp window;
  window.show();
  application.exec();
  return 0;
}
