/*
 * Drives the send and wait logic that TLoteWS gives its derived batches, using a batch of plain
 * lines and scripted answers. The plain tests cover file names and the choice between opening,
 * filling and sending a batch. The LoteWSNet tests query a loopback server: RetornoRoteiro notes
 * the clock at each reading, decodes the answer and has the next one put in place. Time comes from
 * a test clock, so waits of up to an hour pass at once and can be measured exactly.
 */
#include "webservice/core/TLoteWS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/base/UiHooks.h"
#include "platform/testing/Files.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/persistence/TDMMensagens.h"
#include "webservice/core/TConexaoWS.h"
#include "webservice/core/TRetornoWS.h"
#include "webservice/core/TTarefaEnvioController.h"
#include "webservice/core/tests/ServidorWSTeste.h"

namespace {

namespace fs = std::filesystem;
using plat::ui::LogLevel;

const std::string kCaminhoConsulta = "/servicos/empregador/consultarloteeventos/WsConsultarLoteEventos.svc";

const plat::TDateTime kInicio = plat::encodeDate(2026, 12, 15) + plat::encodeTime(10, 30, 0, 0);

// The temporary stream closes at the end of the statement, so the file is complete when the
// function returns.
void writeText(const fs::path& arquivo, const std::string& texto) { std::ofstream(arquivo, std::ios::binary) << texto; }

// Reads the leading digits and stops at the first other character, so "6;25;0" gives 6 and
// "3</s:Envelope>" gives 3. A text with no leading number leaves 0.
int numero(std::string_view texto) {
  int valor = 0;
  std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  return valor;
}

// Reads the scripted answers of these tests, "<result>;<seconds>;<event
// result>" inside an envelope (the connection turns other answers into a
// fault), and calls `depois` after each reading (the test moves the server
// on to its next answer there).
class RetornoRoteiro : public TRetornoWS {
 public:
  explicit RetornoRoteiro(plat::Clock& relogio) : TRetornoWS(relogio), relogio(relogio) {}

  // Keeps both texts for the test to look at and reports trwsEnviado whatever the answer says.
  TipoRetornoWS getResultadoEnvio(const std::string& XML, const std::string& XmlLote) override {
    respostaEnvio = XML;
    loteEnviado = XmlLote;
    return trwsEnviado;
  }
  TipoRetornoWS getResultadoProcessamento(const std::string& resposta) override {
    horas.push_back(relogio.now());
    // Skips the opening envelope tag. For "6;25;0" the semicolons are at 1 and 4, so the seconds
    // are the 2 characters from position 2, giving 25; the event result is 0 and the batch result
    // 6.
    const std::string XML = resposta.substr(resposta.find('>') + 1);
    const auto a = XML.find(';');
    const auto b = XML.find(';', a + 1);
    SegundosParaConclusao = numero(std::string_view(XML).substr(a + 1, b - a - 1));
    StatusDoEvento = static_cast<TipoRetornoWS>(numero(std::string_view(XML).substr(b + 1)));
    const auto resultado = static_cast<TipoRetornoWS>(numero(XML));
    // Runs after the answer is decoded, so the change affects only the next request. The check is
    // needed because calling an empty std::function throws.
    if (depois) depois();
    return resultado;
  }

  plat::Clock& relogio;
  std::vector<plat::TDateTime> horas;
  std::string respostaEnvio;
  std::string loteEnviado;
  std::function<void()> depois;
};

// A batch whose events are plain lines: enough to drive the base's send and
// wait.
class LoteTeste : public TLoteWS {
 public:
  LoteTeste(plat::Clock& relogio, const fs::path& pasta) : TLoteWS(relogio, pasta) {
    fConexao = criarConexaoWS(true, pasta);
    auto retorno = std::make_unique<RetornoRoteiro>(relogio);
    // The batch owns the reader from the next line on; this plain pointer stays valid only while
    // the batch keeps that same reader.
    roteiro = retorno.get();
    FRetornoWS = std::move(retorno);
    setNomeWS("e-Social");
  }

  void iniciar(int grupo, const std::string&) override {
    grupos.push_back(grupo);
    // Replaces the whole text, so lines of an earlier batch do not carry over.
    LoteCompleto = {"<lote grupo=\"" + std::to_string(grupo) + "\">"};
  }
  // Codes 20 to 29 fall in group 2 and 40 to 49 in group 4, which is why 22 and 45 below belong to
  // different groups.
  int retornarGrupoDoEvento(int CodigoEvento) override { return CodigoEvento / 10; }
  // Fullness is a switch the test sets; the number of inserted lines does not affect it.
  bool loteCheio() override { return cheio; }
  void fecharLote() override { LoteCompleto.push_back("</lote>"); }
  bool inserirXML(const std::string& XML, int CodigoEvento, bool) override {
    LoteCompleto.push_back(XML);
    CodigoEventoAtual = CodigoEvento;
    ++ArquivosNoLote;
    return true;
  }
  void carregarInscricaoTransmissor() override { fConexao->setInscricaoTransmissor(ws_teste::kCnpj); }
  std::string gerarConsultaDeLote(const std::string& NumeroProtocolo) override {
    return "<q>" + NumeroProtocolo + "</q>";
  }
  void setDiretorio(const std::string& pasta) { DiretorioDoArquivo = pasta; }

