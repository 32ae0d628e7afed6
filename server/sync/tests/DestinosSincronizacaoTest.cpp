// The ATQW, EFQW and SCQW members of the synchronisation task over real
// record files and a real database: ATQW as source and target, EFQW and SCQW
// as targets with their histories.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/base/DateTime.h"
#include "platform/base/LittleEndian.h"
#include "qwvcl/util/Datas.h"
#include "server/sync/TTarefaSincronizacaoController.h"
#include "server/sync/tests/SincronizacaoTeste.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Textos = std::vector<std::string>;

uint32_t lerData(const Bytes& r, int posicao) { return plat::readLE<uint32_t>(r.data() + posicao); }
std::string hoje() { return std::to_string(DataNum(plat::formatDateTime("ddmmyyyy", plat::today()))); }

class DestinosSincronizacaoDb : public SincronizacaoTeste {
 protected:
  static constexpr const char* kGrupoAT = "S\\ATQW\\A1";
  static constexpr const char* kEmpresaAT = "S\\ATQW\\A1\\4";
  static constexpr const char* kGrupoEF = "S\\EFQW\\E1";
  static constexpr const char* kEmpresaEF = "S\\EFQW\\E1\\9";
  static constexpr const char* kGrupoSC = "S\\SCQW\\C1";
  static constexpr const char* kEmpresaSC = "S\\SCQW\\C1\\6";

  DestinosSincronizacaoDb() {
    tarefa_->setId(9);
    tarefa_->setDescricao("Sincronizar");
  }
  // The registry row of the CNPJ: ATQW A1/4, EFQW E1/9, SCQW C1/6, DPQW D1/7,
  // unless a base is given otherwise.
  void registroTodos(const std::string& baseAT = "A1", const std::string& baseEF = "E1",
                     const std::string& baseSC = "C1", const std::string& cnpj = kCnpj) {
    sql("INSERT INTO tb_sincronizacao (cnpj, sincronizar, baseefqw, codigoempresaefqw, basedpqw, codigoempresadpqw, "
        "basescqw, codigoempresascqw, baseatqw, codigoempresaatqw, basegeqw, codigoempresageqw, "
        "sincronizacaoinicial) VALUES ($1, true, $2, 9, 'D1', 7, $3, 6, $4, 4, 'NENHUM*RESULTADO', 0, false) "
        "RETURNING 1",
        {cnpj, baseEF, baseSC, baseAT});
  }
  // The ATQW company 4, second of its group table, and its own folder's table.
  Campos antigaATQW() const {
    return {{"Codigo", 4},          {"Cnpj", kCnpj},        {"Nome", "VELHA LTDA"}, {"Cidade", "RIO"},
            {"DataBaixa", "01022022"}, {"DataJunta", "03042015"}, {"CRCInterno", "FICA"}};
  }
  void empresaATQW(bool pastaEmpresa = true) {
    gravar(m().TBEmpresasATQW, kGrupoAT, {{"Codigo", 2}, {"Nome", "OUTRA"}});
    gravar(m().TBEmpresasATQW, kGrupoAT, antigaATQW());
    std::filesystem::create_directories(local(kEmpresaAT));
    if (pastaEmpresa) gravar(m().TBEmpresasATQW, kEmpresaAT, antigaATQW());
  }
  // The record of the synchronisation coming from DPQW.
  TDados dadosDPQW() const {
    TDados d = dados();
    d.SistemaOrigem = 2;
    d.Nome = "NOVA LTDA";
    d.CodigoIbge = "3550308";
    d.CodigoFederal = "9999";
    d.DataBaixa = 0;
    d.DataAlteracaoOrgaoRegistro = 20200210;
    d.InscricaoOrgaoRegistro = "3520000";
    d.TipoOrgaoRegistro = "1";
    return d;
  }
  // The record of the company of the code in the table of the folder.
  Bytes registroDe(QWTable& t, const std::string& pasta, int codigo) {
    for (const auto& r : registros(t, pasta))
      if (plat::readLE<uint16_t>(r.data() + 2) == codigo) return r;
    return {};
  }
};

// ---- ATQW as a target

TEST_F(DestinosSincronizacaoDb, AtqwStoresTheCarriedFederalCodeOrTheOneOfItsMunicipalityForADpqwRecord) {
  registroTodos();
  gravar(m().TBMunic, kGrupoAT, {{"CodIbge", "3550308"}, {"CodigoEstadual", "100"}, {"CodigoFederal", "7107"}});
  struct Caso {
    int origem;
    const char* ibge;
    const char* carregado;
    const char* esperado;
  };
  const Caso casos[] = {
      {2, "3550308", "9999", "7107"},  // looked up in ATQW's own MUNICIP
      {2, "3304557", "9999", ""},      // not there: empty
      {3, "3550308", "", ""},          // carried, empty included
      {4, "3550308", "1234", "1234"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.origem);
    std::filesystem::remove(local(std::string(kGrupoAT) + "\\EMPRESAS.QD"));
    std::filesystem::remove_all(local(kEmpresaAT));
    empresaATQW();
    TDados d = dadosDPQW();
    d.SistemaOrigem = c.origem;
    d.CodigoIbge = c.ibge;
    d.CodigoFederal = c.carregado;
    ASSERT_TRUE(tarefa_->sincronizarATQW(d));
    EXPECT_TRUE(tarefa_->getApresentarMensagem());
    EXPECT_EQ(d.CodigoFederal, c.esperado);  // the writers after see it
    for (const char* pasta : {kGrupoAT, kEmpresaAT}) {
      SCOPED_TRACE(pasta);
      EXPECT_EQ(linhas(m().TBEmpresasATQW, pasta, {"Codigo", "Nome", "CodigoIBGE", "CodigoFederal", "InsJunta",
                                                   "TipoOrgaoRegistro", "CRCInterno"})
                    .back(),
                std::string("4|NOVA LTDA|") + c.ibge + "|" + c.esperado + "|3520000|1|FICA");
      const Bytes r = registroDe(m().TBEmpresasATQW, pasta, 4);
      ASSERT_FALSE(r.empty());
      EXPECT_EQ(lerData(r, 386), 0u);  // the closing date cleared
      EXPECT_EQ(lerData(r, 953), 20200210u);
    }
  }
  // The group's other company is untouched.
  EXPECT_EQ(linhas(m().TBEmpresasATQW, kGrupoAT, {"Codigo", "Nome"}).front(), "2|OUTRA");
}

