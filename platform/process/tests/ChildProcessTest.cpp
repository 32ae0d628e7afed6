#include "platform/process/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process/ProgramLauncher.h"
#include "platform/testing/Files.h"
#include "platform/testing/Processes.h"
#include "platform/testing/TempDir.h"

namespace {

using namespace std::chrono_literals;
using plat::ChildOutput;
using plat::ChildProcess;
using plat::ProcessState;
using plat::SpawnOptions;
using vorn_test::eventually;

constexpr const char* kFake = VORN_FAKE_CHILD;

ChildProcess run(std::vector<std::string> args, ChildOutput output = ChildOutput::Capture) {
  SpawnOptions options;
  options.argv = {kFake};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.output = output;
  return ChildProcess::spawn(options);
}

// Takes the options by value, so switching to Capture does not touch the caller's copy. A wait
// that runs out is recorded with EXPECT, because a gtest ASSERT can only return from a void
// function.
std::string outputOf(SpawnOptions options) {
  options.output = ChildOutput::Capture;
  auto child = ChildProcess::spawn(options);
  EXPECT_TRUE(child.wait(10s));
  return child.output();
}

TEST(ChildProcessProc, ChattyChildNeverBlocksAndEveryByteArrives) {
  // Far beyond what a pipe holds: without reading while it runs, the child
  // would block on its write and the wait would run out.
  auto child = run({"write", std::to_string(200 * 1024), "0"});
  ASSERT_TRUE(child.wait(20s));
  EXPECT_EQ(child.output().size(), 200u * 1024u);
  EXPECT_EQ(child.exitCode(), 0);
}

TEST(ChildProcessProc, LooksBetweenTheCallersOwnPausesAlsoEmptyThePipe) {
  // A caller that waits on a clock of its own and only looks in between.
  auto child = run({"write", std::to_string(200 * 1024), "0"});
  bool ended = false;
  // The child writes 204800 bytes, while a Linux pipe holds 65536 by default, so it can end only
  // if the looks themselves read. 2000 looks 10 ms apart bound the test to roughly 20 seconds of
  // pauses.
  for (int i = 0; i < 2000 && !ended; ++i) {
    ended = child.wait(0ms);
    if (!ended) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(child.output().size(), 200u * 1024u);
}

TEST(ChildProcessProc, ExitCodeIsKept) {
  auto child = run({"exit", "3"});
  ASSERT_TRUE(child.wait(10s));
  EXPECT_TRUE(child.ended());
  EXPECT_EQ(child.exitCode(), 3);
  EXPECT_EQ(child.signal(), 0);
  EXPECT_EQ(child.state(), ProcessState::Gone);
}

TEST(ChildProcessProc, EndedChildIsAZombieUntilReaped) {
  auto child = run({"exit", "0"});
  // Polls the state and not wait(), since a wait that sees the end also reaps the child and the
  // zombie would be gone. Looking at the state must therefore not reap.
  EXPECT_TRUE(eventually([&] { return child.state() == ProcessState::Zombie; }));
  EXPECT_TRUE(child.wait(0ms));
  EXPECT_EQ(child.state(), ProcessState::Gone);
}

TEST(ChildProcessProc, WaitRunsOutThenTerminateEndsTheChild) {
  auto child = run({"sleep", "30000"});
  EXPECT_FALSE(child.wait(0ms));
  EXPECT_FALSE(child.wait(50ms));
  EXPECT_EQ(child.state(), ProcessState::Running);
  child.terminate(10s);
  EXPECT_TRUE(child.ended());
  // An end by signal leaves no exit code; after a normal exit it is the other way round, with
  // signal() at 0.
  EXPECT_EQ(child.signal(), SIGTERM);
  EXPECT_EQ(child.exitCode(), std::nullopt);
}

TEST(ChildProcessProc, TerminateKillsAChildThatIgnoresTerm) {
  vorn_test::TempDir dir("vorn-proc");
  const auto ready = dir.path() / "ready";
  auto child = run({"ignore-term", ready.string()});
  // A TERM that arrives before the child ignores it would end it at once, and signal() would be
  // SIGTERM instead of the SIGKILL expected below.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(ready); }));
  child.terminate(100ms);
  EXPECT_EQ(child.signal(), SIGKILL);
}

TEST(ChildProcessProc, StoppedChildIsSeenStoppedAndCanStillBeEnded) {
  auto child = run({"stop"});
  ASSERT_TRUE(eventually([&] { return child.state() == ProcessState::Stopped; }));
  EXPECT_FALSE(child.wait(20ms));  // a stop is not an end
  // A stopped process acts on SIGTERM only once it is continued, so an end by SIGTERM and not
  // SIGKILL shows that it was set running again within the grace time.
  child.terminate(10s);
  EXPECT_TRUE(child.ended());
  EXPECT_EQ(child.signal(), SIGTERM);
}

TEST(ChildProcessProc, KillEndsTheWholeGroupGrandchildrenIncluded) {
  vorn_test::TempDir dir("vorn-proc");
  const auto pidFile = dir.path() / "grandchild";
  for (bool gently : {false, true}) {
    // Otherwise the second round would find the first round's file and check a grandchild that is
    // already dead.
    std::filesystem::remove(pidFile);
    auto child = run({"grandchild", pidFile.string()});
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(pidFile); }));
    const pid_t grandchild = std::stoi(vorn_test::readText(pidFile));
    ASSERT_EQ(plat::processState(grandchild), ProcessState::Running);
    if (gently) {
      child.terminate(5s);
    } else {
      child.kill();
    }
    // Reparented away from its dead parent: whoever adopts it may not reap it.
    EXPECT_TRUE(eventually([&] { return plat::processState(grandchild) != ProcessState::Running; }))
        << (gently ? "terminate" : "kill");
  }
}

