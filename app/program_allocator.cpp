// Settings of the programs' allocator, mimalloc, for the merge's memory
// pattern: linked into every program that has mimalloc as its allocator.
#include <mimalloc.h>

namespace {

// A closing document frees what qpdf read of it, hundreds of MB for a long
// manual, and the next document soon needs as much again. mimalloc gives
// freed memory back to the system after 25 ms, so each document faulted it
// in anew: a fifth of the merge of the long manuals went to that. Half a
// second keeps it for the next document and still gives it back after the
// merge.
// (mimalloc 2.1 renamed the option; 3 has the new name alone.)
[[maybe_unused]] const bool kDecommitDelaySet = [] {
#if MI_MALLOC_VERSION >= 210
  mi_option_set(mi_option_purge_delay, 500);
#else
  mi_option_set(mi_option_decommit_delay, 500);
#endif
  return true;
}();

}  // namespace
