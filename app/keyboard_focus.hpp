// Whether the person is using the keyboard, for style sheets that show the
// focus ring only then: a key press turns it on, a mouse press off, as for
// a web page's :focus-visible. The window's "keyboard_focus" property says
// which, and its widgets are restyled when it changes.
#pragma once

#include <QObject>

class QWidget;

class KeyboardFocus final : public QObject {
 public:
  // Watches the whole application's input on behalf of `window`, which owns it.
  explicit KeyboardFocus(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void set(bool on);

  QWidget* window_;
  bool on_ = false;
};
