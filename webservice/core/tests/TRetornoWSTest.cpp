/*
 * Drives the TRetornoWS base through a small derived class that supplies the names a concrete
 * parser would, and checks how a service answer is read and then recorded. The first tests need
 * only that object: element names, the tag being read, the retry phrases and the error text. The
 * others save an outcome into a real ESOCLOG table in a temporary folder, then read status,
 * protocol and next send time back from the same cursor. The clock is fixed at kAgora, so waiting
 * times and protocol age are exact, and messages are counted through a log sink.
 */
#include "webservice/core/TRetornoWS.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "platform/base/Cp1252.h"
#include "platform/base/UiHooks.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWEstruturas.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/government/EstruturasGoverno.h"
#include "server/tasks/government/TDMESocial.h"
#include "webservice/core/TRetornoEvento.h"

namespace {

namespace fs = std::filesystem;
using plat::ui::LogLevel;

const plat::TDateTime kAgora = plat::encodeDate(2026, 12, 15) + plat::encodeTime(10, 30, 0, 0);

// The base with the names an eSocial parser would give, and its protocol
// file in the test's folder.
class RetornoTeste : public TRetornoWS {
 public:
  RetornoTeste(plat::Clock& relogio, fs::path protocolos) : TRetornoWS(relogio), protocolos(std::move(protocolos)) {}

  // The number comes from retornarCodigoDoEvento, so the expected texts below end in "Complemento
  // 22".
  std::string retornarComplementoDoErro(int Evento) override { return "\r\nComplemento " + std::to_string(Evento); }
  std::string retornarNomeDoEvento(int) override { return "S-1200"; }
  std::string retornarNomeDoServico() override { return "e-Social"; }
  std::string retornarArquivoProtocolos() override { return protocolos.string(); }
  int retornarCodigoDoEvento() override { return 22; }

  // The reception time decides whether a failed send is retried or its protocol given up, so each
  // saving test with a cursor sets it first.
  void recebidoEm(const std::string& quando) { EventoAtual->setDataHoraRecepcao(quando); }
  // Opens or closes an element the way a parser callback would.
  void tag(const std::string& nome, bool inicio) { inicio ? iniciarTag(nome) : terminarTag(nome); }
  TTagsGuardar atual() const { return TagAtual; }
  bool emOcorrencias() const { return DentroDeOcorrencias; }
  // Sets both stages directly, so getErros can be tested without parsing an answer.
  void fixarStatus(TipoRetornoWS envio, TipoRetornoWS processamento) {
    StatusDoEnvio = envio;
    StatusDoProcessamento = processamento;
  }
  TRetornoEvento& envio() { return *RetornoEnvio; }
  TRetornoEvento& processamento() { return *RetornoProcessamento; }

