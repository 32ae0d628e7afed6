// The DCTFWeb guide download task over the payment-receipt fixture (systems
// folder C:\QWSFTW\, work group G1 of DPQW). The communicator is played by
// the test: at every pause of the clock it answers a new "Parametros.json"
// with the files the case asks for.
#include "server/tasks/government/TTarefaDownloadGuiasDCTFWeb.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "platform/base/Cp1252.h"
#include "platform/base/Utf8.h"
#include "platform/testing/Files.h"
#include "platform/testing/Processes.h"
#include "qwvcl/util/Datas.h"
#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/tasks/government/SubsistemaGoverno.h"
#include "server/tasks/government/tests/ComprovantesTeste.h"

using namespace comprovantes_teste;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The order matters: pdfs() pairs these by index with the contents "guia", "recibo" and
// "relatorio", so swapping two names here would make the content checks on the filed copies fail.
const char* const kPdfs[] = {"DocumentoArrecadacao.pdf", "ReciboTransmissao.pdf", "RelatorioDeclaracao.pdf"};

// Everything runs on one thread. The task under test sleeps on relogio_, and the clock's sleep
// hook calls comunicador(), which looks for a request and writes the answer files before the task
// polls again. Tests set `resposta` first, run the task, then read pedidos_ and modos_ to see what
// was asked.
class DCTFWebDb : public ComprovantesDb {
 protected:
  // A TDateTime counts in days, so 5.0 / 1440 adds five minutes and the default start is 09:05 on
  // 15 March 2024. The stamp pattern in the filing test depends on this hour.
  explicit DCTFWebDb(plat::TDateTime inicio = momento(2024, 3, 15, 9) + 5.0 / 1440) : ComprovantesDb(inicio) {
    // The scheduled execution and the task carry the same id, 34, which also shows up in the
    // failure message as '34 - Download Guias DCTFWeb - SERPRO'.
    execucaoAgendada(34, 1);
    t_.setId(34);
    t_.setIdHistoricoAgendamento(56);
    t_.setDescricao("Download Guias DCTFWeb - SERPRO");
    t_.getSistema().setSigla("dpqw");
    t_.setBase("G1");
    t_.setRelogio(relogio_);
    gravar(unidadeC() / "certs" / "escritorio.pfx", "pfx");
    // These values form a complete, usable configuration, so a test that wants a settings check to
    // fail must first clear them. The certificate path names the .pfx written just above.
    serpconf("11222333000181", "senha", "chave-api", "segredo-api", "C:\\certs\\escritorio.pfx");
    // The hook is bound to this fixture. Tests that control the communicator's files themselves
    // set it to nullptr, otherwise an answer could be written in the middle of a timed wait.
    relogio_.aoDormir = [this] { comunicador(); };
  }

