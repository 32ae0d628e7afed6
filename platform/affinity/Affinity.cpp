#include "platform/affinity/Affinity.h"

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>

namespace plat::affinity {

namespace {

std::atomic<int> injectedCount{0};

cpu_set_t toSet(const std::vector<int>& processors) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int k : processors) {
    if (k >= 0 && k < CPU_SETSIZE) CPU_SET(k, &set);
  }
  return set;
}

// The main thread's set, read once: later reads would see our own changes.
const std::vector<int>& realStart() {
  static const std::vector<int> start = [] {
    std::vector<int> out;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(::getpid(), sizeof set, &set) == 0) {
      for (int k = 0; k < CPU_SETSIZE; ++k) {
        if (CPU_ISSET(k, &set)) out.push_back(k);
      }
    }
    if (out.empty()) {
      const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
      for (int k = 0; k < (n > 0 ? n : 1); ++k) out.push_back(k);
    }
    return out;
  }();
  return start;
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

std::vector<int> startProcessors() {
  const std::vector<int>& real = realStart();
  const int n = injectedCount.load();
  if (n <= 0) return real;
  std::vector<int> out(real.begin(), real.begin() + std::min<std::size_t>(real.size(), static_cast<std::size_t>(n)));
  // Numbers the machine does not have, so the system drops them from a set.
  const long configured = ::sysconf(_SC_NPROCESSORS_CONF);
  for (int k = std::max(real.back() + 1, configured > 0 ? static_cast<int>(configured) : 0);
       static_cast<int>(out.size()) < n; ++k)
    out.push_back(k);
  return out;
}

int processorCount() { return static_cast<int>(startProcessors().size()); }

void setProcessorCount(int n) { injectedCount.store(n > 0 ? n : 0); }

bool setProcessMask(uint64_t mask) {
  std::vector<int> processors;
  for (int k = 0; k < 64; ++k) {
    if (mask & (uint64_t{1} << k)) processors.push_back(k);
  }
  return setProcessProcessors(processors);
}

bool setProcessProcessors(const std::vector<int>& processors) {
  (void)realStart();  // the set before our first change
  const cpu_set_t set = toSet(processors);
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
