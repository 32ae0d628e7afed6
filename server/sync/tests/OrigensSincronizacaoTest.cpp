// DPQW and SCQW as sources of the synchronisation task: what each reads of
// its company and its histories, and the targets it writes, in their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/core/tarefas/TPersisteTarefaDireruzi.h"
#include "server/model/TCampoFormulario.h"
#include "server/sync/SubsistemaSincronizacao.h"
#include "server/sync/TTarefaSincronizacaoController.h"
#include "server/sync/tests/SincronizacaoTeste.h"

namespace {

class OrigensSincronizacaoDb : public SincronizacaoTeste {
 protected:
  OrigensSincronizacaoDb() {
    tarefa_->setId(9);
    tarefa_->setDescricao("Sincronizar");
  }
  // The texts of a field of a system's group table, record by record.
  std::vector<std::string> campoGrupo(QWTable& t, const std::string& pasta, const std::string& campo) {
    return linhas(t, pasta, {campo});
  }
  std::vector<std::string> iniciados() {
    const std::string inicio = "Iniciado sincronização do ";
    std::vector<std::string> r;
    for (const auto& l : logs())
      if (l.rfind(inicio, 0) == 0) r.push_back(l.substr(inicio.size()));
    return r;
  }
};

TEST_F(OrigensSincronizacaoDb, DpqwAndScqwWriteTheirCompanyIntoTheOtherSystemsInTheirOrder) {
  struct Caso {
    const char* sigla;
    std::vector<std::string> alvos;
    const char* nome;      // the name the EFQW group record takes
    const char* fantasia;  // its trade name
    const char* ibge;      // its IBGE code
    const char* email;
  };
  const Caso casos[] = {
      {"DPQW", {"ATQW.", "EFQW.", "SCQW.", "GEQW."}, "FOLHA LTDA", "FOLHA", "0", "f@g.h"},
      {"SCQW", {"ATQW.", "DPQW.", "EFQW.", "GEQW."}, "CONTABIL LTDA", "CONTABIL", "3304557", "c@d.e"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.sigla);
    std::filesystem::remove_all(local("S"));
    sql("DELETE FROM tb_log RETURNING 1");
    sql("DELETE FROM tb_sincronizacao RETURNING 1");
    empresaEFQWCompleta();
    empresaDPQW();
    // The DPQW company as its own system changed it: a numeric IBGE code 0.
    gravar(m().TBEmpresasDPQW, kGrupoDP,
           {{"Codigo", 8},
            {"InscricaoFederal", kCnpj},
            {"Nome", "FOLHA LTDA"},
            {"Fantasia", "FOLHA"},
            {"CodigoIBGE", 0},
            {"Email", "f@g.h"}});
    empresaSCQW();
    registroTresSistemas();
    escrever(local(std::string("S\\") + c.sigla + "\\SISTEMA") / "CadastroEmpAlterado.txt",
             std::string(c.sigla) == "DPQW" ? "D1*8\r\n" : "C1*4\r\n");

    tarefa_->Executar();

    EXPECT_EQ(iniciados(), c.alvos);
    EXPECT_EQ(textosMensagens(), std::vector<std::string>{});
    const auto nome = campoGrupo(m().TBEmpresasEFQW, "S\\EFQW\\G1", "Nome");
    EXPECT_EQ(nome, std::vector<std::string>{c.nome});
    EXPECT_EQ(campoGrupo(m().TBEmpresasEFQW, "S\\EFQW\\G1", "Fantasia"), std::vector<std::string>{c.fantasia});
    EXPECT_EQ(campoGrupo(m().TBEmpresasEFQW, "S\\EFQW\\G1", "CodigoIBGE"), std::vector<std::string>{c.ibge});
    EXPECT_EQ(campoGrupo(m().TBEmpresasEFQW, "S\\EFQW\\G1", "eMail1"), std::vector<std::string>{c.email});
    EXPECT_FALSE(std::filesystem::exists(local(std::string("S\\") + c.sigla + "\\SISTEMA\\CadastroEmpAlterado.txt")));
  }
  // The SCQW run wrote the SCQW company into DPQW's code 7.
  const auto nomesDP = campoGrupo(m().TBEmpresasDPQW, kGrupoDP, "Nome");
  EXPECT_NE(std::find(nomesDP.begin(), nomesDP.end(), "CONTABIL LTDA"), nomesDP.end());
}

TEST_F(OrigensSincronizacaoDb, DpqwAndScqwHistoriesGiveTheNewestEntryOfTheCompany) {
  using T = TTarefaSincronizacaoController;
  struct Caso {
    const char* pasta;
    QWTable TDMSincronizacaoCadastroEmpresas::*nomes;
    QWTable TDMSincronizacaoCadastroEmpresas::*enderecos;
    QWTable TDMSincronizacaoCadastroEmpresas::*orgao;
    SistemaCadastro sistema;
  };
  using M = TDMSincronizacaoCadastroEmpresas;
  const Caso casos[] = {
      {"S\\DPQW\\D1\\7", &M::TBEmpRANomDPQW, &M::TBEmpRAEndDPQW, &M::TBEmpRAOrgDPQW, SistemaCadastro::DPQW},
      {"S\\SCQW\\C1\\7", &M::TBEmpRANomSCQW, &M::TBEmpRAEndSCQW, &M::TBEmpRAOrgSCQW, SistemaCadastro::SCQW},
  };
  T& t = *tarefa_;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.pasta);
    std::filesystem::create_directories(local(c.pasta));
    const VARIAVEISGLOBAIS::ContextoPastas guarda;
    VARIAVEISGLOBAIS::DiretorioSecundario = local(c.pasta).string() + "/";
    // No history files: nothing, and no file is made in the source.
    EXPECT_EQ(t.lerDataAlteracaoNome(c.sistema, "7"), 0u);
    EXPECT_EQ(t.lerChancelaOrgaoRegistro(c.sistema, "7"), "");
    EXPECT_TRUE(std::filesystem::is_empty(local(c.pasta)));
    // A row dated 0 holding a seal never counts; of equal newest dates the
    // first in the table's order; another company's rows are not read.
    for (const auto& [codigo, data, chancela] :
         {std::tuple{7, "0", "ZERO"}, std::tuple{7, "01012019", "VELHA"}, std::tuple{7, "10022020", "CH1"},
          std::tuple{8, "01012030", "OUTRA"}, std::tuple{7, "10022020", "CH2"}})
      gravar(m().*c.orgao, c.pasta,
             {{"CodigoEmpresa", codigo},
              {"Data", data},
              {"Chancela", chancela},
              {"Protocolo", std::string("P") + chancela}});
    gravar(m().*c.nomes, c.pasta, {{"CodigoEmpresa", 7}, {"Data", "02022022"}});
    gravar(m().*c.nomes, c.pasta, {{"CodigoEmpresa", 8}, {"Data", "02022029"}});
    gravar(m().*c.enderecos, c.pasta, {{"CodigoEmpresa", 7}, {"Data", "03032023"}});
    EXPECT_EQ(t.lerChancelaOrgaoRegistro(c.sistema, "7"), "CH1");
    EXPECT_EQ(t.lerProtocoloOrgaoRegistro(c.sistema, "7"), "PCH1");
    EXPECT_EQ(t.lerDataAlteracaoNome(c.sistema, "7"), 20220202u);
    EXPECT_EQ(t.lerDataAlteracaoEndereco(c.sistema, "7"), 20230303u);
    EXPECT_EQ(t.lerDataAlteracaoEndereco(c.sistema, "9"), 0u);
    // Only a zero-dated row: no seal.
    gravar(m().*c.orgao, c.pasta, {{"CodigoEmpresa", 9}, {"Data", "0"}, {"Chancela", "SO ZERO"}});
    EXPECT_EQ(t.lerChancelaOrgaoRegistro(c.sistema, "9"), "");
  }
}

