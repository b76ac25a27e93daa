/*
 * Builds a fixed-size window whose widgets sit in one column on a card, and runs a two-step job
 * from it: choose a folder, then merge its PDF documents into one file. The folder step stores its
 * choice in selected_folder and decides whether the merge button is enabled; the merge step reads
 * that member, asks for an output file and calls run_merge, which returns only when the merge is
 * over. Both steps report through set_status and reach the desktop only through dialogs_. The
 * toolkit's look must be set before the window is constructed, because the widgets take their
 * colours from it then.
 */
#include "pdf_merger.hpp"

#include "appearance.hpp"
#include "column_layout.hpp"
#include "dialogs.hpp"
#include "handler_boundary.hpp"
#include "keyboard_focus.hpp"
#include "native_text.hpp"
#include "progress_bar.hpp"
#include "qt_owned.hpp"

#include "folder_merge.hpp"

#include <QAccessible>
#include <QDir>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace {

// Sizes, spaces and font sizes are all in device-independent pixels.
QFont arial(int pixel_size, bool bold) {
  QFont font("Arial");
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  return font;
}

QString text_color(const QString& color) { return "color: " + color + ";"; }

QIcon program_icon() {
  QIcon icon;
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    icon.addFile(QString(":/icons/pdf-merger-%1.png").arg(size));
  }
  return icon;
}

// Hides the progress bar again however the merge ends, once it has begun.
class HideWhenDone {
 public:
  explicit HideWhenDone(ProgressBar* bar) : bar_(bar) {}
  HideWhenDone(const HideWhenDone&) = delete;
  HideWhenDone& operator=(const HideWhenDone&) = delete;
  // Runs after the catch blocks of start_merge, so the bar keeps its place until the success or
  // error box is dismissed. The bar must already be in the column when the guard is made.
  ~HideWhenDone() {
    column::remove(bar_);
    bar_->hide();
  }

 private:
  ProgressBar* bar_;
};

}  // namespace

void set_up_toolkit() {
  appearance::set_appearance_mode(appearance::Mode::System);
  appearance::set_default_color_theme("blue");
}

PDFMergerApp::PDFMergerApp(std::unique_ptr<Dialogs> dialogs)
    : QMainWindow(),
      dialogs_(dialogs ? std::move(dialogs) : std::make_unique<DesktopDialogs>()) {
  setWindowTitle("PDF 合并工具 (Pro)");
  setWindowIcon(program_icon());
  // The inside of the window: nothing but the frame, 20 from each edge.
  setFixedSize(600, 450);
  setContentsMargins(20, 20, 20, 20);
  selected_folder = "";
  create_widgets();
}

PDFMergerApp::~PDFMergerApp() = default;

void PDFMergerApp::create_widgets() {
  const auto& theme = appearance::current_theme();
  setStyleSheet(appearance::window_style_sheet(theme));
  // The window's style sheet names no placeholder colour, so it travels by palette, which the
  // entry inherits.
  QPalette placeholder = palette();
  placeholder.setColor(QPalette::PlaceholderText, theme.placeholder);
  setPalette(placeholder);

  main_frame = make_owned<QFrame>(this);
  // The window's style sheet selects the card by this name (QFrame#main_frame); under another name
  // it would lose its fill and rounded corners.
  main_frame->setObjectName("main_frame");
  setCentralWidget(main_frame);
  column::make(main_frame);
  // The card is the window's content: screen readers name it after the
  // title and describe it with the subtitle.
  main_frame->setAccessibleName("PDF 批量合并");
  main_frame->setAccessibleDescription("选择文件夹，将自动按文件名顺序合并该目录下所有 PDF");

  label_title = make_owned<QLabel>("PDF 批量合并", main_frame);
  label_title->setObjectName("label_title");
  label_title->setFont(arial(24, true));
  column::place(label_title, 30, 10);

  label_subtitle = make_owned<QLabel>("选择文件夹，将自动按文件名顺序合并该目录下所有 PDF", main_frame);
  label_subtitle->setObjectName("label_subtitle");
  label_subtitle->setFont(arial(14, false));
  label_subtitle->setStyleSheet(text_color("gray"));
  // Neighbouring spaces add up: 30 below this label and 10 above the entry leave 40 between them.
  column::place(label_subtitle, 0, 30);

  entry_path = make_owned<QLineEdit>(main_frame);
  entry_path->setObjectName("entry_path");
  entry_path->setPlaceholderText("尚未选择文件夹...");
  entry_path->setFixedSize(400, 40);
  entry_path->setAccessibleName("文件夹路径");
  entry_path->setAccessibleDescription("已选择的文件夹");
  column::place(entry_path, 10, 10);

  btn_select = make_owned<QPushButton>("选择文件夹", main_frame);
  btn_select->setObjectName("btn_select");
  btn_select->setFixedSize(150, 40);
  // A radius of 20 is half the button's height of 40, which rounds its ends fully.
  btn_select->setStyleSheet(appearance::button_style_sheet(theme, "#007AFF", "#0056b3", 20));
  btn_select->setAccessibleDescription("打开文件夹对话框，选择要合并的文件夹");
  // Return presses the focused button as Space does.
  btn_select->setAutoDefault(true);
  connect(btn_select, &QPushButton::clicked, this, absorbing_failures(this, &PDFMergerApp::select_folder));
  column::place(btn_select, 10, 10);

  // Created hidden and outside the column; start_merge places it at the end, below the status
  // line, for the length of one merge.
  progressbar = make_owned<ProgressBar>(main_frame);
  progressbar->setObjectName("progressbar");
  progressbar->setFixedWidth(400);
  progressbar->setAccessibleName("合并进度");
  progressbar->set(0);
  progressbar->hide();

  btn_merge = make_owned<QPushButton>("开始合并", main_frame);
  btn_merge->setObjectName("btn_merge");
  btn_merge->setFixedSize(150, 40);
  btn_merge->setStyleSheet(appearance::button_style_sheet(theme, "#34C759", "#248a3d", 20));
  btn_merge->setEnabled(false);
  btn_merge->setAccessibleDescription("选择保存位置，将所有 PDF 合并为一个文件");
  btn_merge->setAutoDefault(true);
  connect(btn_merge, &QPushButton::clicked, this, absorbing_failures(this, &PDFMergerApp::start_merge));
  column::place(btn_merge, 20, 20);

  status_label = make_owned<QLabel>("等待操作...", main_frame);
  status_label->setObjectName("status_label");
  status_label->setFont(arial(12, false));
  // It shows folder names, which are never markup.
  status_label->setTextFormat(Qt::PlainText);
  column::place(status_label, 10, 10);
  status_label->setAccessibleDescription("状态");

  // Owned by the window, so the pointer is not kept. It maintains the property that the buttons'
  // focus ring depends on.
  make_owned<KeyboardFocus>(this);
  setTabOrder(entry_path, btn_select);
  setTabOrder(btn_select, btn_merge);
  btn_select->setFocus();
}

