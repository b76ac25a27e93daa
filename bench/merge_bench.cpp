// merge_bench SOURCE_DIR OUTPUT_PATH: runs the program's own folder merge from
// the command line, for benchmarks and for trying the core without a window.
#include "folder_merge.hpp"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: merge_bench SOURCE_DIR OUTPUT_PATH\n";
    return 2;
  }
  try {
    folder_merge::merge_folder(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  return 0;
}
