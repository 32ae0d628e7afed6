/*
 * Checks opening, reading, locking and share modes of File, first between handles of one process
 * and then against a helper process driven by text commands. Tests work on an empty file in their
 * own temporary folder, since open() reports a missing file rather than making it. Locks and share
 * modes are judged by what a second handle is told while the first is still open, so the order of
 * opens, closes and unlocks is what each test is about. The retry test also swaps the process-wide
 * sleep function and must put it back.
 */
#include "platform/files/File.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/files/FileNames.h"
#include "platform/files/Retry.h"
#include "platform/testing/HelperProcess.h"
#include "platform/testing/TempDir.h"

using plat::File;
using plat::FileAccess;
using plat::FileShare;
using plat::LockStatus;
using plat::OpenStatus;

namespace {

// A failed open is recorded with its error text but does not stop the test; the handle is returned
// either way.
File openFile(const std::string& path, FileAccess a = FileAccess::ReadWrite, FileShare s = FileShare::DenyNone) {
  File f;
  EXPECT_EQ(f.open(path, a, s), OpenStatus::Ok) << f.errorText();
  return f;
}

}  // namespace

TEST(File, RecordLockOffsetWrapsInThirtyTwoBits) {
  EXPECT_EQ(plat::recordLockOffset(2000000000u, 0, 148), 2000000000u);
  // Record 10 of 148 bytes starts 1,480 after the base.
  EXPECT_EQ(plat::recordLockOffset(2000000000u, 10, 148), 2000001480u);
  // 2,000,000,000 + 1,000,000 x 3,000 passes 2^32 and wraps, never negative.
  EXPECT_EQ(plat::recordLockOffset(2000000000u, 1000000u, 3000u), 705032704u);
}

// A range already held is refused even to the handle that holds it, so a caller cannot lock twice
// and expect to unlock twice.
TEST(File, SameHandleCannotTakeARangeTwice) {
  vorn_test::TempDir dir;
  ASSERT_TRUE(plat::createEmptyFile(dir / "SESSAO.BD"));
  File f = openFile(dir / "SESSAO.BD");
  EXPECT_EQ(f.lock(7, 1), LockStatus::Ok);
  EXPECT_EQ(f.lock(7, 1), LockStatus::Held);
  // Offset 5 with length 3 covers bytes 5, 6 and 7; the end, 8, is not part of it.
  EXPECT_EQ(f.lock(5, 3), LockStatus::Held);  // overlaps at 7
  EXPECT_EQ(f.lock(8, 1), LockStatus::Ok);    // adjacent is free
  EXPECT_TRUE(f.isLocked(7, 1));
  EXPECT_FALSE(f.isLocked(9, 1));
  // Unlock must name exactly a held range.
  EXPECT_EQ(f.unlock(7, 2), LockStatus::Failed);
  EXPECT_EQ(f.unlock(9, 1), LockStatus::Failed);
  EXPECT_EQ(f.unlock(7, 1), LockStatus::Ok);
  EXPECT_EQ(f.unlock(7, 1), LockStatus::Failed);
  EXPECT_EQ(f.lock(7, 1), LockStatus::Ok);
}

// Locks belong to the handle, not to the process: two opens of one file in the same program
// exclude each other as two programs would.
TEST(File, SecondHandleOfTheSameProcessIsRefused) {
  vorn_test::TempDir dir;
  ASSERT_TRUE(plat::createEmptyFile(dir / "A.QD"));
  File a = openFile(dir / "A.QD");
  File b = openFile(dir / "A.QD");
  uint64_t off = plat::recordLockOffset(2000000000u, 3, 148);
  ASSERT_EQ(a.lock(off, 148), LockStatus::Ok);
  // Record 3 starts at 2,000,000,444 and takes 148 bytes, so bytes 100 to 109 of it fall inside
  // the held range. A partial overlap is enough for a refusal.
  EXPECT_EQ(b.lock(off + 100, 10), LockStatus::Held);
  EXPECT_TRUE(b.isLocked(off, 1));
  // No unlock comes first: closing the handle alone gives up its ranges.
  a.close();
  EXPECT_FALSE(b.isLocked(off, 148));
  EXPECT_EQ(b.lock(off, 148), LockStatus::Ok);
}

