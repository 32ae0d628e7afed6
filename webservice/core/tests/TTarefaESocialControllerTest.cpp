// The eSocial send cycle of a company against the loopback service: the
// passes per environment under the exclusivity file, the start record's
// outcome, the events the cycle marks itself, and the clean-up of the
// restricted-production base.

#include "webservice/core/TTarefaESocialController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/files/File.h"
#include "platform/testing/Files.h"
#include "platform/xml/Signature.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWEstruturas.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/tasks/government/TDMESocial.h"
#include "server/webservice/EventosESocialReinf.h"
#include "server/webservice/PastasEsocialReinf.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/tests/LogESocialTeste.h"
#include "webservice/core/tests/ServidorESocialTeste.h"
#include "webservice/core/tests/ServidorWSTeste.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using esocial_teste::Campos;
using esocial_teste::Registro;
using Textos = std::vector<std::string>;

// The test clock starts here; the event ids, the exclusivity stamp and the clean-up times below
// all derive from it.
const plat::TDateTime kAgora = plat::encodeDate(2026, 12, 15) + plat::encodeTime(10, 30, 0, 0);
const std::string kEmpregador = "12345678000195";
// The transmitter: a holder whose RSA certificate signs the events.
const std::string kTransmissor = "12345678909";

// Sets up company 12 with both environments served locally, a signing certificate and a folder
// tree of its own. Tests write start and event records to disk, run the controller, then reopen
// the tables to see what it left.
class CicloESocialNet : public ws_teste::ServidorWSTeste {
 protected:
  // The signature library is created once for the whole suite and outlives each test's controller.
  static void SetUpTestSuite() { biblioteca = std::make_unique<plat::xml::SignatureLibrary>(); }
  static void TearDownTestSuite() { biblioteca.reset(); }

  void SetUp() override {
    // The base goes first because the certificate helpers and the two servers used below belong to
    // it.
    ServidorWSTeste::SetUp();
    auto pedido = cliente("FULANO DE TAL:" + kTransmissor, "", kTransmissor, 1);
    pedido.rsa = true;
    ASSERT_TRUE(guardar("c_cpf.pfx", pedido));
    esocial_teste::carregarEstruturas(dir.path());
    // The tests write to tables whose structure is not confirmed. With this off, a run stops with
    // an exception, as one test below shows.
    setAceitarEstruturasNaoConfirmadas(true);
    esocial_teste::servirESocial(*restrita);
    esocial_teste::servirESocial(*producao);
    fs::create_directories(pastaEmpresa);
    esocial_teste::gravarInfeSoc(pastaEmpresa, {{20260101, kTransmissor}});
    dm = std::make_unique<TDMESocial>();
    tarefa.setRelogio(relogio);
    tarefa.setPastaPrograma(dir.path());
    tarefa.setCodigoEmpresa(12);
  }
  // The setting is global, so it must not stay on for tests outside this fixture.
  void TearDown() override { setAceitarEstruturasNaoConfirmadas(false); }

  // The start record of company 12 in the environment folder; its CodReg.
  int inicializacao(const std::string& ambiente, int envio, int eventosIniciais) {
    // Status starts at 3 so that both outcomes show: a successful cycle moves it to 4 and a failed
    // one to 0.
    QWDataSource ds("DSGravar");
    ds.SetTabela(&dm->TBInieSoc);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(grupo + ambiente + "/");
    ds.SetValidarCampos(false);
    EXPECT_TRUE(ds.Open(false));
    ds.Insert();
    ds.SV("Empresa", 12);
    ds.SV("Status", 3);
    ds.SV("StatusIDX", 3);
    ds.SV("Envio", envio);
    ds.SV("EnvioIDX", envio);
    ds.SV("EventosIniciais", eventosIniciais);
    ds.Post();
    // The key is read after Post, while the cursor is still on the new record.
    const int codReg = static_cast<int>(ds.GV("CodReg").inteiro());
    ds.Close();
    return codReg;
  }
  // Envio, Status, EventosIniciais of the start record.
  std::vector<int64_t> estadoInicializacao(const std::string& ambiente, int codReg) {
    QWDataSource ds("DSLer");
    ds.SetTabela(&dm->TBInieSoc);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(grupo + ambiente + "/");
    EXPECT_TRUE(ds.Open(true));
    EXPECT_TRUE(ds.BuscaKeyBD("CodReg", std::to_string(codReg), true, true));
    // Five values, in the order Envio, EnvioIDX, Status, StatusIDX, EventosIniciais; the expected
    // vectors follow it.
    std::vector<int64_t> estado{ds.GV("Envio").inteiro(), ds.GV("EnvioIDX").inteiro(), ds.GV("Status").inteiro(),
                                ds.GV("StatusIDX").inteiro(), ds.GV("EventosIniciais").inteiro()};
    ds.Close();
    return estado;
  }