TEST(ChildProcessProc, DescriptorsAboveTwoAreNotInherited) {
  // Opened the way libraries sometimes do: without close-on-exec.
  const int leaked = ::open("/dev/null", O_RDONLY);
  // open() takes the lowest free number, so a result above 2 means 0 to 2 are in use and both pipe
  // ends below land above 2 as well. That makes three inheritable descriptors, and the child must
  // report none of them.
  ASSERT_GT(leaked, 2);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  auto child = run({"fds"});
  ASSERT_TRUE(child.wait(10s));
  EXPECT_EQ(child.output(), "");
  ::close(leaked);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

TEST(ChildProcessProc, SignalMaskAndDispositionsStartClean) {
  // The server blocks its stop signals for a signalfd and a library ignores
  // SIGPIPE; none of that may reach a child.
  sigset_t block, old;
  sigemptyset(&block);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&block, sig);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &old), 0);
  auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
  auto oldHup = ::signal(SIGHUP, SIG_IGN);

  auto child = run({"signals"});
  // Kept in a variable and asserted only after the mask and the handlers are restored: an ASSERT
  // here would return early and leave them changed for the tests that follow.
  const bool ended = child.wait(10s);

  ::signal(SIGHUP, oldHup);
  ::signal(SIGPIPE, oldPipe);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);

  ASSERT_TRUE(ended);
  const std::string& out = child.output();
  EXPECT_NE(out.find("SigBlk:\t0000000000000000\n"), std::string::npos) << out;
  const auto at = out.find("SigIgn:\t");
  ASSERT_NE(at, std::string::npos) << out;
  // "SigIgn:\t" is 8 characters long, and the mask after it is 16 hex digits. Signal n is bit n -
  // 1: an ignored SIGPIPE, number 13, would show as 0x1000.
  const unsigned long long ignored = std::stoull(out.substr(at + 8, 16), nullptr, 16);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) {
    EXPECT_EQ(ignored & (1ULL << (sig - 1)), 0u) << "signal " << sig << " ignored in the child";
  }
}

