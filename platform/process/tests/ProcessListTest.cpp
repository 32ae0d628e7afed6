#include "platform/process/ProcessList.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/base/Utf8.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramLauncher.h"
#include "platform/testing/Processes.h"
#include "platform/testing/TempDir.h"

namespace {

using namespace std::chrono_literals;
using plat::ChildOutput;
using plat::ChildProcess;
using plat::ProcessState;
using vorn_test::eventually;

constexpr const char* kFake = VORN_FAKE_CHILD;

ChildProcess start(std::vector<std::string> argv) {
  plat::SpawnOptions options;
  options.argv = std::move(argv);
  options.output = ChildOutput::Discard;
  return ChildProcess::spawn(options);
}

TEST(ProcessListProc, FindsAProgramByNameWithoutCaseAndExe) {
  vorn_test::TempDir dir("vorn-proc");
  const std::string stem = vorn_test::uniqueName("VornMonitor");
  auto plain = start({dir.copyProgram(kFake, stem).string(), "sleep", "30000"});
  auto exe = start({dir.copyProgram(kFake, stem + "x.EXE").string(), "sleep", "30000"});

  // The second copy's name is the first one's plus "x", so a match by prefix would return two ids
  // where one is expected. The cases also cover an ".exe" present on one side only, a change of
  // case, and a Windows folder that must be cut off before comparing.
  struct Case {
    std::string name;
    pid_t expected;
  } cases[] = {
      {stem, plain.pid()},
      {stem + ".exe", plain.pid()},
      {plat::utf8::lower(stem) + ".EXE", plain.pid()},
      {"C:\\VORN\\" + stem + ".exe", plain.pid()},
      {stem + "x", exe.pid()},
      {stem + "X.exe", exe.pid()},
  };
  for (const auto& c : cases) {
    // Looked up without polling, so spawn must not return before the child has become the program
    // it was asked to run.
    EXPECT_EQ(plat::findProcessesByName(c.name), std::vector<pid_t>{c.expected}) << c.name;
  }
  EXPECT_TRUE(plat::findProcessesByName(stem + "y").empty());
  EXPECT_TRUE(plat::findProcessesByName("").empty());
}

TEST(ProcessListProc, WindowsProgramUnderThePrefixGoesByItsOwnName) {
  vorn_test::TempDir dir("vorn-proc");
  const std::string wine = dir.copyProgram(kFake, vorn_test::uniqueName("fakewine")).string();
  // No file of this name or the next is ever created. /proc/<pid>/exe shows the interpreter's copy
  // for both children, so their names can come only from the command line.
  const std::string program = vorn_test::uniqueName("EFQW") + ".EXE";
  const std::string rewritten = vorn_test::uniqueName("DPQW") + ".EXE";
  const std::vector<std::string> prefix = {wine};

  // The program's path right after the prefix on the command line...
  auto launched = start({wine, (dir.path() / program).string(), "_VORN#"});
  // ...or an interpreter that put the Windows path in place of its own name.
  auto rewriting = start({wine, "wine", "C:\\VORN\\SISTEMA\\" + rewritten});

  EXPECT_EQ(plat::findProcessesByName(program, prefix), std::vector<pid_t>{launched.pid()});
  // The child replaces its command line itself, after start() has returned, so this name may take
  // a moment to appear.
  ASSERT_TRUE(eventually([&] { return !plat::findProcessesByName(rewritten, prefix).empty(); }));
  EXPECT_EQ(plat::findProcessesByName(plat::utf8::lower(rewritten), prefix), std::vector<pid_t>{rewriting.pid()});
  // Without the prefix setting only executables count.
  EXPECT_TRUE(plat::findProcessesByName(program).empty());

  // killProcesses takes the prefix from the process-wide setting, while the lookups above were
  // given it as an argument. It is cleared again right after, so that no later test sees it.
  plat::ProgramLauncher::setWindowsCommandPrefix(wine);
  EXPECT_EQ(plat::ProgramLauncher::killProcesses(program), 1);
  plat::ProgramLauncher::setWindowsCommandPrefix("");
  ASSERT_TRUE(launched.wait(10s));
  EXPECT_EQ(launched.signal(), SIGKILL);
  // Both children run the same interpreter, so the kill must have told them apart by the program
  // and not by the executable.
  EXPECT_EQ(rewriting.state(), ProcessState::Running);
}

TEST(ProcessListProc, KillByNameSparesAnotherUsersProcessOfThatName) {
  if (::geteuid() != 0) GTEST_SKIP() << "running a process as another user needs root";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user 'nobody' on this machine";

  vorn_test::TempDir dir("vorn-proc");
  const std::string name = vorn_test::uniqueName("WebServiceVorn");
  const std::string program = dir.copyProgram(kFake, name).string();
  auto mine = start({program, "sleep", "30000"});
  // The helper changes user and then becomes `program` under the same process id, so theirs.pid()
  // stays valid throughout. Until then its executable is still the helper's, and the checks below
  // would prove nothing.
  auto theirs = start({kFake, "as-user", "nobody", program, "sleep", "30000"});
  // Its executable becomes the copy once the helper has changed user.
  ASSERT_TRUE(eventually([&] {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(theirs.pid()) + "/exe", ec);
    return !ec && exe.filename() == name;
  }));

