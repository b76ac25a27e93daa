// The program's one window: pick a folder, see how many PDF documents it
// holds, merge them into one file chosen in a save dialog.
#pragma once

#include "dialogs.hpp"

#include <QMainWindow>
#include <QString>

#include <memory>

class ProgressBar;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The toolkit's process-wide look: the appearance follows the desktop's light
// or dark setting, and the colour theme is "blue". Call once the QApplication
// exists and before any window is created.
void set_up_toolkit();

class PDFMergerApp : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window in its initial state. `dialogs` answers the window's
  // dialogs and message boxes; by default the desktop's own.
  explicit PDFMergerApp(std::unique_ptr<Dialogs> dialogs = nullptr);
  ~PDFMergerApp() override;

  void create_widgets();
  // Handler of the folder button: choose the folder and count its PDF entries.
  // Throws when the chosen folder cannot be listed, after recording it.
  void select_folder();
  // Handler of the merge button: choose the output file, merge, report.
  void start_merge();
  // The merge itself, on the core; uses nothing of the window. Throws
  // std::exception with the failing operation's text.
  static void merge_logic(const QString& source_dir, const QString& output_path);

 protected:
  // The merge as the merge button runs it, once the window shows it begun
  // and before it shows how it ended: merge_logic. Tests hold it to look at
  // the window in between.
  virtual void run_merge(const QString& source_dir, const QString& output_path);

 private:
  void set_status(const QString& text, const QString& color);
  // The merge failed with `text`: said in the status line and an error box.
  void report_failure(const QString& text);
  void announce_alert();

  QString selected_folder;
  QFrame* main_frame = nullptr;
  QLabel* label_title = nullptr;
  QLabel* label_subtitle = nullptr;
  QLineEdit* entry_path = nullptr;
  QPushButton* btn_select = nullptr;
  ProgressBar* progressbar = nullptr;
  QPushButton* btn_merge = nullptr;
  QLabel* status_label = nullptr;

  std::unique_ptr<Dialogs> dialogs_;
};
