#include "platform/http/MemoryRelease.h"

#include <malloc.h>

#include <algorithm>
#include <thread>

namespace plat::http {

void configureServerAllocator() {
  // Request bodies of megabytes come and go on every HTTP thread. Left to
  // itself, glibc raises its mmap threshold after the first such block is
  // freed, and later ones stay in the threads' arenas when freed. A fixed
  // threshold maps each large block on its own and unmaps it when freed.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // glibc gives each thread that meets a busy arena a new one, up to eight
  // per processor: forty workers parsing large bodies leave dozens of
  // arenas, each keeping the free holes between its small blocks. Fewer
  // arenas keep fewer such holes and a lower peak; too few and the workers
  // of ordinary requests queue for them (measured on 8 processors with 40
  // workers: 16 arenas cost about a tenth of getSistemas' throughput, 32 did
  // not).
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  mallopt(M_ARENA_MAX, static_cast<int>(std::min(4 * processors, 32u)));
}

void releaseFreeMemory() {
  // Returns the whole free pages inside every arena, not only the top of the
  // heap: the parsed JSON of a large body is millions of small blocks, and
  // what they leave free lies between blocks still in use.
  malloc_trim(0);
}

}  // namespace plat::http
