/*
 * Checks a folder and file browser that answers in JSON and is confined to configured root
 * folders. The fixture builds a small tree in a temporary folder, maps it as drive C: and creates
 * selectors whose only root is C:\QWSFTW\. The tests compare whole JSON answers, then try paths
 * that leave the root by several routes and expect an exception. The last test covers how the
 * roots are read from conf.ini.
 */
#include "server/core/TSeletorPastas.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "platform/base/Exception.h"
#include "platform/testing/TempDir.h"

namespace fs = std::filesystem;

namespace {

class TSeletorPastasTest : public ::testing::Test {
 protected:
  TSeletorPastasTest() {
    // Drive C: is the subfolder "c", so "fora" lies beside the drive and can be reached only
    // through the link placed inside the root.
    const auto c = raiz_ / "c";
    for (const char* p : {"QWSFTW/EFQW/GRUPO", "QWSFTW/DPQW", "QWSFTW/.oculta", "Outra"}) fs::create_directories(c / p);
    fs::create_directories(raiz_ / "fora");
    fs::create_directory_symlink(raiz_ / "fora", c / "QWSFTW" / "link_fora");
    for (const char* f : {"a.xml", "b.XML", "c.txt", ".oculto.xml"}) std::ofstream(c / "QWSFTW" / "EFQW" / f) << "x";
    mapeador_.mapDrive('C', c);
  }
  TSeletorPastas seletor() const { return TSeletorPastas({"C:\\QWSFTW\\"}, mapeador_); }
  // ordered_json compares keys in their order too, so the expected objects must list nome before
  // nivel.
  static nlohmann::ordered_json itens(std::vector<std::pair<std::string, std::string>> v) {
    auto a = nlohmann::ordered_json::array();
    for (const auto& [nome, nivel] : v) a.push_back({{"nome", nome}, {"nivel", nivel}});
    return a;
  }
  static nlohmann::ordered_json arquivos(std::vector<std::string> v) {
    auto a = nlohmann::ordered_json::array();
    for (const auto& n : v) a.push_back({{"arquivos", n}});
    return nlohmann::ordered_json{{"arquivos", a}};
  }
  static nlohmann::ordered_json pedido(const std::string& caminho, std::vector<std::string> filtros) {
    auto f = nlohmann::ordered_json::array();
    for (const auto& x : filtros) f.push_back({{"filtro", x}});
    return {{"caminho", caminho}, {"filtro", f}};
  }

  // raiz_ is initialised from tmp_, so tmp_ must stay declared first.
  vorn_test::TempDir tmp_{"seletor"};
  const fs::path raiz_ = tmp_.path();
  plat::PathMapper mapeador_;
};

}  // namespace

TEST_F(TSeletorPastasTest, FoldersInsideARoot) {
  const auto r = *seletor().getPastas("C:\\QWSFTW");
  EXPECT_EQ(r["unidades"], itens({{"C:", "0"}}));
  // nivel is the depth: first the way down to the asked folder, then its subfolders, sorted. The
  // hidden folder and the link are left out. The subfolders carry a leading backslash because the
  // request did not end in one.
  EXPECT_EQ(r["pastas"], itens({{"C:", "0"}, {"QWSFTW", "1"}, {"\\DPQW", "2"}, {"\\EFQW", "2"}}));
  // Doubled backslashes read as single ones; a trailing one drops the leading one of the names.
  EXPECT_EQ((*seletor().getPastas("C:\\\\QWSFTW\\\\"))["pastas"],
            itens({{"C:", "0"}, {"QWSFTW", "1"}, {"DPQW", "2"}, {"EFQW", "2"}}));
  EXPECT_EQ((*seletor().getPastas("C:\\QWSFTW\\EFQW\\"))["pastas"],
            itens({{"C:", "0"}, {"QWSFTW", "1"}, {"EFQW", "2"}, {"GRUPO", "3"}}));
  // A folder that doesn't exist inside a root gives an empty list, without even the way to it, and
  // no error.
  EXPECT_EQ((*seletor().getPastas("C:\\QWSFTW\\NaoExiste"))["pastas"], nlohmann::ordered_json::array());
}

TEST_F(TSeletorPastasTest, TheDriveShowsOnlyTheWayToTheRoots) {
  // The drive lies above the root yet is answered; "Outra" is held back because it leads to no
  // root.
  EXPECT_EQ((*seletor().getPastas("C:\\"))["pastas"], itens({{"C:", "0"}, {"QWSFTW", "1"}}));
}

