/*
 * Each child takes three neighbouring layout items, a spacer, the widget and a spacer, ahead of
 * one stretch that stays last. The container needs make() first, because placing and removing both
 * count on this pattern.
 */
#include "column_layout.hpp"

#include "qt_owned.hpp"

#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace column {
namespace {

QVBoxLayout* layout_of(QWidget* widget) {
  return static_cast<QVBoxLayout*>(widget->parentWidget()->layout());
}

}  // namespace

void make(QWidget* container) {
  auto* layout = make_owned<QVBoxLayout>(container);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch(1);
}

void place(QWidget* widget, int space_above, int space_below) {
  auto* layout = layout_of(widget);
  // In an empty column count() is 1, so the three items land at 0, 1 and 2 and the stretch moves
  // to 3.
  const int end = layout->count() - 1;  // before the closing stretch
  layout->insertSpacing(end, space_above);
  layout->insertWidget(end + 1, widget, 0, Qt::AlignHCenter);
  layout->insertSpacing(end + 2, space_below);
}

void remove(QWidget* widget) {
  auto* layout = layout_of(widget);
  const int at = layout->indexOf(widget);
  if (at < 0) {
    return;
  }
  // Items taken from a layout belong to the caller; the widget itself stays.
  for (const int index : {at + 1, at, at - 1}) {
    // Highest index first, so that taking one item does not shift those still to go.
    std::unique_ptr<QLayoutItem>(layout->takeAt(index));
  }
}

}  // namespace column
