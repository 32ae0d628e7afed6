/*
 * Checks how the controller prepares a company for the download: one call of Executar finds the
 * company folder, reads the registries, looks for a certificate of the accountant or the office
 * and creates the import folders. Group, company code and certificate folder are set before the
 * call, the results are read through getters, and failures show up as messages. The fixture keeps
 * its certificates and secrets under raiz_.
 */
#include "sat/TTarefaWSSatController.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/Secrets.h"
#include "platform/certs/testing/CertificadosTeste.h"
#include "sat/tests/SatTeste.h"
#include "server/core/testing/RelogioTeste.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* cpfContador = "52998224725";
constexpr const char* cnpjEscritorio = "11222333000181";

// The company preparation of a due row: the registries of group G written
// through the engine, certificates made by the test in a store of its own.
class TarefaWSSatDb : public SatTeste {
 protected:
  TarefaWSSatDb() {
    fs::create_directories(certificados_);
    // The path of the secrets store outlives the fixture, so it is pointed at the test's own file
    // before put writes there, and the destructor resets it for the tests that follow.
    plat::secrets::setPath(raiz_.path() / "secrets.conf");
    plat::secrets::put("certificado", "senha-teste");
    tarefa_.setGrupo("G");
    tarefa_.setCodigoEmpresa(5);
    tarefa_.setPastaCertificados(certificados_);
  }
  ~TarefaWSSatDb() override { plat::secrets::setPath({}); }

  // A certificate valid from a day ago for `dias` days (negative: expired).
  void certificado(const std::string& arquivo, plat::testcerts::Pedido pedido, int dias, bool legado = false) {
    const std::time_t agora = std::time(nullptr);
    // The start lies two days back, so that with dias = -1 it still comes before the end: such a
    // certificate ran for one day and expired a day ago.
    pedido.inicio = agora - 2 * 86400;
    pedido.fim = agora + dias * 86400;
    pedido.legado = legado;
    ASSERT_TRUE(plat::testcerts::gerarPkcs12(certificados_ / arquivo, pedido));
  }

  // Set before the constructor body creates the folder; raiz_ belongs to the base class and exists
  // by then.
  fs::path certificados_ = raiz_.path() / "certificados";
  TTarefaWSSatController tarefa_;
};

// The accountant's certificate has expired, so the office's CNPJ becomes the requester, and this
// switch is not reported as an error. The company's CNPJ is empty, so its second number,
// 39053344705, stands for the company.
TEST_F(TarefaWSSatDb, AnExpiredAccountantCertificateGivesWayToTheOfficesAndTheCompanyIsItsResponsiblePerson) {
  registrarContabilista("G", 1, cpfContador, cnpjEscritorio);
  registrarEmpresa("G", 5, {"", "39053344705", 1});
  // The desktop program made the NF-e folder in upper case already.
  fs::create_directories(local("EFQW\\G\\5\\NFE"));
  certificado("a-contador.pfx", {.commonName = std::string("CONTADOR:") + cpfContador, .cpf = cpfContador}, -1, true);
  certificado("b-escritorio.pfx", {.commonName = std::string("ESCRITORIO:") + cnpjEscritorio, .cnpj = cnpjEscritorio},
              30);

  tarefa_.Executar();
  EXPECT_EQ(tarefa_.getCpfContabilista(), cpfContador);
  EXPECT_EQ(tarefa_.getCnpjEscritorio(), cnpjEscritorio);
  EXPECT_EQ(tarefa_.getInscricaoEmpresa(), "39053344705");
  EXPECT_EQ(tarefa_.getInscricaoRequerente(), cnpjEscritorio);
  EXPECT_TRUE(erros().empty());
  EXPECT_EQ(VARIAVEISGLOBAIS::CodigoEmpresa, 5);
  EXPECT_TRUE(fs::is_directory(local("EFQW\\G\\5\\NFE\\Arquivos_Importar")));
  // Folder names are matched without regard to case: the NFE already there is used and no Nfe
  // appears beside it, while the missing Cte is created in that spelling.
  EXPECT_FALSE(fs::exists(local("EFQW\\G\\5\\Nfe")));
  EXPECT_TRUE(fs::is_directory(local("EFQW\\G\\5\\Cte\\Arquivos_Importar")));
}