  // As the cases below show, opcao 1 enables the company, 2 keeps it out and 0 leaves the decision
  // to the group default. The default inscription is the one the requests and file names are
  // compared with.
  void empresa(int codigo, int opcao, const std::string& inscricao = "99888777000166") {
    inserir("DPQW", dm_.TBEmpresasDPQW, 0, {[=](QWDataSource& ds) {
              ds.SV("Codigo", codigo);
              ds.SV("InscricaoFederal", inscricao);
              ds.SV("GuiaDCTFWebAutomaticoVORNSERPRO", opcao);
            }});
  }
  // An unpaid guide (imposto 11: INSS/e-Social).
  void guia(int ano, int codigo, int referencia, int vencimento, int imposto = 11, int recolhimento = 1) {
    // The year goes to the table as well as into the dates, so a guide of last year has to be
    // inserted with that year, as the February test does with 2023.
    inserir("DPQW", dm_.TBGuiasDPQW, ano, {[=](QWDataSource& ds) {
              ds.SV("CodEmpresa", codigo);
              ds.SV("Imposto", imposto);
              ds.SV("CodRecolhimento", recolhimento);
              // A reference of 0 leaves the field unset instead of storing a zero date. That is
              // how the failing-company test gets a guide for which no competence can be derived.
              if (referencia != 0) ds.SV("Referencia", DataStr(referencia));
              ds.SV("Vencimento", DataStr(vencimento));
            }});
  }
  // Company 7 is the default because most tests use it. The last folder, PROCESSANDO, is the one
  // removed after the company; its parent remains.
  fs::path trabalho(int codigo = 7) const {
    return grupo("DPQW") / std::to_string(codigo) / "DCTFWEB_SERPRO_VORN" / "PROCESSANDO";
  }
  // The row is the one with cod_empresa = 1, whatever company codes a test registers. 10004 means
  // finished and 10005 failed.
  int status() { return sql("SELECT id_status FROM tb_tarefa_execucao WHERE cod_empresa = 1")[0][0].asInt(); }
  // The messages without the company folder the first one of a company names.
  std::vector<std::string> textos() {
    std::vector<std::string> r;
    for (std::string m : mensagens()) {
      // The folder line is cut up to and including its line break. Without a break, find gives
      // npos, npos + 1 wraps to 0 and substr(0) keeps the message whole.
      if (m.rfind("Diret\u00f3rio: ", 0) == 0) m = m.substr(m.find('\n') + 1);
      r.push_back(m);
    }
    return r;
  }
  std::vector<std::string> linhasGuiaDCTF() {
    std::vector<std::string> r;
    // This is shared state: the group folder, with its closing slash, is set before the table is
    // opened and stays set after the method returns.
    vg.DiretorioPrincipal = grupo("DPQW").string() + "/";
    QWDataSource ds("DSLeitura");
    ds.SetTabela(&dm_.TBRetornoGuiasDCTFWeb);
    ds.Open(true);
    // One row becomes one string in the order company, competence, guide, report, receipt, for
    // example 7|01/2024|guide.pdf|report.pdf|receipt.pdf. A table without rows gives an empty
    // vector.
    for (ds.First(); !ds.Eof(); ds.Next())
      r.push_back(ds.GT("CodEmpresa") + "|" + ds.GT("Competencia") + "|" + ds.GT("ArquivoGuia") + "|" +
                  ds.GT("ArquivoDemonstrativo") + "|" + ds.GT("ArquivoRecibo"));
    ds.Close();
    return r;
  }

  // The stand-in communicator: each new request is noted and answered with
  // the files `resposta` gives for its sub-service.
  void comunicador() {
    // The folder follows the company being processed, so the answer lands where the task is
    // waiting for it.
    const fs::path arquivo = trabalho(codigoAtual()) / "Parametros.json";
    if (!fs::exists(arquivo)) {
      // Forgetting the last text when the file is gone lets a later request with identical content
      // count as new. Without this it would be neither noted nor answered.
      ultimo_.clear();
      return;
    }
    const std::string texto = vorn_test::readText(arquivo);
    // The hook runs at each sleep while the request may still be lying there. Comparing the text
    // keeps one request from being counted again at later polls.
    if (texto == ultimo_) return;
    ultimo_ = texto;
    // The request is written in Windows-1252 while the JSON parser expects UTF-8, hence the
    // conversion. ordered_json keeps the keys in file order, which the check on the first key
    // needs.
    pedidos_.push_back(nlohmann::ordered_json::parse(plat::cp1252::toUtf8(texto)));
    // The permissions are taken now because the work folder is deleted before the test can look at
    // them.
    modos_.push_back(fs::status(arquivo).permissions());
    // With no answer function set, the request is still recorded and the task sees a communicator
    // that produces nothing.
    if (resposta) {
      for (const auto& [nome, conteudo] : resposta(pedidos_.back()["sub_servico"].get<std::string>()))
        gravar(trabalho(codigoAtual()) / nome, conteudo);
    }
  }
  // CodigoEmpresa is empty until a company has been chosen; 7 then matches the default of
  // trabalho(). A code that does not begin with a number would make stoi throw.
  int codigoAtual() const { return t_.CodigoEmpresa.empty() ? 7 : std::stoi(t_.CodigoEmpresa); }
  // Three different contents let a test tell which source file ended up under which new name.
  static std::vector<std::pair<std::string, std::string>> pdfs() {
    return {{kPdfs[0], "guia"}, {kPdfs[1], "recibo"}, {kPdfs[2], "relatorio"}};
  }