// Locking a range does not depend on the right to write: a handle opened for reading can still
// take one, here on an empty file at a byte past its end.
TEST(File, ReadOnlyHandleRefusesWritesButKeepsExclusiveLocks) {
  vorn_test::TempDir dir;
  ASSERT_TRUE(plat::createEmptyFile(dir / "A.QD"));
  File r = openFile(dir / "A.QD", FileAccess::Read, FileShare::DenyWrite);
  EXPECT_TRUE(r.readOnly());
  char c = '*';
  EXPECT_EQ(r.write(&c, 1), -1);
  EXPECT_FALSE(r.truncate(0));
  EXPECT_EQ(r.lock(10, 1), LockStatus::Ok);
}

TEST(File, MissingFileIsNotFound) {
  vorn_test::TempDir dir;
  File f;
  EXPECT_EQ(f.open(dir / "NADA.QD", FileAccess::Read, FileShare::DenyWrite), OpenStatus::NotFound);
  EXPECT_FALSE(f.isOpen());
  EXPECT_NE(f.errorText().find("NADA.QD"), std::string::npos);
}

TEST(File, ReadWriteAndSize) {
  vorn_test::TempDir dir;
  ASSERT_TRUE(plat::createEmptyFile(dir / "A.QD"));
  File f = openFile(dir / "A.QD");
  // The length is passed because the text holds a NUL: six bytes, '*', NUL, 'a', 'b', 'c', '*'.
  EXPECT_EQ(f.write("*\0abc*", 6), 6);
  EXPECT_EQ(f.size(), 6);
  char buf[8] = {};
  // Eight bytes are asked for from offset 2 of a six-byte file; the four that remain are a short
  // count, not a failure.
  EXPECT_EQ(f.readAt(buf, 8, 2), 4);
  EXPECT_EQ(std::string(buf, 3), "abc");
  // Puts the position at a known place, since read() takes its bytes from there and readAt() names
  // its own offset.
  EXPECT_EQ(f.seek(0), 0);
  EXPECT_EQ(f.read(buf, 1), 1);
  EXPECT_EQ(buf[0], '*');
  EXPECT_TRUE(f.truncate(0));
  EXPECT_EQ(f.size(), 0);
}

// A pair of opens of one file. The first must succeed and stays open while the second is tried;
// `expected` is the status of the second.
struct ShareCase {
  FileAccess firstAccess;
  FileShare firstShare;
  FileAccess secondAccess;
  FileShare secondShare;
  OpenStatus expected;
};

