/*
 * Checks how the server finds the client's version file, raises the number in it, and answers a
 * client that reports its version. The file path is derived from the program folder through a
 * drive mapping, so the fixture maps C to a temporary folder. The file holds four bytes, the
 * version's digits without the point as a little-endian number: 2.82 is 282, or 1A 01 00 00. The
 * tests read those raw bytes back after each call.
 */
#include "server/core/rest/TLicencaMetodos.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/base/Exception.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/core/rest/MetodosServidor.h"

namespace fs = std::filesystem;

namespace {

class TLicencaMetodosTest : public ::testing::Test {
 protected:
  // Only the program folder is made here. The client's folder is left out on purpose, so a test
  // that expects a write has to create it first.
  void SetUp() override {
    fs::create_directories(pasta_ / "VORN" / "DIRERUZI");
    plat::PathMapper m;
    m.mapDrive('C', pasta_);
    opcoes_.mapeador = m;
    opcoes_.pastaPrograma = pasta_ / "VORN" / "DIRERUZI";
  }
  std::string bytes() { return vorn_test::readText(pasta_ / "VORN" / "CLIENTE" / "VERSAOVNCLI.QD"); }

  vorn_test::TempDir tmp_{"vorn_licenca"};
  const fs::path pasta_ = tmp_.path();
  TOpcoesMetodosServidor opcoes_;
};

}  // namespace

// Two conditions are needed for a path: the program folder is named DIRERUZI, and it lies on a
// mapped drive. Each of the two refusals below breaks just one of them.
TEST_F(TLicencaMetodosTest, TheFileLiesBesideTheServersFolderOnlyUnderDireruzi) {
  EXPECT_EQ(TLicencaMetodos::arquivoVersaoCliente(opcoes_), (pasta_ / "VORN" / "CLIENTE" / "VERSAOVNCLI.QD").string());
  auto outra = opcoes_;
  outra.pastaPrograma = pasta_ / "VORN" / "SERVIDOR";
  EXPECT_FALSE(TLicencaMetodos::arquivoVersaoCliente(outra));
  outra.pastaPrograma = "/var/nao/mapeada/DIRERUZI";
  EXPECT_FALSE(TLicencaMetodos::arquivoVersaoCliente(outra));
}

