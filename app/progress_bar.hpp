// A horizontal progress bar with a value from 0 to 1 and a busy animation
// that can be started and stopped; stopping it shows the set value again.
#pragma once

#include <QProgressBar>

class ProgressBar : public QProgressBar {
  Q_OBJECT  // so that it can be found by its class, as the window's tests do

 public:
  explicit ProgressBar(QWidget* parent);

  void set(double value);
  double get() const { return value_; }
  void start();
  void stop();
  bool running() const { return maximum() == 0; }

 private:
  static constexpr int kSteps = 1000;
  void show_value();
  double value_ = 0;
};