  // A Gerado, validated event of company 12 in the environment (0 or 1), of
  // origin "INI", with its send order and, unless told otherwise, its file.
  std::string evento(const char* codigo, int ambiente, Campos outros = {}, bool comArquivo = true) {
    const int i = getIndiceEventoEsocial(codigo);
    // The counter makes each id different within a test, which matters because the service answers
    // by id.
    const std::string id = "ID1123456780000002026121510300000" + std::to_string(++gerados);
    Campos campos{{"Evento", i},
                  {"EventoIDX", i},
                  {"Empresa", 12},
                  {"Ambiente", ambiente},
                  {"OrdemEnvio", getOrdemEnvioEvento(i)},
                  {"ValidouXSD", 1},
                  {"IDEvento", id},
                  {"IDUnicoOrigem", std::string("ORIGEM")},
                  {"OpcaoOrigem", std::string("INI")},
                  {"Status", 0},
                  {"StatusIDX", 0}};
    // Appended after the defaults so that a repeated field wins: {"ValidouXSD", 0} follows the 1
    // above and leaves the event unvalidated.
    campos.insert(campos.end(), outros.begin(), outros.end());
    const std::string codReg = esocial_teste::gravarRegistro(dm->TBeSocLog, pastaLog(ambiente), campos);
    // Without the file the record still looks ready to send, and the cycle finds out only when it
    // goes to read it. The failure cases rely on this.
    if (comArquivo)
      esocial_teste::gravarArquivoEvento(grupo, codReg, 12, ambiente, i,
                                         esocial_teste::xmlEvento(getTagEventoEsocial(i), id, kEmpregador));
    return codReg;
  }

  // Status, Resposta and Recibo of a log record.
  Textos registro(int ambiente, const std::string& codReg) {
    // Callers index the result: 0 is the status, 1 the answer text and 2 the receipt.
    QWDataSource ds("DSLer");
    ds.SetTabela(&dm->TBeSocLog);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(pastaLog(ambiente));
    EXPECT_TRUE(ds.Open(true));
    EXPECT_TRUE(ds.BuscaKeyBD("CodReg", codReg, true, true));
    Textos t{std::to_string(ds.GV("StatusIDX").inteiro()), ds.GT("Resposta"), ds.GT("Recibo")};
    ds.Close();
    return t;
  }

  std::string pastaLog(int ambiente) const {
    // Environment 1 is production; any other value falls to the restricted-production folder.
    return pastaEmpresa + (ambiente == 1 ? "ESOCIAL/" : "ESOCIAL-PRE_FICTICIOS/");
  }
  // The task gets the folder with a backslash at the end, while the tests reach the same folder
  // with a slash.
  void executar() { tarefa.executarGrupo(grupoWindows); }

  static inline std::unique_ptr<plat::xml::SignatureLibrary> biblioteca;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  // Initialisers run in declaration order: grupo needs dir from the base, and pastaEmpresa needs
  // grupo, so these must not be reordered.
  std::string grupo = dir.pathWithSlash() + "G/";
  std::string grupoWindows = dir.pathWithSlash() + "G\\";
  std::string pastaEmpresa = grupo + "12/";
  RelogioTeste relogio{kAgora};
  Registro mensagens;
  std::unique_ptr<TDMESocial> dm;
  TTarefaESocialController tarefa;
  int gerados = 0;
};

