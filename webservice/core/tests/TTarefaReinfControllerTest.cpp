// The EFD-Reinf send cycle's steps against the loopback hosts: sending,
// queries, the series releases, the limits and the online cleanup.
#include "webservice/core/TTarefaReinfController.h"

#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "webservice/core/tests/CicloReinfTeste.h"

namespace {

using namespace ciclo_reinf;
using namespace std::chrono_literals;

// ---- Without a host ------------------------------------------------------------

class TarefaReinf : public ::testing::Test {
 protected:
  // The clock goes in before iniciarContagem, so that the count of the run starts from the test's
  // time and not from the real one.
  void SetUp() override {
    tarefa.setRelogio(relogio);
    tarefa.setPastaPrograma(dir.path());
    tarefa.iniciarContagem();
  }
  // Declared ahead of tarefa: members are destroyed in reverse order, so the folder and the clock
  // outlive the task that was given them.
  vorn_test::TempDir dir{"tarefareinf"};
  RelogioTeste relogio{kInicio};
  esocial_teste::Registro registro;
  TarefaReinfTeste tarefa;
};

TEST_F(TarefaReinf, EventoDeLimpezaPorTipoDeInscricao) {
  struct Caso {
    std::string inscricao, tipo, numero, id;
  };
  // Fourteen digits give type 1 and the first eight digits, eleven give type 2 and the whole
  // number, and another length gives type 0. The id is "ID", the type, the number filled with
  // zeros on the right to 14 places, the stamp 20261215103000 and 00001. For nine digits the id
  // keeps all nine, while nrInsc has eight.
  const Caso casos[] = {
      {"12345678000195", "1", "12345678", "ID1123456780000002026121510300000001"},
      {"12345678909", "2", "12345678909", "ID2123456789090002026121510300000001"},
      {"123456789", "0", "12345678", "ID0123456789000002026121510300000001"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(TTarefaReinfController::retornarTipoInscricao(c.inscricao), c.tipo) << c.inscricao;
    EXPECT_EQ(tarefa.gerarIdEventoLimpeza(c.inscricao), c.id) << c.inscricao;
    // The XML builds its id anew, and it matches the one above only because the test clock stands
    // still between the calls.
    EXPECT_EQ(tarefa.montarXmlLimpezaOnline(c.inscricao),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Reinf xmlns=\"" + kRaiz +
                  "/schemas/evtInfoContribuinte/v2_01_02\"><evtInfoContri id=\"" + c.id +
                  "\"><ideEvento><tpAmb>2</tpAmb><procEmi>1</procEmi><verProc>RemoverContribuinte</verProc>"
                  "</ideEvento><ideContri><tpInsc>" +
                  c.tipo + "</tpInsc><nrInsc>" + c.numero +
                  "</nrInsc></ideContri><infoContri><inclusao><idePeriodo><iniValid>2017-02</iniValid></idePeriodo>"
                  "<infoCadastro><classTrib>00</classTrib><indEscrituracao>1</indEscrituracao><indDesoneracao>1"
                  "</indDesoneracao><indAcordoIsenMulta>0</indAcordoIsenMulta><indSitPJ>1</indSitPJ><contato>"
                  "<nmCtt>RESPONSAVEL</nmCtt><cpfCtt>99999999999</cpfCtt><foneCel>99999999999</foneCel></contato>"
                  "</infoCadastro></inclusao></infoContri></evtInfoContri></Reinf>")
        << c.inscricao;
  }
  // 2 for "ID", 1 for the type, 14 for the number, 14 for the stamp and 5 for the counter make 36.
  EXPECT_EQ(tarefa.gerarIdEventoLimpeza(casos[0].inscricao).size(), 36u);
  // The stamp is the clock's local time, seconds included.
  relogio.sleep(3723s);
  EXPECT_EQ(tarefa.gerarIdEventoLimpeza("12345678909"), "ID2123456789090002026121511320300001");
}

TEST_F(TarefaReinf, LimitesDeTempoEOperacoes) {
  struct Caso {
    std::chrono::milliseconds decorrido;
    int operacoes;
    const char* aviso;  // null: under the limits
  };
  const std::string fim = " em X. Encerrando o ciclo atual para seguir com as proximas tarefas.";
  // Both limits are inclusive: 480000 ms and 140 operations already stop the run, 479999 ms with
  // 139 does not. The minutes in the warning are rounded, the comparison is not: 509999 ms reads
  // as 8, 510000 ms is 8.5 and reads as 9, yet 479999 ms does not count as 8.
  const Caso casos[] = {
      {479999ms, 139, nullptr},
      {480000ms, 0, "tempo por execucao atingido (8 min)"},
      {509999ms, 0, "tempo por execucao atingido (8 min)"},
      {510000ms, 0, "tempo por execucao atingido (9 min)"},
      {0ms, 140, "operacoes por execucao atingido (140)"},
      // The time is tested first.
      {600000ms, 200, "tempo por execucao atingido (10 min)"},
  };
  for (const auto& c : casos) {
    registro.limpar();
    // Starting the count anew also releases the latch left by the case before. Without it the
    // checkpoint would answer true and give no warning.
    tarefa.iniciarContagem();
    relogio.sleep(c.decorrido);
    tarefa.setOperacoesExecutadas(c.operacoes);
    EXPECT_EQ(tarefa.verificarLimiteExecucao("X"), c.aviso != nullptr) << c.decorrido.count();
    if (c.aviso == nullptr) {
      EXPECT_TRUE(registro.avisos.empty());
      continue;
    }
    EXPECT_EQ(registro.avisos,
              std::vector<std::string>{"TTarefaReinfController: limite de " + std::string(c.aviso) + fim});
    // Latched: every later checkpoint answers true without a warning, even
    // once the counters would pass.
    tarefa.setOperacoesExecutadas(0);
    EXPECT_TRUE(tarefa.verificarLimiteExecucao("Y"));
    EXPECT_EQ(registro.avisos.size(), 1u);
  }
}

// ---- Against the loopback hosts -------------------------------------------------

using CicloReinfNet = CicloReinf;

TEST_F(CicloReinfNet, EventosVaoEmLotesDeUmCodigoNaOrdemDeEnvio) {
  struct Caso {
    const char* nome;
    std::vector<Evento> eventos;
    // The expected batches in the order they are sent, each with its event numbers in order.
    std::vector<std::vector<int>> lotes;
    int operacoes;
    bool r1000;
  };
  // Operations are one per event plus one per batch sent: 5 + 2 = 7, 1 + 1 = 2 and 3 + 2 = 5. In
  // the last case the R-1000 goes first although its fourth value is 10 against the 5 of the
  // others, so that value does not decide alone.
  const Caso casos[] = {
      {"tres R-2010 e dois R-2020",
       {{4, kR2020, 0, 20}, {1, kR2010, 0, 10}, {5, kR2020, 0, 20}, {2, kR2010, 0, 10}, {3, kR2010, 0, 10}},
       {{1, 2, 3}, {4, 5}},
       // Every call of enviar counts, also those that open or join a batch.
       7,
       false},
      {"um evento", {{1, kR2010, 0}}, {{1}}, 2, false},
      // The registration goes first and alone.
      {"R-1000 antes", {{1, kR2010, 0, 5}, {2, kR1000, 0, 10}, {3, kR2010, 0, 5}}, {{2}, {1, 3}}, 5, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    recomecar();
    eventos(c.eventos);
    tarefa.enviarEventos(true);
    EXPECT_EQ(lotes(*restrita), c.lotes);
    EXPECT_TRUE(pedidos(*producao, "POST").empty());
    for (const auto& e : c.eventos) {
      // Sending takes an event from 0 to 7 and stores the protocol the host gave to its batch,
      // which is what the later queries go by.
      EXPECT_EQ(status(e.n), 7) << e.n;
      EXPECT_EQ(campo(e.n, "Protocolo"), "P1") << e.n;
    }
    EXPECT_EQ(tarefa.getOperacoesExecutadas(), c.operacoes);
    EXPECT_EQ(tarefa.getR1000PendenteEnvio(), c.r1000);
    EXPECT_TRUE(registro.erros.empty()) << registro.erros.front();
    // The step hands back its log: the pointer must be null again, so code that runs between steps
    // cannot rely on it.
    EXPECT_EQ(tarefa.DSLog, nullptr);
  }
}

TEST_F(CicloReinfNet, OQueImpedeOEnvio) {
  // TDateTime counts days, so 1.0 / 24 is one hour and the retry falls due at 11:30:00.
  const plat::TDateTime daquiAUmaHora = kInicio + 1.0 / 24;
  // Event 1 failed earlier and waits for its retry time. That one wait holds back event 2 as well,
  // although it is ready to go.
  eventos({{1, kR2010, 4, 10, 1, "", "", daquiAUmaHora}, {2, kR2010, 0}});
  tarefa.enviarEventos(true);
  EXPECT_TRUE(restrita->requests().empty());
  EXPECT_EQ(registro.avisos, std::vector<std::string>{"Devido a um erro de envio anterior. O VORN está aguardando até "
                                                      "15/12/2026 11:30:00 para tentar enviar eventos novamente."});
  EXPECT_EQ(status(1), 4);
  EXPECT_EQ(status(2), 0);

  // Past that moment the retry is due again and goes with the others.
  relogio.sleep(1h + 1s);
  // The hour that passed is far beyond the 8 minutes of a run, so without a new count the step
  // would stop at its first checkpoint.
  tarefa.iniciarContagem();
  tarefa.enviarEventos(true);
  EXPECT_EQ(lotes(*restrita), (std::vector<std::vector<int>>{{1, 2}}));
  EXPECT_EQ(status(1), 7);
}

TEST_F(CicloReinfNet, EventoSemValidacaoXSDViraErroEParaOEnvio) {
  // The fifth value, 0, marks the event as not validated by the XSD. It becomes an error with
  // status 2, and event 2 keeps its 0 because the step ends there.
  eventos({{1, kR2010, 0, 10, 0}, {2, kR2010, 0, 20}});
  tarefa.enviarEventos(true);
  EXPECT_TRUE(restrita->requests().empty());
  EXPECT_EQ(status(1), 2);
  EXPECT_EQ(campo(1, "Resposta"), "Arquivo não validado pelo XSD.");
  EXPECT_EQ(status(2), 0);
  // The error holds the company's sending back in the next step too.
  tarefa.enviarEventos(true);
  EXPECT_TRUE(restrita->requests().empty());
}

TEST_F(CicloReinfNet, LogVazioSoRastreiaAAbertura) {
  tarefa.enviarEventos(true);
  // With nothing to send the step still opens the log, which leaves this one trace line, but makes
  // no request and reports no error.
  EXPECT_EQ(rastros(), std::vector<std::string>{"enviarEventos: DSLog aberto"});
  EXPECT_TRUE(restrita->requests().empty());
  EXPECT_TRUE(registro.erros.empty());
}

TEST_F(CicloReinfNet, ArquivoDoEventoAusenteViraErro) {
  evento({1, kR2010, 0});
  // The view works on a writable span, so the record is copied and the log's own buffer stays
  // untouched.
  std::vector<unsigned char> r(log->ds.BufferRegistro().begin(), log->ds.BufferRegistro().end());
  const std::string xml = getArquivoXmlReinf(VistaLOGREINF(std::span<unsigned char>(r)));
  // The record holds a path in the program's own form. The file is removed at its local place,
  // while the message checked below names the unmapped path.
  fs::remove(apoio_ws::local(xml));
  tarefa.enviarEventos(true);
  EXPECT_EQ(status(1), 2);
  EXPECT_EQ(campo(1, "Resposta"), "Arquivo não encontrado: " + xml);
  EXPECT_TRUE(restrita->requests().empty());
}

TEST_F(CicloReinfNet, ReciboAguardandoEConsultadoPeloProtocolo) {
  // Event 1 is already sent and its receipt still reads "Aguardando". The sending step asks for
  // its result first, under its own protocol P9, and does not leave that to consultarRetornos.
  eventos({{1, kR2010, 7, 10, 1, "P9", "Aguardando"}, {2, kR2010, 0, 20}});
  restrita->answer("GET", "/consulta/lotes/P9", 200, respostaProcessado({1}));
  tarefa.enviarEventos(true);
  const auto consultas = pedidos(*restrita, "GET");
  ASSERT_EQ(consultas.size(), 1u);
  EXPECT_EQ(consultas[0].target, "/consulta/lotes/P9");
  EXPECT_EQ(registro.erros, std::vector<std::string>{});
  EXPECT_EQ(status(1), 3);
  EXPECT_EQ(campo(1, "Recibo"), "R1");
  // Then the generated event goes.
  EXPECT_EQ(lotes(*restrita), (std::vector<std::vector<int>>{{2}}));
  // One operation for the query and two for event 2, its place in the batch and the sending.
  EXPECT_EQ(tarefa.getOperacoesExecutadas(), 3);
}

TEST_F(CicloReinfNet, OperacoesEsgotadasDentroDoPasso) {
  eventos({{1, kR2010, 0}, {2, kR2010, 0}});
  // One below the limit: the call for the first event brings the count to 140, and the checkpoint
  // inside the loop stops before a batch is sent.
  tarefa.setOperacoesExecutadas(139);
  tarefa.enviarEventos(true);
  // The later checkpoint still answers true, but the warning checked next names the place inside
  // the loop, where the limit was first met.
  EXPECT_TRUE(tarefa.verificarLimiteExecucao("apos enviarEventos (fase inicial)"));
  EXPECT_EQ(registro.contar("TTarefaReinfController: limite de operacoes por execucao atingido (140) em "
                            "enviarEventos/while DSLog. Encerrando o ciclo atual para seguir com as proximas tarefas."),
            1);
  // Counts the limit warnings of any place by their prefix, so a second one from the later
  // checkpoint would be noticed.
  EXPECT_EQ(std::count_if(registro.avisos.begin(), registro.avisos.end(),
                          [](const std::string& a) { return a.rfind("TTarefaReinfController:", 0) == 0; }),
            1);
  EXPECT_TRUE(restrita->requests().empty());
}

TEST_F(CicloReinfNet, ConsultasDosLotesEnviados) {
  struct Caso {
    const char* nome;
    std::vector<Evento> eventos;
    std::vector<std::string> consultas;
    std::vector<int> sucessos;
  };
  // Queries go by event and not by batch: three events under P3 ask for it three times, though the
  // first answer already has all results. P1 needs a second query since its first answer is still
  // in progress. Without a result two events make ten queries in total, then the step gives up and
  // leaves both at 7.
  const Caso casos[] = {
      {"nenhum enviado", {{1, kR2010, 0}, {2, kR2010, 3}}, {}, {}},
      {"dois lotes",
       {{1, kR2010, 7, 10, 1, "P1"}, {2, kR2020, 7, 20, 1, "P2"}},
       {"/consulta/lotes/P1", "/consulta/lotes/P1", "/consulta/lotes/P2"},
       {1, 2}},
      {"um lote de tres",
       {{1, kR2010, 7, 10, 1, "P3"}, {2, kR2010, 7, 10, 1, "P3"}, {3, kR2010, 7, 10, 1, "P3"}},
       {"/consulta/lotes/P3", "/consulta/lotes/P3", "/consulta/lotes/P3"},
       {1, 2, 3}},
      {"sem resultado",
       {{1, kR2010, 7, 10, 1, "P4"}, {2, kR2010, 7, 10, 1, "P4"}},
       std::vector<std::string>(10, "/consulta/lotes/P4"),
       {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    recomecar();
    eventos(c.eventos);
    restrita->answer("GET", "/consulta/lotes/P1", 200, respostaProcessando());
    restrita->answer("GET", "/consulta/lotes/P2", 200, respostaProcessado({2}));
    restrita->answer("GET", "/consulta/lotes/P3", 200, respostaProcessado({1, 2, 3}));
    restrita->answer("GET", "/consulta/lotes/P4", 200, respostaProcessando());
    // P1 answers its result from its second query on.
    relogio.aoDormir = [&] {
      // Each query is preceded by a sleep, so this hook runs between the first and the second
      // query, and the count of 1 makes the switch there and not earlier.
      if (pedidos(*restrita, "GET").size() == 1)
        restrita->answer("GET", "/consulta/lotes/P1", 200, respostaProcessado({1}));
    };
    const auto antes = relogio.decorrido;
    tarefa.consultarRetornos(true, 2000);
    std::vector<std::string> feitas;
    for (const auto& p : pedidos(*restrita, "GET")) feitas.push_back(p.target);
    EXPECT_EQ(feitas, c.consultas);
    // The first wait, then one second before each query.
    EXPECT_EQ(relogio.decorrido - antes, 2000ms + 1000ms * c.consultas.size());
    for (const auto& e : c.eventos) {
      const bool sucesso = std::find(c.sucessos.begin(), c.sucessos.end(), e.n) != c.sucessos.end();
      EXPECT_EQ(status(e.n), sucesso ? 3 : e.status) << e.n;
    }
    EXPECT_EQ(tarefa.getOperacoesExecutadas(), static_cast<int>(c.consultas.size()));
    // With no sent event the first wait is spent all the same; the trace then shows an empty
    // range, and no request is made.
    if (c.consultas.empty()) {
      EXPECT_EQ(rastros(), (std::vector<std::string>{"consultarRetornos: entrada Sleep(ms)=2000",
                                                     "consultarRetornos: range Enviado qtd=0"}));
    }
  }
}

TEST_F(CicloReinfNet, FechamentosLiberadosQuandoASerieTermina) {
  struct Caso {
    const char* nome;
    std::vector<Evento> eventos;
    bool serie2000;  // else 4000
    std::vector<int> liberados;
  };
  // An R-2099 looks at its own series: events at 3, 1 and 5 let it go, one at 7 holds it, and an
  // R-4010 at 0 does not matter. An R-4099 looks at the whole log, so an R-2010 at 0 holds it as
  // well. Two waiting R-4099 are both left where they are.
  const Caso casos[] = {
      {"R-2099 com a serie final",
       {{1, kR2010, 3}, {2, kR2020, 1}, {3, kR1000, 5}, {4, kR2099, 6}, {5, kR4010, 0}},
       true,
       {4}},
      {"R-2099 e um R-2010 enviado", {{1, kR2010, 7}, {2, kR2099, 6}}, true, {}},
      {"R-2099 sem R-2099", {{1, kR2010, 3}}, true, {}},
      {"R-4099 com tudo final", {{1, kR2010, 3}, {2, kR4010, 1}, {3, kR4099, 6}}, false, {3}},
      {"R-4099 e um R-2010 gerado", {{1, kR2010, 0}, {2, kR4099, 6}}, false, {}},
      {"dois R-4099", {{1, kR4099, 6}, {2, kR4099, 6}}, false, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    recomecar();
    eventos(c.eventos);
    const bool liberou = c.serie2000 ? tarefa.liberarSerie2000() : tarefa.liberarSerie4000();
    // The answer tells whether something was released and not whether the series is finished: with
    // no closing event in the log it is false.
    EXPECT_EQ(liberou, !c.liberados.empty());
    for (const auto& e : c.eventos) {
      const bool liberado = std::find(c.liberados.begin(), c.liberados.end(), e.n) != c.liberados.end();
      // Releasing means going from 6 to 0, the status the next sending step picks up. All other
      // events must keep theirs.
      EXPECT_EQ(status(e.n), liberado ? 0 : e.status) << e.n;
    }
    EXPECT_EQ(tarefa.DSLog, nullptr);
  }
}

TEST_F(CicloReinfNet, LimpezaOnlineSempreNaProducaoRestrita) {
  const fs::path lista = dir.path() / "ExcluirDoReinf.txt";
  std::ofstream(lista, std::ios::binary) << "12345678000195\r\n";
  tarefa.executarLimpezaOnline(lista.string());
  EXPECT_FALSE(fs::exists(lista));
  EXPECT_TRUE(pedidos(*producao, "POST").empty());
  const auto enviados = pedidos(*restrita, "POST");
  ASSERT_EQ(enviados.size(), 1u);
  const std::string& corpo = enviados[0].body;
  // The fourteen digits of the list are sent as type 1 with the first eight.
  EXPECT_NE(corpo.find("<tpInsc>1</tpInsc><nrInsc>12345678</nrInsc></ideContri>"), std::string::npos) << corpo;
  EXPECT_NE(corpo.find("<evtInfoContri id=\"ID1123456780000002026121510300000001\">"), std::string::npos) << corpo;
  EXPECT_NE(corpo.find("<classTrib>00</classTrib>"), std::string::npos);
  EXPECT_EQ(registro.avisos.front(), "Executando limpeza online da Reinf");
  EXPECT_EQ(registro.contar("Limpeza executada com sucesso."), 1);
  EXPECT_EQ(registro.avisos.back(), "Aguardando 2 segundos.");
  // Simulated time, so the test does not really wait. The 2 seconds announced by the last warning
  // are part of the four.
  EXPECT_EQ(relogio.decorrido, 4000ms);
  // The cleanup's POST is not counted, so it takes nothing from the 140 operations of the run.
  EXPECT_EQ(tarefa.getOperacoesExecutadas(), 0);
  // Nothing of the company's log is touched.
  EXPECT_EQ(log->ds.CountReg(), 0);
}

TEST_F(CicloReinfNet, LimpezaOnlineFalhas) {
  struct Caso {
    const char* nome;
    std::string conteudo;
    std::string assinante;
    std::string erro;  // the error raised; empty: none
    bool listaFica;
    std::vector<std::string> avisos;
    int posts;
  };
  // An empty list still runs through to the final wait and is deleted. A registration without a
  // certificate raises an error after the list is gone, so the wait is missing. A missing signer
  // is refused before anything else, with the list kept and no warning given.
  const Caso casos[] = {
      {"lista vazia", "", kAssinante, "", false, {"Executando limpeza online da Reinf", "Aguardando 2 segundos."}, 0},
      {"inscricao sem certificado",
       "123456789\r\n",
       kAssinante,
       "Não foi encontrado um certificado para a Inscrição fornecida '123456789'.",
       false,
       {"Executando limpeza online da Reinf"},
       0},
      {"sem assinante", "12345678000195\r\n", "", "Inscrição do Transmissor não foi informada.", true, {}, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    registro.limpar();
    empresa(1, c.assinante);
    const fs::path lista = dir.path() / "ExcluirDoReinf.txt";
    std::ofstream(lista, std::ios::binary) << c.conteudo;
    try {
      tarefa.executarLimpezaOnline(lista.string());
      // Reached only when nothing was thrown, so a case that expects an error fails here instead
      // of passing unnoticed.
      EXPECT_EQ(c.erro, "");
    } catch (const plat::Exception& e) {
      EXPECT_EQ(e.what(), c.erro);
    }
    EXPECT_EQ(fs::exists(lista), c.listaFica);
    EXPECT_EQ(registro.avisos, c.avisos);
    EXPECT_EQ(pedidos(*restrita, "POST").size(), static_cast<std::size_t>(c.posts));
    // The case without a signer leaves its list behind, and the check after the loop needs the
    // file to be absent.
    fs::remove(lista);
  }
  // A list without a file: nothing at all.
  registro.limpar();
  tarefa.executarLimpezaOnline((dir.path() / "ExcluirDoReinf.txt").string());
  EXPECT_TRUE(registro.avisos.empty());
}

TEST_F(CicloReinfNet, LimpezaQueFalhaNoServicoApagaAListaESegue) {
  restrita->answer("POST", "/recepcao/lotes", 500, "falhou");
  const fs::path lista = dir.path() / "ExcluirDoReinf.txt";
  // The same registration twice, to show that the failure of the first line does not keep the
  // second from being sent.
  std::ofstream(lista, std::ios::binary) << "12345678000195\r\n12345678000195\r\n";
  tarefa.executarLimpezaOnline(lista.string());
  // The list goes even though both sendings failed, so a later run does not find these
  // registrations in it again.
  EXPECT_FALSE(fs::exists(lista));
  EXPECT_EQ(pedidos(*restrita, "POST").size(), 2u);
  ASSERT_EQ(registro.erros.size(), 2u);
  // Just the beginning is compared; the rest of the message comes from the failed request.
  EXPECT_EQ(registro.erros[0].rfind("Envio Reinf: Erro enviando limpeza Online: ", 0), 0u) << registro.erros[0];
  EXPECT_EQ(registro.contar("Limpeza executada com sucesso."), 0);
}

}  // namespace
