#include "platform/lock/NamedMutex.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/TempDir.h"

namespace {

// Whether a separate process can take the lock of that name.
bool outroProcessoConsegue(const std::filesystem::path& pasta, const std::string& nome) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    plat::NamedMutex m(pasta, nome);
    ::_exit(m.tryLock() ? 0 : 1);
  }
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  return WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
}

TEST(NamedMutexProc, OneHolderPerNameAcrossProcesses) {
  vorn_test::TempDir pasta("vorn-lock");
  const auto sub = pasta.path() / "travas";  // created on demand
  plat::NamedMutex m(sub, "Voduzedo VORN 2.82");
  ASSERT_TRUE(m.tryLock());
  EXPECT_FALSE(outroProcessoConsegue(sub, "Voduzedo VORN 2.82"));
  EXPECT_TRUE(outroProcessoConsegue(sub, "Voduzedo VORN 2.83"));
  m.unlock();
  EXPECT_TRUE(outroProcessoConsegue(sub, "Voduzedo VORN 2.82"));
  // The file stays: deleting it would let two holders lock two inodes.
  EXPECT_TRUE(std::filesystem::exists(m.file()));
}

TEST(NamedMutexProc, ProgramsStartedByTheHolderDoNotInheritTheLock) {
  vorn_test::TempDir pasta("vorn-lock");
  plat::NamedMutex m(pasta.path(), "nome");
  ASSERT_TRUE(m.tryLock());
  const int fd = ::open(m.file().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // The holder's descriptor is close-on-exec.
  bool algumHerdavel = false;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(e.path(), ec) != m.file()) continue;
    const int n = std::stoi(e.path().filename().string());
    if ((::fcntl(n, F_GETFD) & FD_CLOEXEC) == 0) algumHerdavel = true;
  }
  EXPECT_FALSE(algumHerdavel);
}

// The guard beside a program: the file is exactly the given path.
TEST(NamedMutexProc, AnExactFileIsLockedUnderItsOwnName) {
  vorn_test::TempDir pasta("vorn-lock");
  const auto arquivo = pasta.path() / "Programa.unico.txt";
  plat::NamedMutex m(arquivo);
  ASSERT_TRUE(m.tryLock());
  EXPECT_EQ(m.file(), arquivo);
  EXPECT_TRUE(std::filesystem::exists(arquivo));
  const pid_t pid = ::fork();
  if (pid == 0) {
    plat::NamedMutex outro(arquivo);
    ::_exit(outro.tryLock() ? 0 : 1);
  }
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  EXPECT_EQ(WEXITSTATUS(estado), 1);
  // No folder is made on the way: a guard in a missing folder is refused.
  plat::NamedMutex semPasta(pasta.path() / "nao-existe" / "P.unico.txt");
  EXPECT_FALSE(semPasta.tryLock());
  EXPECT_FALSE(std::filesystem::exists(pasta.path() / "nao-existe"));
}

}  // namespace
