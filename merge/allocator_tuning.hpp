// Allocator settings for the merge's memory pattern.
#pragma once

namespace folder_merge {

// The writer passes every stream through a buffer of its own, allocated and
// freed again stream by stream. glibc serves blocks of that size with fresh
// mappings (or returns them to the system at once), so each buffer is
// page-faulted in anew: for large scans that is most of the merge's time.
// Keeping such blocks in the heap lets them be reused. Process-wide and
// idempotent; no effect where the C library is not glibc.
void keep_freed_buffers_for_reuse();

}  // namespace folder_merge
