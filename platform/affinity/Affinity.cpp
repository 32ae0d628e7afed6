#include "platform/affinity/Affinity.h"

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <set>

namespace plat::affinity {

namespace {

std::atomic<int> injectedCount{0};

cpu_set_t toSet(uint64_t mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int k = 0; k < 64; ++k) {
    if (mask & (uint64_t{1} << k)) CPU_SET(k, &set);
  }
  return set;
}

std::set<pid_t> threads() {
  std::set<pid_t> tids;
  DIR* dir = ::opendir("/proc/self/task");
  if (dir == nullptr) return tids;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    tids.insert(static_cast<pid_t>(std::atoi(entry->d_name)));
  }
  ::closedir(dir);
  return tids;
}

}  // namespace

int processorCount() {
  if (const int n = injectedCount.load(); n > 0) return n;
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

void setProcessorCount(int n) { injectedCount.store(n > 0 ? n : 0); }

bool setProcessMask(uint64_t mask) {
  const cpu_set_t set = toSet(mask);
  // The calling thread first: when the system refuses the mask here, no
  // thread has been changed.
  if (::sched_setaffinity(0, sizeof set, &set) != 0) return false;
  // A thread may start while we walk the list; walk again until a pass finds
  // no thread it has not set.
  std::set<pid_t> done{static_cast<pid_t>(::gettid())};
  for (bool found = true; found;) {
    found = false;
    for (const pid_t tid : threads()) {
      if (!done.insert(tid).second) continue;
      found = true;
      (void)::sched_setaffinity(tid, sizeof set, &set);  // a thread that just ended is no matter
    }
  }
  return true;
}

uint64_t threadMask(pid_t tid) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(tid, sizeof set, &set) != 0) return 0;
  uint64_t mask = 0;
  for (int k = 0; k < 64; ++k) {
    if (CPU_ISSET(k, &set)) mask |= uint64_t{1} << k;
  }
  return mask;
}

}  // namespace plat::affinity