  EXPECT_EQ(plat::findProcessesByName(name), std::vector<pid_t>{mine.pid()});
  // The test runs as root here, so the kernel would allow this signal; it is the comparison of
  // user ids that must refuse it.
  EXPECT_FALSE(plat::signalProcess(theirs.pid(), SIGKILL));
  EXPECT_EQ(plat::signalProcessesByName(name, SIGKILL), 1);
  ASSERT_TRUE(mine.wait(10s));
  EXPECT_EQ(mine.signal(), SIGKILL);
  EXPECT_FALSE(theirs.wait(50ms));
  EXPECT_EQ(theirs.state(), ProcessState::Running);
}

TEST(ProcessListProc, StateOfProcessesThatDoNotExistIsGone) {
  EXPECT_EQ(plat::processState(0), ProcessState::Gone);
  EXPECT_EQ(plat::processState(-1), ProcessState::Gone);
  // 0x7ffffff0 is 2147483632, far above the 4194304 that Linux allows as its highest process id
  // limit, so no process can have it.
  EXPECT_EQ(plat::processState(0x7ffffff0), ProcessState::Gone);
  EXPECT_EQ(plat::processState(::getpid()), ProcessState::Running);
}

TEST(ProcessListProc, SignalNeverTakesAnIdAsAGroupOrEveryone) {
  auto child = start({kFake, "sleep", "30000"});
  // kill(0) would hit our own group and kill(-1) every process we may signal.
  EXPECT_FALSE(plat::signalProcess(0, SIGKILL));
  EXPECT_FALSE(plat::signalProcess(-1, SIGKILL));
  // A spawned child leads its own group, so a negated id passed on to kill() would reach it. The
  // wait that follows must run out, which shows the child survived all three calls.
  EXPECT_FALSE(plat::signalProcess(-child.pid(), SIGKILL));
  EXPECT_FALSE(child.wait(20ms));
  EXPECT_FALSE(plat::signalProcess(0x7ffffff0, SIGKILL));
}

}  // namespace

TEST(ProcessListProc, ExecutableIsTheFullPathOfTheProgram) {
  vorn_test::TempDir dir("vorn-proc");
  const auto program = dir.copyProgram(kFake, "DireruziVorn");
  auto child = start({program.string(), "sleep", "30000"});
  EXPECT_EQ(plat::processExecutable(child.pid()), program.string());
  // Replaced on disk while it runs, as an update does.
  std::filesystem::remove(program);
  // The link in /proc now ends in " (deleted)", yet the path must come back as it was before the
  // removal.
  EXPECT_EQ(plat::processExecutable(child.pid()), program.string());
  child.kill();
  EXPECT_EQ(plat::processExecutable(child.pid()), "");
  EXPECT_EQ(plat::processExecutable(-1), "");
}

