/*
 * Starts copies of a small helper program as real child processes and checks that they can be
 * found by name and killed by id or by name. Each test keeps one process, or one name, that must
 * not match, so a search or kill that reaches too far shows up too.
 */
#include "server/core/tarefas/Processos.h"

#include <signal.h>

#include <gtest/gtest.h>

#include "platform/base/Utf8.h"
#include "platform/process/ChildProcess.h"
#include "platform/testing/Processes.h"
#include "platform/testing/TempDir.h"

namespace {

using namespace std::chrono_literals;
using plat::ChildProcess;
using plat::ProcessState;

constexpr const char* kFake = VORN_FAKE_CHILD;

ChildProcess start(const std::filesystem::path& program) {
  plat::SpawnOptions options;
  options.argv = {program.string(), "sleep", "30000"};
  options.output = plat::ChildOutput::Discard;
  return ChildProcess::spawn(options);
}

TEST(ProcessosProc, PidIsFoundByNameInAnyCase) {
  vorn_test::TempDir dir("vorn-proc");
  const std::string name = vorn_test::uniqueName("VornMonitor");
  auto monitor = start(dir.copyProgram(kFake, name + ".exe"));
  // The copy keeps the mixed-case name and the search is given it in lower case, so only a
  // comparison that ignores case finds the pid.
  EXPECT_EQ(retornarPIDdoProcesso(plat::utf8::lower(name) + ".exe"), monitor.pid());
  EXPECT_EQ(retornarPIDdoProcesso(name + "Outro.exe"), -1);
}

TEST(ProcessosProc, MatarProcessoEndsOneProcessAndIgnoresIdsThatAreNone) {
  // The negated pid of this child is among the ids tried below, so it must still be running at the
  // end.
  auto survivor = start(kFake);
  auto victim = start(kFake);
  // -1 is what a failed search answers; 0 and negatives would be groups.
  for (int pid : {-1, 0, -survivor.pid(), 0x7ffffff0}) matarProcesso(pid);
  matarProcesso(victim.pid());
  ASSERT_TRUE(victim.wait(10s));
  EXPECT_EQ(victim.signal(), SIGKILL);
  EXPECT_EQ(survivor.state(), ProcessState::Running);
}

TEST(ProcessosProc, MatarProcessosPorNomeEndsEveryInstanceOfThatProgramOnly) {
  vorn_test::TempDir dir("vorn-proc");
  const std::string name = vorn_test::uniqueName("Conversor");
  const auto program = dir.copyProgram(kFake, name + ".exe");
  auto first = start(program);
  auto second = start(program);
  // The name differs by just the "2" before ".exe", so matching on a prefix would kill this one as
  // well.
  auto other = start(dir.copyProgram(kFake, name + "2.exe"));
  matarProcessosPorNome(name + ".EXE");
  ASSERT_TRUE(first.wait(10s));
  ASSERT_TRUE(second.wait(10s));
  EXPECT_EQ(other.state(), ProcessState::Running);
  matarProcessosPorNome(name + ".exe");  // none left: nothing happens
}

}  // namespace
