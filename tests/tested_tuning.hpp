// How the fidelity tests merge: the default way, or, with
// MERGE_TESTS_REPAIRED set (a run of its own), with every document read in
// the reader's repair mode, over an index rebuilt from its objects, so that
// each test checks the repair mode against the file's own index.
#pragma once

#include "folder_merge_tuning.hpp"

#include <cstdlib>

inline folder_merge::MergeTuning tested_tuning() {
  folder_merge::MergeTuning tuning;
  tuning.repair_all = std::getenv("MERGE_TESTS_REPAIRED") != nullptr;
  return tuning;
}
