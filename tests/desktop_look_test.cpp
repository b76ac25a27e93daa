// The window on a real desktop: run under an X server with the desktop's own
// light or dark setting (EXPECTED_APPEARANCE says which). Checks that the
// window follows it, keeps the colours the program sets, and leaves
// screenshots in SCREENSHOT_DIR for people to look at.
#include "appearance.hpp"
#include "native_text.hpp"
#include "pdf_fixture.hpp"
#include "pdf_merger.hpp"
#include "scripted_dialogs.hpp"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

QColor fill_of(QWidget* widget) {
  return widget->grab().toImage().pixelColor(widget->width() / 8, widget->height() / 2);
}

// WCAG's contrast ratio of two colours, from 1 to 21.
double contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& color) {
    const auto channel = [](double value) {
      return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
  };
  const double first = luminance(a), second = luminance(b);
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// A widget and what lies around it as the window shows them, `margin` on each side.
QImage shown(QWidget* window, QWidget* widget, int margin) {
  const QPoint at = widget->mapTo(window, QPoint(-margin, -margin));
  return window->grab(QRect(at, widget->size() + QSize(2 * margin, 2 * margin))).toImage();
}

// The focus ring, read down from the card into the middle of a widget's top
// edge: at least 2 px in a row must stand out 3:1 against the card, and at
// least 2 px (the ring's inner part) 3:1 against the widget's own fill.
void check_focus_ring(QWidget* window, QWidget* widget, const QColor& fill) {
  QTest::keyClick(window, Qt::Key_Shift);  // the keyboard is in use
  widget->setFocus();
  QTest::qWait(20);
  QVERIFY(widget->hasFocus());
  const int margin = 4;
  const QImage image = shown(window, widget, margin);
  const QColor card = image.pixelColor(image.width() / 2, 0);
  std::vector<QColor> column;
  for (int y = margin; y < margin + widget->height() / 2; ++y) {
    column.push_back(image.pixelColor(image.width() / 2, y));
  }
  const auto run_against = [&](const QColor& ground) {
    int run = 0, best = 0;
    for (const auto& color : column) {
      run = contrast(color, ground) >= 3.0 ? run + 1 : 0;
      best = std::max(best, run);
    }
    return best;
  };
  QVERIFY2(run_against(card) >= 2, qPrintable(widget->objectName() + ": no ring against the card"));
  QVERIFY2(run_against(fill) >= 2, qPrintable(widget->objectName() + ": no ring against the fill"));
  // Without the focus, the widget shows no such ring.
  window->setFocus();
  QTest::qWait(20);
  const QImage unfocused = shown(window, widget, margin);
  QVERIFY(unfocused != image);
}

}  // namespace

class DesktopLookTest : public QObject {
  Q_OBJECT

 private slots:
  void followsTheDesktopAndKeepsItsOwnColors() {
    set_up_toolkit();
    const bool dark = qEnvironmentVariable("EXPECTED_APPEARANCE") == "dark";
    QCOMPARE(appearance::current_variant(), dark ? appearance::Variant::Dark : appearance::Variant::Light);

    fixture::TempDir dir;
    for (const char* name : {"第1章.pdf", "第2章.pdf", "附录.pdf"}) {
      fixture::write_pdf(dir / name, {name});
    }
    auto scripted = std::make_unique<ScriptedDialogs>();
    auto* dialogs = scripted.get();
    PDFMergerApp window(std::move(scripted));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* subtitle = window.findChild<QLabel*>("label_subtitle");
    subtitle->ensurePolished();
    QCOMPARE(subtitle->palette().color(subtitle->foregroundRole()), QColor("gray"));
    QCOMPARE(fill_of(window.findChild<QPushButton*>("btn_select")), QColor("#007AFF"));
    QCOMPARE(fill_of(window.findChild<QPushButton*>("btn_merge")), appearance::current_theme().disabled_fill);

    const QString variant = dark ? "dark" : "light";
    const QDir screenshots(qEnvironmentVariable("SCREENSHOT_DIR", "."));
    QVERIFY(QDir().mkpath(screenshots.path()));
    QVERIFY(window.grab().save(screenshots.filePath("window-" + variant + "-initial.png")));

    dialogs->folder = [&] { return to_text(dir.path()); };
    QTest::mouseClick(window.findChild<QPushButton*>("btn_select"), Qt::LeftButton);
    QCOMPARE(fill_of(window.findChild<QPushButton*>("btn_merge")), QColor("#34C759"));
    QTest::qWait(100);  // the relayout for the new status text, as the event loop would do it
    QVERIFY(window.grab().save(screenshots.filePath("window-" + variant + "-folder-chosen.png")));

    const auto& theme = appearance::current_theme();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    check_focus_ring(&window, window.findChild<QPushButton*>("btn_select"), QColor("#007AFF"));
    check_focus_ring(&window, window.findChild<QPushButton*>("btn_merge"), QColor("#34C759"));
    check_focus_ring(&window, window.findChild<QLineEdit*>("entry_path"), theme.field_fill);
    auto* merge = window.findChild<QPushButton*>("btn_merge");
    merge->setFocus();
    QTest::qWait(20);
    QVERIFY(window.grab().save(screenshots.filePath("window-" + variant + "-focus-ring.png")));

    // A click gives the button the focus but shows no ring: nothing changes
    // for the mouse.
    window.setFocus();
    QTest::mouseMove(&window, QPoint(5, 5));
    QTest::qWait(20);
    const QImage before = shown(&window, merge, 4);
    QTest::mouseClick(merge, Qt::LeftButton);  // the save dialog, cancelled
    QTest::mouseMove(&window, QPoint(5, 5));
    QTest::qWait(20);
    QVERIFY(merge->hasFocus());
    QCOMPARE(shown(&window, merge, 4), before);
  }
};

QTEST_MAIN(DesktopLookTest)
#include "desktop_look_test.moc"
