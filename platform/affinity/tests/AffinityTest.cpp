/*
 * Runs the affinity functions on the test process itself, against the masks the kernel reports.
 * The fixture takes the calling thread's mask before each test, then puts it back on every thread
 * and drops any pretended processor count, so one test's narrowing does not reach the next. The
 * masks hold 64 bits, so these tests see processors 0 to 63.
 */
#include "platform/affinity/Affinity.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>
#include <thread>

namespace {

namespace aff = plat::affinity;

class Affinity : public ::testing::Test {
 protected:
  void SetUp() override { original_ = aff::threadMask(); }
  void TearDown() override {
    aff::setProcessMask(original_);
    aff::setProcessorCount(0);
  }
  uint64_t original_ = 0;
};

TEST_F(Affinity, SetsEveryThreadOfTheProcess) {
  ASSERT_NE(original_, 0u);
  // Adding 1 to the complement keeps just the lowest set bit in common: 0b1100 gives 0b0100.
  const uint64_t lowest = original_ & (~original_ + 1);  // one processor we may use
  std::atomic<pid_t> tid{0};
  std::atomic<bool> stop{false};
  std::thread other([&] {
    // The id is published from inside the thread, so the mask is changed while the thread already
    // runs; a thread started later would merely inherit it.
    tid = static_cast<pid_t>(::gettid());
    while (!stop) std::this_thread::yield();
  });
  while (tid == 0) std::this_thread::yield();
  EXPECT_TRUE(aff::setProcessMask(lowest));
  EXPECT_EQ(aff::threadMask(), lowest);
  EXPECT_EQ(aff::threadMask(tid), lowest);
  stop = true;
  other.join();
}

TEST_F(Affinity, RefusedMaskChangesNothing) {
  EXPECT_FALSE(aff::setProcessMask(0));
  EXPECT_EQ(aff::threadMask(), original_);
}

// The processors this test was started on (all of them, or those of
// `taskset -c 13,14`), even after it narrowed itself.
TEST_F(Affinity, StartProcessorsAreThoseAllowedAtStart) {
  std::vector<int> permitidos;
  for (int k = 0; k < 64; ++k)
    if (original_ & (uint64_t{1} << k)) permitidos.push_back(k);
  EXPECT_EQ(aff::startProcessors(), permitidos);
  // Processors are given by number here; the same set as a mask is 1 shifted by that number.
  EXPECT_TRUE(aff::setProcessProcessors({permitidos.back()}));
  EXPECT_EQ(aff::threadMask(), uint64_t{1} << permitidos.back());
  EXPECT_EQ(aff::startProcessors(), permitidos);
  EXPECT_EQ(aff::processorCount(), static_cast<int>(permitidos.size()));
}

TEST_F(Affinity, ProcessorCountCanBeGiven) {
  const auto real = aff::startProcessors();
  aff::setProcessorCount(1);
  EXPECT_EQ(aff::startProcessors(), std::vector<int>{real[0]});
  aff::setProcessorCount(static_cast<int>(real.size()) + 2);
  const auto maior = aff::startProcessors();
  ASSERT_EQ(maior.size(), real.size() + 2);
  EXPECT_TRUE(std::equal(real.begin(), real.end(), maior.begin()));
  // The pretended ones are processors the machine does not have.
  EXPECT_GE(maior[real.size()], static_cast<int>(::sysconf(_SC_NPROCESSORS_CONF)));
  aff::setProcessorCount(0);
  EXPECT_EQ(aff::startProcessors(), real);
}

}  // namespace
