/*
 * Drives the merge window through clicks, key presses and scripted dialog answers, then checks its
 * texts, colours, geometry and the files it writes. A test sets the answer a dialog will give,
 * presses the button, and gets control back in the middle of that click through two hooks: one
 * just before the merge, one while a message box is open. The hooks mostly copy the window's state
 * into locals, which the test compares once the click has returned. The appearance theme is shared
 * by the whole process and is set once, before the first window. One test uses the desktop's real
 * message boxes instead of the scripted ones.
 */
#include "appearance.hpp"
#include "native_text.hpp"
#include "pdf_fixture.hpp"
#include "pdf_merger.hpp"
#include "progress_bar.hpp"
#include "scripted_dialogs.hpp"

#include <QFrame>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;
using fixture::TempDir;
using fixture::write_pdf;

namespace {

// The window, its merge held by the test: `while_merging` runs once the
// window shows the merge begun, before the merge itself.
class HeldMergeWindow final : public PDFMergerApp {
 public:
  using PDFMergerApp::PDFMergerApp;
  // Starts as an empty callable, not an unset one, because run_merge calls it without a check and
  // an unset std::function would throw. A test that wants to look at this moment replaces it
  // before the merge click.
  std::function<void()> while_merging = [] {};

 protected:
  // The base class reaches this through virtual dispatch, with the status text, its colour and the
  // running bar already in place. The real merge still follows, so a test with a hook also gets a
  // real output file.
  void run_merge(const QString& source_dir, const QString& output_path) override {
    while_merging();
    PDFMergerApp::run_merge(source_dir, output_path);
  }
};

// One window with scripted dialogs, shown as the program shows it.
struct Harness {
  // Not owned: the window takes the dialogs over, so this pointer is good just as long as the
  // window lives.
  ScriptedDialogs* dialogs;
  std::unique_ptr<HeldMergeWindow> window;

  // The raw pointer has to be taken before the move, since the unique_ptr is null afterwards. The
  // wait for exposure lets the tests grab pixels and send mouse events to a window that is really
  // on screen.
  Harness() {
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs = scripted.get();
    window = std::make_unique<HeldMergeWindow>(std::move(scripted));
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
  }
  // Finds a child by object name and type together. The result is null when either does not match,
  // and the tests dereference it unchecked, so renaming a widget in the window means renaming it
  // here.
  template <class Widget>
  Widget* get(const char* name) const {
    return window->findChild<Widget*>(name);
  }
  QLabel* status() const { return get<QLabel>("status_label"); }
  QPushButton* merge_button() const { return get<QPushButton>("btn_merge"); }
  ProgressBar* bar() const { return get<ProgressBar>("progressbar"); }
  // Answers the folder dialog with `folder` and clicks the folder button; an empty path plays the
  // cancelled dialog. The path is captured by value because the answer stays set in the dialogs
  // after this call has returned.
  void choose(const fs::path& folder) {
    dialogs->folder = [folder] { return to_text(folder); };
    QTest::mouseClick(get<QPushButton>("btn_select"), Qt::LeftButton);
  }
  // The click returns after the merge and its message box are over, so callers can compare results
  // on the next line. On a disabled button the click does nothing and no dialog opens.
  void merge_to(const fs::path& output) {
    dialogs->save_file = [output] { return to_text(output); };
    QTest::mouseClick(merge_button(), Qt::LeftButton);
  }
  // The layout as it is now, after any pending relayout.
  void settle() const { window->layout()->activate(); main_frame()->layout()->activate(); }
  QFrame* main_frame() const { return get<QFrame>("main_frame"); }
};

// Polishing first makes the style apply its palette; a widget that has not been painted yet could
// otherwise report a default colour.
QColor text_color_of(QWidget* widget) {
  widget->ensurePolished();
  return widget->palette().color(widget->foregroundRole());
}

// The colour a widget is drawn with near its left edge, halfway down: inside
// a button's rounded fill and clear of its centred text.
QColor fill_of(QWidget* widget) {
  // Renders the widget itself, without the screen. For a button of 150 by 40 the pixel read is
  // (18, 20).
  const QImage image = widget->grab().toImage();
  return image.pixelColor(widget->width() / 8, widget->height() / 2);
}

// The first row below the widget, one more than QRect::bottom() would give. A widget at y 100 with
// height 40 yields 140, so a neighbour at y 160 is exactly 20 away.
int bottom(QWidget* widget) { return widget->y() + widget->height(); }

}  // namespace