  fs::path protocolos;
};

TEST(RetornoWS, ElementNamesAreKnownWithoutRegardToCase) {
  // The count and the last name pin the list, so adding or removing a name means changing both
  // lines here.
  ASSERT_EQ(TRetornoWS::nomesTagsGuardar().size(), 42u);
  EXPECT_EQ(TRetornoWS::nomesTagsGuardar().back(), "tempoEstimadoConclusao");
  const std::pair<const char*, std::optional<TTagsGuardar>> casos[] = {
      {"cdResposta", cdResposta},
      {"CDRESPOSTA", cdResposta},
      {"message", Message},
      {"tempoestimadoconclusao", tempoEstimadoConclusao},
      {"zzz_TagFinal", std::nullopt},
      {"Signature", std::nullopt},
      {"", std::nullopt},
  };
  // A name outside the list, the empty one included, gives no value at all rather than
  // AAA_TagInvalida.
  for (const auto& [nome, codigo] : casos) EXPECT_EQ(TRetornoWS::codigoDaTag(nome), codigo) << nome;
}

TEST(RetornoWS, TheTagProtocolFollowsTheElementBeingRead) {
  RelogioTeste relogio(kAgora);
  RetornoTeste r(relogio, {});
  r.setTagReinicio("eSocial");
  r.tag("Ocorrencias", true);
  EXPECT_EQ(r.atual(), ocorrencias);
  EXPECT_TRUE(r.emOcorrencias());
  r.tag("codigo", true);
  EXPECT_EQ(r.atual(), codigo);
  // An unknown element replaces the current tag instead of leaving codigo in place, so its content
  // cannot be taken for that of the element before it.
  r.tag("desconhecida", true);
  EXPECT_EQ(r.atual(), AAA_TagInvalida);
  // Closing an inner element resets the current tag but not the occurrences flag, which lasts
  // until ocorrencias itself closes.
  r.tag("codigo", true);
  r.tag("codigo", false);
  EXPECT_EQ(r.atual(), AAA_TagInvalida);
  EXPECT_TRUE(r.emOcorrencias());
  // Opened as "Ocorrencias" and closed in lower case: the flag ignores case as the names do.
  r.tag("ocorrencias", false);
  EXPECT_FALSE(r.emOcorrencias());
  // The answer's root is not read as an element of interest.
  r.tag("eSocial", true);
  EXPECT_EQ(r.atual(), AAA_TagInvalida);
}

TEST(RetornoWS, RetryPhrasesAreMatchedWithTheirCase) {
  RelogioTeste relogio(kAgora);
  RetornoTeste r(relogio, {});
  // The first three results repeat whatever the text says. The others repeat only on a known
  // phrase, even trwsSucesso, and a value outside the enumeration is no reason to repeat.
  const std::tuple<const char*, TipoRetornoWS, bool> casos[] = {
      {"x", trwsNaoEnviado, true},
      {"x", trwsRepetir, true},
      {"x", trwsAguardando, true},
      {"x", trwsSucesso, false},
      {"x", trwsErroNosDados, false},
      {"x", trwsReenviar, false},
      {"Erro. Por favor tente novamente.", trwsSucesso, true},
      {"Erro. por favor tente novamente.", trwsSucesso, false},
      {"tente novamente mais tarde", trwsErroNosDados, true},
      {"Favor tentar novamente mais tarde", trwsEnviado, true},
      {"x", static_cast<TipoRetornoWS>(99), false},
  };
  for (const auto& [texto, retorno, repete] : casos)
    EXPECT_EQ(r.deveRepetir(texto, retorno), repete) << texto << retorno;
}

TEST(RetornoWS, ErrorsComeFromTheSendUnlessItSucceeded) {
  RelogioTeste relogio(kAgora);
  RetornoTeste r(relogio, {});
  // Both stages keep a code throughout, so what changes in the text below comes from the statuses
  // alone.
  r.envio().setCodigoResposta("301");
  r.processamento().setCodigoResposta("402");
  r.fixarStatus(trwsErroNosDados, trwsSucesso);
  EXPECT_EQ(r.getErros(), "Código Erro: 301\r\n");
  r.fixarStatus(trwsSucesso, trwsSucesso);
  EXPECT_EQ(r.getErros(), "");
  // With the send accepted and the processing failed, the processing error comes first, then a
  // blank line, then whatever the send still holds.
  r.fixarStatus(trwsSucesso, trwsErroNosDados);
  EXPECT_EQ(r.getErros(), "Código Erro: 402\r\n\r\nCódigo Erro: 301\r\n");
  // With nothing left in the send, the separating blank line goes too.
  r.envio().limpar();
  EXPECT_EQ(r.getErros(), "Código Erro: 402\r\n");
}

// One ESOCLOG record per case in a company folder of the test's own.
class SalvarRetorno : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(VORN_ESTRUTURAS_GOVERNO, dir.path() / "estruturas");
    std::ofstream(dir.path() / "conf.ini", std::ios::binary) << "[VORN]\r\n";
    carregarEstruturasGoverno(dir.path());
    fs::create_directories(dir.path() / "EMP");
    esocial = std::make_unique<TDMESocial>();
    ds.SetTabela(&esocial->TBeSocLog);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(dir.pathWithSlash() + "EMP/");
    ds.SetValidarCampos(false);
    // ESOCLOG counts as an unconfirmed structure, so acceptance is switched on before the table is
    // opened for the writes below.
    setAceitarEstruturasNaoConfirmadas(true);
    ASSERT_TRUE(ds.Open(false));
    // The sink captures the fixture, so TearDown must remove it before the fixture is destroyed.
    plat::ui::setLogSink([this](LogLevel nivel, const std::string& texto) {
      if (nivel == LogLevel::Warning) avisos.push_back(texto);
      if (nivel == LogLevel::Error) erros.push_back(texto);
    });
    ASSERT_TRUE(DMMensagens.semServico());
  }
  void TearDown() override {
    plat::ui::setLogSink(nullptr);
    ds.Close();
    setAceitarEstruturasNaoConfirmadas(false);
  }

  // A posted record with a protocol, then put in edit mode as the caller does.
  void novoRegistro() {
    ds.Insert();
    // Protocol and receipt start filled so that a save that clears them can be told from one that
    // leaves them alone.
    ds.SV("Protocolo", std::string("1.2.202612.0000000000000000001"));
    ds.SV("Recibo", std::string("Aguardando"));
    ds.SV("ProximoEnvio", 0.0);
    ds.Post();
    ds.Edit();
  }

  vorn_test::TempDir dir{"retornows"};
  std::unique_ptr<TDMESocial> esocial;
  QWDataSource ds{"DSLog"};
  RelogioTeste relogio{kAgora};
  std::vector<std::string> avisos, erros;
};