TEST(ChildProcessProc, OwnProcessGroupOrNewSession) {
  for (bool newSession : {false, true}) {
    SpawnOptions options;
    options.argv = {kFake, "ids"};
    options.newSession = newSession;
    options.output = ChildOutput::Capture;
    auto child = ChildProcess::spawn(options);
    ASSERT_TRUE(child.wait(10s));
    std::istringstream in(child.output());
    pid_t pid = 0, sid = 0, pgid = 0;
    in >> pid >> sid >> pgid;
    EXPECT_EQ(pid, child.pid());
    EXPECT_EQ(pgid, child.pid());
    // The child leads its own process group in both modes, which is what lets a kill reach its
    // grandchildren; only the session differs. Without newSession it stays in the session of the
    // test.
    EXPECT_EQ(sid, newSession ? child.pid() : ::getsid(0));
  }
}

TEST(ChildProcessProc, EnvironmentIsExactlyTheGivenVector) {
  std::vector<std::string> env = {"A=1"};
  plat::setEnvironmentValue(env, "PGPASSWORD", "velha");
  // Setting a name again must replace its entry, not add a second one with the same name.
  plat::setEnvironmentValue(env, "PGPASSWORD", "nova");
  EXPECT_EQ(env, (std::vector<std::string>{"A=1", "PGPASSWORD=nova"}));

  SpawnOptions options;
  options.environment = env;
  options.argv = {kFake, "env", "PGPASSWORD"};
  EXPECT_EQ(outputOf(options), "nova");
  // The test's own environment would normally have HOME; the child sees only the one-entry change
  // above plus A=1, so nothing is merged in.
  options.argv = {kFake, "env", "HOME"};
  EXPECT_EQ(outputOf(options), "<unset>");
}

TEST(ChildProcessProc, RunsInTheGivenWorkingDirectory) {
  vorn_test::TempDir dir("vorn-proc");
  SpawnOptions options;
  options.argv = {kFake, "cwd"};
  options.workingDirectory = dir.path();
  EXPECT_EQ(outputOf(options), dir.path().string());
}

TEST(ChildProcessProc, OutputIsAppendedToAFile) {
  vorn_test::TempDir dir("vorn-proc");
  const auto file = dir.path() / "saida.log";
  // The temporary stream closes at the end of this statement, so the first line is on disk before
  // a child appends to the file.
  std::ofstream(file) << "antes\n";
  for (const char* word : {"um", "dois"}) {
    SpawnOptions options;
    options.argv = {kFake, "args", word};
    options.output = ChildOutput::AppendToFile;
    options.outputFile = file;
    auto child = ChildProcess::spawn(options);
    ASSERT_TRUE(child.wait(10s));
  }
  EXPECT_EQ(vorn_test::readText(file), "antes\numdois");

  SpawnOptions options;
  options.argv = {kFake, "args", "x"};
  options.output = ChildOutput::AppendToFile;
  options.outputFile = dir.path() / "sem-pasta" / "saida.log";
  EXPECT_THROW(ChildProcess::spawn(options), plat::SpawnError);
}

TEST(ChildProcessProc, ProgramThatCannotStartIsAnError) {
  vorn_test::TempDir dir("vorn-proc");
  SpawnOptions options;
  options.argv = {(dir.path() / "nao-existe").string()};
  try {
    ChildProcess::spawn(options);
    FAIL() << "started a missing program";
  } catch (const plat::SpawnError& e) {
    // The failed exec happens on the child's side, yet its errno must reach the caller through the
    // exception, not as a child that exits with some code.
    EXPECT_EQ(e.code(), ENOENT);
    EXPECT_NE(std::string(e.what()).find("nao-existe"), std::string::npos);
  }
  options.argv = {kFake, "exit", "0"};
  // The program itself is valid here, so only the missing folder can make the spawn fail.
  options.workingDirectory = dir.path() / "nao-existe";
  EXPECT_THROW(ChildProcess::spawn(options), plat::SpawnError);
  options.argv.clear();
  EXPECT_THROW(ChildProcess::spawn(options), plat::SpawnError);
}

