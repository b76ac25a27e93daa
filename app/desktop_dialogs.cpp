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

namespace {

// The box's text carries paths and failures' texts, which are the person's
// data and never markup: shown as plain text, whatever they look like.
void show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

void DesktopDialogs::show_information(QWidget* parent, const QString& title, const QString& text) {
  show_box(parent, QMessageBox::Information, title, text);
}

void DesktopDialogs::show_error(QWidget* parent, const QString& title, const QString& text) {
  show_box(parent, QMessageBox::Critical, title, text);
}
