#pragma once
// The processors a process may run on. On Windows the mask belonged to the
// process; on Linux each thread has its own, so setting the process's mask
// sets it on every thread that exists (threads started later inherit it from
// the thread that starts them).

#include <sys/types.h>
#include <cstdint>

namespace plat::affinity {

// The logical processors the system reports, or the count given to
// setProcessorCount. Thread-safe.
int processorCount();

// Makes processorCount answer n (0: the system's count again). For tests of
// the rules that depend on the machine's size.
void setProcessorCount(int n);

// Sets the mask (bit k: processor k) on every thread of the process. False
// when the system refuses it, as for an empty mask or one naming no
// processor that exists; the affinity is then unchanged.
bool setProcessMask(uint64_t mask);

// The mask of one thread (0: the calling thread); 0 when it cannot be read.
uint64_t threadMask(pid_t tid = 0);

}  // namespace plat::affinity