// The certificate's CNPJ is 00529982247251, with the CPF 52998224725 as its digits 3 to 13.
// Looking for the CPF inside the number or in the friendly name would accept it; the numbers have
// to be equal as a whole.
TEST_F(TarefaWSSatDb, ACertificateWhoseNumberOnlyContainsTheCpfIsNotTaken) {
  registrarContabilista("G", 1, cpfContador, "");
  registrarEmpresa("G", 5, {"12345678000195", "", 1});
  // A CNPJ whose digits hold the accountant's CPF, and a friendly name naming it.
  certificado("outro.pfx",
              {.commonName = "OUTRO LTDA:00" + std::string(cpfContador) + "1",
               .friendlyName = cpfContador,
               .cnpj = "00" + std::string(cpfContador) + "1"},
              30);

  tarefa_.Executar();
  EXPECT_EQ(tarefa_.getInscricaoEmpresa(), "12345678000195");
  EXPECT_EQ(tarefa_.getInscricaoRequerente(), "");
  const std::string pasta = pastaSistemas_ + "EFQW\\G\\5\\";
  ASSERT_EQ(erros().size(), 1u);
  EXPECT_NE(erros()[0].find("Distribuição Sat|"), std::string::npos);
  EXPECT_NE(erros()[0].find("Distribuição Sat - Não foi encontrado um certificado válido para o contador desta "
                            "empresa: '" +
                            pasta + "'"),
            std::string::npos)
      << erros()[0];
}

TEST_F(TarefaWSSatDb, AMissingCompanyFolderIsReportedAndNotCreated) {
  fs::create_directories(local("EFQW\\G"));
  // With .. as the group the path would climb out of EFQW; it gets the same message as a folder
  // that is not there. Messages are cleared on each turn, so the single one counted belongs to the
  // group being tried.
  for (const std::string grupo : {"G", ".."}) {
    sql("DELETE FROM tb_mensagens");
    tarefa_.setGrupo(grupo);
    tarefa_.Executar();
    const std::string pasta = pastaSistemas_ + "EFQW\\" + grupo + "\\5\\";
    ASSERT_EQ(erros().size(), 1u);
    EXPECT_NE(erros()[0].find("Distribuição Sat - Não foi possível encontrar o diretório da empresa: '" + pasta + "'"),
              std::string::npos)
        << erros()[0];
    EXPECT_EQ(tarefa_.getInscricaoEmpresa(), "");
  }
  EXPECT_FALSE(fs::exists(local("EFQW\\G\\5")));
}

// The certificate ends 30 days from now in real time. A clock 29 days ahead still accepts it; one
// 31 days ahead finds it expired and leaves the requester empty, though by the system clock it
// would be valid.
TEST_F(TarefaWSSatDb, ACertificateIsValidByTheControllersClock) {
  registrarContabilista("G", 1, cpfContador, "");
  registrarEmpresa("G", 5, {"12345678000195", "", 1});
  certificado("contador.pfx", {.commonName = std::string("CONTADOR:") + cpfContador, .cpf = cpfContador}, 30);
  struct Caso {
    double dias;  // from now
    std::string requerente;
  };
  for (const Caso& caso : {Caso{29, cpfContador}, Caso{31, ""}}) {
    SCOPED_TRACE(caso.dias);
    RelogioTeste relogio(plat::now() + caso.dias);
    // A new controller for each case, so the requester found under the first clock cannot carry
    // over to the second.
    TTarefaWSSatController tarefa;
    tarefa.setGrupo("G");
    tarefa.setCodigoEmpresa(5);
    tarefa.setPastaCertificados(certificados_);
    tarefa.setRelogio(relogio);
    tarefa.Executar();
    EXPECT_EQ(tarefa.getInscricaoRequerente(), caso.requerente);
  }
}

// The folder exists, but nothing is registered. The missing registry brings no message of its own,
// the only one being about the certificate, and the import folders are created all the same.
TEST_F(TarefaWSSatDb, ACompanyWithoutRegistryHasNoNumbersAndNoRequester) {
  criarEmpresa("G", 5);
  tarefa_.Executar();
  EXPECT_EQ(tarefa_.getInscricaoEmpresa(), "");
  EXPECT_EQ(tarefa_.getInscricaoRequerente(), "");
  ASSERT_EQ(erros().size(), 1u);
  EXPECT_NE(erros()[0].find("Não foi encontrado um certificado válido"), std::string::npos) << erros()[0];
  EXPECT_TRUE(fs::is_directory(local("EFQW\\G\\5\\Nfe\\Arquivos_Importar")));
}

}  // namespace
