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
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

QColor fill_of(QWidget* widget) {
  return widget->grab().toImage().pixelColor(widget->width() / 8, widget->height() / 2);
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
  }
};

QTEST_MAIN(DesktopLookTest)
#include "desktop_look_test.moc"