TEST_F(CicloESocialNet, OsLotesSaemNaOrdemDeEnvioEOInicioTerminaComSucesso) {
  const int codReg = inicializacao("ESOCIAL", 1, 1);
  // Written out of send order.
  const std::string s1210 = evento("S-1210", 1);
  // The records are created as S-1210, S-1200, S-1000, the reverse of the order expected on the
  // wire, so sending them in table order would fail the test.
  const std::string s1200 = evento("S-1200", 1);
  const std::string s1000 = evento("S-1000", 1);
  tarefa.setInicializacao(codReg, 1, 1);
  // While the cycle runs, the company folder's exclusivity file is held:
  // each query finds it denied to another opener.
  int consultas = 0, negadas = 0;
  producao->answerWith(
      "POST", esocial_teste::kCaminhoConsulta, 200, [&](const std::vector<plat::http::test::RecordedRequest>& r) {
        // Opened with all sharing denied, so a sharing violation means that someone else, here the
        // running cycle, has the file open.
        plat::File outro;
        ++consultas;
        if (outro.open(pastaEmpresa + "ControleEsocial.qd", plat::FileAccess::ReadWrite, plat::FileShare::DenyAll) ==
            plat::OpenStatus::SharingViolation)
          ++negadas;
        // Walks back from the newest request to the last batch sent and answers for the ids in it,
        // so each query concerns the batch just delivered.
        for (auto i = r.rbegin(); i != r.rend(); ++i)
          if (i->target == esocial_teste::kCaminhoEnvio)
            return esocial_teste::respostaProcessamento(esocial_teste::idsDoLote(i->body));
        // Reached only if a query arrives before any batch; the empty answer then marks no event
        // as processed.
        return std::string();
      });
  executar();

  const auto lotes = esocial_teste::lotesRecebidos(*producao);
  // Three events give three batches: events with different send orders do not share one.
  ASSERT_EQ(lotes.size(), 3u) << mensagens.erros.size();
  const std::pair<std::string, const char*> ordem[] = {
      {s1000, "evtInfoEmpregador"}, {s1200, "evtRemun"}, {s1210, "evtPgtos"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NE(lotes[i].find(ordem[i].second), std::string::npos) << i;
    EXPECT_EQ(registro(1, ordem[i].first)[0], "3") << ordem[i].second;
  }
  EXPECT_TRUE(esocial_teste::lotesRecebidos(*restrita).empty());
  EXPECT_TRUE(mensagens.erros.empty()) << mensagens.erros.size();
  // The record began as 1, 1, 3, 3, 1. Success moves Envio to 3, Status to 4 and EventosIniciais
  // to 2, with each IDX field following its partner.
  EXPECT_EQ(estadoInicializacao("ESOCIAL", codReg), (std::vector<int64_t>{3, 3, 4, 4, 2}));
  // Taken and released: another opener gets it now.
  EXPECT_EQ(consultas, 3);
  // One query per batch and each one denied: the lock is held across the whole cycle, not taken
  // anew for each batch.
  EXPECT_EQ(negadas, 3);
  EXPECT_TRUE(fs::exists(pastaEmpresa + "ControleEsocial.qd"));
  std::string carimbo;
  // The file stays on disk after release, so it is the open handle that blocks others, not the
  // file's existence. The stamp read back is the clock's time when the cycle took it.
  EXPECT_TRUE(bloquearDiretorioControle(pastaEmpresa, false, carimbo));
  liberarDiretorioControle(false);
  EXPECT_EQ(carimbo, "15/12/2026 10:30:00");
}

TEST_F(CicloESocialNet, OResultadoDasPassagensDecideORegistroDeInicio) {
  struct Caso {
    const char* nome;
    int envio;
    int eventosIniciais;
    // What the log holds: an S-1000 without its file fails the free pass,
    // an S-2200 without its file fails the initialisation pass.
    bool s1000SemArquivo;
    bool s2200SemArquivo;
    std::vector<int64_t> esperado;  // Envio, EnvioIDX, Status, StatusIDX, EventosIniciais
    int lotes;
  };
  // A failed initialisation pass sets Envio to 2 and Status to 0 but keeps EventosIniciais at 1. A
  // failed free pass starting from Envio 2 clears EventosIniciais as well, while the same failure
  // starting from Envio 3 changes nothing.
  const Caso casos[] = {
      {"inicio falho", 1, 1, false, true, {2, 2, 0, 0, 1}, 0},
      {"livres falhos com S-1000", 2, 1, true, false, {2, 2, 0, 0, 0}, 0},
      {"livres falhos com envio 3", 3, 1, true, false, {3, 3, 3, 3, 1}, 0},
      {"envio 0: só os livres", 0, 1, false, false, {0, 0, 3, 3, 1}, 0},
      // A pass that sent nothing is no success: the record stays.
      {"sem eventos", 1, 1, false, false, {1, 1, 3, 3, 1}, 0},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // Each case starts from an empty group folder; otherwise the failed events of one case would
    // be in the log of the next.
    fs::remove_all(grupo);
    fs::create_directories(pastaEmpresa);
    esocial_teste::gravarInfeSoc(pastaEmpresa, {{20260101, kTransmissor}});
    const int codReg = inicializacao("ESOCIAL", caso.envio, caso.eventosIniciais);
    std::string s2200;
    if (caso.s1000SemArquivo) evento("S-1000", 1, {}, false);
    if (caso.s2200SemArquivo) s2200 = evento("S-2200", 1, {}, false);
    // This case is recognised by the start of its name, here and in the check below, so renaming
    // it means changing both. Its S-2200 has a file and could be sent, which shows that Envio 0
    // skips the pass it belongs to.
    if (std::string(caso.nome).starts_with("envio 0")) s2200 = evento("S-2200", 1);
    // A new controller per case, so no start record or result is carried over from the previous
    // one.
    TTarefaESocialController t;
    t.setRelogio(relogio);
    t.setPastaPrograma(dir.path());
    t.setCodigoEmpresa(12);
    t.setInicializacao(codReg, caso.envio, caso.eventosIniciais);
    t.executarGrupo(grupoWindows);
    EXPECT_EQ(estadoInicializacao("ESOCIAL", codReg), caso.esperado);
    if (caso.s2200SemArquivo) {
      const Textos r = registro(1, s2200);
      // The missing file is recorded on the event itself: status 2, with the path that was looked
      // for in the answer.
      EXPECT_EQ(r[0], "2");
      EXPECT_TRUE(r[1].starts_with("Arquivo não encontrado: ")) << r[1];
      EXPECT_TRUE(r[1].ends_with(".XML")) << r[1];
    }
    if (std::string(caso.nome).starts_with("envio 0")) {
      // Still waiting: the event was neither sent nor marked as an error.
      EXPECT_EQ(registro(1, s2200)[0], "0");
    }
  }
  // Checked once for all cases: the failures happen before anything reaches the service.
  EXPECT_TRUE(esocial_teste::lotesRecebidos(*producao).empty());
}

TEST_F(CicloESocialNet, SemORegistroDeInicioUmaMensagemSemTitulo) {
  inicializacao("ESOCIAL-PRE_FICTICIOS", 1, 1);
  const std::string s2200 = evento("S-2200", 0);
  // The folder has a start record, but 999 is not its key. The missing record does not hold up the
  // events: the S-2200 is still sent, and the failed lookup costs one error.
  tarefa.setInicializacao(999, 1, 1);
  executar();
  EXPECT_EQ(registro(0, s2200)[0], "3");
  EXPECT_EQ(esocial_teste::lotesRecebidos(*restrita).size(), 1u);
  // The message starts with a colon because the title before it is empty.
  EXPECT_EQ(mensagens.erros, Textos{": Erro buscando Inicialização: ''"});
}

TEST_F(CicloESocialNet, EventosQueOCicloRespondeSozinho) {
  const int codReg = inicializacao("ESOCIAL", 3, 2);
  const std::string filial =
      evento("S-1299", 1, {{"FilialIndividual", 1}, {"PeriodoApuracao", 202611}, {"OpcaoOrigem", std::string("X")}});
  // The branch's row of the closing panel, open for November 2026.
  {
    // The panel lives in the group folder, not the company's, so the row has to name company and
    // environment itself.
    QWDataSource painel("DSPainel");
    painel.SetTabela(&dm->TBPaineleSocial);
    painel.SetDiretorioTipo(tdsExplicito);
    painel.SetPastaExplicita(grupo);
    painel.SetValidarCampos(false);
    ASSERT_TRUE(painel.Open(false));
    painel.Insert();
    painel.SV("Empresa", 12);
    painel.SV("Ambiente", 1);
    // Month before year here, while the event's PeriodoApuracao is 202611: the same month in two
    // notations, which the cycle has to match.
    painel.SV("MesAno", std::string("112026"));
    painel.SV("Decimo", 0);
    painel.Post();
    painel.Close();
  }
  tarefa.setInicializacao(codReg, 3, 2);
  executar();
  // Status 3 with no receipt: the event counts as done although the service never saw it.
  EXPECT_EQ(registro(1, filial), (Textos{"3", "Evento S-1299 processado apenas localmente.", ""}));
  EXPECT_EQ(mensagens.contar("Evento S-1299 processado localmente com sucesso."), 1);
  {
    QWDataSource painel("DSPainel");
    painel.SetTabela(&dm->TBPaineleSocial);
    painel.SetDiretorioTipo(tdsExplicito);
    painel.SetPastaExplicita(grupo);
    ASSERT_TRUE(painel.Open(true));
    // Still one row, so the closing updated the open entry instead of adding another.
    ASSERT_EQ(painel.CountReg(), 1);
    painel.First();
    EXPECT_EQ(painel.GV("AcaoIDX").inteiro(), 2);
    EXPECT_EQ(painel.GV("StatusIDX").inteiro(), 3);
    EXPECT_EQ(painel.GV("EnvioIDX").inteiro(), 3);
    painel.Close();
  }

  // An event not validated by its schema becomes Erro, and the selection
  // is made again.
  const std::string naoValidado = evento("S-2200", 1, {{"ValidouXSD", 0}});
  // A second controller runs over the same folders, where the S-1299 already has status 3 and only
  // the new event is waiting.
  TTarefaESocialController outra;
  outra.setRelogio(relogio);
  outra.setPastaPrograma(dir.path());
  outra.setCodigoEmpresa(12);
  outra.setInicializacao(codReg, 3, 2);
  outra.executarGrupo(grupoWindows);
  EXPECT_EQ(registro(1, naoValidado), (Textos{"2", "Arquivo não validado pelo XSD.", ""}));
  // Covers both runs: the branch closing and the unvalidated event each end without a batch.
  EXPECT_TRUE(esocial_teste::lotesRecebidos(*producao).empty());
}

TEST_F(CicloESocialNet, UmaPastaDeEmpresaInexistenteEUmDiretorioEmUso) {
  tarefa.setCodigoEmpresa(13);
  executar();
  // The path is shown as the task built it, with backslashes, since it starts from grupoWindows.
  EXPECT_EQ(mensagens.erros, Textos{": Não foi possível encontrar o diretório da empresa: '" + grupoWindows + "13\\'"});

  // Cleared so that the second half does not see the error about company 13.
  mensagens.limpar();
  inicializacao("ESOCIAL", 1, 1);
  const std::string s1000 = evento("S-1000", 1);
  std::string carimbo;
  // The test itself plays the other user of the folder and holds the lock during the whole run.
  ASSERT_TRUE(bloquearDiretorioControle(pastaEmpresa, false, carimbo));
  tarefa.setCodigoEmpresa(12);
  executar();
  liberarDiretorioControle(false);
  EXPECT_EQ(mensagens.contar("Diretório está sendo utilizado pelo DPQW."), 1);
  // Finding the folder in use is reported but leaves the event untouched, so a later run can still
  // send it.
  EXPECT_EQ(registro(1, s1000)[0], "0");
  EXPECT_TRUE(esocial_teste::lotesRecebidos(*producao).empty());
}

TEST_F(CicloESocialNet, SemAceitarEstruturasNaoConfirmadasNadaESentido) {
  const int codReg = inicializacao("ESOCIAL", 1, 1);
  const std::string s1000 = evento("S-1000", 1);
  // The file is kept as raw text so that the comparison after the exception covers the whole
  // table, not just one record.
  const auto antes = vorn_test::readText(fs::path(pastaLog(1)) / "ESOCLOG.QD");
  // Switched off only now, because writing the records above needs it on.
  setAceitarEstruturasNaoConfirmadas(false);
  tarefa.setInicializacao(codReg, 1, 1);
  try {
    executar();
    // Reached only when the cycle did not throw, which would otherwise pass unnoticed.
    ADD_FAILURE();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Estrutura de 'ESOCLOG' não confirmada.");
  }
  EXPECT_TRUE(producao->requests().empty());
  EXPECT_EQ(vorn_test::readText(fs::path(pastaLog(1)) / "ESOCLOG.QD"), antes);
  // The start record still holds what inicializacao wrote, so the exception came before any
  // outcome was stored.
  EXPECT_EQ(estadoInicializacao("ESOCIAL", codReg), (std::vector<int64_t>{1, 1, 3, 3, 1}));
  // The exclusivity file was not taken.
  std::string carimbo;
  EXPECT_TRUE(bloquearDiretorioControle(pastaEmpresa, false, carimbo));
  liberarDiretorioControle(false);
}

// ---- The clean-up of the restricted-production base ----------------------------

TEST_F(CicloESocialNet, OIdDoEventoDeLimpeza) {
  // The id is "ID", the registration type, 14 digits of registration, the date and time, and a
  // five-digit sequence: 2 + 1 + 14 + 14 + 5 = 36. An 11-digit CPF is type 2 and is filled with
  // zeros on the right. A CNPJ is type 1 and keeps only its first eight digits, followed by six
  // zeros.
  const std::pair<const char*, const char*> casos[] = {
      {"12345678909", "ID212345678909000202612151030000000"
                      "1"},
      {"12345678000195", "ID112345678000000202612151030000000"
                         "1"},
  };
  for (const auto& [inscricao, id] : casos) {
    EXPECT_EQ(tarefa.gerarIdEventoLimpeza(inscricao), id);
    EXPECT_EQ(std::string(id).size(), 36u);
  }
}

TEST_F(CicloESocialNet, OEventoDeLimpezaNumaLinha) {
  // Appended without a section heading, so the keys join the section the file already ends with.
  // The "&" in the name is there to show that values are escaped in the XML.
  std::ofstream(dir.path() / "conf.ini", std::ios::app)
      << "SoftwareHouseCNPJ=99888777000166\r\nSoftwareHouseNome=Casa & Filhos\r\nSoftwareHouseContato=Fulano\r\n"
         "SoftwareHouseTelefone=1133334444\r\nSoftwareHouseEmail=sh@exemplo.com\r\n"
         "SoftwareHouseEmailContato=contato@exemplo.com\r\n";
  // The CNPJ appears as its eight-digit root in nrInsc. The one telephone setting fills foneFixo,
  // foneCel and telefone, while the two e-mail settings stay apart: the contact's goes to contato
  // and the house's to softwareHouse.
  EXPECT_EQ(tarefa.montarXmlLimpezaOnline("12345678000195"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><eSocial "
            "xmlns=\"http://www.esocial.gov.br/schema/evt/evtInfoEmpregador/v02_05_00\"><evtInfoEmpregador "
            "Id=\"ID1123456780000002026121510300000001\"><ideEvento><tpAmb>2</tpAmb><procEmi>1</procEmi>"
            "<verProc>3137</verProc></ideEvento><ideEmpregador><tpInsc>1</tpInsc><nrInsc>12345678</nrInsc>"
            "</ideEmpregador><infoEmpregador><inclusao><idePeriodo><iniValid>2017-07</iniValid></idePeriodo>"
            "<infoCadastro><nmRazao>RemoverEmpregadorDaBaseDeDadosDaProducaoRestrita</nmRazao><classTrib>00"
            "</classTrib><natJurid>2062</natJurid><indCoop>0</indCoop><indConstr>0</indConstr><indDesFolha>0"
            "</indDesFolha><indOptRegEletron>0</indOptRegEletron><indEntEd>N</indEntEd><indEtt>N</indEtt><contato>"
            "<nmCtt>RESPONSAVEL</nmCtt><cpfCtt>11111111111</cpfCtt><foneFixo>1133334444</foneFixo><foneCel>"
            "1133334444</foneCel><email>contato@exemplo.com</email></contato><softwareHouse><cnpjSoftHouse>"
            "99888777000166</cnpjSoftHouse><nmRazao>Casa &amp; Filhos</nmRazao><nmCont>Fulano</nmCont><telefone>"
            "1133334444</telefone><email>sh@exemplo.com</email></softwareHouse><infoComplementares><situacaoPJ>"
            "<indSitPJ>0</indSitPJ></situacaoPJ></infoComplementares></infoCadastro></inclusao></infoEmpregador>"
            "</evtInfoEmpregador></eSocial>");
}

TEST_F(CicloESocialNet, ALimpezaEnviaUmLotePorLinhaAProducaoRestrita) {
  const std::string pedido = grupo + "ExcluirDoeSocial.txt";
  // Each line holds employer and transmitter separated by "|". The second lacks the bar, so one
  // run covers a line that is sent and one that is not.
  std::ofstream(pedido, std::ios::binary) << "12345678909|" << kTransmissor << "\r\n"
                                          << "SEMBARRA" << kTransmissor << "\r\n";
  tarefa.executarLimpezaOnline(grupoWindows + "ExcluirDoeSocial.txt");
  // The request file is removed even though one of its lines failed, so that line is not tried
  // again by a later run.
  EXPECT_FALSE(fs::exists(pedido));
  const auto lotes = esocial_teste::lotesRecebidos(*restrita);
  ASSERT_EQ(lotes.size(), 1u);
  // An 11-digit employer gives registration type 2 with the number in full, unlike the shortened
  // CNPJ of the previous test.
  for (const char* parte : {"<tpAmb>2</tpAmb>", "<tpInsc>2</tpInsc><nrInsc>12345678909</nrInsc></ideEmpregador>",
                            "Id=\"ID212345678909000202612151030000000"
                            "1\"",
                            "RemoverEmpregadorDaBaseDeDadosDaProducaoRestrita"})
    EXPECT_NE(lotes[0].find(parte), std::string::npos) << parte;
  // The clean-up goes to the restricted environment alone; production is not contacted even for a
  // query.
  EXPECT_TRUE(producao->requests().empty());
  // The line without "|": no employer, its first 15 characters as the
  // transmitter, whose certificate does not exist.
  EXPECT_EQ(mensagens.erros, Textos{": Erro selecionando Certificado : SEMBARRA" + kTransmissor});
  EXPECT_EQ(mensagens.contar("Executando limpeza online do eSocial"), 1);
  // The 15-second wait is announced once for the whole file, not once per line.
  EXPECT_EQ(mensagens.contar("Aguardando 15 segundos."), 1);
  // An empty request takes exactly 15 s, as the next test shows, so the other 3 s come from
  // handling the lines. The test clock counts the time, and the test does not really wait.
  EXPECT_EQ(relogio.decorrido, 18s);
}

TEST_F(CicloESocialNet, UmPedidoVazioEApagadoEEspera15Segundos) {
  const std::string pedido = grupo + "ExcluirDoeSocial.txt";
  fs::create_directories(grupo);
  // Creates a file of zero bytes: its presence alone is the request.
  std::ofstream(pedido, std::ios::binary).flush();
  tarefa.executarLimpezaOnline(grupoWindows + "ExcluirDoeSocial.txt");
  EXPECT_FALSE(fs::exists(pedido));
  // Both messages appear and the full wait is made even with no line to send.
  EXPECT_EQ(mensagens.avisos, (Textos{"Executando limpeza online do eSocial", "Aguardando 15 segundos."}));
  EXPECT_EQ(relogio.decorrido, 15s);
  EXPECT_TRUE(restrita->requests().empty());
  // No request: nothing happens at all.
  mensagens.limpar();
  // The first call deleted the file, so the same call now finds no request and returns without a
  // message.
  tarefa.executarLimpezaOnline(grupoWindows + "ExcluirDoeSocial.txt");
  EXPECT_TRUE(mensagens.avisos.empty());
}

}  // namespace
