/*
 * Prints a failure as a single line on standard error, turning its line breaks into spaces.
 */
#include "handler_boundary.hpp"

#include <algorithm>
#include <iostream>
#include <string>

namespace handler_boundary {

void report(const char* what) {
  std::string line = what;
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::cerr << "pdf-merger: " << line << std::endl;
}

}  // namespace handler_boundary