TEST_F(TLicencaMetodosTest, FoldersInMixedCaseAreFoundWhateverTheirSpelling) {
  // Installed by hand here, with the folders spelled as the installer's
  // copy happened to spell them.
  fs::create_directories(pasta_ / "Vorn" / "Direruzi");
  fs::create_directories(pasta_ / "Vorn" / "Cliente");
  // The length 4 has to be given, because the text holds zero bytes and would otherwise end after
  // the second byte.
  std::ofstream(pasta_ / "Vorn" / "Cliente" / "VersaoVnCli.qd", std::ios::binary) << std::string("\x1A\x01\x00\x00", 4);
  auto opcoes = opcoes_;
  // The fixture's upper-case VORN/DIRERUZI may exist beside this one, so the lookup has to follow
  // the spelling of the program folder it was given.
  opcoes.pastaPrograma = pasta_ / "Vorn" / "Direruzi";
  EXPECT_EQ(TLicencaMetodos::arquivoVersaoCliente(opcoes), (pasta_ / "Vorn" / "Cliente" / "VersaoVnCli.qd").string());
  TLicencaMetodos::gravarVersaoVornCliente(opcoes, "3.00");
  std::ifstream in(pasta_ / "Vorn" / "Cliente" / "VersaoVnCli.qd", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\x2C\x01\x00\x00", 4));
  // The write must go to the file already found, not to a second folder spelled in upper case.
  EXPECT_FALSE(fs::exists(pasta_ / "Vorn" / "CLIENTE"));
}

TEST_F(TLicencaMetodosTest, OnlyAHigherVersionIsWritten) {
  // Without the client's folder nothing is written and nothing reported.
  EXPECT_NO_THROW(TLicencaMetodos::gravarVersaoVornCliente(opcoes_, "2.82"));
  fs::create_directories(pasta_ / "VORN" / "CLIENTE");
  TLicencaMetodos::gravarVersaoVornCliente(opcoes_, "2.82");
  EXPECT_EQ(bytes(), std::string("\x1A\x01\x00\x00", 4));
  TLicencaMetodos::gravarVersaoVornCliente(opcoes_, "2.80");
  EXPECT_EQ(bytes(), std::string("\x1A\x01\x00\x00", 4));
  // A text with two points is an error for the caller, unlike the lower version above, which is
  // passed over silently.
  EXPECT_THROW(TLicencaMetodos::gravarVersaoVornCliente(opcoes_, "3.0.1"), plat::Exception);
  EXPECT_EQ(bytes(), std::string("\x1A\x01\x00\x00", 4));
  // The numbers compared are the texts without their point, as stored.
  TLicencaMetodos::gravarVersaoVornCliente(opcoes_, "10.5");
  // 10.5 becomes 105, which is below the stored 282, so nothing is written.
  EXPECT_EQ(bytes(), std::string("\x1A\x01\x00\x00", 4));
  TLicencaMetodos::gravarVersaoVornCliente(opcoes_, "3.00");
  EXPECT_EQ(bytes(), std::string("\x2C\x01\x00\x00", 4));
}

// Anyone may ask before a login, and the file only ever grows: only a version
// of the client's form ("2.82", up to 99.99) is recorded; any other text is
// answered as unreadable and leaves the file as it was.
TEST_F(TLicencaMetodosTest, OnlyAVersionOfTheClientsFormIsRecorded) {
  struct Caso {
    const char* versao;
    bool aceita;
    const char* arquivo;  // the 4 bytes afterwards, the file holding 2.81 before
  };
  // 2.80 has the right form but lies below the minimum 2.82, so it is refused as well. 02.90
  // passes with its leading zero and is stored as 290, and 99.99 as 9999, or 0F 27 00 00. The
  // other refused texts fail by their form, whatever number their digits would make.
  const Caso casos[] = {
      {"2.82", true, "\x1A\x01\x00\x00"},     {"99.99", true, "\x0F\x27\x00\x00"},
      {"02.90", true, "\x22\x01\x00\x00"},    {"2.80", false, "\x19\x01\x00\x00"},
      {"21474836.47", false, "\x19\x01\x00\x00"}, {"100.00", false, "\x19\x01\x00\x00"},
      {"999.99", false, "\x19\x01\x00\x00"},  {"2.8", false, "\x19\x01\x00\x00"},
      {"3.0", false, "\x19\x01\x00\x00"},     {"2.820", false, "\x19\x01\x00\x00"},
      {"282", false, "\x19\x01\x00\x00"},     {".82", false, "\x19\x01\x00\x00"},
      {"+2.82", false, "\x19\x01\x00\x00"},   {"-2.82", false, "\x19\x01\x00\x00"},
      {" 2.82", false, "\x19\x01\x00\x00"},   {"2,82", false, "\x19\x01\x00\x00"},
      {"2.8a", false, "\x19\x01\x00\x00"},    {"3.0.1", false, "\x19\x01\x00\x00"},
      {"", false, "\x19\x01\x00\x00"},
  };
  fs::create_directories(pasta_ / "VORN" / "CLIENTE");
  for (const auto& caso : casos) {
    // The file is put back to 281 before each case. Otherwise the accepted 99.99 would stay in it
    // and hide what the later cases do.
    std::ofstream(pasta_ / "VORN" / "CLIENTE" / "VERSAOVNCLI.QD", std::ios::binary) << std::string("\x19\x01\x00\x00", 4);
    const auto resposta = TLicencaMetodos::validarVersaoCliente(opcoes_, caso.versao);
    EXPECT_EQ(resposta.at("resultado"), caso.aceita) << caso.versao;
    if (!caso.aceita) {
      // The default empty text makes an answer without an error fail the comparison instead of
      // throwing out of the loop.
      EXPECT_EQ(resposta.value("erro", std::string()), std::string("Versão incompatível do cliente VORN.\nÉ necessário atualizá-lo.\n"
                                                 "Versão atual: ") +
                                         caso.versao + ".\nVersão mínima: 2.82")
          << caso.versao;
    }
    EXPECT_EQ(bytes(), std::string(caso.arquivo, 4)) << caso.versao;
  }
}