TEST_F(OrigensSincronizacaoDb, SystemsWithoutHistoriesOrInitialReaderReadNothing) {
  const VARIAVEISGLOBAIS::ContextoPastas guarda;
  // ATQW keeps no history, even beside a company folder that holds EFQW's.
  gravar(m().TBEmpRANomEFQW, "S\\ATQW\\A1\\2", {{"CodigoEmpresa", 2}, {"Data", "02022022"}});
  VARIAVEISGLOBAIS::DiretorioSecundario = local("S\\ATQW\\A1\\2").string() + "/";
  EXPECT_EQ(tarefa_->lerDataAlteracaoNome(SistemaCadastro::ATQW, "2"), 0u);
  EXPECT_EQ(tarefa_->lerDataAlteracaoEndereco(SistemaCadastro::ATQW, "2"), 0u);
  EXPECT_EQ(tarefa_->lerChancelaOrgaoRegistro(SistemaCadastro::ATQW, "2"), "");
  EXPECT_EQ(tarefa_->lerProtocoloOrgaoRegistro(SistemaCadastro::ATQW, "2"), "");
  // GEQW's lists name clients, not a company of a code: no initial reader.
  gravar(m().TBClientesGEQW, "S\\GEQW\\E1\\3",
         {{"Identificador", 1}, {"InscFederal", kCnpj}, {"Nome", "CLIENTE"}, {"Sincronizar", 1}});
  VARIAVEISGLOBAIS::DiretorioPrincipal = "/antes/";
  VARIAVEISGLOBAIS::DiretorioSecundario = "/antes/";
  TDados d;
  tarefa_->lerDadosIniciais(SistemaCadastro::GEQW, "E1", "3", d);
  EXPECT_EQ(d.Nome, "");
  EXPECT_EQ(d.InscricaoFederal, "");
  EXPECT_EQ(VARIAVEISGLOBAIS::DiretorioPrincipal, "/antes/");
  EXPECT_EQ(VARIAVEISGLOBAIS::DiretorioSecundario, "/antes/");
}

