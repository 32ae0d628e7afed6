#pragma once
// For the targets that write record tables in their scratch folder: no other
// program, and no other thread, holds those files, so any wait of the engine
// for a file held elsewhere (an open retried, a lock or a view file tried
// again) is the process waiting on a file it holds itself. The program would
// stall there for up to half a minute; here it is a finding at the first
// wait, with the stack that led to it.
#include <cstdio>
#include <cstdlib>

#include "platform/files/Retry.h"

namespace vorn_fuzz {

inline void waitsAreFindings() {
  plat::setSleepFunction([](int milliseconds) {
    std::fprintf(stderr, "vorn_fuzz: the engine waited %d ms for a file of the scratch folder\n", milliseconds);
    std::abort();
  });
}

}  // namespace vorn_fuzz