// The check runs both ways: a new open gets in only if the earlier one permits its access and its
// own share mode permits the access the earlier one already has. That is why a reader denying
// writes is refused after a writer that denies nothing.
TEST(File, ShareModesBehaveAsOnWindows) {
  using A = FileAccess;
  using S = FileShare;
  const ShareCase cases[] = {
      // Readers that deny writing coexist; a writer keeps them out and vice versa.
      {A::Read, S::DenyWrite, A::Read, S::DenyWrite, OpenStatus::Ok},
      {A::Read, S::DenyWrite, A::ReadWrite, S::DenyWrite, OpenStatus::SharingViolation},
      {A::ReadWrite, S::DenyWrite, A::Read, S::DenyWrite, OpenStatus::SharingViolation},
      {A::ReadWrite, S::DenyWrite, A::ReadWrite, S::DenyWrite, OpenStatus::SharingViolation},
      // Opens without restriction coexist, but not with one that denies what they do.
      {A::ReadWrite, S::DenyNone, A::ReadWrite, S::DenyNone, OpenStatus::Ok},
      {A::Read, S::DenyWrite, A::ReadWrite, S::DenyNone, OpenStatus::SharingViolation},
      {A::ReadWrite, S::DenyNone, A::Read, S::DenyWrite, OpenStatus::SharingViolation},
      {A::Read, S::DenyNone, A::Read, S::DenyWrite, OpenStatus::Ok},
      // Denying everything keeps every other open out.
      {A::ReadWrite, S::DenyAll, A::Read, S::DenyNone, OpenStatus::SharingViolation},
      {A::Read, S::DenyNone, A::ReadWrite, S::DenyAll, OpenStatus::SharingViolation},
  };
  vorn_test::TempDir dir;
  ASSERT_TRUE(plat::createEmptyFile(dir / "QWDB.QDB"));
  int i = 0;
  for (const auto& c : cases) {
    // Both handles live for one round only. If they outlasted it, the next case would be judged
    // against them as well.
    File first;
    ASSERT_EQ(first.open(dir / "QWDB.QDB", c.firstAccess, c.firstShare), OpenStatus::Ok) << i;
    File second;
    EXPECT_EQ(second.open(dir / "QWDB.QDB", c.secondAccess, c.secondShare), c.expected) << "case " << i;
    ++i;
  }
  // Once the first is closed the second gets in.
  File second;
  EXPECT_EQ(second.open(dir / "QWDB.QDB", A::ReadWrite, S::DenyAll), OpenStatus::Ok);
}

// The helper's locks must be seen here and this process's locks there, so the test asks from both
// sides.
TEST(FileProc, AnotherProcessHoldsARangeUntilItReleasesIt) {
  vorn_test::TempDir dir;
  ASSERT_TRUE(plat::createEmptyFile(dir / "DADOS.QD"));
  vorn_test::HelperProcess other(VORN_LOCK_HELPER);
  ASSERT_EQ(other.send("open " + (dir / "DADOS.QD") + " rw none"), "ok");
  // Record 5 starts at 2,000,000,740; its last byte is off + 147, at 2,000,000,887, and the next
  // record starts at off + 148.
  const uint64_t off = plat::recordLockOffset(2000000000u, 5, 148);
  ASSERT_EQ(other.send("lock " + std::to_string(off) + " 148"), "ok");

  File f = openFile(dir / "DADOS.QD");
  EXPECT_EQ(f.lock(off, 148), LockStatus::Held);
  EXPECT_EQ(f.lock(off + 147, 1), LockStatus::Held);
  EXPECT_TRUE(f.isLocked(off, 148));
  EXPECT_EQ(f.lock(off + 148, 148), LockStatus::Ok);  // the next record is free
  EXPECT_EQ(other.send("probe " + std::to_string(off + 148) + " 148"), "locked");

  ASSERT_EQ(other.send("unlock " + std::to_string(off) + " 148"), "ok");
  EXPECT_FALSE(f.isLocked(off, 148));
  EXPECT_EQ(f.lock(off, 148), LockStatus::Ok);
  // The roles are now reversed: the helper asks for the range it gave up and is refused.
  EXPECT_EQ(other.send("lock " + std::to_string(off) + " 148"), "held");
}

TEST(FileProc, LocksEndWithTheProcess) {
  vorn_test::TempDir dir;
  ASSERT_TRUE(plat::createEmptyFile(dir / "SESSAO.BD"));
  vorn_test::HelperProcess other(VORN_LOCK_HELPER);
  ASSERT_EQ(other.send("open " + (dir / "SESSAO.BD") + " rw none"), "ok");
  ASSERT_EQ(other.send("lock 7 1"), "ok");
  File f = openFile(dir / "SESSAO.BD");
  EXPECT_EQ(f.lock(7, 1), LockStatus::Held);
  // Neither unlock nor close is sent first, so the range comes free only because its holder has
  // ended.
  other.stop();
  EXPECT_EQ(f.lock(7, 1), LockStatus::Ok);
}

