// Placement of a container's children in one top-down column: each child
// centred across the width at its own size, with its own space above and
// below (a child's spaces and its neighbours' add up), the rest of the
// height left empty at the bottom.
#pragma once

class QWidget;

namespace column {

// Gives `container` an empty column.
void make(QWidget* container);

// Places `widget` at the end of its container's column.
void place(QWidget* widget, int space_above, int space_below);

// Takes `widget` and its spaces out of the column; the others close up.
void remove(QWidget* widget);

}  // namespace column