// ---- the task in the factory

TEST_F(OrigensSincronizacaoDb, TheFactoryMakesTheTaskThatRunsEveryListOnce) {
  criarSubsistemaSincronizacao()->registrarTarefas();
  struct Remover {
    ~Remover() { removerCriadoresTarefas(); }
  } remover;
  auto nova = TPersisteTarefaDireruzi().inicializarNovaTarefaPorTipo(10013);
  auto* tarefa = dynamic_cast<TTarefaSincronizacaoController*>(nova.get());
  ASSERT_NE(tarefa, nullptr);
  ASSERT_EQ(tarefa->getCampos().count(), 1);
  EXPECT_EQ(tarefa->getCampos().get(0)->getDefinicao().getNome(), "comboSistemas");
  EXPECT_TRUE(tarefa->getCampos().get(0)->getDefinicao().getRequerido());
  EXPECT_GT(tarefa->getCampos().get(0)->getDefinicao().getOpcoes().count(), 0);

  // A change list in every system, each naming the one company, which the
  // other systems hold (GEQW and ATQW not: their bases are markers).
  empresaEFQWCompleta();
  empresaDPQW();
  empresaSCQW();
  registroTresSistemas();
  for (const auto& [sigla, linha] : {std::pair{"EFQW", "G1*15"}, std::pair{"DPQW", "D1*7"}, std::pair{"SCQW", "C1*4"},
                                     std::pair{"ATQW", "A1*2"}, std::pair{"GEQW", "E1*1|x"}})
    escrever(local(std::string("S\\") + sigla + "\\SISTEMA") / "CadastroEmpAlterado.txt", linha);
  tarefa->setId(9);
  tarefa->setDescricao("Sincronizar");
  tarefa->Executar();
  const auto l = logs();
  for (const char* sigla : {"EFQW", "DPQW", "SCQW", "ATQW", "GEQW"}) {
    SCOPED_TRACE(sigla);
    EXPECT_EQ(std::count(l.begin(), l.end(),
                         std::string("Processando alterações do ") +
                             (std::string(sigla) == "GEQW" ? "Cadastro de Clientes do " : "Cadastro de Empresas do ") +
                             sigla + "."),
              1);
    EXPECT_TRUE(std::filesystem::is_empty(local(std::string("S\\") + sigla + "\\SISTEMA")));
  }
  // Each of the three companies was read and written into its four others.
  EXPECT_EQ(std::count(l.begin(), l.end(), std::string("Processando, Inscrição Federal: ") + kCnpj), 3);
  EXPECT_EQ(iniciados().size(), 12u);
}

