#pragma once
// The processors a process may run on. On Windows the mask belonged to the
// process; on Linux each thread has its own, so setting the process's mask
// sets it on every thread that exists (threads started later inherit it from
// the thread that starts them).

//
// What the office allows comes first: a process started under taskset,
// systemd's CPUAffinity= or a container's cpuset may use only some of the
// machine's processors, and every rule that counts or names processors
// counts and names those, never the machine's.

#include <sys/types.h>
#include <cstdint>
#include <vector>

namespace plat::affinity {

// The processors the process was allowed at start, in ascending order: the
// main thread's set the first time any function here is called (each one
// that changes the set asks first, so it is the set before any change of
// ours). Thread-safe.
std::vector<int> startProcessors();

// How many processors startProcessors holds (or the count given to
// setProcessorCount). Thread-safe.
int processorCount();

// Makes startProcessors answer n processors (0: the real set again): the
// first n of the real set and, when that holds fewer, numbers of processors
// the machine does not have (the system drops them from a set). For tests of the rules that depend
// on the machine's size.
void setProcessorCount(int n);

// Sets the set (processor numbers) on every thread of the process; as
// setProcessMask for what the system refuses.
bool setProcessProcessors(const std::vector<int>& processors);

// Sets the mask (bit k: processor k) on every thread of the process. False
// when the system refuses it, as for an empty mask or one naming no
// processor that exists; the affinity is then unchanged.
bool setProcessMask(uint64_t mask);

// The mask of one thread (0: the calling thread); 0 when it cannot be read.
uint64_t threadMask(pid_t tid = 0);

}  // namespace plat::affinity
