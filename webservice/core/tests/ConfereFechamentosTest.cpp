/*
 * Runs the return parser's ConfereFechamentos with the closing comparison replaced by a scripted
 * one, so the tests cover what surrounds it: whether the totaliser is written to the return file,
 * what the comparison receives, and how its outcome becomes 0, 1 or 2. Each test first calls
 * evento(), which leaves a new record current in the log's cursor; the parser is given that same
 * cursor. conferir() then puts the totaliser in RetornoS5000 and runs the check. arquivoRetorno()
 * works from the current record too, so it names the file of the latest evento().
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/webservice/EventosESocialReinf.h"
#include "server/webservice/PastasEsocialReinf.h"
#include "server/webservice/RegistrosLog.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/TRetornoESocial.h"
#include "webservice/core/TRetornoEvento.h"
#include "webservice/core/tests/LogESocialTeste.h"

namespace {

namespace fs = std::filesystem;
using esocial_teste::LogESocial;

const std::string kTotalizador = "<evtBasesTrab "
                                 "Id=\"ID1\"><ideEvento><nrRecArqBase>1.1</nrRecArqBase></ideEvento>"
                                 "</evtBasesTrab>";

// What the comparison was given.
struct Chamada {
  int codReg, evento;
  std::string totalizador, pasta, cabecalho;
};

// The parser with the closing comparison scripted: its answer, or an error.
class ConferenciaTeste : public TRetornoESocial {
 public:
  using TRetornoESocial::TRetornoESocial;
  bool compararFechamento(int codReg, int evento, const std::string& totalizador, const std::string& pasta,
                          const std::string& cabecalho) override {
    // Recorded before the scripted error is thrown, so a failing comparison still counts as a
    // call.
    chamadas.push_back({codReg, evento, totalizador, pasta, cabecalho});
    if (falha) throw plat::Exception(*falha);
    return fecha;
  }
  int conferir(const std::string& totalizador) {
    // RetornoS5000 is the check's input but also part of its result: it keeps the text after a
    // comparison that answers and is empty after one that throws.
    RetornoS5000 = totalizador;
    return ConfereFechamentos();
  }
  TRetornoEvento& evento() { return *EventoAtual; }
  const std::string& copia() const { return RetornoS5000; }
  const std::string& mensagem() const { return mensagemDeErroDeFechamento; }

  std::vector<Chamada> chamadas;
  bool fecha = true;
  std::optional<std::string> falha;
};

class ConfereFechamentos : public ::testing::Test {
 protected:
  ConfereFechamentos() {
    VARIAVEISGLOBAIS::DiretorioPrincipal = dir.pathWithSlash();
    log = std::make_unique<LogESocial>(dir.path());
    parser = std::make_unique<ConferenciaTeste>(relogio);
    // The parser gets the address of the log's cursor, so the log has to exist before this and
    // outlive the parser; the destructor releases them in the reverse order.
    parser->setDSLog(&log->ds);
  }
  ~ConfereFechamentos() override {
    parser.reset();
    log.reset();
  }
  // An event of company 12 current in the send cycle's cursor, its folder
  // made as the event file's is; its CodReg.
  int evento(const std::string& codigo, int ajuste = 0) {
    const std::string codReg = log->novo(
        {{"Evento", getIndiceEventoEsocial(codigo)}, {"Empresa", 12}, {"Ambiente", 1}, {"MarcaAjusteAbono", ajuste}});
    std::vector<unsigned char> r(log->ds.BufferRegistro().begin(), log->ds.BufferRegistro().end());
    // Called for the folder alone; the returned path is not used.
    getArquivoXmlEsocial(VistaESOCLOG(r));
    return std::stoi(codReg);
  }
  std::string arquivoRetorno() {
    std::vector<unsigned char> r(log->ds.BufferRegistro().begin(), log->ds.BufferRegistro().end());
    return getArquivoRetornoEsocial(VistaESOCLOG(r));
  }

  VARIAVEISGLOBAIS::ContextoPastas pastas;
  vorn_test::TempDir dir{"conferefechamentos"};
  RelogioTeste relogio{plat::encodeDate(2026, 12, 15)};
  std::unique_ptr<LogESocial> log;
  std::unique_ptr<ConferenciaTeste> parser;
};

// Two separate reasons to do nothing: a 1200 with an empty totaliser, and a 3000 although its
// totaliser has text. Both give 0.
TEST_F(ConfereFechamentos, SemNadaAConferirNaoHaArquivoNemComparacao) {
  evento("1200");
  EXPECT_EQ(parser->conferir(""), 0);
  EXPECT_FALSE(fs::exists(apoio_ws::local(arquivoRetorno())));
  evento("3000");
  EXPECT_EQ(parser->conferir(kTotalizador), 0);
  EXPECT_FALSE(fs::exists(apoio_ws::local(arquivoRetorno())));
  EXPECT_TRUE(parser->chamadas.empty());
}

TEST_F(ConfereFechamentos, OAjusteDeAbonoGuardaOArquivoSemComparar) {
  evento("1200", 1);
  EXPECT_EQ(parser->conferir(kTotalizador), 0);
  EXPECT_EQ(vorn_test::readText(apoio_ws::local(arquivoRetorno())), kTotalizador);
  EXPECT_TRUE(parser->chamadas.empty());
}

// The comparison's false becomes 2, leaving 1 for an error. The header is filled for response code
// 202 with the event's return text, and is empty for 201.
TEST_F(ConfereFechamentos, AComparacaoRecebeOTotalizadorEOCabecalho) {
  struct Caso {
    std::string codigo;
    bool fecha;
    int resultado;
  };
  for (const Caso& caso : {Caso{"201", true, 0}, Caso{"202", false, 2}}) {
    SCOPED_TRACE(caso.codigo);
    const int codReg = evento("1200");
    // One parser serves both rounds, so the first round's code and occurrence are cleared before
    // the second sets its own.
    parser->evento().limpar();
    parser->evento().setCodigoResposta(caso.codigo);
    parser->evento().setDescricaoResposta("Descrição");
    parser->evento().addOcorrencia("Código: 99");
    parser->fecha = caso.fecha;
    parser->chamadas.clear();
    EXPECT_EQ(parser->conferir(kTotalizador), caso.resultado);
    const std::string arquivo = arquivoRetorno();
    EXPECT_EQ(vorn_test::readText(apoio_ws::local(arquivo)), kTotalizador);
    ASSERT_EQ(parser->chamadas.size(), 1u);
    const Chamada& c = parser->chamadas[0];
    EXPECT_EQ(c.codReg, codReg);
    EXPECT_EQ(c.evento, getIndiceEventoEsocial("1200"));
    EXPECT_EQ(c.totalizador, kTotalizador);
    EXPECT_EQ(c.pasta, apoio_ws::pastaDe(arquivo) + "\\");
    EXPECT_EQ(c.cabecalho, caso.codigo == "202" ? parser->evento().getTextoRetorno() : std::string());
    EXPECT_NE(c.cabecalho.find(caso.codigo == "202" ? "Código: 99" : ""), std::string::npos);
    EXPECT_EQ(parser->mensagem(), "");
    EXPECT_EQ(parser->copia(), kTotalizador);
  }
}

// An exception does not leave the check: it becomes result 1, with a message naming the return
// file and the error's text.
TEST_F(ConfereFechamentos, UmErroDaComparacaoViraOResultadoUm) {
  evento("1210");
  parser->falha = "limite passado";
  EXPECT_EQ(parser->conferir(kTotalizador), 1);
  EXPECT_EQ(parser->mensagem(), "Erro em ConfereFechamentos() Arquivo: " + arquivoRetorno() + " Erro: limite passado");
  EXPECT_EQ(parser->copia(), "");
  // The next event starts without the old text.
  parser->falha.reset();
  EXPECT_EQ(parser->conferir(kTotalizador), 0);
  EXPECT_EQ(parser->mensagem(), "");
}

}  // namespace