  TTarefaDownloadGuiasDCTFWeb t_;
  // It receives the sub-service name and returns pairs of file name and content. Lambdas stored
  // here that capture by reference must not be called after their captured variables are gone.
  std::function<std::vector<std::pair<std::string, std::string>>(const std::string&)> resposta;
  std::string ultimo_;
  std::vector<nlohmann::ordered_json> pedidos_;
  std::vector<fs::perms> modos_;
};

TEST_F(DCTFWebDb, TheGovernmentSubsystemRegistersTheKind) {
  // The registry of creators outlives a single test, so it is emptied before, to prove that this
  // registration alone supplies type 10024, and again at the end to leave nothing behind.
  removerCriadoresTarefas();
  criarSubsistemaGoverno()->registrarTarefas();
  const auto t = criarControllerPorTipo(10024);
  EXPECT_NE(dynamic_cast<TTarefaDownloadGuiasDCTFWeb*>(t.get()), nullptr);
  removerCriadoresTarefas();
}

// Option 0 takes the group default from the 8th line of __CONFGERAL.QD; the
// companies come in code order with the inscription of the registry.
TEST_F(DCTFWebDb, TheEnabledCompanies) {
  // The insertion order 9, 7, 8 differs from the code order on purpose; the expected {"7", "9"}
  // therefore proves the sorting.
  empresa(9, 1, "11111111000191");
  empresa(7, 0);
  empresa(8, 2);
  // Company 9 is enabled by its own option and 8 is out by its own, so the file can change the
  // result for 7 alone. In these cases a "1" on the 8th line lets it in, while a missing file, a
  // file of 7 lines, "sim" and "2" leave it out.
  const struct {
    const char* confGeral;
    std::vector<std::string> codigos;
  } casos[] = {
      {nullptr, {"9"}},
      {"0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n", {"9"}},  // 7 lines
      {"0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n", {"7", "9"}},
      {"0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\nsim\r\n", {"9"}},
      {"0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n2\r\n", {"9"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.confGeral == nullptr ? "no file" : c.confGeral);
    fs::remove(grupo("DPQW") / "__CONFGERAL.QD");
    // The name is in lower case here and in upper case in the next test, and both are found, so
    // the lookup must not depend on the case of the file name.
    if (c.confGeral != nullptr) gravar(grupo("DPQW") / "__confgeral.qd", c.confGeral);
    t_.carregarEmpresas();
    std::vector<std::string> codigos;
    for (const auto& [codigo, dados] : t_.ListaEmpProcessar) codigos.push_back(codigo);
    EXPECT_EQ(codigos, c.codigos);
  }
  // Code 9 sorts last in the expected lists, so the last entry is the one inserted with
  // inscription 11111111000191.
  EXPECT_EQ(t_.ListaEmpProcessar.back().second.inscricaoEmpresa, "11111111000191");
}

// A guide of January 2024 fetched and filed; a second unpaid guide of that
// competence is already fetched.
TEST_F(DCTFWebDb, AGuideIsFetchedFiledAndRecorded) {
  empresa(7, 0);
  gravar(grupo("DPQW") / "__CONFGERAL.QD", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n");
  guia(2024, 7, 20240115, 20240220, 11, 1);
  // Same company and competence as the guide above, with another CodRecolhimento. It must cause no
  // further request, merely the notice that the competence is already fetched.
  guia(2024, 7, 20240131, 20240220, 11, 2);
  // The PDFs appear at the last of the three sub-services, so the first two runs end without files
  // and the task must still go on to the next one.
  resposta = [](const std::string& sub) {
    return sub == "ConsultaRelatorio" ? pdfs() : std::vector<std::pair<std::string, std::string>>{};
  };
  t_.Executar();
  EXPECT_EQ(logs(10001), std::vector<std::string>{});
  EXPECT_EQ(status(), 10004);
  EXPECT_EQ(textos(), (std::vector<std::string>{
                          "Download dos arquivos da DCTFWeb da compet\u00eancia '01/2024', conclu\u00eddo com sucesso.",
                          "Guia DCTFWeb da compet\u00eancia '01/2024', j\u00e1 foi baixada.",
                      }));
  // An ASSERT, because the loop below indexes three entries. Three requests for two guides also
  // shows that the second guide asked for nothing.
  ASSERT_EQ(pedidos_.size(), 3u);
  const char* subServicos[] = {"GerarDocumento", "ConsultaRecibo", "ConsultaRelatorio"};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& p = pedidos_[i];
    EXPECT_EQ(p["local_processo"], "C:\\QWSFTW\\DPQW\\G1\\7\\DCTFWEB_SERPRO_VORN\\PROCESSANDO\\");
    EXPECT_EQ(p["inscricao_contratante"], "11222333000181");
    EXPECT_EQ(p["inscricao_autor_pedido"], "11222333000181");
    EXPECT_EQ(p["inscricao_contribuinte"], "99888777000166");
    EXPECT_EQ(p["caminho_certificado_pfx"], "C:\\certs\\escritorio.pfx");
    EXPECT_EQ(p["servico"], "DCTFWEB");
    EXPECT_EQ(p["sub_servico"], subServicos[i]);
    EXPECT_EQ(p["nome_arquivo_dados"], "dados.txt");
    EXPECT_EQ(p["periodo_apuracao"], "202401");
    // Values that do not apply are sent as the text "null", not as a JSON null; the two dates
    // further down are sent as "--".
    EXPECT_EQ(p["data_consolidacao"], "null");
    EXPECT_EQ(p["ano_consulta"], "null");
    EXPECT_EQ(p["numero_identificador"], "01");
    EXPECT_EQ(p["data_inicial"], "--");
    EXPECT_EQ(p["data_final"], "--");
    EXPECT_EQ(p["categoria_declaracao"], "GERAL_MENSAL");
    EXPECT_EQ(p["nome_arq_xml_dctfweb"], "XmlDeclaracao.xml");
    EXPECT_EQ(p["ambiente"], "Producao");
    // Seventeen keys are compared by value above. The total of 20 catches a field added or dropped
    // among the rest.
    EXPECT_EQ(p.size(), 20u);
    EXPECT_EQ(p.begin().key(), "local_processo");
    // The request file must be readable and writable by its owner and by nobody else.
    EXPECT_EQ(modos_[i], fs::perms::owner_read | fs::perms::owner_write);
  }
  // The files of the competence folder, stamped anew per name.
  const fs::path competencia = grupo("DPQW") / "ESOCIAL" / "01_2024";
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(competencia)) nomes.push_back(e.path().filename().string());
  // A directory iterator gives no fixed order. After sorting, the names that begin with the year
  // come before "DeclaracaoCompleta", and with equal stamps DocumentoArrecadacao precedes
  // ReciboTransmissao, so the indexes 0, 1 and 2 are guide, receipt and report.
  std::sort(nomes.begin(), nomes.end());
  ASSERT_EQ(nomes.size(), 3u);
  // The run starts at 09:05 and its polls move the test clock, so minutes 05 to 09 are accepted
  // with any second.
  const std::string carimbo = "2024_03_15_09_0[5-9]_[0-5][0-9]";
  EXPECT_TRUE(std::regex_match(nomes[0], std::regex(carimbo + "_7_DocumentoArrecadacao\\.pdf"))) << nomes[0];
  EXPECT_TRUE(std::regex_match(nomes[1], std::regex(carimbo + "_7_ReciboTransmissao\\.pdf"))) << nomes[1];
  EXPECT_TRUE(
      std::regex_match(nomes[2], std::regex("DeclaracaoCompleta_99888777000166_012024_" + carimbo + "_7\\.pdf")))
      << nomes[2];
  EXPECT_EQ(vorn_test::readText(competencia / nomes[0]), "guia");
  EXPECT_EQ(vorn_test::readText(competencia / nomes[2]), "relatorio");
  // The record holds the new names, not the communicator's, with the report (index 2) before the
  // receipt (index 1).
  EXPECT_EQ(linhasGuiaDCTF(), std::vector<std::string>{"7|01/2024|" + nomes[0] + "|" + nomes[2] + "|" + nomes[1]});
  // The work folder is gone with the company; the secrets never reached a log.
  EXPECT_FALSE(fs::exists(trabalho()));
  EXPECT_TRUE(fs::exists(trabalho().parent_path()));
  // The three strings are the password, key and secret given to serpconf in the constructor,
  // looked for in the text of each log row.
  for (const auto& linha : sql("SELECT mensagem FROM tb_log"))
    for (const char* segredo : {"segredo-api", "chave-api", "senha"})
      EXPECT_EQ(linha[0].asString().find(segredo), std::string::npos) << linha[0].asString();
}