TEST(ChildProcessProc, DroppedHandleKillsAndReapsButDetachedChildRunsOn) {
  pid_t pid = 0;
  {
    auto child = run({"sleep", "30000"}, ChildOutput::Discard);
    pid = child.pid();
  }
  // Checked once, without polling: the destructor must have both killed and reaped the child
  // before it returned, or the state would still be Running or Zombie.
  EXPECT_EQ(plat::processState(pid), ProcessState::Gone);

  auto moved = run({"sleep", "30000"}, ChildOutput::Discard);
  ChildProcess holder = std::move(moved);
  // Had the moved-from handle kept the id, two handles would claim one child, and its destructor
  // could end a process that was detached through the other.
  EXPECT_EQ(moved.pid(), -1);
  pid = holder.pid();
  holder.detach();
  EXPECT_EQ(plat::processState(pid), ProcessState::Running);
  ASSERT_TRUE(plat::signalProcess(pid, SIGKILL));
  // Once killed, the detached child stays a zombie until someone reaps it, so each poll asks for
  // that before it looks.
  EXPECT_TRUE(eventually([&] {
    plat::reapDetached();
    return plat::processState(pid) == ProcessState::Gone;
  }));
}

// A detached child that ends is reaped then, by nobody's next spawn: a
// program that starts one window of another and spawns nothing more keeps
// no zombie.
TEST(ChildProcessProc, ADetachedChildIsReapedWhenItEnds) {
  std::vector<pid_t> pids;
  for (int i = 0; i < 3; ++i) {
    auto child = run({"sleep", "0.2"}, ChildOutput::Discard);
    pids.push_back(child.pid());
    child.detach();
  }
  // Unlike the test above, nothing here calls reapDetached or spawns again while polling, so Gone
  // can only come from reaping that happens by itself.
  for (const pid_t pid : pids)
    EXPECT_TRUE(eventually([&] { return plat::processState(pid) == ProcessState::Gone; })) << pid;
}

TEST(ChildProcessProc, LauncherPutsThePrefixBeforeAWindowsProgram) {
  plat::ProgramLauncher::setWindowsCommandPrefix(std::string("  ") + kFake + "   args ");
  EXPECT_EQ(plat::ProgramLauncher::windowsCommandPrefix(), (std::vector<std::string>{kFake, "args"}));
  SpawnOptions options;
  options.output = ChildOutput::Capture;
  auto child = plat::ProgramLauncher::startWindowsProgram("/s/EFQW/SISTEMA/EFQW.EXE",
                                                          {"_VORN#", "TAREFA", "C:\\a b.ini"}, options);
  ASSERT_TRUE(child.wait(10s));
  EXPECT_EQ(child.output(), "/s/EFQW/SISTEMA/EFQW.EXE|_VORN#|TAREFA|C:\\a b.ini");

  // Without a prefix the program runs directly.
  plat::ProgramLauncher::setWindowsCommandPrefix("");
  // The vector is now just {kFake, "exit", "7"}. Clearing the prefix also matters for later tests,
  // because the setting outlives this one.
  auto direct = plat::ProgramLauncher::startWindowsProgram(kFake, {"exit", "7"});
  ASSERT_TRUE(direct.wait(10s));
  EXPECT_EQ(direct.exitCode(), 7);
}

TEST(ChildProcessProc, UserCommandRunsThroughTheShell) {
  SpawnOptions options;
  options.output = ChildOutput::Capture;
  auto child = plat::ProgramLauncher::runUserCommand("echo um; echo dois >&2; exit 4", options);
  ASSERT_TRUE(child.wait(10s));
  // Standard error lands in the same capture as standard output, in the order written, and the
  // shell's exit status becomes the child's.
  EXPECT_EQ(child.output(), "um\ndois\n");
  EXPECT_EQ(child.exitCode(), 4);
}

}  // namespace
