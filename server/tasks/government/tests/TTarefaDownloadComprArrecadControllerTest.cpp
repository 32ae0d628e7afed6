// The payment-receipt task's settings, company lists, open-guide window and
// result files, against records written through the record engine.
#include "server/tasks/government/TTarefaDownloadComprArrecadController.h"

#include <gtest/gtest.h>

#include "qwvcl/util/Datas.h"
#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/model/TSistema.h"
#include "server/persistence/TPersisteSistema.h"
#include "server/tasks/government/SubsistemaGoverno.h"
#include "server/tasks/government/tests/ComprovantesTeste.h"

using namespace comprovantes_teste;
namespace fs = std::filesystem;

namespace {

// Checks the payment-receipt task from its form fields to its result files, working on the
// fixture's shared task, tables and clock. A test writes field values or table rows, lets the task
// read its system and folders, then compares the list, search window or message it produced, often
// together with the exact log text. State stays on the task between calls, so tests that go
// through several cases clear the log, the dates or the error message themselves. The last test
// runs the whole task through Executar, where the others call its steps directly.
class ComprovantesTarefaDb : public ComprovantesDb {};

// A fresh controller is enough for the field definitions, while the parsing cases go through the
// fixture's task, where campo supplies the submitted lines of a field.
TEST_F(ComprovantesTarefaDb, FormFieldsAndTheSettingsReadFromThem) {
  TTarefaDownloadComprArrecadController t;
  ASSERT_EQ(t.getCampos().count(), 2);
  const TCampoDef& combo = t.getCampos().get(0)->getDefinicao();
  EXPECT_EQ(combo.getNome(), "comboSistemas");
  EXPECT_EQ(combo.getTipo(), tcCombo);
  EXPECT_TRUE(combo.getRequerido());
  // The visible systems of the list, in its order.
  const auto todos = TPersisteSistema().getSistemas();
  std::vector<std::pair<int, std::string>> visiveis, opcoes;
  for (int i = 0; i < todos->count(); ++i)
    if (todos->get(i)->getVisivel()) visiveis.emplace_back(todos->get(i)->getId(), todos->get(i)->getNome());
  for (int i = 0; i < combo.getOpcoes().count(); ++i)
    opcoes.emplace_back(combo.getOpcoes().get(i)->getIndiceOpcao(), combo.getOpcoes().get(i)->getTexto());
  EXPECT_EQ(opcoes, visiveis);
  // At least one system must be hidden, otherwise the comparison above would pass even if the
  // combo ignored getVisivel.
  EXPECT_LT(visiveis.size(), static_cast<std::size_t>(todos->count()));
  const TCampoDef& check = t.getCampos().get(1)->getDefinicao();
  EXPECT_EQ(check.getNome(), "checkProcessoSerpro");
  EXPECT_EQ(check.getTipo(), tcCheck);
  EXPECT_FALSE(check.getRequerido());

  // The lines of a field are joined and their breaks dropped before the text is cut at '-': "DP"
  // and "QW\r\n-x" give "DPQW". Only that exact, upper-case text selects tsDPQW. An empty field,
  // another system or a trailing blank falls back to tsEFQW.
  const struct {
    std::vector<std::string> sistema;
    TipoSistema esperado;
  } sistemasCasos[] = {
      {{"DPQW-Folha de Pagamento"}, tsDPQW},
      {{"DP", "QW\r\n-x"}, tsDPQW},
      {{"DPQW"}, tsDPQW},
      {{"DPQW - Folha"}, tsEFQW},  // the text before '-' is taken as it is, blank included
      {{"EFQW-Escrita Fiscal"}, tsEFQW},
      {{"ATQW-Contabilidade"}, tsEFQW},
      {{}, tsEFQW},
      {{"dpqw"}, tsEFQW},
  };
  for (const auto& c : sistemasCasos) {
    campo("comboSistemas", c.sistema);
    EXPECT_EQ(tarefa_->lerSistema(), c.esperado);
  }
  // Only the joined text "TRUE" switches the Serpro mode on. The comparison is case-sensitive, so
  // "True" counts as off, and so does a field without lines.
  const struct {
    std::vector<std::string> valores;
    bool serpro;
  } modos[] = {{{"TRUE"}, true}, {{"TR", "UE\r\n"}, true}, {{"True"}, false}, {{"FALSE"}, false}, {{}, false}};
  for (const auto& c : modos) {
    campo("checkProcessoSerpro", c.valores);
    EXPECT_EQ(tarefa_->modoSerpro(), c.serpro);
  }
  EXPECT_EQ(siglaTipoSistema(tsEFQW), "EFQW");
  EXPECT_EQ(siglaTipoSistema(tsDPQW), "DPQW");
  // A number outside the two systems gives an empty sigla instead of defaulting to one of them.
  EXPECT_EQ(siglaTipoSistema(static_cast<TipoSistema>(7)), "");
}

TEST_F(ComprovantesTarefaDb, TheGovernmentSubsystemRegistersTheKind) {
  // The creators are emptied first so that only the subsystem's own registration can supply kind
  // 10014, and again at the end so that they do not reach a later test.
  removerCriadoresTarefas();
  criarSubsistemaGoverno()->registrarTarefas();
  const auto t = criarControllerPorTipo(10014);
  // dynamic_cast also gives null for a null pointer, so an unregistered kind fails here just as a
  // wrong class does.
  EXPECT_NE(dynamic_cast<TTarefaDownloadComprArrecadController*>(t.get()), nullptr);
  removerCriadoresTarefas();
}

// API mode: the registry's flag and inscription decide; a CEI company goes
// with its responsible person's CPF (EFQW keeps it in CPFResponsavel).
TEST_F(ComprovantesTarefaDb, TheApiModeListComesFromTheRegistry) {
  struct Empresa {
    int codigo;
    const char* inscricao;
    int permite;
    const char* cpf;
  };
  for (const std::string sigla : {"EFQW", "DPQW"}) {
    SCOPED_TRACE(sigla);
    sql("DELETE FROM tb_log");
    const bool efqw = sigla == "EFQW";
    // One row for each outcome, with code 4 first to show that the list is sorted by code. Company
    // 2 has the flag off, 3 has no inscription, and 5 has a 12-digit CEI without a CPF. That
    // leaves 1 (CNPJ), 4 (CEI with its CPF) and 6 (an 11-digit CPF).
    const Empresa empresas[] = {
        {4, "123456789012", 1, "52998224725"},
        {1, "11222333000181", 1, ""},
        {2, "11222333000181", 0, ""},
        {3, "", 1, ""},
        {5, "987654321098", 1, ""},
        {6, "52998224725", 1, ""},
    };
    std::vector<std::function<void(QWDataSource&)>> registros;
    for (const auto& e : empresas) {
      // The row is captured by value because inserir calls these functions after the loop variable
      // e is gone. The field names differ between the two systems, hence the choices on efqw.
      registros.push_back([&, e](QWDataSource& ds) {
        ds.SV("Codigo", e.codigo);
        ds.SV(efqw ? "CNPJ" : "InscricaoFederal", e.inscricao);
        ds.SV("PermiteCobrancaSerpro", e.permite);
        ds.SV(efqw ? "CPFResponsavel" : "CpfResp", e.cpf);
      });
    }
    inserir(sigla, efqw ? dm_.TBEmpresasEFQW : dm_.TBEmpresasDPQW, 0, registros);
    campo("comboSistemas", {sigla});
    // The system is taken from the field before the folders are set and the list is loaded, so
    // that the second pass works on DPQW and not on what the first one left.
    tarefa_->sistemaAtual = tarefa_->lerSistema();
    tarefa_->definirPastasEmpresa();
    tarefa_->carregarListaEmpresas();
    const auto& lista = tarefa_->getListaEmpresas();
    // A fatal assertion, since the lines below index the list up to 2.
    ASSERT_EQ(lista.size(), 3u);
    EXPECT_EQ(lista[0].first, "1");
    EXPECT_EQ(lista[0].second.inscricaoEmpresa, "11222333000181");
    EXPECT_TRUE(lista[0].second.permiteCobrancaSerpro);
    EXPECT_EQ(lista[0].second.cpfResponsavel, "");
    EXPECT_EQ(lista[1].first, "4");
    EXPECT_EQ(lista[1].second.cpfResponsavel, "52998224725");
    EXPECT_EQ(lista[1].second.inscricaoCertificado, "");
    EXPECT_EQ(lista[2].first, "6");
    // The skipped companies 3 and 5 are logged before the count. Company 2, whose flag is off,
    // leaves no line at all.
    EXPECT_EQ(logs(10002), (std::vector<std::string>{
                               "Empresa 3 sem inscri\u00e7\u00e3o cadastrada - ignorada no processo Serpro.",
                               "Empresa 5 (CEI) sem CPF do respons\u00e1vel - ignorada no processo Serpro.",
                               "Lista de empresas carregada: 3 (origem: Cadastro Empresas/Serpro).",
                               "Lista de Empresas: 1\r\n4\r\n6\r\n",
                           }));
  }
}

// Portal mode: the certificate entries decide; one without a registry record
// or inscription is dropped without a word.
TEST_F(ComprovantesTarefaDb, ThePortalModeListComesFromTheCertificateEntries) {
  campo("checkProcessoSerpro", {"FALSE"});
  // Company 4 has no Serpro permission, 2 has it, and 8 has no inscription. The flag is carried
  // into the list but does not filter in this mode, so 4 stays.
  inserir("EFQW", dm_.TBEmpresasEFQW, 0,
          {[](QWDataSource& ds) {
             ds.SV("Codigo", 4);
             ds.SV("CNPJ", "123456789012");
             ds.SV("CPFResponsavel", "52998224725");
           },
           [](QWDataSource& ds) {
             ds.SV("Codigo", 2);
             ds.SV("CNPJ", "11222333000181");
             ds.SV("PermiteCobrancaSerpro", 1);
           },
           [](QWDataSource& ds) { ds.SV("Codigo", 8); }});
  std::vector<std::function<void(QWDataSource&)>> certificados;
  // Code 9 has no company record and 8 has no inscription, so both drop out. 4 comes before 2
  // here, yet the list must come back as 2, 4.
  for (int codigo : {9, 4, 2, 8}) {
    certificados.push_back([codigo](QWDataSource& ds) {
      ds.SV("CodEmpresa", codigo);
      // The code becomes the last digit, which ties a certificate to its company: code 2 gives
      // 99888777000162.
      ds.SV("InscricaoCertificado", "9988877700016" + std::to_string(codigo));
    });
  }
  inserir("EFQW", dm_.TBConfCertificadosWindows, 0, certificados);
  tarefa_->definirPastasEmpresa();
  tarefa_->carregarListaEmpresas();
  const auto& lista = tarefa_->getListaEmpresas();
  ASSERT_EQ(lista.size(), 2u);
  EXPECT_EQ(lista[0].first, "2");
  EXPECT_EQ(lista[0].second.inscricaoCertificado, "99888777000162");
  EXPECT_TRUE(lista[0].second.permiteCobrancaSerpro);
  EXPECT_EQ(lista[1].first, "4");
  EXPECT_EQ(lista[1].second.cpfResponsavel, "52998224725");
  EXPECT_FALSE(lista[1].second.permiteCobrancaSerpro);
  EXPECT_EQ(logs(10002), (std::vector<std::string>{
                             "Lista de empresas carregada: 2 (origem: Configura\u00e7\u00e3o Certificados).",
                             "Lista de Empresas: 2\r\n4\r\n",
                         }));
}

// Open guides of company 7 and the search window of the first one.
TEST_F(ComprovantesTarefaDb, TheOpenGuideWindow) {
  // Builds a guide without Pagamento, which is what keeps it open. The tax number matters because
  // EFQW leaves some of them out.
  auto aberta = [](int emissao, int vencimento, int imposto) {
    return guia([=](QWDataSource& ds) {
      ds.SV("DataEmissao", DataStr(emissao));
      ds.SV("Vencimento", DataStr(vencimento));
      ds.SV("Imposto", imposto);
    });
  };
  // EFQW 2024: a paid guide, one of another company, one due too long ago,
  // then the first open one; 2023 has one too.
  inserir("EFQW", dm_.TBGuiasEFQW, 2024,
          {guia([](QWDataSource& ds) {
             ds.SV("DataEmissao", DataStr(20240101));
             ds.SV("Vencimento", DataStr(20240320));
             ds.SV("Pagamento", DataStr(20240310));
           }),
           [](QWDataSource& ds) {
             ds.SV("CodEmpresa", 8);
             ds.SV("DataEmissao", DataStr(20240102));
             ds.SV("Vencimento", DataStr(20240320));
           },
           aberta(20231001, 20231215, 1), aberta(20240315, 20240420, 1), aberta(20240316, 20240420, 1)});
  inserir("DPQW", dm_.TBGuiasDPQW, 2024, {aberta(20240315, 20240420, 11)});

  pastasEmpresa7();
  ASSERT_TRUE(tarefa_->possuiGuiaEmAberto());
  // The start is 30 days before the issue date of the first open guide: 15/03/2024 gives
  // 14/02/2024. The guide of 16/03 does not count, nor does the one due on 15/12/2023.
  EXPECT_EQ(tarefa_->DataIni, "20240214");
  EXPECT_EQ(tarefa_->DataFim, "20240613");
  pastasEmpresa7("DPQW");
  ASSERT_TRUE(tarefa_->possuiGuiaEmAberto());
  // In DPQW the window starts on the issue date itself, without the 30 days, and tax 11 counts as
  // open, although EFQW excludes it below.
  EXPECT_EQ(tarefa_->DataIni, "20240315");
  EXPECT_EQ(tarefa_->DataFim, "20240613");

  // Only municipal and state taxes open: no open guide in EFQW.
  fs::remove_all(grupo("EFQW"));
  inserir("EFQW", dm_.TBGuiasEFQW, 2024,
          {aberta(20240301, 20240420, 7), aberta(20240302, 20240420, 8), aberta(20240303, 20240420, 9),
           aberta(20240304, 20240420, 11)});
  pastasEmpresa7();
  // Cleared so that the dates of the DPQW call cannot pass for a result. When no guide is open,
  // the start stays empty.
  tarefa_->DataIni = tarefa_->DataFim = "";
  EXPECT_FALSE(tarefa_->possuiGuiaEmAberto());
  EXPECT_EQ(tarefa_->DataIni, "");

  // In February last year's file is read too, without the tax exclusions,
  // and its guide's own issue date starts the window.
  inserir("EFQW", dm_.TBGuiasEFQW, 2023, {aberta(20231220, 20240120, 7)});
  // With the clock at 15/02/2024 the 2023 guide is found although its tax 7 was excluded above.
  // The window runs from its issue date, 20/12/2023, to 19/03/2024, 33 days after the clock's day.
  RelogioTeste fevereiro(momento(2024, 2, 15));
  tarefa_->setRelogio(fevereiro);
  ASSERT_TRUE(tarefa_->possuiGuiaEmAberto());
  EXPECT_EQ(tarefa_->DataIni, "20231220");
  EXPECT_EQ(tarefa_->DataFim, "20240319");
  // Back on the fixture's clock the same files give no open guide, so last year's file counted
  // only because of the February date.
  tarefa_->setRelogio(relogio_);
  EXPECT_FALSE(tarefa_->possuiGuiaEmAberto());
}

TEST_F(ComprovantesTarefaDb, TheResultFilesInTheirOrder) {
  pastasEmpresa7();
  // The "Retorno Vazio" message prints these two dates as dd/mm/yyyy.
  tarefa_->DataIni = "20240214";
  tarefa_->DataFim = "20240613";
  const struct {
    std::vector<std::pair<const char*, const char*>> arquivos;
    bool resultado;
    const char* mensagem;
    std::vector<const char*> restam;
  } casos[] = {
      {{}, true, "", {}},
      {{{"Erro.txt", "Falha: \xE9poca\r\nlinha 2"}, {"NenhumComprovantes.txt", ""}},
       false,
       "N\u00e3o foi localizado nenhuma arrecada\u00e7\u00e3o no per\u00edodo informado.",
       {"Erro.txt"}},
      {{{"acesso_invalido.txt", ""}, {"MAISDE10COMPROVANTES.TXT", ""}},
       false,
       "N\u00e3o \u00e9 poss\u00edvel baixar mais de 10 comprovantes.",
       {"acesso_invalido.txt"}},
      {{{"acesso_invalido.txt", ""}},
       false,
       "N\u00e3o foi poss\u00edvel realizar o acesso ao site, tente novamente mais tarde. Portal E-cac recomenda "
       "realizar acessos automatizados ap\u00f3s as 18 horas.",
       {}},
      {{{"Erro.txt", "Falha: \xE9poca\r\nlinha 2"}, {"RetornoErro.txt", "x"}},
       false,
       "Falha: \u00e9poca\r\nlinha 2\r\n",
       {"RetornoErro.txt"}},
      {{{"RetornoErro.txt", "NAO AUTORIZADA NO PORTAL ECAC PARA O CONTRIBUINTE - Retorno Vazio"}},
       false,
       "Acesso negado. O autor do pedido de dados de n\u00e3o tem procura\u00e7\u00e3o autorizada no portal ecac "
       "para o contribuinte.",
       {}},
      {{{"RetornoErro.txt", "\xEF\xBB\xBFRetorno Vazio"}},
       false,
       "Retorno Vazio. O Site n\u00e3o retornou nenhum documento dentro dos par\u00e2metros utilizados. Datas: "
       "14/02/2024 e 13/06/2024.",
       {}},
      {{{"RetornoErro.txt", "autorizada no portal ecac para o contribuinte"}},
       false,
       "autorizada no portal ecac para o contribuinte\r\n",
       {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mensagem);
    // Starts from an empty folder, since a file left by the previous case would change which
    // message wins.
    fs::remove_all(processo());
    fs::create_directories(processo());
    for (const auto& [nome, texto] : c.arquivos) gravar(processo() / nome, texto);
    tarefa_->MensagemErro = "";
    EXPECT_EQ(tarefa_->arquivoFoiBaixado(), c.resultado);
    EXPECT_EQ(tarefa_->MensagemErro, c.mensagem);
    std::vector<std::string> restam;
    // Directory order is unspecified, but no case leaves more than one file, so the comparison
    // needs no sorting.
    for (const auto& e : fs::directory_iterator(processo()))
      if (e.is_regular_file()) restam.push_back(e.path().filename().string());
    EXPECT_EQ(restam, std::vector<std::string>(c.restam.begin(), c.restam.end()));
  }
}

// A base from the client that is not one plain folder name ends the run
// before any folder or helper.
TEST_F(ComprovantesTarefaDb, AWorkGroupThatIsNoPlainNameEndsTheRun) {
  tarefa_->setBase("..\\G");
  tarefa_->setId(41);
  // The refusal still goes through the normal start and end of a run: the reason is logged as an
  // error and sent as a message, and both the start and finish lines are written.
  tarefa_->Executar();
  EXPECT_EQ(logs(10001), std::vector<std::string>{"Grupo inv\u00e1lido: ..\\G"});
  EXPECT_EQ(mensagens(), std::vector<std::string>{"Grupo inv\u00e1lido: ..\\G"});
  EXPECT_EQ(logs(10002), (std::vector<std::string>{
                             "A tarefa 41 - Comprovantes de arrecada\u00e7\u00e3o foi iniciada.",
                             "A tarefa 41 - Comprovantes de arrecada\u00e7\u00e3o foi finalizada.",
                         }));
  // No time passed on the clock, so the task ended without waiting for a helper.
  EXPECT_EQ(relogio_.decorrido, std::chrono::milliseconds(0));
  EXPECT_FALSE(fs::exists(unidadeC() / "QWSFTW" / "EFQW" / "G"));
}

}  // namespace
