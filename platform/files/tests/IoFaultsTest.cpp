/*
 * Arms faults around real file work and checks that the chosen calls fail, that their neighbours
 * go through and that the end of the scope restores normal calls. File, renameNoReplace and
 * writeAll are each driven this way. Counting and arming scopes follow one another in separate
 * blocks, because they share the same counters.
 */
#include "platform/files/IoFaults.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files/File.h"
#include "platform/files/FileNames.h"
#include "platform/paths/RenameNoReplace.h"
#include "platform/testing/TempDir.h"

namespace {

using plat::io::Op;

TEST(IoFaults, OnlyTheArmedCallFailsWithItsErrorAndTheScopeEndDisarms) {
  vorn_test::TempDir dir;
  const std::string nome = dir / "DADOS.QD";
  ASSERT_TRUE(plat::createEmptyFile(nome));
  plat::File f;
  ASSERT_EQ(f.open(nome, plat::FileAccess::ReadWrite, plat::FileShare::DenyNone), plat::OpenStatus::Ok);

  uint64_t escritas = 0;
  {
    plat::io::CountScope contagem;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(f.writeAt("ab", 2, i * 2), 2);
    ASSERT_TRUE(f.flush());
    escritas = contagem.count(Op::Write);
    EXPECT_EQ(contagem.count(Op::Sync), 1u);
  }
  // One counted write per writeAt, so in the loops below the ith writeAt is the ith call and i ==
  // n picks the armed one.
  ASSERT_EQ(escritas, 3u);

  for (uint64_t n = 1; n <= escritas; ++n) {
    plat::io::FaultScope falha(Op::Write, n, ENOSPC);
    for (uint64_t i = 1; i <= escritas; ++i) {
      // Cleared so that an ENOSPC left by an earlier round cannot pass for this one's.
      errno = 0;
      const int64_t r = f.writeAt("cd", 2, static_cast<int64_t>(i) * 2);
      if (i == n) {
        EXPECT_EQ(r, -1) << n;
        EXPECT_EQ(errno, ENOSPC);
      } else {
        EXPECT_EQ(r, 2) << n << " " << i;
      }
    }
    EXPECT_TRUE(falha.fired());
  }
  {
    plat::io::FaultScope falha(Op::Sync, 1, EIO);
    EXPECT_FALSE(f.flush());
    EXPECT_EQ(errno, EIO);
    char b[2];
    // A read goes through while Sync is armed.
    EXPECT_EQ(f.readAt(b, 2, 0), 2);
  }
  EXPECT_TRUE(f.flush());
  EXPECT_EQ(f.writeAt("ef", 2, 0), 2);
}

TEST(IoFaults, AFaultMayLastForSeveralCallsOrForTheRestOfTheScope) {
  vorn_test::TempDir dir;
  const std::string nome = dir / "DADOS.QD";
  ASSERT_TRUE(plat::createEmptyFile(nome));
  plat::File f;
  ASSERT_EQ(f.open(nome, plat::FileAccess::ReadWrite, plat::FileShare::DenyNone), plat::OpenStatus::Ok);
  struct Caso {
    uint64_t vezes;
    std::string falhas;  // one letter per call: f failed, o went through
  };
  // Arming starts at call 2, so the first letter is always o. With 3 failures calls 2, 3 and 4
  // give f, and call 5 is back to o.
  for (const Caso& c : {Caso{1, "ofooooo"}, Caso{3, "offfooo"}, Caso{plat::io::FaultScope::kFromThenOn, "offffff"}}) {
    plat::io::FaultScope falha(Op::Write, 2, ENOSPC, c.vezes);
    std::string visto;
    for (int i = 0; i < 7; ++i) visto += f.writeAt("ab", 2, i * 2) == 2 ? 'o' : 'f';
    EXPECT_EQ(visto, c.falhas) << c.vezes;
  }
  EXPECT_EQ(f.writeAt("ab", 2, 0), 2);
}

TEST(IoFaults, AFailedPublishingRenameLeavesBothNamesAsTheyWere) {
  vorn_test::TempDir dir;
  const std::string tmp = dir / "NOTA.tmp";
  const std::string fim = dir / "NOTA.xml";
  ASSERT_TRUE(plat::createEmptyFile(tmp));
  {
    plat::io::FaultScope falha(Op::Rename, 1, EIO);
    // An I/O error is thrown, not returned as false.
    EXPECT_ANY_THROW(plat::renameNoReplace(tmp, fim));
    EXPECT_TRUE(falha.fired());
  }
  EXPECT_TRUE(std::filesystem::exists(tmp));
  EXPECT_FALSE(std::filesystem::exists(fim));
  // The same rename now works, which shows the temporary file was still usable.
  EXPECT_TRUE(plat::renameNoReplace(tmp, fim));
}

}  // namespace

namespace {

// The shared write-all loop: the whole buffer, or false with the armed error.
TEST(IoFaults, WriteAllWritesEverythingOrReportsTheArmedError) {
  vorn_test::TempDir dir;
  const std::string nome = dir / "saida";
  const std::string texto(100000, 'x');
  for (const bool falhar : {false, true}) {
    const int fd = ::open(nome.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Optional, so that a scope exists only in the failing round and ends with it.
    std::optional<plat::io::FaultScope> disco;
    if (falhar) disco.emplace(Op::Write, 1, ENOSPC);
    errno = 0;
    EXPECT_EQ(plat::io::writeAll(fd, texto.data(), texto.size()), !falhar);
    if (falhar) {
      EXPECT_EQ(errno, ENOSPC);
    }
    ::close(fd);
    if (!falhar) {
      EXPECT_EQ(std::filesystem::file_size(nome), texto.size());
    }
  }
}

}  // namespace