// The answer files of the work folder, as the communicator's runs left them.
TEST_F(DCTFWebDb, TheAnswerFiles) {
  empresa(7, 1);
  guia(2024, 7, 20240115, 20240220);
  using Arquivos = std::vector<std::pair<std::string, std::string>>;
  // Expected reading of the files: Erro.txt wins over RetornoErro.txt, closing line breaks are
  // trimmed ("linha 2\r\n" ends as "linha 2"), and a failed certificate check becomes the
  // credentials message. A return message with "sucesso" in either case is passed on as success,
  // while "Falhou" becomes a notice of type 10002.
  const struct {
    const char* nome;
    Arquivos arquivos;
    std::vector<std::string> mensagens;
    std::vector<int> tipos;  // 10002 error, 10003 success
    std::size_t linhas;
  } casos[] = {
      {"verify",
       {{"Erro.txt", "certificate verify failed"}},
       {"Credenciais inv\u00e1lidas, favor verificar Configura\u00e7\u00f5es do SERPRO."},
       {10002},
       0},
      {"error", {{"Erro.txt", "Tempo esgotado\r\nlinha 2\r\n"}}, {"ERRO: Tempo esgotado\r\nlinha 2"}, {10002}, 0},
      {"error wins", {{"RetornoErro.txt", "x"}, {"Erro.txt", "primeiro"}}, {"ERRO: primeiro"}, {10002}, 0},
      {"return error", {{"RetornoErro.txt", "Negado"}}, {"ERRO: Negado"}, {10002}, 0},
      {"success with pdfs",
       {{"MensagemRetorno.txt", "Processado com sucesso"}},
       {"Processado com sucesso",
        "Download dos arquivos da DCTFWeb da compet\u00eancia '01/2024', conclu\u00eddo com sucesso."},
       {10003, 10003},
       1},
      {"success without pdfs", {{"MensagemRetorno.txt", "SUCESSO parcial"}}, {"SUCESSO parcial"}, {10003}, 0},
      {"notice", {{"MensagemRetorno.txt", "Falhou"}}, {"AVISO: Falhou"}, {10002}, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Messages, competence folder and GUIADCTF files of the previous case are removed, so the same
    // guide counts as not yet fetched and each case starts from the same state.
    sql("DELETE FROM tb_mensagens");
    fs::remove_all(grupo("DPQW") / "ESOCIAL");
    for (const auto& e : fs::directory_iterator(grupo("DPQW")))
      if (plat::utf8::upper(e.path().filename().string()).rfind("GUIADCTF.", 0) == 0) fs::remove(e.path());
    // The case name acts as a switch here: renaming "success with pdfs" in the table would stop
    // the PDFs from being supplied.
    const bool comPdfs = std::string(c.nome) == "success with pdfs";
    resposta = [&](const std::string& sub) {
      // The case's files answer the first sub-service; the later ones get nothing, apart from the
      // PDFs at ConsultaRelatorio in the one case that wants them.
      Arquivos r = sub == "GerarDocumento" ? c.arquivos : Arquivos{};
      if (comPdfs && sub == "ConsultaRelatorio") r = pdfs();
      return r;
    };
    t_.Executar();
    EXPECT_EQ(textos(), c.mensagens);
    std::vector<int> tipos;
    // Ordering by id puts the types in the order the messages were written, so they line up with
    // the expected list.
    for (const auto& l : sql("SELECT tipo_mensagem FROM tb_mensagens ORDER BY id_mensagem"))
      tipos.push_back(l[0].asInt());
    EXPECT_EQ(tipos, c.tipos);
    EXPECT_EQ(linhasGuiaDCTF().size(), c.linhas);
  }
}

// The wait of one run: Erro.txt ends it at the next poll, a communicator that
// never shows up is given 11 polls, one that never ends 151 with a notice.
TEST_F(DCTFWebDb, TheCommunicatorWait) {
  relogio_.aoDormir = nullptr;
  // Executar is not called in this test, so the company code and the work folder it would use are
  // set up by hand.
  t_.CodigoEmpresa = "7";
  t_.criarPastaProcessamento();
  const fs::path w = trabalho();
  // erroEm is the delay after which Erro.txt appears, 0ms meaning it is not scheduled. Polls are
  // one second apart: an error written at 3.5 s is seen at 4 s. The result is false for an error
  // or an endless run, but true when no communicator appeared during the 11 polls.
  const struct {
    const char* nome;
    bool controle;
    bool erroInicial;
    std::chrono::milliseconds erroEm;
    bool resposta;
    std::chrono::seconds duracao;
  } casos[] = {
      {"error while working", true, false, 3500ms, false, 4s},
      {"nothing", false, false, 0ms, true, 11s},
      {"error left before", false, true, 0ms, false, 1s},
      {"never ends", true, false, 0ms, false, 151s},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(w);
    // An empty folder keeps the Controle.txt or Erro.txt of the previous case from deciding this
    // one.
    fs::create_directories(w);
    if (c.controle) gravar(w / "Controle.txt", "");
    if (c.erroInicial) gravar(w / "Erro.txt", "x");
    sql("DELETE FROM tb_log");
    // The clock runs on through the cases, so durations are taken as differences from this point.
    const auto inicio = relogio_.decorrido;
    if (c.erroEm > 0ms) relogio_.em(inicio + c.erroEm, [&] { gravar(w / "Erro.txt", "x"); });
    EXPECT_EQ(t_.aguardarComunicador(), c.resposta);
    EXPECT_EQ(relogio_.decorrido - inicio, c.duracao);
    EXPECT_EQ(logs(10002), std::string(c.nome) == "never ends" ? std::vector<std::string>{"Controle > 150"}
                                                               : std::vector<std::string>{});
  }
  // An Erro.txt left by the first run: the second and third take one poll each.
  fs::remove_all(w);
  fs::create_directories(w);
  gravar(w / "Erro.txt", "x");
  const auto inicio = relogio_.decorrido;
  EXPECT_FALSE(t_.executarComunicador("ConsultaRecibo"));
  EXPECT_FALSE(t_.executarComunicador("ConsultaRelatorio"));
  EXPECT_EQ(relogio_.decorrido - inicio, 2s);
  // With an old error in the folder, neither call leaves a request file behind.
  EXPECT_FALSE(fs::exists(w / "Parametros.json"));
}

// The named communicator is started from the server's folder with the work
// folder, the marker's question first; no running one is ended before.
TEST_F(DCTFWebDb, TheCommunicatorStart) {
  // A unique name keeps process lookups by name from hitting a program of another test running at
  // the same time.
  const std::string nome = vorn_test::uniqueName("Comunicador") + ".exe";
  // The script stands in for the program: it appends its first argument to a file named after
  // itself plus ".inicios", which records both the start and the folder passed. It needs the
  // execute permission set below.
  gravar(servidor() / nome, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.inicios\"\n");
  fs::permissions(servidor() / nome, fs::perms::owner_all);
  configurar("ComunicadorApi=" + nome + "\r\n");
  helpers_.push_back(nome);
  gravar(marcadores() / "TESTANDO_SERPRO.QD", "");
  std::vector<std::string> perguntas;
  // The marker file makes the task ask before starting. The handler notes the question and answers
  // Yes, so the run continues without a dialog.
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest& r) {
    perguntas.push_back(r.text);
    return plat::ui::Yes;
  });
  relogio_.aoDormir = nullptr;
  t_.CodigoEmpresa = "7";
  t_.criarPastaProcessamento();
  t_.executarComunicador("GerarDocumento");
  const std::string pasta = "C:\\QWSFTW\\DPQW\\G1\\7\\DCTFWEB_SERPRO_VORN\\PROCESSANDO\\";
  EXPECT_EQ(perguntas, std::vector<std::string>{"Testando SERPRO, continuar? \r\n" + pasta});
  const fs::path inicios = servidor() / (nome + ".inicios");
  // The started process runs on real time, not on the test clock, so its output has to be awaited
  // before it is read.
  ASSERT_TRUE(vorn_test::eventually([&] { return fs::exists(inicios); }));
  EXPECT_EQ(vorn_test::readText(inicios), pasta + "\n");
}

