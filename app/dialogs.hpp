// The desktop dialogs the window opens, behind one small interface so that
// tests can answer them in place of a person.
#pragma once

#include <QString>

class QWidget;

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A folder path, or "" when the person cancels.
  virtual QString choose_folder(QWidget* parent) = 0;
  // A file name to save to, or "" when cancelled; `default_suffix` (without
  // its dot) is added to a name typed without one.
  virtual QString choose_save_file(QWidget* parent, const QString& title, const QString& filter,
                                   const QString& default_suffix) = 0;
  // Message boxes; each returns once dismissed.
  virtual void show_information(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void show_error(QWidget* parent, const QString& title, const QString& text) = 0;
};

// The platform's own dialogs and message boxes.
class DesktopDialogs final : public Dialogs {
 public:
  QString choose_folder(QWidget* parent) override;
  QString choose_save_file(QWidget* parent, const QString& title, const QString& filter,
                           const QString& default_suffix) override;
  void show_information(QWidget* parent, const QString& title, const QString& text) override;
  void show_error(QWidget* parent, const QString& title, const QString& text) override;
};
