#include "appearance.hpp"

#include <QApplication>
#include <QPalette>
#include <QSettings>
#include <QStyleHints>
#include <QVariant>

#include <stdexcept>

namespace appearance {
namespace {

// The settings live on the application object, like the rest of the
// toolkit's process-wide state, and die with it.
constexpr const char* kVariantProperty = "appearance.variant";
constexpr const char* kThemeProperty = "appearance.theme";

const Theme kBlueLight{
    .window = QColor("#ECECF1"),
    .frame = QColor("#FFFFFF"),
    .text = QColor("#1C1C1E"),
    .field_fill = QColor("#F7F7FA"),
    .field_border = QColor("#C9C9D1"),
    .field_text = QColor("#1C1C1E"),
    .placeholder = QColor("#8E8E93"),
    .button_text = QColor("#FFFFFF"),
    .disabled_fill = QColor("#D1D1D6"),
    .disabled_text = QColor("#8E8E93"),
    .progress_track = QColor("#DCDCE3"),
    .progress_fill = QColor("#1F6AA5"),
};

const Theme kBlueDark{
    .window = QColor("#1A1A1C"),
    .frame = QColor("#2B2B2E"),
    .text = QColor("#ECECF1"),
    .field_fill = QColor("#343438"),
    .field_border = QColor("#54545A"),
    .field_text = QColor("#ECECF1"),
    .placeholder = QColor("#8E8E93"),
    .button_text = QColor("#FFFFFF"),
    .disabled_fill = QColor("#3F3F44"),
    .disabled_text = QColor("#7C7C82"),
    .progress_track = QColor("#4A4A50"),
    .progress_fill = QColor("#1F6AA5"),
};

Variant desktop_variant() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  return QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark ? Variant::Dark
                                                                                : Variant::Light;
#elif defined(Q_OS_WIN)
  const QSettings personalize(
      "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      QSettings::NativeFormat);
  return personalize.value("AppsUseLightTheme", 1).toInt() == 0 ? Variant::Dark : Variant::Light;
#else
  // The platform theme's palette is the desktop's: dark when its window is.
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Variant::Dark
                                                                             : Variant::Light;
#endif
}

QString css(const QColor& color) { return color.name(QColor::HexRgb); }

}  // namespace

void set_appearance_mode(Mode mode) {
  Variant variant = Variant::Light;
  switch (mode) {
    case Mode::System:
      variant = desktop_variant();
      break;
    case Mode::Light:
      variant = Variant::Light;
      break;
    case Mode::Dark:
      variant = Variant::Dark;
      break;
  }
  qApp->setProperty(kVariantProperty, variant == Variant::Dark ? "dark" : "light");
}

void set_default_color_theme(const QString& name) {
  if (name != "blue") {
    throw std::invalid_argument("unknown colour theme: " + name.toStdString());
  }
  qApp->setProperty(kThemeProperty, name);
}

Variant current_variant() {
  return qApp->property(kVariantProperty).toString() == "dark" ? Variant::Dark : Variant::Light;
}

const Theme& current_theme() { return current_variant() == Variant::Dark ? kBlueDark : kBlueLight; }

QString window_style_sheet(const Theme& theme) {
  return QString(
             "QMainWindow { background-color: %1; }"
             "QFrame#main_frame { background-color: %2; border: none; border-radius: 15px; }"
             "QLabel { color: %4; background: transparent; border: none; }"
             "QLineEdit { background-color: %5; color: %6; border: 2px solid %3;"
             "  border-radius: 10px; padding: 0 10px; }"
             "QLineEdit:focus { border-color: %4; }"
             "QProgressBar { background-color: %7; border: none; border-radius: 4px;"
             "  min-height: 8px; max-height: 8px; }"
             "QProgressBar::chunk { background-color: %8; border-radius: 4px; }")
      .arg(css(theme.window), css(theme.frame), css(theme.field_border), css(theme.text),
           css(theme.field_fill), css(theme.field_text), css(theme.progress_track),
           css(theme.progress_fill));
}

// The focus ring follows the pill: a line in the text colour, a gap of the
// card's colour and the line again, the fill shrinking inside. No one colour
// stands out 3:1 against both a bright fill and a dark card; the outer line
// does against the card, the gap or the inner line against the fill. It shows
// while the keyboard is in use (see keyboard_focus.hpp), so that nothing
// changes for the mouse; the style's own square focus frame is switched off.
QString button_style_sheet(const Theme& theme, const QString& fill, const QString& hover, int radius) {
  return QString(
             "QPushButton { background-color: %1; color: %3; border: none; border-radius: %6px; outline: none; }"
             "QPushButton:hover { background-color: %2; }"
             "QPushButton:disabled { background-color: %4; color: %5; }"
             "QMainWindow[keyboard_focus=\"true\"] QPushButton:focus {"
             "  border: 6px double %7; background-clip: padding; }")
      .arg(fill, hover, css(theme.button_text), css(theme.disabled_fill), css(theme.disabled_text))
      .arg(radius)
      .arg(css(theme.text));
}

}  // namespace appearance