// On 15 February a guide due in December makes the company eligible; last
// year's file is then walked for any tax, its messages ending in a blank.
class DCTFWebFevereiroDb : public DCTFWebDb {
 protected:
  // A class of its own is needed because the start date is fixed when the fixture is constructed.
  DCTFWebFevereiroDb() : DCTFWebDb(momento(2024, 2, 15)) {}
};

TEST_F(DCTFWebFevereiroDb, LastYearsFileEarlyInTheYear) {
  empresa(7, 1);
  guia(2023, 7, 20231101, 20231220, 11);
  // Its due date of 20 November would not make the company eligible. Once the December guide has
  // done so, this one is fetched as well although its tax is 12 and not 11, which gives the second
  // message and the second row.
  guia(2023, 7, 20231001, 20231120, 12);  // FGTS, due too long ago for the check
  resposta = [](const std::string& sub) {
    return sub == "ConsultaRelatorio" ? pdfs() : std::vector<std::pair<std::string, std::string>>{};
  };
  t_.Executar();
  EXPECT_EQ(textos(), (std::vector<std::string>{
                          "Download dos arquivos da DCTFWeb da compet\u00eancia '11/2023', conclu\u00eddo com sucesso ",
                          "Download dos arquivos da DCTFWeb da compet\u00eancia '10/2023', conclu\u00eddo com sucesso ",
                      }));
  EXPECT_EQ(linhasGuiaDCTF().size(), 2u);
  EXPECT_TRUE(fs::is_directory(grupo("DPQW") / "ESOCIAL" / "11_2023"));
  // A guide due before December alone makes nobody eligible.
  sql("DELETE FROM tb_mensagens");
  // The group folder is rebuilt, which drops the first guides and their records; the company must
  // therefore be inserted again.
  fs::remove_all(grupo("DPQW"));
  fs::create_directories(grupo("DPQW"));
  empresa(7, 1);
  guia(2023, 7, 20231001, 20231110, 11);
  t_.Executar();
  EXPECT_EQ(textos(), std::vector<std::string>{});
  // Two guides with three sub-services each gave 6 requests in the first run; the unchanged count
  // proves the second run sent none.
  EXPECT_EQ(pedidos_.size(), 6u);
  const auto avisos = logs(10002);
  // The notice is the last warning but one, as the run logs another after it.
  EXPECT_EQ(avisos[avisos.size() - 2],
            "N\u00e3o foi localizado nenhuma Guia em aberto, referente aos \u00faltimos 3 meses.");
}

