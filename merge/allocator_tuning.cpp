#include "allocator_tuning.hpp"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace folder_merge {

void keep_freed_buffers_for_reuse() {
#ifdef __GLIBC__
  // 32 MiB is the largest mapping threshold glibc accepts on 64-bit systems.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace folder_merge
