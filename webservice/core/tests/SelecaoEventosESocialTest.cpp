// The eSocial send task's choice of the next events and the rules between
// events, on event logs written by the test.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/files/FileNames.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWEstruturas.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/tasks/government/TDMESocial.h"
#include "server/webservice/EventosESocialReinf.h"
#include "server/webservice/PastasEsocialReinf.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/TTarefaESocialController.h"
#include "webservice/core/tests/LogESocialTeste.h"
#include "webservice/core/tests/ServidorESocialTeste.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using esocial_teste::Campos;
using esocial_teste::Registro;
using Vista = std::vector<std::string>;

// The expected waiting notice is worked out from this time: one hour later is 11:30:00 on the same
// day.
const plat::TDateTime kAgora = plat::encodeDate(2026, 12, 15) + plat::encodeTime(10, 30, 0, 0);

int indice(const char* codigo) { return getIndiceEventoEsocial(codigo); }
// Sets the status and its index twin together. The selection steps go by the index, so a record
// with two different values would be found under one status and read as another.
Campos status(int s) { return {{"Status", s}, {"StatusIDX", s}}; }
// Joins two field lists and keeps duplicates. The right-hand list is written later, so its values
// win, which is how status(3) passed by a test beats the default status(0).
Campos operator+(Campos a, const Campos& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The task with a pass's log cursor of its own over the company's
// production log, and its state in view.
class Controlador : public TTarefaESocialController {
 public:
  // Closing twice does no harm, since `fechar` skips a cursor that is already gone; the fixture
  // also calls it.
  ~Controlador() override { fechar(); }
  // Points the pass's cursor and the auxiliary cursor at the same explicit folder, after
  // prepararModulo and before either is used. Call `fechar` before opening again. A failed open
  // ends this function alone: DSLog is then not set, and the test goes on unless it checks.
  void abrirLog(const std::string& pastaLog, TipoEventosEnvio modo) {
    prepararModulo();
    cursor = std::make_unique<QWDataSource>("DSLogESocial");
    cursor->SetTabela(&DMESocial->TBeSocLog);
    cursor->SetDiretorioTipo(tdsExplicito);
    cursor->SetPastaExplicita(pastaLog);
    cursor->SetValidarCampos(false);
    cursor->SetControles(true);
    ASSERT_TRUE(cursor->Open(false));
    DSLog = cursor.get();
    DSLogAuxiliar->SetPastaExplicita(pastaLog);
    EventosEnviando = modo;
  }
  // DSLog is a plain pointer to the object owned by `cursor`, so it is cleared together with it
  // and the base class is not left with a dangling pointer.
  void fechar() {
    if (cursor) cursor->Close();
    cursor.reset();
    DSLog = nullptr;
  }
  // Changes the mode with the log still open, so one test can compare the modes on the same
  // records.
  void modo(TipoEventosEnvio m) { EventosEnviando = m; }
  bool enviandoS1000() const { return EnviandoS1000; }
  const std::set<std::string>& chaves1200() const { return listaChaves1200; }
  QWDataSource& log() { return *DSLog; }
  // The CodReg of every record of the current view, in its order.
  Vista vista() {
    Vista codigos;
    // The number of records is taken once and drives the loop. Reading moves the cursor, so it is
    // put back on the first record both before and after.
    const int64_t n = DSLog->CountReg();
    DSLog->First();
    for (int64_t i = 0; i < n; ++i) {
      codigos.push_back(DSLog->GT("CodReg"));
      DSLog->Next();
    }
    DSLog->First();
    return codigos;
  }
  // Over the whole log, whatever the view the step left.
  void posicionar(const std::string& codReg) {
    ASSERT_TRUE(DSLog->BuscaKeyBD("CodReg", codReg, true, true));
    // A search that reports success on another record would make later checks misleading, so the
    // code is compared too. These assertions end this helper, not the calling test.
    ASSERT_EQ(DSLog->GT("CodReg"), codReg);
  }

  std::unique_ptr<QWDataSource> cursor;
};

// Keeps a company's log folder, a controlled clock and the task under test. Events are written
// through separate short-lived cursors, while the task reads them through its own, so a test may
// add events before or after opening the log.
class SelecaoESocial : public ::testing::Test {
 protected:
  SelecaoESocial() {
    // The structures have to be loaded before the data module below is created, which is why `dm`
    // is built in this body and not in its declaration.
    esocial_teste::carregarEstruturas(dir.path());
    setAceitarEstruturasNaoConfirmadas(true);
    VARIAVEISGLOBAIS::DiretorioPrincipal = grupo;
    VARIAVEISGLOBAIS::DiretorioSecundario = grupo + "12/";
    VARIAVEISGLOBAIS::CodigoEmpresa = 12;
    fs::create_directories(pastaLog);
    dm = std::make_unique<TDMESocial>();
    c.setRelogio(relogio);
    // The task looks for its marker file in this folder, so a test can switch that behaviour on by
    // creating the file in the temporary directory.
    c.setPastaPrograma(dir.path());
  }
  ~SelecaoESocial() override {
    c.fechar();
    // This switch is shared by the whole process; turning it off again keeps one test's setting
    // from reaching the next.
    setAceitarEstruturasNaoConfirmadas(false);
  }

  // A Gerado event of company 12 in production, validated, of origin "INI",
  // with its send order; `outros` overrides. Written by a cursor of its own,
  // closed at once. Its CodReg.
  std::string evento(const char* codigo, const Campos& outros = {},
                     const std::function<void(QWDataSource&)>& mais = {}) {
    const int i = indice(codigo);
    // Numbers the events in creation order: the first becomes ID001 with origin ORIGEM1. The
    // padding to three digits makes the order by IDEvento equal the order of creation, which the
    // termination test depends on. It holds for up to 999 events in a test.
    const std::string n = std::to_string(++gerados);
    Campos campos = Campos{{"Evento", i},
                           {"EventoIDX", i},
                           {"Empresa", 12},
                           {"Ambiente", 1},
                           {"OrdemEnvio", getOrdemEnvioEvento(i)},
                           {"ValidouXSD", 1},
                           {"IDEvento", "ID" + std::string(3 - n.size(), '0') + n},
                           {"IDUnicoOrigem", "ORIGEM" + n},
                           {"OpcaoOrigem", std::string("INI")}} +
                    status(0) + outros;
    // `mais` is for what a plain field list cannot express, such as the numbered slots of
    // Codigos2299.
    return esocial_teste::gravarRegistro(dm->TBeSocLog, pastaLog, campos, mais);
  }

  // The event's XML file (local), written with `texto`.
  fs::path arquivoDo(const std::string& codReg, const std::string& texto) {
    // Needs an open log, because the file's name is worked out from the stored record. The task's
    // cursor stays on this record afterwards.
    c.posicionar(codReg);
    std::vector<unsigned char> r(c.log().BufferRegistro().begin(), c.log().BufferRegistro().end());
    const fs::path arquivo = apoio_ws::local(getArquivoXmlEsocial(VistaESOCLOG(r)));
    std::ofstream(arquivo, std::ios::binary) << texto;
    return arquivo;
  }

  // Hands out the task's single cursor, so an earlier reference moves to the new record with each
  // call. Read what is needed from one record before asking for the next.
  QWDataSource& registro(const std::string& codReg) {
    c.posicionar(codReg);
    return c.log();
  }

  bool selecionar(bool& continuar) { return c.selecionarProximosEventos(continuar); }
  // For tests that do not care about `continuar`: it starts as true and its final value is
  // dropped.
  bool selecionar() {
    bool continuar = true;
    return c.selecionarProximosEventos(continuar);
  }

  VARIAVEISGLOBAIS::ContextoPastas pastas;
  vorn_test::TempDir dir{"selecaoesocial"};
  // Built from the members declared above it, as `pastaLog` is from this one, so the order of
  // these declarations must stay.
  std::string grupo = dir.pathWithSlash() + "G/";
  std::string pastaLog = grupo + "12/ESOCIAL/";
  RelogioTeste relogio{kAgora};
  Registro mensagens;
  std::unique_ptr<TDMESocial> dm;
  Controlador c;
  int gerados = 0;
};

TEST_F(SelecaoESocial, UmLogVazioTerminaDeImediato) {
  c.abrirLog(pastaLog, teeTodos);
  bool continuar = true;
  // With nothing to send, the call returns false and also turns `continuar` from true to false, so
  // the caller stops at once and no notice is given.
  EXPECT_FALSE(selecionar(continuar));
  EXPECT_FALSE(continuar);
  EXPECT_TRUE(mensagens.avisos.empty());
}

// One repetition still in the future holds back the whole log, even the S-1000. Once its time has
// passed, both repetitions return to status 0 and the same call goes on to choose an event.
TEST_F(SelecaoESocial, UmaRepeticaoFuturaBloqueiaTudoEDepoisVoltaAGerado) {
  evento("S-1000");
  const std::string aguardando = evento("S-1200", {{"Recibo", std::string("Aguardando")}});
  // Only the first Repetir of the index is compared with the clock; the
  // index lists equal keys newest first.
  const std::string vencido = evento("S-2205", status(4) + Campos{{"ProximoEnvio", kAgora - 1.0}});
  // Created after the overdue one, so it is listed first and is the one compared with the clock:
  // 1.0 / 24 of a day is one hour, giving 11:30. Created in the opposite order, the overdue record
  // would be compared instead.
  const std::string adiante = evento("S-2200", status(4) + Campos{{"ProximoEnvio", kAgora + 1.0 / 24}});
  c.abrirLog(pastaLog, teeTodos);

  EXPECT_FALSE(selecionar());
  EXPECT_EQ(mensagens.avisos, Vista{"Devido a um erro de envio anterior. O VORN está aguardando até 15/12/2026 "
                                    "11:30:00 para tentar enviar eventos novamente."});
  for (const auto& codReg : {adiante, vencido}) EXPECT_EQ(registro(codReg).GV("StatusIDX").inteiro(), 4) << codReg;

  // Moves the clock to 12:30, past both send times.
  relogio.sleep(2h);
  mensagens.limpar();
  EXPECT_TRUE(selecionar());
  // The event waiting for its receipt goes before the S-1000, and alone.
  EXPECT_EQ(c.vista(), Vista{aguardando});
  EXPECT_EQ(mensagens.avisos, Vista{"Evento aguardando recibo. Tentando recuperar ..."});
  for (const auto& codReg : {adiante, vencido}) {
    auto& r = registro(codReg);
    EXPECT_EQ(r.GV("Status").inteiro(), 0) << codReg;
    EXPECT_EQ(r.GV("StatusIDX").inteiro(), 0) << codReg;
    EXPECT_EQ(r.GV("ProximoEnvio").real(), 0.0) << codReg;
  }
}

// Usually an event waiting for its receipt is queried before a pending S-1000 is sent. With the
// marker file in the program folder the order is reversed.
TEST_F(SelecaoESocial, OMarcadorDeTempoReduzidoAdiaAsConsultasParaDepoisDoS1000) {
  const std::string s1000 = evento("S-1000");
  const std::string aguardando = evento("S-1200", {{"Recibo", std::string("Aguardando")}});
  c.abrirLog(pastaLog, teeLivres);
  EXPECT_TRUE(selecionar());
  EXPECT_EQ(c.vista(), Vista{aguardando});
  EXPECT_FALSE(c.enviandoS1000());

  // Created with the log open and after a first selection, which shows that the marker is looked
  // up again on a later pass.
  std::ofstream(dir.path() / "ArquivoTesteTempoReduzido.txt") << "1";
  EXPECT_TRUE(selecionar());
  EXPECT_EQ(c.vista(), Vista{s1000});
  EXPECT_TRUE(c.enviandoS1000());
}

// Compares the three modes on one log and takes the leading event out step by step. Here setting
// status 3 stands for a completed send, so the next selection has to move on to the following
// event.
TEST_F(SelecaoESocial, OsModosEscolhemOsPendentes) {
  // Origins: the S-1000 and the S-2190 come from another option.
  const std::string s1000 = evento("S-1000", {{"OpcaoOrigem", std::string("FOLHA")}});
  const std::string s2190 = evento("S-2190", {{"OpcaoOrigem", std::string("FOLHA")}});
  const std::string s2200 = evento("S-2200");
  const std::string s1200 = evento("S-1200");
  c.abrirLog(pastaLog, teeLivres);
  struct Caso {
    TipoEventosEnvio modo;
    Vista esperado;
    bool s1000;
  };
  // The S-1000 is taken whatever its origin and mode.
  for (const auto modo : {teeLivres, teeInicializacao, teeTodos}) {
    c.modo(modo);
    EXPECT_TRUE(selecionar());
    EXPECT_EQ(c.vista(), Vista{s1000}) << modo;
    EXPECT_TRUE(c.enviandoS1000());
  }
  // `registro` and `log` return the same cursor, so the values set below go into the record opened
  // for editing here.
  registro(s1000).Edit();
  c.log().SV("Status", 3);
  c.log().SV("StatusIDX", 3);
  c.log().Post();

  // In the free and full modes the S-2190 leads. The initialisation mode passes over it because
  // its origin is FOLHA and not INI.
  const Caso casos[] = {
      {teeLivres, {s2190}, false},
      // Only "INI" events pass in the initialisation pass: the S-2200 by its
      // send order before the S-1200.
      {teeInicializacao, {s2200}, false},
      {teeTodos, {s2190}, false},
  };
  for (const auto& caso : casos) {
    c.modo(caso.modo);
    bool continuar = true;
    EXPECT_TRUE(selecionar(continuar)) << caso.modo;
    EXPECT_EQ(c.vista(), caso.esperado) << caso.modo;
    EXPECT_FALSE(continuar);
    EXPECT_EQ(c.enviandoS1000(), caso.s1000);
  }

  // Beyond send order 1 nothing goes in the free pass.
  registro(s2190).Edit();
  c.log().SV("Status", 3);
  c.log().SV("StatusIDX", 3);
  c.log().Post();
  c.modo(teeLivres);
  EXPECT_FALSE(selecionar());
  c.modo(teeTodos);
  EXPECT_TRUE(selecionar());
  // With the S-2190 done, the full mode takes the S-2200 and leaves the S-1200 for a later pass,
  // as its send order is higher.
  EXPECT_EQ(c.vista(), Vista{s2200});
}

// A record at status 2 stops the full and initialisation modes although a valid S-2205 is pending.
// The free mode can still send, and the others resume once the error is settled.
TEST_F(SelecaoESocial, UmRegistroComErroParaOsModosQueVaoAlemDosLivres) {
  const std::string s2205 = evento("S-2205");
  const std::string erro = evento("S-2200", status(2));
  c.abrirLog(pastaLog, teeTodos);
  for (const auto modo : {teeTodos, teeInicializacao}) {
    c.modo(modo);
    EXPECT_FALSE(selecionar()) << modo;
  }
  // The free pass picks its send-order-1 event before the check.
  const std::string s3000 = evento("S-3000");
  c.modo(teeLivres);
  EXPECT_TRUE(selecionar());
  EXPECT_EQ(c.vista(), Vista{s3000});

  // Settling the error alone would leave the S-3000 pending and first in line, so both are moved
  // to status 3 before the S-2205 is expected.
  registro(erro).Edit();
  c.log().SV("Status", 3);
  c.log().SV("StatusIDX", 3);
  c.log().Post();
  registro(s3000).Edit();
  c.log().SV("Status", 3);
  c.log().SV("StatusIDX", 3);
  c.log().Post();
  c.modo(teeTodos);
  EXPECT_TRUE(selecionar());
  EXPECT_EQ(c.vista(), Vista{s2205});
}

// With no other event pending, the generated S-2298 is still found and sent by itself, and
// `continuar` comes back false.
TEST_F(SelecaoESocial, UmS2298GeradoSoNoUltimoPasso) {
  const std::string s2298 = evento("S-2298");
  c.abrirLog(pastaLog, teeTodos);
  bool continuar = true;
  EXPECT_TRUE(selecionar(continuar));
  EXPECT_EQ(c.vista(), Vista{s2298});
  EXPECT_FALSE(continuar);
}

TEST_F(SelecaoESocial, DesligamentosPareadosComOEventoAnteriorPelos16PrimeirosCaracteres) {
  // In IDEvento order: the first has an empty key and is paired, as the
  // comparison starts from an empty key.
  const std::string primeiro = evento("S-2299", {{"IDUnicoOrigem", std::string()}});
  // Already accepted, so it does not enter the view, yet its first 16 characters become the key
  // that the next event is compared with.
  evento("S-2298", status(3) + Campos{{"IDUnicoOrigem", std::string("ABCDEFGHIJKLMNOP-1")}});
  // Differs from the event before it just in the "-2", which lies beyond the 16 characters
  // compared, so the two count as a pair.
  const std::string mesmaChave = evento("S-2299", {{"IDUnicoOrigem", std::string("ABCDEFGHIJKLMNOP-2")}});
  // ZZZ does not match the key before it, so this event stays out. The next one carries ZZZ again,
  // matches this one and is chosen.
  const std::string sozinho = evento("S-2299", {{"IDUnicoOrigem", std::string("ZZZ")}});
  const std::string seguinte = evento("S-2299", {{"IDUnicoOrigem", std::string("ZZZ")}});
  c.abrirLog(pastaLog, teeTodos);
  bool continuar = false;
  EXPECT_TRUE(selecionar(continuar));
  // Started as false, so the true was set by the selection itself: here more work is announced.
  EXPECT_TRUE(continuar);
  EXPECT_EQ(c.vista(), (Vista{primeiro, mesmaChave, seguinte}));
  (void)sozinho;
}

// Payments and payrolls are chosen together, and the waiting is settled afterwards event by event.
// The origins of the chosen S-1200 events form a set; an S-1210 is held while its own origin is in
// that set.
TEST_F(SelecaoESocial, UmS1210EsperaOSucessoDoS1200DaMesmaOrigem) {
  const std::string r1 = evento("S-1200", {{"IDUnicoOrigem", std::string("K1")}});
  const std::string r2 = evento("S-1200", {{"IDUnicoOrigem", std::string("K2")}});
  const std::string p1 = evento("S-1210", {{"IDUnicoOrigem", std::string("K1")}});
  const std::string p3 = evento("S-1210", {{"IDUnicoOrigem", std::string("K3")}});
  c.abrirLog(pastaLog, teeTodos);
  bool continuar = false;
  EXPECT_TRUE(selecionar(continuar));
  EXPECT_TRUE(continuar);
  EXPECT_EQ(c.vista(), (Vista{r1, r2, p1, p3}));
  EXPECT_EQ(c.chaves1200(), (std::set<std::string>{"K1", "K2"}));

  // r1 is free although K1 is in the set, because the rule concerns the S-1210. p1 waits for K1,
  // and p3 is free because no S-1200 of origin K3 was chosen.
  const std::pair<std::string, bool> antes[] = {{r1, true}, {p1, false}, {p3, true}};
  for (const auto& [codReg, liberado] : antes) {
    c.posicionar(codReg);
    EXPECT_EQ(c.liberado1210(), liberado) << codReg;
  }
  // Success removes K1 from the set, which frees p1; K2 stays and would still hold a payment of
  // its own. The check reads the current record, so the cursor is placed first.
  c.marcar1200ComSucesso("K1");
  c.posicionar(p1);
  EXPECT_TRUE(c.liberado1210());
  EXPECT_EQ(c.chaves1200(), std::set<std::string>{"K2"});
}

// ---- The termination receipts of an old-layout S-1210 ----------------------------

const std::string kPagamento = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                               "<eSocial xmlns=\"http://www.esocial.gov.br/schema/evt/evtPgtos/v02_05_00\">\r\n"
                               "<evtPgtos Id=\"ID1\">\r\n"
                               "<infoPgto>\r\n"
                               "  <tpPgto>2</tpPgto>\r\n"
                               "  <detPgtoFl>\r\n"
                               "\t<ideDmDev>D1</ideDmDev>\r\n"
                               "\t<vrLiq>100.00</vrLiq>\r\n"
                               "  </detPgtoFl>\r\n"
                               "  <detPgtoFl>\r\n"
                               "\t<ideDmDev>D9</ideDmDev>\r\n"
                               "\t<vrLiq>9.00</vrLiq>\r\n"
                               "  </detPgtoFl>\r\n"
                               "</infoPgto>\r\n"
                               "<infoPgto>\r\n"
                               "<tpPgto>1</tpPgto>\r\n"
                               "<ideDmDev>D1</ideDmDev>\r\n"
                               "<vrLiq>5.00</vrLiq>\r\n"
                               "</infoPgto>\r\n"
                               "</evtPgtos>\r\n"
                               "</eSocial>\r\n";

// Names the statement D1, which the payment's file also lists; D9 of the payment has no
// counterpart here.
const std::string kDesligamento =
    "<eSocial><evtDeslig><verbasResc><dmDev><ideDmDev>D1</ideDmDev></dmDev></verbasResc></evtDeslig></eSocial>";

// 20/11/2026 08:15:42
const uint32_t kIdade = ((46u << 9 | 11u << 5 | 20u) << 16) | (8u << 11 | 15u << 5 | 21u);

class RecibosDesligamento : public SelecaoESocial {
 protected:
  // An S-1210 listing `codigos`; its CodReg.
  std::string pagamento(const std::vector<int64_t>& codigos, const std::string& texto = kPagamento) {
    // Size and date are stored before the file exists. The file written later has to hold the same
    // `texto` for the stored size to be true.
    Campos campos{{"IdadeXML", static_cast<int64_t>(kIdade)}, {"TamanhoXML", static_cast<int64_t>(texto.size())}};
    return evento("S-1210", campos, [&](QWDataSource& w) {
      // Codes fill the slots from 0 upwards.
      for (std::size_t i = 0; i < codigos.size(); ++i) w.SV("Codigos2299", static_cast<int>(i), codigos[i]);
    });
  }
};

// A payment needs each termination it lists, when found, to be both accepted and supplied with a
// receipt. Otherwise it goes to status 2 with the reason, and its file keeps its text.
TEST_F(RecibosDesligamento, UmDesligamentoAindaNaoAceitoOuSemReciboRecusaOPagamento) {
  const std::string pendente = evento("S-2299", {{"Recibo", std::string("1.1.1")}});
  const std::string semRecibo = evento("S-2299", status(3));
  const std::string entregue = evento("S-2299", status(3) + Campos{{"Recibo", std::string("1.1.2")}});
  struct Caso {
    std::vector<int64_t> codigos;
    std::string resposta;
  };
  // The first termination has a receipt but status 0; the second has status 3 but no receipt. In
  // the last case a good termination follows a bad one and does not undo the refusal.
  const Caso casos[] = {
      {{std::stoll(pendente)}, "O evento que possui o recibo de entrega ainda não foi entregue."},
      {{std::stoll(semRecibo)}, "Não foi encontrado número do recibo no evento 2299/2399."},
      {{99999, 88888}, "Não foi encontrado nenhum recibo para o evento 2299/2399."},
      // A later code overwrites the text of an earlier one; a missing one is
      // skipped.
      {{std::stoll(pendente), 99999, std::stoll(semRecibo)},
       "Não foi encontrado número do recibo no evento 2299/2399."},
      {{std::stoll(semRecibo), std::stoll(entregue)}, "Não foi encontrado número do recibo no evento 2299/2399."},
  };
  c.abrirLog(pastaLog, teeTodos);
  for (const auto& caso : casos) {
    // The task's cursor is closed while the new payment is written, and then opened again so that
    // it sees the record.
    c.fechar();
    const std::string codReg = pagamento(caso.codigos);
    c.abrirLog(pastaLog, teeTodos);
    const fs::path arquivo = arquivoDo(codReg, kPagamento);
    mensagens.limpar();
    c.posicionar(codReg);
    EXPECT_FALSE(c.inserirRecibosRCT()) << caso.resposta;
    auto& r = registro(codReg);
    EXPECT_EQ(r.GV("StatusIDX").inteiro(), 2);
    EXPECT_EQ(r.GV("Status").inteiro(), 2);
    EXPECT_EQ(r.GT("Resposta"), caso.resposta);
    EXPECT_EQ(mensagens.erros, Vista{": " + caso.resposta});
    EXPECT_EQ(vorn_test::readText(arquivo), kPagamento);
  }
}

// D1 occurs twice in the payment's file: under tpPgto 2 with 100.00 and under tpPgto 1 with 5.00.
// The receipt goes to the first alone, and the D9 entry gets none.
TEST_F(RecibosDesligamento, OReciboEntraDepoisDoLiquidoDoPagamentoDoDesligamento) {
  const std::string desligamento = evento("S-2299", status(3) + Campos{{"Recibo", std::string("1.2.3")}});
  const std::string codReg = pagamento({std::stoll(desligamento)});
  c.abrirLog(pastaLog, teeTodos);
  arquivoDo(desligamento, kDesligamento);
  const fs::path arquivo = arquivoDo(codReg, kPagamento);

  c.posicionar(codReg);
  EXPECT_TRUE(c.inserirRecibosRCT());
  std::string esperado = kPagamento;
  const std::string depois = "\t<vrLiq>100.00</vrLiq>\r\n";
  // Inserted right behind the net value's line, without its leading tab. The file grows by 28
  // bytes, line break included, and TamanhoXML must follow.
  esperado.insert(esperado.find(depois) + depois.size(), "<nrRecArq>1.2.3</nrRecArq>\r\n");
  EXPECT_EQ(vorn_test::readText(arquivo), esperado);
  // The file was rewritten, yet its date equals the record's IdadeXML. DOS time counts seconds in
  // steps of two, so the 21 in the constant reads as 42 seconds.
  EXPECT_EQ(plat::fileDosDateTime(arquivo.string()), kIdade);
  const auto escrita = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  // No write permission is left for owner, group or others once the receipt is in.
  EXPECT_EQ(fs::status(arquivo).permissions() & escrita, fs::perms::none);
  auto& r = registro(codReg);
  EXPECT_EQ(r.GV("TamanhoXML").inteiro(), static_cast<int64_t>(esperado.size()));
  // The codes are cleared after use, in all 50 slots checked, while the status stays 0 so the
  // payment can still be sent.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(r.GV("Codigos2299", i).inteiro(), 0) << i;
  EXPECT_EQ(r.GV("StatusIDX").inteiro(), 0);
  EXPECT_TRUE(mensagens.erros.empty());
}

// The listed termination has status 0, which would refuse an old-layout payment. Success here
// therefore shows that the newer layout's terminations are not checked at all.
TEST_F(RecibosDesligamento, OLeiauteNovoESemDesligamentosPassamSemMudanca) {
  const std::string desligamento = evento("S-2299", {{"Recibo", std::string("x")}});
  std::string novo = kPagamento;
  // The 9 is the length of "v02_05_00"; the namespace's version is the sole difference from the
  // old text.
  novo.replace(novo.find("v02_05_00"), 9, "v_S_01_00_00");
  const std::pair<std::vector<int64_t>, std::string> casos[] = {
      {{std::stoll(desligamento)}, novo},
      {{}, kPagamento},
  };
  for (const auto& [codigos, texto] : casos) {
    const std::string codReg = pagamento(codigos, texto);
    c.abrirLog(pastaLog, teeTodos);
    const fs::path arquivo = arquivoDo(codReg, texto);
    c.posicionar(codReg);
    EXPECT_TRUE(c.inserirRecibosRCT());
    EXPECT_EQ(vorn_test::readText(arquivo), texto);
    auto& r = registro(codReg);
    // Nothing was inserted, so the listed code stays in its slot instead of being cleared.
    EXPECT_EQ(r.GV("Codigos2299", 0).inteiro(), codigos.empty() ? 0 : codigos[0]);
    EXPECT_EQ(r.GV("StatusIDX").inteiro(), 0);
    c.fechar();
  }
  // Any other event is not looked at.
  const std::string outro = evento("S-1200");
  c.abrirLog(pastaLog, teeTodos);
  c.posicionar(outro);
  // No XML file is written for this S-1200, and the call still succeeds.
  EXPECT_TRUE(c.inserirRecibosRCT());
}

}  // namespace
