// The toolkit's process-wide look: an appearance mode (light, dark, or as the
// desktop is) and a default colour theme, which supplies every colour, corner
// and border the program does not set itself. Qt has neither, so this is it.
#pragma once

#include <QColor>
#include <QString>

namespace appearance {

enum class Mode { System, Light, Dark };
enum class Variant { Light, Dark };

// The colours of one theme variant.
struct Theme {
  QColor window;
  QColor frame;
  QColor text;
  QColor field_fill;
  QColor field_border;
  QColor field_text;
  QColor placeholder;
  QColor button_text;
  QColor disabled_fill;
  QColor disabled_text;
  QColor progress_track;
  QColor progress_fill;
};

// Sets the mode for the whole process; System is resolved now, from the
// desktop's setting. Needs the QApplication to exist.
void set_appearance_mode(Mode mode);

// Chooses the default colour theme by name; "blue" is the only one. Throws
// std::invalid_argument for any other name.
void set_default_color_theme(const QString& name);

Variant current_variant();
const Theme& current_theme();

// Style sheets built from a theme: the look of a whole window, and of a
// button with its own fill and hover colours (the theme gives its text and
// disabled look; a widget's own sheet overrides its window's, so these must
// go together).
QString window_style_sheet(const Theme& theme);
QString button_style_sheet(const Theme& theme, const QString& fill, const QString& hover, int radius);

}  // namespace appearance
