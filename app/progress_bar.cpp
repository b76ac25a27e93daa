#include "progress_bar.hpp"

#include <algorithm>
#include <cmath>

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
  setOrientation(Qt::Horizontal);
  setTextVisible(false);
  setRange(0, kSteps);
  show_value();
}

void ProgressBar::set(double value) {
  value_ = std::clamp(value, 0.0, 1.0);
  if (!running()) {
    show_value();
  }
}

// An empty range is Qt's busy indicator; it forgets the value, which is
// kept here to be shown again on stop().
void ProgressBar::start() { setRange(0, 0); }

void ProgressBar::stop() {
  setRange(0, kSteps);
  show_value();
}

void ProgressBar::show_value() { setValue(static_cast<int>(std::lround(value_ * kSteps))); }