// Qt Test runs each private slot as a test of its own. A slot whose name ends in _data supplies
// the rows for the slot of the same name without the ending, which then runs once per row and
// reads its columns with QFETCH; the column names and types must match on both sides.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this once before the other slots. The order matters: the windows take their
  // colours from the theme, and folderSelection_data reads the theme's text colour while it builds
  // its rows.
  void initTestCase() {
    appearance::set_appearance_mode(appearance::Mode::Light);
    appearance::set_default_color_theme("blue");
  }

  void initialState() {
    Harness h;
    QCOMPARE(h.window->windowTitle(), QString("PDF 合并工具 (Pro)"));
    QCOMPARE(h.window->size(), QSize(600, 450));
    // Equal minimum and maximum sizes mean that the window cannot be resized, which is what lets
    // columnGeometry compare fixed pixel positions.
    QCOMPARE(h.window->minimumSize(), h.window->maximumSize());
    QCOMPARE(h.get<QLabel>("label_title")->text(), QString("PDF 批量合并"));
    QCOMPARE(h.get<QLabel>("label_subtitle")->text(),
             QString("选择文件夹，将自动按文件名顺序合并该目录下所有 PDF"));
    QCOMPARE(text_color_of(h.get<QLabel>("label_subtitle")), QColor("gray"));
    auto* entry = h.get<QLineEdit>("entry_path");
    QCOMPARE(entry->text(), QString());
    QCOMPARE(entry->placeholderText(), QString("尚未选择文件夹..."));
    QVERIFY(entry->isEnabled() && !entry->isReadOnly());
    QCOMPARE(entry->size(), QSize(400, 40));
    auto* select = h.get<QPushButton>("btn_select");
    QCOMPARE(select->text(), QString("选择文件夹"));
    QVERIFY(select->isEnabled());
    QCOMPARE(select->size(), QSize(150, 40));
    QCOMPARE(h.merge_button()->size(), QSize(150, 40));
    QCOMPARE(h.merge_button()->text(), QString("开始合并"));
    QVERIFY(!h.merge_button()->isEnabled());
    QCOMPARE(h.status()->text(), QString("等待操作..."));
    QCOMPARE(text_color_of(h.status()), appearance::current_theme().text);
    QVERIFY(!h.bar()->isVisible());
    QCOMPARE(h.bar()->get(), 0.0);
    QCOMPARE(h.bar()->width(), 400);

    // Fonts as given, sizes in pixels.
    const auto title_font = h.get<QLabel>("label_title")->font();
    QCOMPARE(title_font.family(), QString("Arial"));
    QCOMPARE(title_font.pixelSize(), 24);
    QVERIFY(title_font.bold());
    QCOMPARE(h.get<QLabel>("label_subtitle")->font().pixelSize(), 14);
    QVERIFY(!h.get<QLabel>("label_subtitle")->font().bold());
    QCOMPARE(h.status()->font().pixelSize(), 12);

    // Clicking the disabled merge button does nothing.
    QTest::mouseClick(h.merge_button(), Qt::LeftButton);
    QVERIFY(h.dialogs->opened.isEmpty());
  }

  void buttonColors() {
    Harness h;
    auto* select = h.get<QPushButton>("btn_select");
    // Compared before the pointer is moved onto the button, because the hover colour replaces this
    // one.
    QCOMPARE(fill_of(select), QColor("#007AFF"));
    QTest::mouseMove(select);
    // The hover state changes through events, so the comparison is retried while the event loop
    // runs instead of being made once.
    QTRY_COMPARE(fill_of(select), QColor("#0056b3"));
    // Disabled, the merge button must not look like it could be clicked.
    QCOMPARE(fill_of(h.merge_button()), appearance::current_theme().disabled_fill);
    // Enabled directly, without choosing a folder: this test is about the colours of each state,
    // not about what leads to it.
    h.merge_button()->setEnabled(true);
    QCOMPARE(fill_of(h.merge_button()), QColor("#34C759"));
    QTest::mouseMove(h.merge_button());
    QTRY_COMPARE(fill_of(h.merge_button()), QColor("#248a3d"));
  }

  void columnGeometry() {
    Harness h;
    h.settle();
    // The window is 600 by 450 with a margin of 20 on every side: 600 - 40 = 560 wide and 450 - 40
    // = 410 high.
    QCOMPARE(h.main_frame()->geometry(), QRect(20, 20, 560, 410));
    auto* title = h.get<QLabel>("label_title");
    auto* subtitle = h.get<QLabel>("label_subtitle");
    auto* entry = h.get<QLineEdit>("entry_path");
    auto* select = h.get<QPushButton>("btn_select");
    QCOMPARE(title->y(), 30);
    QCOMPARE(subtitle->y() - bottom(title), 10);
    QCOMPARE(entry->y() - bottom(subtitle), 40);
    QCOMPARE(select->y() - bottom(entry), 20);
    QCOMPARE(h.merge_button()->y() - bottom(select), 30);
    QCOMPARE(h.status()->y() - bottom(h.merge_button()), 30);
    for (QWidget* widget : {static_cast<QWidget*>(title), static_cast<QWidget*>(subtitle),
                            static_cast<QWidget*>(entry), static_cast<QWidget*>(select),
                            static_cast<QWidget*>(h.merge_button()), static_cast<QWidget*>(h.status())}) {
      // Positions are relative to the frame, whose middle is 560 / 2 = 280. A 150 wide button at x
      // 205 hits it exactly; a label 101 wide can only come within half a pixel, 229 + 50.5 =
      // 279.5, hence the tolerance.
      QVERIFY2(qAbs(widget->x() + widget->width() / 2.0 - 280) <= 0.5, qPrintable(widget->objectName()));
      if (qobject_cast<QLabel*>(widget) != nullptr) {
        QCOMPARE(widget->size(), widget->sizeHint());  // its own size, not stretched
      }
    }
    // Nothing below the status line but empty frame.
    QVERIFY(bottom(h.status()) + 10 < h.main_frame()->height());

    // While a merge runs and its box is open, the bar is 15 below the status line.
    TempDir dir;
    write_pdf(dir / "a.pdf", {"a"});
    h.choose(dir.path());
    // No real gap is negative, so the comparison after the merge fails if the hook was never
    // called.
    int gap = -1;
    h.dialogs->while_box_open = [&] {
      h.settle();
      gap = h.bar()->y() - bottom(h.status());
      // Integer arithmetic is exact here: the bar is 400 wide, so it has to start at x 80 for 80 +
      // 200 = 280.
      QCOMPARE(h.bar()->x() + h.bar()->width() / 2, 280);
    };
    h.merge_to(dir / "out.pdf");
    QCOMPARE(gap, 15);
    h.settle();
    // The bar is hidden again by now, and its coming and going must not have moved the status
    // line.
    QCOMPARE(h.status()->y() - bottom(h.merge_button()), 30);
  }

  // In `setup` a plain name is a PDF to write, "dir:" introduces a path whose parent folders are
  // created, and "missing" stands for a folder that does not exist. The rows run against a new
  // window each, so `unchanged` is the colour the status line has at the start.
  void folderSelection_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("merge_enabled");
    const QColor unchanged = appearance::current_theme().text;
    QTest::newRow("one PDF entry, upper case") << "REPORT.PDF" << "发现 1 个 PDF 文件" << QColor("gray") << true;
    // Entries are counted by name alone, so a directory called scans.pdf is one of them.
    QTest::newRow("sub-folder named like a PDF counts") << "dir:scans.pdf" << "发现 1 个 PDF 文件" << QColor("gray") << true;
    // The count does not descend: a.pdf inside sub leaves the chosen folder without a PDF.
    QTest::newRow("PDFs only in a sub-folder") << "dir:sub/a.pdf" << "警告: 该文件夹下没有 PDF 文件" << QColor("red") << false;
    // The status shows the last component of the path, which is empty after the trailing
    // separator, so nothing follows the colon. The merge button is enabled even though no count
    // could be made.
    QTest::newRow("cannot be listed") << "missing" << "已选中: " << unchanged << true;
  }

  void folderSelection() {
    QFETCH(QString, setup);
    QFETCH(QString, status);
    QFETCH(QColor, color);
    QFETCH(bool, merge_enabled);
    TempDir dir;
    auto folder = dir / "chosen";
    if (setup == "missing") {
      // A trailing separator: its last component is empty.
      folder = dir / "gone";
      folder += "/";
    } else {
      fs::create_directory(folder);
      if (setup.startsWith("dir:")) {
        // Drops the four characters of "dir:". What is left decides the branch below: "sub/a.pdf"
        // has a parent and becomes a PDF in a sub-folder, while "scans.pdf" has none and becomes a
        // directory itself.
        const auto sub = to_path(setup.mid(4));
        fs::create_directories(folder / sub.parent_path());
        if (sub.has_parent_path()) {
          write_pdf(folder / sub, {"x"});
        } else {
          fs::create_directory(folder / sub);
        }
      } else {
        write_pdf(folder / to_path(setup), {"x"});
      }
    }
    Harness h;
    h.choose(folder);
    QCOMPARE(h.dialogs->opened, QStringList{"folder"});
    QCOMPARE(h.get<QLineEdit>("entry_path")->text(), QDir::toNativeSeparators(to_text(folder)));
    QCOMPARE(h.status()->text(), status);
    QCOMPARE(text_color_of(h.status()), color);
    QCOMPARE(h.merge_button()->isEnabled(), merge_enabled);
    // Whatever happened, the window still answers.
    h.choose(dir.path());
    // The parent folder holds at most the directory "chosen", so every row ends with the same
    // warning, whatever it showed before.
    QCOMPARE(h.status()->text(), QString("警告: 该文件夹下没有 PDF 文件"));
  }

  void folderSelectionFollowUps() {
    TempDir dir;
    const auto with_pdfs = dir / "with";
    const auto without = dir / "without";
    fs::create_directory(with_pdfs);
    fs::create_directory(without);
    write_pdf(with_pdfs / "a.pdf", {"a"});
    write_pdf(with_pdfs / "b.pdf", {"b"});
    Harness h;
    auto* entry = h.get<QLineEdit>("entry_path");

    // Cancelling before any choice changes nothing, not even typed text.
    QTest::keyClicks(entry, "typed");
    // An empty path is what the dialog gives back when it is cancelled.
    h.choose(fs::path());
    QCOMPARE(entry->text(), QString("typed"));
    QCOMPARE(h.status()->text(), QString("等待操作..."));
    QVERIFY(!h.merge_button()->isEnabled());

    h.choose(with_pdfs);
    QCOMPARE(entry->text(), to_text(with_pdfs));
    QCOMPARE(h.status()->text(), QString("发现 2 个 PDF 文件"));
    h.choose(fs::path());
    QCOMPARE(entry->text(), to_text(with_pdfs));
    QCOMPARE(h.status()->text(), QString("发现 2 个 PDF 文件"));
    // A cancelled second choice keeps the first one, including the right to merge it.
    QVERIFY(h.merge_button()->isEnabled());

    // The same folder again: counted afresh, the path shown once.
    write_pdf(with_pdfs / "c.pdf", {"c"});
    h.choose(with_pdfs);
    QCOMPARE(entry->text(), to_text(with_pdfs));
    QCOMPARE(h.status()->text(), QString("发现 3 个 PDF 文件"));

    h.choose(without);
    QCOMPARE(entry->text(), to_text(without));
    QCOMPARE(h.status()->text(), QString("警告: 该文件夹下没有 PDF 文件"));
    QCOMPARE(text_color_of(h.status()), QColor("red"));
    QVERIFY(!h.merge_button()->isEnabled());
  }

  void mergeWithoutFolderOrWithCancelledSave() {
    Harness h;
    // Called directly because the button is disabled at this point; without a chosen folder it has
    // to return before the save dialog opens.
    h.window->start_merge();
    QVERIFY(h.dialogs->opened.isEmpty());

    TempDir dir;
    write_pdf(dir / "a.pdf", {"a"});
    h.choose(dir.path());
    h.merge_to(fs::path());
    QCOMPARE(h.dialogs->opened, (QStringList{"folder", "save"}));
    QCOMPARE(h.status()->text(), QString("发现 1 个 PDF 文件"));
    QVERIFY(!h.bar()->isVisible());
    // Cancelling the save dialog leaves the folder as it was, with no output and no temporary
    // file.
    QCOMPARE(fixture::entry_names(dir.path()), std::vector<std::string>{"a.pdf"});
  }

  void mergeSucceeds() {
    TempDir dir;
    const auto source = dir / "第1卷";
    fs::create_directory(source);
    // Written in the opposite of the expected order, so that a merge following creation order
    // would be noticed. The two pages of b.pdf also show that a document's pages stay together.
    write_pdf(source / "b.pdf", {"b1", "b2"});
    write_pdf(source / "A.pdf", {"A1"});
    // Lies beside the source folder, not in it, so the second merge below reads the same two
    // documents and not its own earlier result.
    const auto output = dir / "合并 结果.pdf";
    Harness h;
    h.choose(source);
    // Typed into the path field: never used.
    h.get<QLineEdit>("entry_path")->setText(to_text(dir / "elsewhere"));

    QString status_while_merging;
    QColor color_while_merging;
    // These flags start at the opposite of what is expected, as do those for the open box below,
    // so a hook that never runs cannot pass for a correct window.
    bool bar_shown_while_merging = false, bar_running_while_merging = false;
    h.window->while_merging = [&] {
      status_while_merging = h.status()->text();
      color_while_merging = text_color_of(h.status());
      bar_shown_while_merging = h.bar()->isVisible();
      bar_running_while_merging = h.bar()->running();
    };
    QString status_while_open;
    QColor color_while_open;
    bool bar_shown = false, bar_running = true;
    double bar_value = -1;
    h.dialogs->while_box_open = [&] {
      status_while_open = h.status()->text();
      color_while_open = text_color_of(h.status());
      bar_shown = h.bar()->isVisible();
      bar_running = h.bar()->running();
      bar_value = h.bar()->get();
    };
    h.merge_to(output);

    QCOMPARE(h.dialogs->save_title, QString("保存合并后的文件"));
    QCOMPARE(h.dialogs->save_filter, QString("PDF Files (*.pdf)"));
    QCOMPARE(h.dialogs->save_suffix, QString("pdf"));
    QCOMPARE(h.dialogs->opened, (QStringList{"folder", "save", "information"}));
    QCOMPARE(h.dialogs->box_title, QString("成功"));
    QCOMPARE(h.dialogs->box_text, "文件已保存至:\n" + to_text(output));
    QCOMPARE(status_while_merging, QString("正在合并中..."));
    QCOMPARE(color_while_merging, QColor("#007AFF"));
    QVERIFY(bar_shown_while_merging);
    QVERIFY(bar_running_while_merging);
    QCOMPARE(status_while_open, QString("合并成功！"));
    QCOMPARE(color_while_open, QColor("#34C759"));
    QVERIFY(bar_shown);
    QVERIFY(!bar_running);
    // The bar is stopped and full while the success box is open; it is hidden once the box has
    // been closed.
    QCOMPARE(bar_value, 1.0);
    QVERIFY(!h.bar()->isVisible());
    QCOMPARE(fixture::page_markers(output), (std::vector<std::string>{"A1", "b1", "b2"}));
    QVERIFY(h.merge_button()->isEnabled());
    QCOMPARE(h.status()->text(), QString("合并成功！"));

    // At once again: the bar keeps its full value.
    h.merge_to(output);
    QCOMPARE(h.dialogs->opened.count("information"), 2);
    QCOMPARE(h.bar()->get(), 1.0);
    QVERIFY(!h.bar()->isVisible());
  }

  void mergeFails() {
    TempDir dir;
    write_pdf(dir / "1.pdf", {"1"});
    fixture::write_bytes(dir / "2.pdf", "not a PDF\n");
    const auto output = dir / "out.pdf";
    QString expected;
    try {
      // Runs the same merge without a window to learn the failure's text, so the box can be
      // compared word for word without repeating the message here. If nothing is thrown,
      // `expected` stays empty and the check for "2.pdf" fails.
      PDFMergerApp::merge_logic(to_text(dir.path()), to_text(output));
    } catch (const std::exception& failure) {
      expected = failure_text(failure);
    }
    QVERIFY(expected.contains("2.pdf"));

    Harness h;
    h.choose(dir.path());
    QString status_while_open;
    QColor color_while_open;
    bool bar_shown = false, bar_running = true;
    h.dialogs->while_box_open = [&] {
      status_while_open = h.status()->text();
      color_while_open = text_color_of(h.status());
      bar_shown = h.bar()->isVisible();
      bar_running = h.bar()->running();
    };
    h.merge_to(output);

    QCOMPARE(h.dialogs->opened, (QStringList{"folder", "save", "error"}));
    QCOMPARE(h.dialogs->box_title, QString("错误"));
    QCOMPARE(h.dialogs->box_text, expected);
    QCOMPARE(status_while_open, QString("合并失败"));
    QCOMPARE(color_while_open, QColor("red"));
    QVERIFY(bar_shown);
    QVERIFY(!bar_running);
    QCOMPARE(h.bar()->get(), 0.0);
    QVERIFY(!h.bar()->isVisible());
    // The first document was readable, yet a failure at the second must leave no partial output
    // behind.
    QVERIFY(!fs::exists(output));
    QVERIFY(h.merge_button()->isEnabled());
    QCOMPARE(h.get<QLineEdit>("entry_path")->text(), to_text(dir.path()));
  }

  // The keyboard alone works the window: the folder button has the focus at
  // the start, Tab goes field, folder button, merge button (a disabled one is
  // passed over), and Space and Return press the focused button.
  void keyboard() {
    TempDir dir;
    write_pdf(dir / "a.pdf", {"a"});
    Harness h;
    h.window->activateWindow();
    // Keyboard focus exists only in an active window; before that, focusWidget() may be null.
    QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
    auto* select = h.get<QPushButton>("btn_select");
    auto* entry = h.get<QLineEdit>("entry_path");
    // Sends Tab to whichever widget has the focus now, so successive calls walk along the chain.
    const auto focus_after_tab = [&] {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      return QApplication::focusWidget();
    };
    QCOMPARE(QApplication::focusWidget(), select);
    QCOMPARE(focus_after_tab(), entry);  // the merge button is disabled
    QCOMPARE(focus_after_tab(), select);

    // Sets the answer without choose(), which would click with the mouse and defeat the purpose of
    // this test.
    h.dialogs->folder = [&] { return to_text(dir.path()); };
    QTest::keyClick(select, Qt::Key_Space);
    QCOMPARE(h.dialogs->opened, QStringList{"folder"});
    QCOMPARE(QApplication::focusWidget(), select);
    QCOMPARE(focus_after_tab(), h.merge_button());
    QTest::keyClick(h.merge_button(), Qt::Key_Return);
    // No save answer has been scripted, so the dialog counts as cancelled: it is opened, but no
    // message box follows and the merge button keeps the focus.
    QCOMPARE(h.dialogs->opened, (QStringList{"folder", "save"}));
    QCOMPARE(focus_after_tab(), entry);
    QCOMPARE(focus_after_tab(), select);
    QTest::keyClick(select, Qt::Key_Return);
    QCOMPARE(h.dialogs->opened, (QStringList{"folder", "save", "folder"}));
  }

  // Every widget a screen reader meets has a name; the visible texts stay as
  // they are.
  void accessibleNames() {
    Harness h;
    const auto name_of = [&](const char* widget) {
      // Asks for the name as assistive technology would receive it, which may differ from the text
      // the widget displays.
      return QAccessible::queryAccessibleInterface(h.get<QWidget>(widget))->text(QAccessible::Name);
    };
    QCOMPARE(name_of("entry_path"), QString("文件夹路径"));
    QCOMPARE(name_of("btn_select"), QString("选择文件夹"));
    QCOMPARE(name_of("btn_merge"), QString("开始合并"));
    QCOMPARE(name_of("progressbar"), QString("合并进度"));
    QCOMPARE(name_of("main_frame"), QString("PDF 批量合并"));
    QCOMPARE(name_of("status_label"), QString("等待操作..."));

  }

  // Names and failures' texts are the person's data: a folder's name that
  // looks like markup is shown in the status line as it is spelled.
  void statusShowsNamesAsSpelled_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("a tag") << "<b>报告";
    QTest::newRow("an entity") << "x&lt;y";
    QTest::newRow("a tag at the start") << "<i>f";
  }

  // The folders are never created, which also allows names with angle brackets on Windows, where
  // no file may be called so.
  void statusShowsNamesAsSpelled() {
    QFETCH(QString, name);
    TempDir dir;
    Harness h;
    // A folder that cannot be listed leaves its name in the status line.
    h.choose(dir / to_path(name));
    QCOMPARE(h.status()->text(), "已选中: " + name);
    // Qt's automatic format would guess rich text from such names; the plain format has to be set
    // explicitly for the spelling to survive.
    QCOMPARE(h.status()->textFormat(), Qt::PlainText);
  }

  // The desktop's message boxes show their texts as they are spelled too,
  // markup before or after the first line break alike.
  void boxesShowTextsAsSpelled_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("a tag in a path") << "/home/a/<b>报告</b>.pdf";
    QTest::newRow("an entity") << "cannot open x&lt;y.pdf";
    QTest::newRow("a tag at the start") << "<i>f</i>: not a PDF file";
    QTest::newRow("a tag after a line break") << "文件已保存至:\n<b>报告</b>.pdf";
  }

  void boxesShowTextsAsSpelled() {
    QFETCH(QString, text);
    // The real dialogs, since the scripted ones show no box whose text format could be checked.
    DesktopDialogs dialogs;
    for (const bool error : {false, true}) {
      QString shown;
      Qt::TextFormat format = Qt::AutoText;
      // Queued before the box opens, because showing it blocks in a nested event loop. The timer
      // fires inside that loop, when the box is the active modal widget.
      QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        // The object name Qt itself gives to the label with a message box's main text.
        const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        QVERIFY(label != nullptr);
        shown = label->text();
        format = label->textFormat();
        // Ends the nested loop, so that the show call below returns and the copied values can be
        // compared.
        box->accept();
      });
      if (error) {
        dialogs.show_error(nullptr, "错误", text);
      } else {
        dialogs.show_information(nullptr, "成功", text);
      }
      QCOMPARE(shown, text);
      QCOMPARE(format, Qt::PlainText);
    }
  }

  // A failure's text names the file it concerns as the desktop spells it,
  // in full, whatever the characters of its name.
  void failureTextsNameTheirPaths_data() {
    QTest::addColumn<QString>("cause");
    QTest::newRow("an entry that is no PDF") << "damaged entry";
    QTest::newRow("an output folder that does not exist") << "no output folder";
    QTest::newRow("a folder that has gone since it was chosen") << "folder gone";
#ifdef _WIN32
    QTest::newRow("an output that another program holds") << "output held";
#endif
  }

  void failureTextsNameTheirPaths() {
    QFETCH(QString, cause);
    TempDir dir;
    const auto folder = dir / to_path("第1卷");
    fs::create_directory(folder);
    write_pdf(folder / "1.pdf", {"1"});
    const auto damaged = folder / to_path("乙.pdf");
    if (cause == "damaged entry") {
      fixture::write_bytes(damaged, "not a PDF\n");
    }
    // For "no output folder" the path goes through a directory that is not there; the other causes
    // use a path whose folder exists.
    const auto output = dir / to_path(cause == "no output folder" ? "不存在/合并.pdf" : "合并.pdf");
    Harness h;
    h.choose(folder);
    // Removed after the choice, not before: the folder has to be listed first for the window to
    // accept it as the source.
    if (cause == "folder gone") {
      fs::remove_all(folder);
    }
#ifdef _WIN32
    // Held without sharing for the whole merge, however slowly it runs: for
    // longer than the merge waits for it. Closed before the folder goes.
    std::unique_ptr<void, decltype(&CloseHandle)> held(nullptr, &CloseHandle);
    // The file must exist first, since OPEN_EXISTING creates none. The share mode of 0 then keeps
    // others from opening it while the handle is held.
    if (cause == "output held") {
      write_pdf(output, {"old"});
      held.reset(CreateFileW(output.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
      QVERIFY(held.get() != INVALID_HANDLE_VALUE);
    }
#endif
    h.merge_to(output);
    // As UTF-8 bytes, which a console's code page would turn into "?".
    std::fprintf(stderr, "the error box says: %s\n", h.dialogs->box_text.toUtf8().constData());
    QCOMPARE(h.dialogs->box_title, QString("错误"));
    // Each cause has its own culprit: the damaged entry, the vanished folder, or the output for
    // both causes that concern it.
    const auto named = to_text(cause == "damaged entry" ? damaged : cause == "folder gone" ? folder : output);
    QVERIFY2(h.dialogs->box_text.contains(named), qPrintable(h.dialogs->box_text + " does not name " + named));
    QVERIFY2(!h.dialogs->box_text.contains("\\\\?\\"), qPrintable(h.dialogs->box_text));
    // This row is added on Windows alone, so elsewhere the branch is not entered.
    if (cause == "output held") {
      QVERIFY2(h.dialogs->box_text.contains("another program"), qPrintable(h.dialogs->box_text));
    }
  }

  // A failure of the success box itself still ends as a failure, whatever
  // was thrown, and one that escapes the handler leaves the window usable
  // with the bar hidden.
  void failuresAroundTheBoxes_data() {
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a standard exception") << true << "the box cannot be shown";
    QTest::newRow("something else thrown") << false << "合并失败，原因未知";
  }

  void failuresAroundTheBoxes() {
    QFETCH(bool, standard);
    QFETCH(QString, shown);
    TempDir dir;
    write_pdf(dir / "a.pdf", {"a"});
    Harness h;
    h.choose(dir.path());
    // Counts the boxes across one merge. The first is the success box, which fails as the row
    // says; the second is the error box reporting that, which fails as well.
    int boxes = 0;
    h.dialogs->while_box_open = [&] {
      if (++boxes > 1) {
        throw std::runtime_error("nor this one");
      }
      if (standard) {
        throw std::runtime_error("the box cannot be shown");
      }
      // An int carries no message and is no std::exception, so the window has to fall back on its
      // text for an unknown cause.
      throw 42;
    };
    h.merge_to(dir / "out.pdf");
    QCOMPARE(h.dialogs->opened, (QStringList{"folder", "save", "information", "error"}));
    QCOMPARE(h.dialogs->box_title, QString("错误"));
    QCOMPARE(h.dialogs->box_text, shown);
    QCOMPARE(h.status()->text(), QString("合并失败"));
    QVERIFY(!h.bar()->isVisible());
    // The merge was complete before the success box failed, so its output stays although the
    // status reports a failure.
    QVERIFY(fs::exists(dir / "out.pdf"));

    // Replaces the throwing hook, so that the next merge shows whether the window has recovered.
    h.dialogs->while_box_open = [] {};
    h.merge_to(dir / "again.pdf");
    QCOMPARE(h.status()->text(), QString("合并成功！"));
  }
};

// Provides main() with the application object the widgets need. The include after it brings in the
// code moc generates for a Q_OBJECT class defined in a source file; without it the class does not
// link.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