  RetornoRoteiro* roteiro = nullptr;
  std::vector<int> grupos;
  bool cheio = false;
};

// Keeps warnings and errors only; other levels are dropped, so tests can compare the full list of
// lines. The sink holds a pointer to this object, so the destructor has to remove it.
class Registro {
 public:
  Registro() {
    plat::ui::setLogSink([this](LogLevel nivel, const std::string& texto) {
      if (nivel == LogLevel::Warning || nivel == LogLevel::Error) linhas.push_back(texto);
    });
  }
  ~Registro() { plat::ui::setLogSink(nullptr); }
  long contar(const std::string& linha) const { return std::count(linhas.begin(), linhas.end(), linha); }
  std::vector<std::string> linhas;
};

// Only an inscription of 11 characters is kept whole beyond 8; other lengths are cut to the first
// 8, so 10 digits also become 8. Texts shorter than that come back unchanged.
TEST(LoteWS, RaizDaInscricao) {
  const std::pair<const char*, const char*> casos[] = {
      {"12345678909", "12345678909"},
      {"12345678000195", "12345678"},
      {"1234567890", "12345678"},
      {"123456", "123456"},
      {"", ""},
  };
  for (const auto& [inscricao, raiz] : casos) EXPECT_EQ(retornarRaizInscricao(inscricao), raiz) << inscricao;
}

TEST(LoteWS, NomeDoArquivoTemADataEAHoraESeDesviaDeUmNomeUsado) {
  vorn_test::TempDir dir{"lotews"};
  RelogioTeste relogio(kInicio);
  LoteTeste lote(relogio, dir.path());
  const std::string pasta = dir.path().string() + "/";
  lote.setDiretorio(pasta);
  // The name is the prefix, the day, month and year, then the time to the second. If it is taken,
  // _2, _3 and so on are tried.
  EXPECT_EQ(lote.montarNomeArquivo("lote"), pasta + "lote15122026_103000.xml");
  writeText(dir.path() / "lote15122026_103000.xml", "x");
  EXPECT_EQ(lote.montarNomeArquivo("lote"), pasta + "lote15122026_103000_2.xml");
  // An answer alone also holds its name.
  writeText(dir.path() / "lote15122026_103000_2.retorno.xml", "x");
  EXPECT_EQ(lote.montarNomeArquivo("lote"), pasta + "lote15122026_103000_3.xml");
  // Moves the test clock on by one second, which gives a name not yet used and so no suffix.
  relogio.sleep(std::chrono::seconds(1));
  EXPECT_EQ(lote.montarNomeArquivo("recibo"), pasta + "recibo15122026_103001.xml");
}

TEST(LoteWS, EnviarAbreJuntaOuEnviaOLote) {
  ASSERT_TRUE(DMMensagens.semServico());
  vorn_test::TempDir dir{"lotews"};
  RelogioTeste relogio;
  LoteTeste lote(relogio, dir.path());
  lote.setDiretorio(dir.path().string() + "/");
  Registro registro;

  // With no batch open, enviar only starts one and reports trwsNaoEnviado; the caller inserts the
  // event afterwards. A second call with the same code leaves the batch open and starts no other.
  EXPECT_EQ(lote.enviar(22, false), trwsNaoEnviado);
  EXPECT_EQ(lote.grupos, std::vector<int>{2});
  lote.inserirXML("<a/>", 22, false);
  EXPECT_EQ(lote.enviar(22, false), trwsNaoEnviado);
  lote.inserirXML("<b/>", 22, false);
  EXPECT_TRUE(lote.roteiro->loteEnviado.empty());

  // Another code sends the open batch, whatever the answer (here no host is
  // configured, so the connection's fault text).
  EXPECT_EQ(lote.enviar(45, false), trwsEnviado);
  EXPECT_EQ(lote.roteiro->loteEnviado, "<lote grupo=\"2\">\r\n<a/>\r\n<b/>\r\n</lote>\r\n");
  EXPECT_NE(lote.roteiro->respostaEnvio.find("<faultcode>0</faultcode>"), std::string::npos);
  EXPECT_EQ(registro.contar("Enviando lote para os servidores do e-Social."), 1);
  // Emptied: the next call starts a new batch.
  EXPECT_EQ(lote.enviar(45, false), trwsNaoEnviado);
  EXPECT_EQ(lote.grupos, (std::vector<int>{2, 4}));

  // The same code is sent when the batch is full or at once.
  for (const bool cheio : {true, false}) {
    lote.inserirXML("<c/>", 45, false);
    lote.cheio = cheio;
    lote.roteiro->loteEnviado.clear();
    // Each pass sets just one of the two triggers: first a full batch with no immediate sending,
    // then the reverse. Either is enough to send.
    EXPECT_EQ(lote.enviar(45, !cheio), trwsEnviado);
    EXPECT_EQ(lote.roteiro->loteEnviado, "<lote grupo=\"4\">\r\n<c/>\r\n</lote>\r\n");
    // Opens the batch for the next pass, since sending left none.
    lote.enviar(45, false);
  }
}

class LoteWSNet : public ws_teste::ServidorWSTeste {
 protected:
  // Scripted answers, the last one repeated; returns the result of the wait.
  TipoRetornoWS esperar(std::vector<std::string> respostas, bool ExclusaoDaBase = false) {
    // The lambda below refers to this variable and to the answers, so it is valid only until this
    // function returns. Each call installs its own before querying. The list must not be empty, or
    // size() - 1 would wrap around.
    size_t proxima = 0;
    auto servir = [&] {
      restrita->answer("POST", kCaminhoConsulta, 200,
                       "<s:Envelope>" + respostas[std::min(proxima, respostas.size() - 1)] + "</s:Envelope>");
      ++proxima;
    };
    // The first answer has to be in place before the first request; later ones are set by the
    // reader after each reading.
    servir();
    lote().roteiro->depois = servir;
    // The event file is never written. Its path only tells which folder receives the stored
    // answers.
    return lote().consultarRetornoProcessamento((dir.path() / "eventos" / "evento.xml").string(), "1.2.3",
                                                ExclusaoDaBase);
  }

