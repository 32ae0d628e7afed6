// The data file's mapping on its own: made only after a walk's worth of
// reads, made again when appends outgrow it, and kept only for the same file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/files/File.h"
#include "platform/files/FileNames.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/MapaDados.h"

namespace {

constexpr int kTamanho = 8;

// Records of kTamanho bytes, each filled with its number.
void acrescentar(plat::File& f, int de, int ate) {
  for (int r = de; r < ate; ++r) {
    const std::vector<uint8_t> reg(kTamanho, static_cast<uint8_t>(r));
    ASSERT_EQ(f.writeAt(reg.data(), reg.size(), int64_t{r} * kTamanho), kTamanho);
  }
}

uint64_t inodeDe(const std::string& nome) {
  struct stat st {};
  return ::stat(nome.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

TEST(MapaDados, MapsAfterAWalksWorthOfReadsAndFollowsAppends) {
  vorn_test::TempDir pasta("mapadados");
  const std::string nome = pasta / "T.QD";
  ASSERT_TRUE(plat::createEmptyFile(nome));
  plat::File f;
  ASSERT_EQ(f.open(nome, plat::FileAccess::ReadWrite, plat::FileShare::DenyWrite), plat::OpenStatus::Ok);
  acrescentar(f, 0, 16);
  MapaDados m;
  int64_t tamanho = 16 * kTamanho;
  // A task run's few reads go through the file.
  int lidas = 0;
  while (!m.registro(f, tamanho, kTamanho, 3) && lidas < 100000) ++lidas;
  EXPECT_EQ(lidas, 4096);
  ASSERT_TRUE(m.mapeado());
  EXPECT_EQ(m.registro(f, tamanho, kTamanho, 15)[0], 15);
  EXPECT_EQ(m.registro(f, tamanho, kTamanho, 16), nullptr);  // past the file
  EXPECT_EQ(m.registro(f, tamanho, kTamanho, -1), nullptr);
  // A record or two appended are read from the file; more than an eighth
  // of the mapping, and it is made again over them.
  acrescentar(f, 16, 17);
  tamanho = 17 * kTamanho;
  EXPECT_EQ(m.registro(f, tamanho, kTamanho, 16), nullptr);
  acrescentar(f, 17, 20);
  tamanho = 20 * kTamanho;
  const uint8_t* novo = m.registro(f, tamanho, kTamanho, 19);
  ASSERT_NE(novo, nullptr);
  EXPECT_EQ(novo[kTamanho - 1], 19);
  EXPECT_TRUE(m.serve(f, inodeDe(nome)));
  EXPECT_FALSE(m.serve(f, inodeDe(nome) + 1));
  m.esquecer();
  EXPECT_FALSE(m.mapeado());
  EXPECT_EQ(m.registro(f, tamanho, kTamanho, 3), nullptr);
  f.close();
  EXPECT_EQ(m.registro(f, tamanho, kTamanho, 3), nullptr);
}

TEST(MapaDados, ServesOnlyTheFileItMappedAtNoShorterLength) {
  vorn_test::TempDir pasta("mapadados");
  const std::string nome = pasta / "T.QD";
  ASSERT_TRUE(plat::createEmptyFile(nome));
  plat::File f;
  ASSERT_EQ(f.open(nome, plat::FileAccess::ReadWrite, plat::FileShare::DenyWrite), plat::OpenStatus::Ok);
  acrescentar(f, 0, 8);
  MapaDados m;
  for (int i = 0; i < 5000 && !m.registro(f, 8 * kTamanho, kTamanho, 0); ++i) {
  }
  ASSERT_TRUE(m.mapeado());
  const uint64_t inode = inodeDe(nome);
  EXPECT_TRUE(m.serve(f, inode));
  // Cut below the mapping: a read there would kill the process.
  ASSERT_TRUE(f.truncate(4 * kTamanho));
  EXPECT_FALSE(m.serve(f, inode));
  // Another file under the name.
  acrescentar(f, 4, 8);
  const std::string outro = pasta / "U.QD";
  ASSERT_TRUE(plat::createEmptyFile(outro));
  ASSERT_EQ(std::rename(outro.c_str(), nome.c_str()), 0);
  EXPECT_FALSE(m.serve(f, inodeDe(nome)));
}

}  // namespace
