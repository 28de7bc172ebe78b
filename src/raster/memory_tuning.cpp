#include "raster/memory_tuning.h"

#include <cstdlib>  // defines __GLIBC__ on glibc systems
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tilora {

void KeepLargeBlocksForReuse() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_MAX, 0);
  // Free memory beyond this at the top of the heap still goes back to the system.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

}  // namespace tilora
