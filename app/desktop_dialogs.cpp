/*
 * Answers the window's requests with Qt's modal dialogs, so each call returns only once the person
 * has closed the dialog. A cancelled choice comes back as an empty string, which callers test for.
 */
#include "dialogs.hpp"

#include <QFileDialog>
#include <QMessageBox>

QString DesktopDialogs::choose_folder(QWidget* parent) {
  return QFileDialog::getExistingDirectory(parent);
}

// The static QFileDialog::getSaveFileName cannot add a default suffix, so a
// dialog object is used.
QString DesktopDialogs::choose_save_file(QWidget* parent, const QString& title, const QString& filter,
                                         const QString& default_suffix) {
  QFileDialog dialog(parent, title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // AnyFile accepts the name of a file that does not exist yet.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(filter);
  // With "pdf" as the suffix, a typed "report" comes back as "report.pdf".
  dialog.setDefaultSuffix(default_suffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return {};
  }
  return dialog.selectedFiles().constFirst();
}

void DesktopDialogs::show_information(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::information(parent, title, text);
}

void DesktopDialogs::show_error(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::critical(parent, title, text);
}
