#include "pdf_merger.hpp"

#include <QApplication>

// Qt's Windows entry point calls main with the command line; the program
// takes none, whatever it is given.
int main(int, char**) {
  int argc = 1;
  char name[] = "pdf-merger";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  // Ties the window to its menu entry, for the desktop's icon and grouping.
  QGuiApplication::setDesktopFileName("org.pdfmerger.PdfMerger");
  set_up_toolkit();
  PDFMergerApp window;
  window.show();
  application.exec();
  return 0;
}
