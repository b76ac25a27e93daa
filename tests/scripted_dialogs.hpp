// Dialogs answered by the test instead of a person. Each answer is a function
// run while the "dialog" is open, so a test can look at the window then.
#pragma once

#include "dialogs.hpp"

#include <QString>
#include <QStringList>

#include <functional>

class ScriptedDialogs final : public Dialogs {
 public:
  std::function<QString()> folder = [] { return QString(); };
  std::function<QString()> save_file = [] { return QString(); };
  std::function<void()> while_box_open = [] {};

  // What the window asked, in order: "folder", "save", "information", "error".
  QStringList opened;
  QString save_title, save_filter, save_suffix;
  QString box_title, box_text;

  QString choose_folder(QWidget*) override {
    opened << "folder";
    return folder();
  }
  QString choose_save_file(QWidget*, const QString& title, const QString& filter,
                           const QString& default_suffix) override {
    opened << "save";
    save_title = title;
    save_filter = filter;
    save_suffix = default_suffix;
    return save_file();
  }
  void show_information(QWidget*, const QString& title, const QString& text) override {
    box("information", title, text);
  }
  void show_error(QWidget*, const QString& title, const QString& text) override {
    box("error", title, text);
  }

 private:
  void box(const QString& kind, const QString& title, const QString& text) {
    opened << kind;
    box_title = title;
    box_text = text;
    while_box_open();
  }
};