// ---- the initial readers

// The record's fields a reader may fill, as "field=value" texts.
std::vector<std::string> campos(const TDados& d) {
  return {"Nome=" + d.Nome,
          "Fantasia=" + d.NomeFantasia,
          "Ibge=" + d.CodigoIbge,
          "Federal=" + d.CodigoFederal,
          "Email=" + d.Email,
          "Baixa=" + std::to_string(d.DataBaixa),
          "Junta=" + std::to_string(d.DataAlteracaoOrgaoRegistro),
          "Tipo=" + d.TipoOrgaoRegistro,
          "Chancela=" + d.ChancelaOrgaoRegistro,
          "Protocolo=" + d.ProtocoloOrgaoRegistro,
          "DataNome=" + std::to_string(d.DataAlteracaoNome)};
}

TEST_F(OrigensSincronizacaoDb, EachFieldTakesTheFirstSystemThatHoldsIt) {
  // EFQW without a trade name nor a closing date; its histories are newer
  // than its registration date.
  empresaEFQW({{"Fantasia", ""}, {"DataBaixa", "0"}});
  gravar(m().TBEmpRAInscEFQW, "S\\EFQW\\G1\\15",
         {{"CodigoEmpresa", 15}, {"Data", "01012024"}, {"Chancela", "CH9"}, {"Protocolo", "PR9"}});
  empresaDPQW();
  gravar(m().TBEmpRAOrgDPQW, kEmpresaDP, {{"CodigoEmpresa", 7}, {"Data", "01012025"}, {"Chancela", "DPCH"}});
  empresaSCQW();
  gravar(m().TBEmpresasATQW, "S\\ATQW\\A1",
         {{"Codigo", 2}, {"Cnpj", kCnpj}, {"Nome", "AT"}, {"DataBaixa", "05052024"}, {"Email", "at@x"}});

  struct Caso {
    const char* nome;
    std::vector<std::function<void(TTarefaSincronizacaoController&, TDados&)>> leitores;
    std::vector<std::string> esperado;
  };
  using T = TTarefaSincronizacaoController;
  auto efqw = [](T& t, TDados& d) { t.lerDadosIniciais(SistemaCadastro::EFQW, "G1", "15", d); };
  auto dpqw = [](T& t, TDados& d) { t.lerDadosIniciais(SistemaCadastro::DPQW, "D1", "7", d); };
  auto scqw = [](T& t, TDados& d) { t.lerDadosIniciais(SistemaCadastro::SCQW, "C1", "4", d); };
  auto atqw = [](T& t, TDados& d) { t.lerDadosIniciais(SistemaCadastro::ATQW, "A1", "2", d); };
  auto efqwMarcador = [](T& t, TDados& d) { t.lerDadosIniciais(SistemaCadastro::EFQW, "NENHUM*RESULTADO", "0", d); };
  const Caso casos[] = {
      // EFQW's fields stay EFQW's; the trade name is DPQW's, the federal
      // code SCQW's, the closing date ATQW's; seal and protocol come from
      // EFQW's newest history row.
      {"EFQW first",
       {efqw, dpqw, scqw, atqw},
       {"Nome=NOVA LTDA", "Fantasia=VELHA", "Ibge=3550308", "Federal=6001", "Email=a@b.c", "Baixa=20240505",
        "Junta=20200210", "Tipo=1", "Chancela=CH9", "Protocolo=PR9", "DataNome=0"}},
      // DPQW gives no federal code; its register office kind 0 is taken
      // first and never changed; its empty protocol is EFQW's to fill.
      {"DPQW first",
       {dpqw, efqw, scqw, atqw},
       {"Nome=VELHA LTDA", "Fantasia=VELHA", "Ibge=3304557", "Federal=6001", "Email=a@b.c", "Baixa=20240505",
        "Junta=20200210", "Tipo=0", "Chancela=DPCH", "Protocolo=PR9", "DataNome=0"}},
      {"EFQW a marker",
       {efqwMarcador, dpqw, scqw, atqw},
       {"Nome=VELHA LTDA", "Fantasia=VELHA", "Ibge=3304557", "Federal=6001", "Email=c@d.e", "Baixa=20240505",
        "Junta=20150301", "Tipo=0", "Chancela=DPCH", "Protocolo=", "DataNome=0"}},
      {"ATQW alone",
       {atqw},
       {"Nome=AT", "Fantasia=", "Ibge=", "Federal=", "Email=at@x", "Baixa=20240505", "Junta=0", "Tipo=0",
        "Chancela=", "Protocolo=", "DataNome=0"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TDados d;
    for (const auto& l : c.leitores) l(*tarefa_, d);
    EXPECT_EQ(campos(d), c.esperado);
  }
}

TEST_F(OrigensSincronizacaoDb, AFieldAlreadyFilledStaysEvenWhenBlank) {
  empresaEFQW();
  TDados d;
  d.Nome = "  ";
  d.DataBaixa = 20200101;
  d.SistemaOrigem = SistemaCadastro::DPQW;
  d.Grupo = "X";
  d.CodigoEmpresa = 3;
  tarefa_->lerDadosIniciais(SistemaCadastro::EFQW, "G1", "15", d);
  EXPECT_EQ(d.Nome, "  ");
  EXPECT_EQ(d.DataBaixa, 20200101u);
  EXPECT_EQ(d.NomeFantasia, "NOVA");
  EXPECT_EQ(d.SistemaOrigem, SistemaCadastro::DPQW);
  EXPECT_EQ(d.Grupo, "X");
  EXPECT_EQ(d.CodigoEmpresa, 3);
}

TEST_F(OrigensSincronizacaoDb, ReadersThatReadNothingLeaveTheRecordAndFolders) {
  empresaEFQW();
  std::filesystem::create_directories(local("S\\EFQW\\G1\\99"));
  const struct {
    const char* base;
    const char* codigo;
  } casos[] = {{"NENHUM*RESULTADO", "15"},
               {"MAIS*DE*1*RESULTADO", "15"},
               {"", "15"},
               {"..", "15"},
               {"G1", "abc"},
               {"G1", "..\\15"},
               {"G1", "99"},
               {"G9", "15"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.base) + "/" + c.codigo);
    TDados d;
    tarefa_->lerDadosIniciais(SistemaCadastro::EFQW, c.base, c.codigo, d);
    EXPECT_EQ(d.Nome, "");
    EXPECT_EQ(d.TipoOrgaoRegistro, "");
  }
  // The marker left the folders as they were; ATQW sets only the main one.
  const VARIAVEISGLOBAIS::ContextoPastas guarda;
  VARIAVEISGLOBAIS::DiretorioSecundario = "/antes/";
  TDados d;
  tarefa_->lerDadosIniciais(SistemaCadastro::EFQW, "NENHUM*RESULTADO", "15", d);
  EXPECT_EQ(VARIAVEISGLOBAIS::DiretorioSecundario, "/antes/");
  gravar(m().TBEmpresasATQW, "S\\ATQW\\A1", {{"Codigo", 2}, {"Nome", "AT"}});
  tarefa_->lerDadosIniciais(SistemaCadastro::ATQW, "A1", "2", d);
  EXPECT_EQ(d.Nome, "AT");
  EXPECT_EQ(VARIAVEISGLOBAIS::DiretorioSecundario, "/antes/");
  EXPECT_EQ(VARIAVEISGLOBAIS::DiretorioPrincipal, local("S\\ATQW\\A1").string() + "/");
}

}  // namespace