TEST_F(SalvarRetorno, WritesTheOutcomeOfEachResult) {
  // 1/96 of a day is 15 minutes, so the next send is due at 10:45.
  const double emQuinze = kAgora + 1.0 / 96.0;
  const std::string repete = "\r\n>>>>>> VORN irá aguardar 15 minutos e tentar novamente. <<<<<<";
  const std::string quebra = "\r\nOs servidores do e-Social não estão respondendo adequadamente.";
  // One call and what it must leave: the arguments, the returned result, the stored fields and the
  // number of messages.
  struct Caso {
    TipoRetornoWS entrada;
    std::string resposta;
    bool inserirLog;
    TipoRetornoWS saida;
    int status;
    bool proximoEnvio;
    bool limpaProtocolo;
    std::string gravada;
    int avisos, erros;
  };
  // Reception is 30 minutes before the clock, so no case here reaches the age limit. Status 3 goes
  // with success, 2 with a data error and 4 with another attempt. A data error clears the protocol
  // without scheduling anything, while trwsReenviar and trwsEnviado clear it and also set the next
  // send.
  const Caso casos[] = {
      {trwsSucesso, "ok", true, trwsSucesso, 3, false, false, "ok", 1, 0},
      {trwsSucesso, "ok", false, trwsSucesso, 3, false, false, "ok", 0, 0},
      {trwsErroNosDados, "ruim", true, trwsErroNosDados, 2, false, true,
       "Erro no envio do Evento S-1200\r\nruim\r\nComplemento 22", 0, 1},
      {trwsErroNosDados, "ruim", false, trwsErroNosDados, 2, false, true,
       "Erro no envio do Evento S-1200\r\nruim\r\nComplemento 22", 0, 0},
      // Retries are always reported.
      {trwsErroDeEnvio, "caiu", false, trwsRepetir, 4, true, false,
       "Erro no processamento do Evento S-1200\r\ncaiu" + quebra + repete, 1, 0},
      {trwsNaoEnviado, "a", false, trwsRepetir, 4, true, false, "a" + repete, 1, 0},
      {trwsAguardando, "a", false, trwsRepetir, 4, true, false, "a" + repete, 1, 0},
      {trwsSucesso, "Por favor tente novamente", false, trwsRepetir, 4, true, false,
       "Por favor tente novamente" + repete, 1, 0},
      {trwsSucesso, "por favor tente novamente", false, trwsSucesso, 3, false, false, "por favor tente novamente", 0,
       0},
      {trwsReenviar, "b", true, trwsReenviar, 4, true, true, "b", 1, 0},
      {trwsEnviado, "b", false, trwsEnviado, 4, true, true, "b", 0, 0},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.resposta + " " + std::to_string(caso.entrada));
    // A new object per case keeps one outcome from leaking into the next; the cursor is shared,
    // but novoRegistro gives it a new record.
    RetornoTeste r(relogio, dir.path() / "EMP" / "protocolos.txt");
    r.setDSLog(&ds);
    r.recebidoEm("2026-12-15T10:00:00");
    avisos.clear();
    erros.clear();
    novoRegistro();
    EXPECT_EQ(r.salvarRetornoDoEnvio(caso.resposta, caso.entrada, caso.inserirLog), caso.saida);
    EXPECT_EQ(ds.GV("StatusIDX").inteiro(), caso.status);
    EXPECT_EQ(ds.GV("Resposta").texto(), caso.gravada);
    // The field keeps six decimals of a day.
    EXPECT_NEAR(ds.GV("ProximoEnvio").real(), caso.proximoEnvio ? emQuinze : 0.0, 1e-6);
    EXPECT_EQ(ds.GV("Protocolo").texto().empty(), caso.limpaProtocolo);
    EXPECT_EQ(ds.GV("Recibo").texto().empty(), caso.limpaProtocolo);
    EXPECT_EQ(static_cast<int>(avisos.size()), caso.avisos);
    EXPECT_EQ(static_cast<int>(erros.size()), caso.erros);
    if (caso.erros > 0) {
      EXPECT_EQ(erros[0], "Lote WS: " + caso.gravada);
    }
  }
  // Several cases cleared the protocol, yet the file was not created: it is written only when a
  // protocol is given up for its age.
  EXPECT_FALSE(fs::exists(dir.path() / "EMP" / "protocolos.txt"));
}