TEST_F(DestinosSincronizacaoDb, AtqwWithoutTheCompanyFoldersTableWritesTheGroupAndReportsThePath) {
  registroTodos();
  empresaATQW(false);
  TDados d = dadosDPQW();
  d.SistemaOrigem = 3;
  EXPECT_TRUE(tarefa_->sincronizarATQW(d));
  EXPECT_FALSE(tarefa_->getApresentarMensagem());
  EXPECT_EQ(textosMensagens(), Textos{"Arquivo não encontrado: C:\\S\\ATQW\\A1\\4\\EMPRESAS.QD"});
  EXPECT_EQ(linhas(m().TBEmpresasATQW, kGrupoAT, {"Nome"}).back(), "NOVA LTDA");
  EXPECT_FALSE(std::filesystem::exists(local(std::string(kEmpresaAT) + "\\EMPRESAS.QD")));
}

TEST_F(DestinosSincronizacaoDb, AtqwLogsACodeMissingFromItsGroupAndStops) {
  registroTodos();
  gravar(m().TBEmpresasATQW, kGrupoAT, {{"Codigo", 2}, {"Nome", "OUTRA"}});
  gravar(m().TBEmpresasATQW, kEmpresaAT, antigaATQW());
  const auto antes = ler(local(std::string(kEmpresaAT) + "\\EMPRESAS.QD"));
  TDados d = dadosDPQW();
  EXPECT_FALSE(tarefa_->sincronizarATQW(d));
  EXPECT_EQ(logsDoTipo(10001), Textos{"Empresa não foi encontrada no ATQW. Empresa: 4"});
  EXPECT_EQ(ler(local(std::string(kEmpresaAT) + "\\EMPRESAS.QD")), antes);
}

// ---- ATQW as a source

TEST_F(DestinosSincronizacaoDb, AnAtqwChangeReachesTheOtherSystemsAndAnEmptyCnpjNone) {
  empresaATQW();
  // A second company without a registration number.
  gravar(m().TBEmpresasATQW, kGrupoAT, {{"Codigo", 5}, {"Nome", "SEM CNPJ"}});
  registroTodos("A1", "NENHUM*RESULTADO", "NENHUM*RESULTADO");
  empresaDPQW();
  escrever(local("S\\ATQW\\SISTEMA") / "CadastroEmpAlterado.txt", "A1*5\r\nA1*4\r\n");
  tarefa_->Executar();

  const auto r = registroDe(m().TBEmpresasDPQW, kGrupoDP, 7);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(linhas(m().TBEmpresasDPQW, kEmpresaDP, {"Cidade"}), Textos{"RIO"});
  EXPECT_EQ(lerData(r, 594), 20150403u);   // the register-office date
  EXPECT_EQ(lerData(r, 1216), 20220201u);  // the closing date
  EXPECT_EQ(linhas(m().TBEmpRAOrgDPQW, kEmpresaDP, {"Data", "Chancela"}).back(), "20150403|");
  const auto l = logs();
  const Textos esperados = {"Processando alterações do Cadastro de Empresas do ATQW.",
                            std::string("Processando, Inscrição Federal: ") + kCnpj,
                            "Iniciado sincronização do SCQW.",
                            "Finalizado sincronização do SCQW.",
                            "Iniciado sincronização do DPQW.",
                            "Sincronizado Cadastro de Empresas do DPQW.",
                            "Finalizado sincronização do DPQW.",
                            "Iniciado sincronização do EFQW.",
                            "Finalizado sincronização do EFQW.",
                            "Finalizado sincronização do GEQW."};
  auto it = l.begin();
  for (const auto& e : esperados) {
    it = std::find(it, l.end(), e);
    ASSERT_NE(it, l.end()) << "missing or out of order: " << e;
  }
  // The company without a CNPJ was read and reached no writer.
  EXPECT_EQ(std::count(l.begin(), l.end(), "Processando, Inscrição Federal: "), 1);
  EXPECT_EQ(std::count(l.begin(), l.end(), "Iniciado sincronização do DPQW."), 1);
  EXPECT_EQ(textosMensagens(), Textos{});
}

}  // namespace