  std::vector<long long> intervalos() const {
    std::vector<long long> ms;
    const auto& horas = loteBase->roteiro->horas;
    // A TDateTime counts days, so the difference is multiplied by the milliseconds in a day.
    // Rounding removes the floating-point error and allows exact comparison. With n readings there
    // are n - 1 intervals.
    for (size_t i = 1; i < horas.size(); ++i) ms.push_back(std::llround((horas[i] - horas[i - 1]) * 86400000.0));
    return ms;
  }

  std::vector<std::string> respostasGuardadas() const {
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(dir.path() / "eventos")) nomes.push_back(e.path().filename());
    return nomes;
  }

  void SetUp() override {
    ServidorWSTeste::SetUp();
    // After the servers: the connection reads conf.ini when it is made.
    loteBase = std::make_unique<LoteTeste>(relogio, dir.path());
    lote().setAmbienteDeTeste(true);
    lote().setTarefa(&tarefa);
    lote().setInscricoes();
    tarefa.setPump([this] {
      ++bombeadas;
      return false;
    });
  }

  RelogioTeste relogio{kInicio};
  std::unique_ptr<LoteTeste> loteBase;
  LoteTeste& lote() { return *loteBase; }
  TTarefaEnvioController tarefa;
  int bombeadas = 0;
  Registro registro;
};

// The countdown goes in whole steps of 10 seconds, so the real wait is rounded up: 25 gives three
// steps and 30000 ms between readings, 11 gives two and 20000 ms.
TEST_F(LoteWSNet, UmaEstimativaEContadaDeDezEmDezSegundos) {
  struct Caso {
    int estimativa;
    std::vector<std::string> contagem;
  };
  const Caso casos[] = {
      {25, {"Aguardando 25 segundos.", "Aguardando 15 segundos.", "Aguardando 5 segundos."}},
      {11, {"Aguardando 11 segundos.", "Aguardando 1 segundos."}},
  };
  for (const auto& caso : casos) {
    registro.linhas.clear();
    bombeadas = 0;
    lote().roteiro->horas.clear();
    const std::string n = std::to_string(caso.estimativa);
    EXPECT_EQ(esperar({"6;" + n + ";0", "3;1;3"}), trwsSucesso);
    // The two spaces before the number are part of the logged text.
    std::vector<std::string> esperado{"Os servidores do e-Social solicitaram  " + n +
                                      " segundos para processar o lote."};
    esperado.insert(esperado.end(), caso.contagem.begin(), caso.contagem.end());
    EXPECT_EQ(registro.linhas, esperado);
    EXPECT_EQ(intervalos(), std::vector<long long>{static_cast<long long>(caso.contagem.size()) * 10000});
    // One pump after each step of the countdown and one at the end of the pass.
    EXPECT_EQ(bombeadas, static_cast<int>(caso.contagem.size()) + 1);
  }
}