// A failure at the second of three companies ends the loop: the third is not
// processed and the run ends as failed.
TEST_F(DCTFWebDb, AFailingCompanyEndsTheRun) {
  // Company 1 has no guide and is passed without a request, company 2 holds the guide that fails,
  // and company 3 has a good guide that would be requested if the loop went on.
  for (int codigo : {1, 2, 3}) empresa(codigo, 1);
  guia(2024, 2, 0, 20240220);  // a guide without a reference cannot be named
  guia(2024, 3, 20240115, 20240220);
  t_.Executar();
  EXPECT_EQ(status(), 10005);
  const auto avisos = logs(10002);
  EXPECT_NE(std::find(avisos.begin(), avisos.end(), "Processando empresa 2"), avisos.end());
  EXPECT_EQ(std::find(avisos.begin(), avisos.end(), "Processando empresa 3"), avisos.end());
  EXPECT_EQ(logs(10001).size(), 1u);
  EXPECT_TRUE(pedidos_.empty());
}

TEST_F(DCTFWebDb, AnInvalidGroupReachesNoPath) {
  empresa(7, 1);
  guia(2024, 7, 20240115, 20240220);
  t_.setBase("..\\G1");
  std::vector<fs::path> antes;
  // The whole tree is listed before and after the run. Equal lists mean the group name "..\G1"
  // created or removed no file or folder; contents are not compared.
  for (const auto& e : fs::recursive_directory_iterator(tmp_.path())) antes.push_back(e.path());
  t_.Executar();
  std::vector<fs::path> depois;
  for (const auto& e : fs::recursive_directory_iterator(tmp_.path())) depois.push_back(e.path());
  EXPECT_EQ(depois, antes);
  EXPECT_EQ(status(), 10005);
  EXPECT_EQ(mensagens(), std::vector<std::string>{
                             "Problemas na execu\u00e7\u00e3o da etapa 1, referente a tarefa '34 - Download Guias "
                             "DCTFWeb - SERPRO. O DPQW foi for\u00e7ado a finalizar.\nMensagem: \nGrupo inv\u00e1lido: "
                             "..\\G1"});
  // No time has passed on the test clock, so the run failed before its first wait.
  EXPECT_EQ(relogio_.decorrido, 0ms);
}