TEST(FileProc, ShareModesHoldAcrossProcesses) {
  vorn_test::TempDir dir;
  ASSERT_TRUE(plat::createEmptyFile(dir / "DADOS.QD"));
  vorn_test::HelperProcess writer(VORN_LOCK_HELPER);
  ASSERT_EQ(writer.send("open " + (dir / "DADOS.QD") + " rw write"), "ok");
  File f;
  EXPECT_EQ(f.open(dir / "DADOS.QD", FileAccess::Read, FileShare::DenyWrite), OpenStatus::SharingViolation);
  ASSERT_EQ(writer.send("close"), "ok");
  EXPECT_EQ(f.open(dir / "DADOS.QD", FileAccess::Read, FileShare::DenyWrite), OpenStatus::Ok);
  // The reader open here keeps a writer out, while the next line shows that a second reader with
  // the same share mode may join it.
  EXPECT_EQ(writer.send("open " + (dir / "DADOS.QD") + " rw write"), "sharing");
  EXPECT_EQ(writer.send("open " + (dir / "DADOS.QD") + " r write"), "ok");
}

TEST(File, RetriesAreBoundedAndWaitBetween) {
  // Static because a lambda passed as a plain function pointer cannot capture; the counters must
  // be reachable without one.
  static int waits = 0;
  static int waited = 0;
  plat::setSleepFunction([](int ms) {
    ++waits;
    waited += ms;
  });
  vorn_test::TempDir dir;
  ASSERT_TRUE(plat::createEmptyFile(dir / "QWDB.QDB"));
  File holder = openFile(dir / "QWDB.QDB", FileAccess::ReadWrite, FileShare::DenyAll);
  File f;
  EXPECT_EQ(plat::openWithRetries(f, dir / "QWDB.QDB", FileAccess::ReadWrite, FileShare::DenyAll, {15, 1000, true}),
            OpenStatus::SharingViolation);
  // Fifteen attempts with waitAfterLast pause after each one, 15 x 1000 ms; the four attempts
  // below, without it, pause only three times between them.
  EXPECT_EQ(waits, 15);
  EXPECT_EQ(waited, 15000);
  waits = 0;
  EXPECT_EQ(plat::openWithRetries(f, dir / "QWDB.QDB", FileAccess::Read, FileShare::DenyNone, {4, 1000, false}),
            OpenStatus::SharingViolation);
  EXPECT_EQ(waits, 3);
  holder.close();
  EXPECT_EQ(plat::openWithRetries(f, dir / "QWDB.QDB", FileAccess::Read, FileShare::DenyNone, {4, 1000, false}),
            OpenStatus::Ok);
  // The replacement is global, so later tests would otherwise not really sleep.
  plat::setSleepFunction(nullptr);
}

// `dentro` is the number of threads that hold the file at this moment. Since each open denies
// writes to others and wants to write itself, it must never pass one. A refused thread moves on to
// its next round without waiting, so the number of successful opens varies from run to run.
TEST(File, RacingWritersNeverShareAFile) {
  vorn_test::TempDir dir;
  ASSERT_TRUE(plat::createEmptyFile(dir / "A.QD"));
  std::atomic<int> dentro{0}, violacoes{0}, entradas{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        File f;
        if (f.open(dir / "A.QD", FileAccess::ReadWrite, FileShare::DenyWrite) != OpenStatus::Ok) continue;
        // fetch_add returns the value before the addition: anything but 0 means another thread was
        // already inside.
        if (dentro.fetch_add(1) != 0) violacoes.fetch_add(1);
        entradas.fetch_add(1);
        std::this_thread::yield();
        // Must come before `f` is destroyed at the end of the round. Otherwise another thread
        // could open the file before this one had left the count, and a false violation would be
        // recorded.
        dentro.fetch_sub(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(violacoes.load(), 0);
  // Without this the test would also pass if no open ever succeeded.
  EXPECT_GT(entradas.load(), 0);
}