TEST_F(TSeletorPastasTest, FoldersOutsideTheRootsAreRefused) {
  for (const char* caminho :
       {"C:\\Outra", "C:\\QWSFTW\\..\\Outra", "C:\\QWSFTW\\link_fora", "D:\\QWSFTW", "/etc", "QWSFTW", ""}) {
    try {
      seletor().getPastas(caminho);
      // ADD_FAILURE lets the loop go on, so one run reports each path that was wrongly accepted.
      ADD_FAILURE() << caminho;
    } catch (const plat::Exception& e) {
      EXPECT_NE(std::string(e.what()).find("fora das pastas liberadas"), std::string::npos) << caminho;
    }
  }
  EXPECT_THROW(seletor().getArquivos(pedido("C:\\Outra", {})), plat::Exception);
  // The drive itself may be browsed for folders, as above, but its files are not listed.
  EXPECT_THROW(seletor().getArquivos(pedido("C:\\", {})), plat::Exception);
  // A network name or a relative path is never read as a folder of this
  // server, even one that would land inside a root.
  std::string rede = "\\";
  // The first slash also turns into a backslash, so /tmp/x becomes \\tmp\x, the form of a network
  // name.
  for (char c : (raiz_ / "c" / "QWSFTW").string()) rede += c == '/' ? '\\' : c;
  std::string relativo;
  // One "..\" for each folder of the current path climbs to the file system's root; the real path
  // then follows without its two leading backslashes.
  for (const auto& parte : fs::current_path()) relativo += parte == "/" ? "" : "..\\";
  relativo += rede.substr(2);
  for (const std::string& caminho : {rede, relativo}) {
    EXPECT_FALSE(seletor().dentroDasRaizes(caminho)) << caminho;
    EXPECT_THROW(seletor().getPastas(caminho), plat::Exception) << caminho;
    EXPECT_THROW(seletor().getArquivos(pedido(caminho, {})), plat::Exception) << caminho;
  }
}

TEST_F(TSeletorPastasTest, FilesByExtension) {
  const std::string pasta = "C:\\QWSFTW\\EFQW";
  // Each filter lists its files: .xml and .XML list every XML file twice.
  EXPECT_EQ(*seletor().getArquivos(pedido(pasta, {".xml", ".XML"})),
            arquivos({"\\.oculto.xml", "\\a.xml", "\\b.XML", "\\.oculto.xml", "\\a.xml", "\\b.XML"}));
  // A filter needs its dot: "xml" matches nothing.
  EXPECT_EQ(*seletor().getArquivos(pedido(pasta, {"xml"})), arquivos({}));
  // Without filters all files are listed, hidden ones included, unlike hidden folders.
  EXPECT_EQ(*seletor().getArquivos(pedido(pasta + "\\", {})), arquivos({".oculto.xml", "a.xml", "b.XML", "c.txt"}));
  EXPECT_EQ(*seletor().getArquivos(pedido("C:\\QWSFTW\\NaoExiste", {".xml"})), arquivos({}));
  // An empty filter list is fine, but a request without the "filtro" key is refused.
  EXPECT_THROW(seletor().getArquivos(nlohmann::ordered_json{{"caminho", pasta}}), plat::Exception);
}

TEST_F(TSeletorPastasTest, ConfiguredRoots) {
  fs::create_directories(raiz_ / "prog");
  // Without a conf.ini the default root stands alone.
  EXPECT_EQ(TSeletorPastas::raizesConfiguradas((raiz_ / "prog").string(), "C:\\QWSFTW\\"),
            std::vector<std::string>{"C:\\QWSFTW\\"});
  // PastaBackup adds a root after the default one.
  std::ofstream(raiz_ / "prog" / "conf.ini") << "[SELETOR_PASTAS]\r\nPastaBackup=D:\\BACKUP\\\r\n";
  EXPECT_EQ(TSeletorPastas::raizesConfiguradas((raiz_ / "prog").string(), "C:\\QWSFTW\\"),
            (std::vector<std::string>{"C:\\QWSFTW\\", "D:\\BACKUP\\"}));
  // Raizes replaces the default instead of adding to it. It is split at semicolons and blanks
  // around the entries are dropped; a final backslash stays as written.
  std::ofstream(raiz_ / "prog" / "conf.ini") << "[SELETOR_PASTAS]\r\nRaizes=C:\\A\\; E:\\B\r\n";
  EXPECT_EQ(TSeletorPastas::raizesConfiguradas((raiz_ / "prog").string(), "C:\\QWSFTW\\"),
            (std::vector<std::string>{"C:\\A\\", "E:\\B"}));
}