// An estimate of 3601 seconds ends the wait at once: the clock does not move and no second query
// follows.
TEST_F(LoteWSNet, MaisDeUmaHoraEncerraSemEsperar) {
  EXPECT_EQ(esperar({"6;3601;0"}), trwsErroDeEnvio);
  EXPECT_EQ(registro.linhas,
            std::vector<std::string>{"Os servidores do e-Social solicitaram mais de uma hora para processar o lote."});
  EXPECT_EQ(relogio.decorrido.count(), 0);
  ASSERT_EQ(restrita->requests().size(), 1u);
  EXPECT_EQ(restrita->requests()[0].body, "<q>1.2.3</q>");
}

TEST_F(LoteWSNet, SemEstimativaPerguntaDeCincoEmCincoEDepoisDeTrintaEmTrinta) {
  const std::string desistencia =
      "Lote WS: Os servidores do e-Social não processaram o lote, mesmo depois do tempo de espera.";
  struct Caso {
    bool marcador;
    size_t consultas;
  };
  // 7 pauses of 5 s pass 30 (35); then 30-s pauses until the count passes
  // the limit: 305 (9 more), 3605 (119 more).
  for (const Caso caso : {Caso{true, 16}, Caso{false, 126}}) {
    // The marker file shortens the limit. It is looked for at each wait, since the batch is made
    // once in SetUp and the file changes between passes.
    if (caso.marcador)
      writeText(dir.path() / "ArquivoTesteTempoReduzido.txt", "");
    else
      fs::remove(dir.path() / "ArquivoTesteTempoReduzido.txt");
    registro.linhas.clear();
    lote().roteiro->horas.clear();
    // An estimate of 1 second does not start the countdown; the fixed pauses apply instead.
    EXPECT_EQ(esperar({"6;1;0"}), trwsRepetir);
    const auto ms = intervalos();
    // The last pause has no query after it: with the marker, 7 + 9 = 16 pauses go with 16 queries,
    // which leaves 15 intervals.
    ASSERT_EQ(ms.size() + 1, caso.consultas) << caso.marcador;
    for (size_t i = 0; i < ms.size(); ++i) EXPECT_EQ(ms[i], i < 7 ? 5000 : 30000) << i;
    EXPECT_EQ(registro.contar(desistencia), 1);
    EXPECT_EQ(registro.linhas.back(), desistencia);
    // The wait's warning every 5 counted seconds, then every pass.
    EXPECT_EQ(registro.contar("Aguardando os servidores do e-Social processarem o lote."),
              static_cast<long>(caso.consultas));
  }
}

TEST_F(LoteWSNet, FicamARespostaDaPrimeiraEDaUltimaConsulta) {
  EXPECT_EQ(esperar({"3;1;3"}), trwsSucesso);
  EXPECT_EQ(respostasGuardadas(), std::vector<std::string>{"recibo15122026_103000.retorno.xml"});
  // The clock has not moved, so the next wait would find this name taken and store its first
  // answer under another.
  fs::remove(dir.path() / "eventos" / "recibo15122026_103000.retorno.xml");

  // Four queries 5 seconds apart run from 10:30:00 to 10:30:15, and only the answers of the first
  // and the last are kept.
  EXPECT_EQ(esperar({"6;1;0", "6;1;0", "6;1;0", "3;1;3"}), trwsSucesso);
  auto nomes = respostasGuardadas();
  // Directory iteration has no defined order.
  std::sort(nomes.begin(), nomes.end());
  EXPECT_EQ(nomes,
            (std::vector<std::string>{"recibo15122026_103000.retorno.xml", "recibo15122026_103015.retorno.xml"}));
}

TEST_F(LoteWSNet, OResultadoFinalEODoUltimoEventoSalvoNaExclusao) {
  struct Caso {
    std::string resposta;
    bool exclusao;
    TipoRetornoWS resultado;
  };
  // The event's result, 7, replaces the batch's only when the batch succeeded (3) and this is not
  // an exclusion. In the other cases the batch's own result is returned.
  const Caso casos[] = {
      {"3;1;7", false, trwsEnviado},
      {"3;1;7", true, trwsSucesso},
      {"2;1;7", false, trwsErroNosDados},
      {"1;1;7", false, trwsErroDeEnvio},
      {"4;1;7", false, trwsRepetir},
      {"5;1;7", false, trwsReenviar},
      // A code outside the named ones passes through as the batch's result.
      {"12;1;7", true, static_cast<TipoRetornoWS>(12)},
  };
  for (const auto& caso : casos) EXPECT_EQ(esperar({caso.resposta}, caso.exclusao), caso.resultado) << caso.resposta;
}

}  // namespace