TEST_F(SalvarRetorno, AProtocolIsGivenUpMoreThanThreeHoursAfterItsReception) {
  const fs::path protocolos = dir.path() / "EMP" / "protocolos.txt";
  // The old line is stored in code page 1252, so the comparison at the end shows both that the
  // file is appended to and that its encoding is kept.
  std::ofstream(protocolos, std::ios::binary) << plat::cp1252::fromUtf8("linha antiga é\r\n");
  RetornoTeste r(relogio, protocolos);
  r.setDSLog(&ds);

  // Exactly three hours: still a retry.
  r.recebidoEm("2026-12-15T07:30:00");
  novoRegistro();
  EXPECT_EQ(r.salvarRetornoDoEnvio("x", trwsErroDeEnvio, false), trwsRepetir);
  EXPECT_EQ(ds.GV("StatusIDX").inteiro(), 4);

  // One second older than the previous case: 10:30:00 less 07:29:59 is 3 h 0 min 1 s, which is
  // over the limit.
  r.recebidoEm("2026-12-15T07:29:59");
  novoRegistro();
  const std::string codReg = ds.GV("CodReg").texto();
  EXPECT_EQ(r.salvarRetornoDoEnvio("x", trwsErroDeEnvio, false), trwsReenviar);
  // Status 0 and no next send time: unlike a retry, this leaves no 15-minute wait on the record.
  EXPECT_EQ(ds.GV("StatusIDX").inteiro(), 0);
  EXPECT_EQ(ds.GV("Protocolo").texto(), "");
  EXPECT_EQ(ds.GV("Recibo").texto(), "");
  EXPECT_DOUBLE_EQ(ds.GV("ProximoEnvio").real(), 0.0);
  EXPECT_NE(ds.GV("Resposta").texto().find("\r\nO sistema irá limpar o protocolo e enviar o evento novamente."),
            std::string::npos);
  // The line holds the protocol that the record has already lost, so it has to be taken before the
  // field is cleared.
  EXPECT_EQ(vorn_test::readText(protocolos),
            plat::cp1252::fromUtf8("linha antiga é\r\n15/12/2026 10:30:00 - Registro: " + codReg +
                                   " - Protocolo: 1.2.202612.0000000000000000001\r\n"));
  // Not a retry of the log: nothing reported without InserirLog.
  EXPECT_TRUE(erros.empty());
}

TEST_F(SalvarRetorno, WithoutALogCursorNothingIsWritten) {
  RetornoTeste r(relogio, dir.path() / "protocolos.txt");
  // The result comes back as it went in, not turned into trwsRepetir, and even a request to log
  // reports nothing.
  EXPECT_EQ(r.salvarRetornoDoEnvio("x", trwsErroDeEnvio, true), trwsErroDeEnvio);
  EXPECT_TRUE(avisos.empty());
  EXPECT_TRUE(erros.empty());
}

}  // namespace