TEST(ProcessListProc, StartTimeOfAProcessIsWhenItStarted) {
  const std::time_t before = std::time(nullptr);
  auto child = start({kFake, "sleep", "30000"});
  const auto started = plat::processStartTime(child.pid());
  // Read after the lookup, so that `before` and `after` enclose the child's start however slow the
  // machine is.
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(started.has_value());
  // The boot time is whole seconds, and so is the start: one second either side.
  EXPECT_GE(*started, before - 1);
  EXPECT_LE(*started, after + 1);
  const auto own = plat::processStartTime(::getpid());
  ASSERT_TRUE(own.has_value());
  // The test process is the child's parent and cannot have started after it.
  EXPECT_LE(*own, *started);
  child.kill();
  EXPECT_FALSE(plat::processStartTime(0x7ffffff0).has_value());
  EXPECT_FALSE(plat::processStartTime(0).has_value());
}

// Who holds a UDP port: this test, on IPv4 and on IPv6; nobody once closed.
TEST(ProcessListProc, UdpPortHoldersAreTheProcessesBoundToIt) {
  for (const int familia : {AF_INET, AF_INET6}) {
    const int s = ::socket(familia, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0);
    sockaddr_storage a{};
    socklen_t n = 0;
    if (familia == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
      v4->sin_family = AF_INET;
      v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      n = sizeof *v4;
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
      v6->sin6_family = AF_INET6;
      v6->sin6_addr = in6addr_loopback;
      n = sizeof *v6;
    }
    // The port is still 0 from the zeroed address, so the kernel picks a free one. getsockname
    // then writes the real address over `a`, and the port is read from there, in network byte
    // order.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), n), 0);
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n), 0);
    const int porta = ntohs(familia == AF_INET ? reinterpret_cast<sockaddr_in*>(&a)->sin_port
                                               : reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
    EXPECT_EQ(plat::findUdpPortHolders(porta), std::vector<pid_t>{::getpid()}) << familia;
    ::close(s);
    EXPECT_TRUE(plat::findUdpPortHolders(porta).empty()) << familia;
  }
  EXPECT_TRUE(plat::findUdpPortHolders(0).empty());
  // Outside 1 to 65535 there is no port to hold. Cut down to 16 bits, 70000 would become 4464 and
  // could match somebody's socket.
  EXPECT_TRUE(plat::findUdpPortHolders(70000).empty());
}

TEST(ProcessListProc, AgeOfAProcessIsHowLongItHasRun) {
  auto child = start({kFake, "sleep", "30000"});
  const auto inicio = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto idade = plat::processAge(child.pid());
  // Taken after the age, so a pause between the two readings lengthens only the upper limit.
  // `inicio` was read once the child already ran, which is why the age may exceed this span a
  // little.
  const auto passado = std::chrono::steady_clock::now() - inicio;
  ASSERT_TRUE(idade.has_value());
  // Clock ticks are hundredths: a tick either side, and the spawn's own time.
  EXPECT_GE(*idade, std::chrono::milliseconds(300 - 20));
  EXPECT_LE(*idade, std::chrono::duration_cast<std::chrono::milliseconds>(passado) + std::chrono::seconds(2));
  const auto propria = plat::processAge(::getpid());
  ASSERT_TRUE(propria.has_value());
  // Holds for two reasons: the parent started first, and its age is read later.
  EXPECT_GE(*propria, *idade);
  child.kill();
  EXPECT_FALSE(plat::processAge(0x7ffffff0).has_value());
  EXPECT_FALSE(plat::processAge(0).has_value());
}
