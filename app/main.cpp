#include "pdf_merger.hpp"

#include <QApplication>

int main() {
  // The program takes no command line: Qt sees only the program's name.
  int argc = 1;
  char name[] = "pdf-merger";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  set_up_toolkit();
  PDFMergerApp window;
  window.show();
  application.exec();
  return 0;
}
