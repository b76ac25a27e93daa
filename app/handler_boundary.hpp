// Qt lets no exception pass through its event loop. Every button handler runs
// inside this boundary, which absorbs what escapes the handler: the handler
// ends, the window stays open and usable, and one line goes to standard error.
#pragma once

#include <exception>

namespace handler_boundary {

void report(const char* what);

}  // namespace handler_boundary

template <class Window>
auto absorbing_failures(Window* window, void (Window::*handler)()) {
  return [window, handler] {
    try {
      (window->*handler)();
    } catch (const std::exception& failure) {
      handler_boundary::report(failure.what());
    } catch (...) {
      handler_boundary::report("unknown failure");
    }
  };
}