void PDFMergerApp::select_folder() {
  const QString folder_path = dialogs_->choose_folder(this);
  if (folder_path.isEmpty()) {
    return;
  }
  // This member, not the entry's text, is what start_merge passes on.
  selected_folder = folder_path;
  // insert adds at the cursor, so the previous path has to go first.
  entry_path->clear();
  entry_path->insert(QDir::toNativeSeparators(folder_path));
  // For /home/docs this shows docs; for a root such as / the filename is empty and only the prefix
  // appears.
  status_label->setText("已选中: " + to_text(to_path(folder_path).filename()));
  // Enabled before counting, which may throw: the button then stays enabled, and a merge that
  // fails is explained in an error box.
  btn_merge->setEnabled(true);

  const auto pdf_count = folder_merge::count_pdf_entries(to_path(folder_path));
  if (pdf_count == 0) {
    set_status("警告: 该文件夹下没有 PDF 文件", "red");
    btn_merge->setEnabled(false);
    return;
  }
  set_status(QString("发现 %1 个 PDF 文件").arg(static_cast<qulonglong>(pdf_count)), "gray");
}

void PDFMergerApp::start_merge() {
  // The button is disabled until a folder is chosen, but this method is public and can be called
  // without one.
  if (selected_folder.isEmpty()) {
    return;
  }
  const QString output_filename =
      dialogs_->choose_save_file(this, "保存合并后的文件", "PDF Files (*.pdf)", "pdf");
  if (output_filename.isEmpty()) {
    return;
  }
  set_status("正在合并中...", "#007AFF");
  column::place(progressbar, 5, 5);
  progressbar->show();
  progressbar->start();

  const HideWhenDone hide_bar(progressbar);
  // Failures are caught here so that the person sees them in a box; the boundary around the
  // handler would only write a line to standard error.
  try {
    run_merge(selected_folder, output_filename);
    // While the bar is busy, set only stores its value; once stopped, set(1) shows it full at
    // once.
    progressbar->stop();
    progressbar->set(1);
    set_status("合并成功！", "#34C759");
    dialogs_->show_information(this, "成功", "文件已保存至:\n" + QDir::toNativeSeparators(output_filename));
  } catch (const std::exception& failure) {
    report_failure(failure_text(failure));
  } catch (...) {
    report_failure("合并失败，原因未知");
  }
}

void PDFMergerApp::report_failure(const QString& text) {
  progressbar->stop();
  // Set before the error box, which blocks until dismissed, so the status line already shows the
  // failure behind it.
  set_status("合并失败", "red");
  dialogs_->show_error(this, "错误", text);
}

void PDFMergerApp::merge_logic(const QString& source_dir, const QString& output_path) {
  folder_merge::merge_folder(to_path(source_dir), to_path(output_path));
}

void PDFMergerApp::run_merge(const QString& source_dir, const QString& output_path) {
  merge_logic(source_dir, output_path);
}

void PDFMergerApp::set_status(const QString& text, const QString& color) {
  status_label->setText(text);
  status_label->setStyleSheet(text_color(color));
  // The colour doubles as the severity: only the exact string "red" raises an alert, so the same
  // red written as a hex code would not.
  if (color == "red") {
    announce_alert();
  }
}

// Screen readers learn of a new status from its name changing, which the
// label tells them itself; a warning or a failure comes as an alert too.
void PDFMergerApp::announce_alert() {
  // The event refers to the label, so set_status changes the text first and the alert concerns the
  // new message.
  QAccessibleEvent event(status_label, QAccessible::Alert);
  QAccessible::updateAccessibility(&event);
}
