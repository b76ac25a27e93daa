/*
 * An event filter on the application sees key and mouse presses before their receivers do, and
 * turns them into a window property that style sheets can select on.
 */
#include "keyboard_focus.hpp"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QWidget>

KeyboardFocus::KeyboardFocus(QWidget* window) : QObject(window), window_(window) {
  window_->setProperty("keyboard_focus", false);
  qApp->installEventFilter(this);
}

bool KeyboardFocus::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      set(true);
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      set(false);
      break;
    default:
      break;
  }
  // The base class returns false, so the event still reaches its receiver.
  return QObject::eventFilter(watched, event);
}

void KeyboardFocus::set(bool on) {
  // Without this, each keystroke would restyle every widget in the window.
  if (on == on_) {
    return;
  }
  on_ = on;
  window_->setProperty("keyboard_focus", on);
  // Style sheets read properties when a widget is polished.
  for (auto* widget : window_->findChildren<QWidget*>()) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
  }
}