// The settings and company checks, in their order; each ends the run as
// finished.
TEST_F(DCTFWebDb, TheSettingsChecks) {
  const char* chaves = "Chaves de acesso ao Serpro n\u00e3o foram encontradas, informe os dados na tela 'Outras "
                       "Op\u00e7\u00f5es->Configura\u00e7\u00f5es Serpro'.";
  const char* todos = "Informe todos os campos na tela 'Outras Op\u00e7\u00f5es->Configura\u00e7\u00f5es Serpro'.";
  // Each case gets one check further than the one before: no record, an empty record, a missing
  // key, a certificate file that does not exist, and finally a complete record that reaches the
  // company check.
  const struct {
    bool registro;
    const char* inscricao;
    const char* chave;
    const char* certificado;
    const char* mensagem;
  } casos[] = {
      {false, "", "", "", "Escrit\u00f3rio n\u00e3o tem configura\u00e7\u00f5es de acesso ao Serpro."},
      {true, "", "", "", chaves},
      {true, "11222333000181", "", "C:\\certs\\escritorio.pfx", todos},
      {true, "11222333000181", "k", "C:\\certs\\outro.pfx",
       "Arquivo .pfx do certificado, informado na tela 'Outras Op\u00e7\u00f5es->Configura\u00e7\u00f5es Serpro' "
       "n\u00e3o foi encontrado."},
      {true, "11222333000181", "k", "C:\\certs\\escritorio.pfx", "Nenhuma empresa habilitada para processar."},
  };
  // Option 2 keeps the only company out, so even the complete configuration ends in a message and
  // no request is started.
  empresa(7, 2);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mensagem);
    sql("DELETE FROM tb_mensagens");
    // This also removes the valid record written by the constructor, without which the first case
    // could not show a missing configuration.
    fs::remove_all(dadosGerais());
    fs::create_directories(dadosGerais());
    if (c.registro) serpconf(c.inscricao, "senha", c.chave, "segredo", c.certificado);
    t_.Executar();
    // Exactly one message is expected, so the first check that fails must end the run before the
    // next one speaks.
    EXPECT_EQ(mensagens(), std::vector<std::string>{c.mensagem});
    EXPECT_EQ(status(), 10004);
  }
}

}  // namespace
