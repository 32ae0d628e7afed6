/*
 * Builds a temporary system folder with group folders of chosen ages and checks how they are
 * listed, sorted, turned into paths, and how the preferred order is kept in an INI file. The
 * listing gives texts of date, bar and name, oldest first, and a second call turns them into bare
 * names in either order. The fixture's folder text ends in a separator because group names are
 * appended to it directly.
 */
#include "server/core/TGruposTrabalho.h"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>

#include "platform/base/Exception.h"
#include "platform/testing/TempDir.h"

namespace fs = std::filesystem;

namespace {

class TGruposTrabalhoTest : public testing::Test {
 protected:
  TGruposTrabalhoTest() {
    fs::create_directories(pasta / "EFQW");
    sistema = (pasta / "EFQW").string() + "/";
    // Sistema is there in each fixture test and is expected never to be listed as a group.
    fs::create_directories(pasta / "EFQW" / "Sistema");
  }

  void grupo(const std::string& nome, time_t quando) {
    fs::path p = pasta / "EFQW" / nome;
    fs::create_directories(p);
    // The time is set after the folder is made, since creating it stamps the current time and the
    // order by date would be lost.
    struct timeval tempos[2] = {{quando, 0}, {quando, 0}};
    ::utimes(p.c_str(), tempos);
  }

  vorn_test::TempDir tmp{"grupos"};
  const fs::path pasta = tmp.path();
  std::string sistema;
};

TEST_F(TGruposTrabalhoTest, OnlySistemaMakesInicial) {
  EXPECT_TRUE(TGruposTrabalho::listarPorData(sistema).empty());
  EXPECT_EQ(TGruposTrabalho::criarInicial(sistema), sistema + "INICIAL/");
  EXPECT_TRUE(fs::is_directory(pasta / "EFQW" / "INICIAL"));
}

TEST_F(TGruposTrabalhoTest, GroupsInUpperCaseByNameOrNewestFirst) {
  grupo("Matriz", 1'700'000'000);
  grupo("filial", 1'750'000'000);
  grupo("Antigo", 1'600'000'000);
  std::ofstream(pasta / "EFQW" / "arquivo.txt") << "not a group";

  auto porData = TGruposTrabalho::listarPorData(sistema);
  ASSERT_EQ(porData.size(), 3u);
  EXPECT_EQ(porData[0].substr(porData[0].find('|')), "|ANTIGO");
  // The date part is checked by length only: 16 characters before the bar plus the 7 of "|ANTIGO"
  // make 23.
  EXPECT_EQ(porData[0].size(), std::string("yyyymmddhh:mm:ss|ANTIGO").size());
  EXPECT_EQ(TGruposTrabalho::itens(porData, true), (std::vector<std::string>{"ANTIGO", "FILIAL", "MATRIZ"}));
  EXPECT_EQ(TGruposTrabalho::itens(porData, false), (std::vector<std::string>{"FILIAL", "MATRIZ", "ANTIGO"}));
  EXPECT_EQ(TGruposTrabalho::caminhoGrupo("C:\\S\\EFQW\\", "MATRIZ"), "C:\\S\\EFQW\\MATRIZ\\");
}

TEST(TGruposTrabalho, AGroupThatIsNotOnePlainFolderNameNeverBecomesAPath) {
  for (const char* grupo : {"", "..", "..\\..\\WINDOWS", "A/B", "D:", "A\nB"}) {
    EXPECT_THROW(TGruposTrabalho::caminhoGrupo("C:\\S\\EFQW\\", grupo), plat::Exception) << grupo;
  }
  EXPECT_EQ(TGruposTrabalho::caminhoGrupo("/srv/s/EFQW/", "Filial Sul"), "/srv/s/EFQW/Filial Sul/");
}

TEST_F(TGruposTrabalhoTest, ParentFolderAndOrderPreference) {
  EXPECT_EQ(TGruposTrabalho::pastaPai("C:\\S\\EFQW\\INICIAL\\"), "C:\\S\\EFQW\\");
  EXPECT_EQ(TGruposTrabalho::pastaPai("C:\\S\\EFQW\\INICIAL"), "C:\\S\\EFQW\\");

  TGruposTrabalho::setArquivoPreferencias(pasta / "cfg" / "preferencias.ini");
  EXPECT_TRUE(TGruposTrabalho::lerOrdemAlfabetica(true));
  EXPECT_FALSE(TGruposTrabalho::lerOrdemAlfabetica(false));
  TGruposTrabalho::gravarOrdemAlfabetica(false);
  EXPECT_FALSE(TGruposTrabalho::lerOrdemAlfabetica(true));
  TGruposTrabalho::gravarOrdemAlfabetica(true);
  EXPECT_TRUE(TGruposTrabalho::lerOrdemAlfabetica(false));
  // The file now lacks the stored choice, so the default passed in has to come back instead of the
  // true written before.
  std::ofstream(pasta / "cfg" / "preferencias.ini") << "[QW]\r\nOutro=1\r\n";
  EXPECT_FALSE(TGruposTrabalho::lerOrdemAlfabetica(false));
}

}  // namespace
