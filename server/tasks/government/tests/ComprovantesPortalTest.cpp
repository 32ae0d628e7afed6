// The payment-receipt task in portal mode: the certificate of the server's
// store chosen by the holder's registration, and the portal's rest before
// every fourteenth company of the list.
#include <gtest/gtest.h>

#include <map>

#include "platform/base/Secrets.h"
#include "platform/certs/CertStore.h"
#include "platform/certs/testing/CertificadosTeste.h"
#include "qwvcl/util/Datas.h"
#include "server/tasks/government/tests/ComprovantesTeste.h"

using namespace comprovantes_teste;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class ComprovantesPortalDb : public ComprovantesDb {
 protected:
  ComprovantesPortalDb() {
    campo("checkProcessoSerpro", {"FALSE"});
    plat::secrets::setPath(tmp_.path() / "secrets.conf");
  }
  // A certificate of the holder, valid until `fim` (the clock's dates).
  void certificado(const std::string& arquivo, const std::string& cnpj, plat::TDateTime fim) {
    const fs::path pasta = servidor() / "certificados";
    fs::create_directories(pasta);
    plat::testcerts::Pedido p;
    p.commonName = "EMPRESA TESTE:" + cnpj;
    p.cnpj = cnpj;
    p.inicio = plat::toTimeT(momento(2023, 1, 1));
    p.fim = plat::toTimeT(fim);
    ASSERT_TRUE(plat::testcerts::gerarPkcs12(pasta / arquivo, p));
    plat::secrets::put(plat::CertStore::passwordSecret(arquivo), p.senha);
  }
};

TEST_F(ComprovantesPortalDb, TheCertificateOfTheHolderValidToday) {
  certificado("valido.pfx", "11222333000181", momento(2024, 3, 15, 0) + 0.01);
  certificado("vencido.pfx", "99888777000166", momento(2024, 3, 14, 23));
  const struct {
    const char* inscricao;
    bool valido;
  } casos[] = {
      {"11222333000181", true},  {"11.222.333/0001-81", true},
      {"99888777000166", false},  // valid until yesterday
      {"1122233300018", false},   // part of a holder's number is no holder
      {"22333000181", false},    {"", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.inscricao);
    tarefa_->CnpjCertificado = c.inscricao;
    EXPECT_EQ(tarefa_->possuiCertificadoValido(), c.valido);
  }
}

// Fifteen companies with one certificate and an open guide each: the
// fifteenth (index 14) rests 1,920 s more before its helper run.
TEST_F(ComprovantesPortalDb, ThePortalRestsBeforeTheFifteenthCompany) {
  certificado("escritorio.pfx", "11222333000181", momento(2025, 1, 1));
  std::vector<std::function<void(QWDataSource&)>> empresas, certificados, guias;
  for (int codigo = 1; codigo <= 15; ++codigo) {
    empresas.push_back([codigo](QWDataSource& ds) {
      ds.SV("Codigo", codigo);
      ds.SV("CNPJ", "99888777000166");
    });
    certificados.push_back([codigo](QWDataSource& ds) {
      ds.SV("CodEmpresa", codigo);
      ds.SV("InscricaoCertificado", "11222333000181");
    });
    guias.push_back([codigo](QWDataSource& ds) {
      ds.SV("CodEmpresa", codigo);
      ds.SV("Vencimento", DataStr(20240420));
      ds.SV("DataEmissao", DataStr(20240301));
    });
  }
  inserir("EFQW", dm_.TBEmpresasEFQW, 0, empresas);
  inserir("EFQW", dm_.TBConfCertificadosWindows, 0, certificados);
  inserir("EFQW", dm_.TBGuiasEFQW, 2024, guias);
  // Per company: the moment it began and the moment its helper's request
  // appeared.
  std::map<std::string, std::chrono::milliseconds> inicio, pedido;
  relogio_.aoDormir = [&] {
    const std::string codigo = tarefa_->CodigoEmpresa;
    if (codigo.empty()) return;
    inicio.emplace(codigo, relogio_.decorrido);
    if (fs::exists(grupo("EFQW") / codigo / "COMPROVANTES_ECAC" / "PROCESSO" / "parameters.json"))
      pedido.emplace(codigo, relogio_.decorrido);
  };
  tarefa_->Executar();
  ASSERT_EQ(pedido.size(), 15u);
  std::vector<std::chrono::milliseconds> esperas;
  for (int codigo = 1; codigo <= 15; ++codigo)
    esperas.push_back(pedido[std::to_string(codigo)] - inicio[std::to_string(codigo)]);
  for (int i = 1; i < 14; ++i) EXPECT_EQ(esperas[static_cast<std::size_t>(i)], esperas[0]) << i;
  EXPECT_GE(esperas[14] - esperas[0], 1920s);
  EXPECT_LT(esperas[14] - esperas[0], 1930s);
  // No helper answered: each company ends at the reading of its receipts.
  EXPECT_EQ(logs(10001).size(), 15u);
}

}  // namespace
