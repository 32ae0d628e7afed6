/*
 * Copies new rows of the log table to the main window. Execute polls for a signal, fetches the
 * display settings on the main thread and calls executarPassada, which reads a batch and hands it
 * over through janela.sincronizar. UltimoCodigoLog carries the position from one pass to the next.
 * A refused sincronizar call means the window is gone and ends the loop.
 */
#include "server/core/TThreadMensagens.h"

#include <algorithm>

#include "platform/base/Clock.h"
#include "platform/base/DateTime.h"
#include "platform/db/Result.h"
#include "server/core/TJanelaLog.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TQuery.h"

TThreadMensagens::TThreadMensagens(TJanelaLog& janela_, plat::Clock& relogio_) : janela(janela_), relogio(relogio_) {}

TThreadMensagens::~TThreadMensagens() {
  Terminate();
  if (thread.joinable()) thread.join();
}

void TThreadMensagens::iniciar() {
  thread = std::thread([this] { Execute(); });
}

// The texts are padded with spaces to one width, counted in characters, not bytes.
std::string TThreadMensagens::rotuloTipo(int tipoLog) {
  switch (tipoLog) {
    case 10001: return "Erro                 ";
    case 10002: return "Aviso                ";
    case 10003: return "Início de Tarefa     ";
    case 10004: return "Fim de Tarefa        ";
    case 10005: return "Evolução             ";
    case 10006: return "Início de Agendamento";
    case 10007: return "Fim de Agendamento   ";
    case 10999: return "------- DEBUG -------";
    default: return "Não Identificado     ";
  }
}

void TThreadMensagens::Execute() {
  using std::chrono::milliseconds;
  // Zero makes the first pass work out its starting row from the table.
  UltimoCodigoLog = 0;
  query = std::make_unique<TQuery>();
  while (!pararSolicitado && !janelaFechada) {
    bool sinal = DMMensagens->getNovaMensagemNoLog();
    if (!sinal) sinal = DMMensagens->getWSAtivo();
    if (!sinal) {
      relogio.sleep(milliseconds(100));
      continue;
    }
    // The window is touched only inside sincronizar; the settings are copied to members so that
    // the pass can use them on this thread.
    const bool executou = janela.sincronizar([this] {
      mostrarMensagensDebug = janela.getMostrarMensagensDebug();
      exibirMensagensAutomaticamente = janela.getExibirMensagensAutomaticamente();
      if (janela.getQuantidadeLinhas() > 500) janela.limparGrid();
    });
    if (!executou) break;
    if (!exibirMensagensAutomaticamente) {
      relogio.sleep(milliseconds(1000));
      continue;
    }
    if (pararSolicitado) break;
    try {
      executarPassada();
    } catch (const std::exception& e) {
      DMMensagens->inserirLogAviso(std::string("TThreadMensagens: Erro ao processar log, tentando novamente. ") +
                                   e.what());
      relogio.sleep(milliseconds(5000));
    } catch (...) {
      relogio.sleep(milliseconds(5000));
    }
    if (pararSolicitado || janelaFechada) break;
    relogio.sleep(milliseconds(1000));
  }
  query.reset();
}

void TThreadMensagens::executarPassada() {
  // Needed when a pass is run without Execute, which otherwise creates the query.
  if (!query) query = std::make_unique<TQuery>();
  batchDatas.clear();
  batchTipos.clear();
  batchMsgs.clear();
  auto& q = *query;
  q.close();
  // Closes the query on each way out, also when open throws, so the retry starts from a closed
  // one.
  struct Fechar {
    TQuery& q;
    ~Fechar() { q.close(); }
  } fechar{q};
  if (UltimoCodigoLog == 0) {
    const auto& r = q.open("SELECT COALESCE(MAX(id_log), 0) FROM tb_log");
    // A highest id of 1000 gives 970, so rows 971 to 1000 are read. An empty table leaves 0, and
    // the next pass looks again.
    UltimoCodigoLog = std::max(0, r[0][0].asInt() - 30);
    q.close();
  }
  // IS DISTINCT FROM keeps rows whose tipo_log is null, which a plain <> would drop; they are
  // labelled as type 0, not identified.
  const auto& r = q.open("SELECT id_log, data_hora, mensagem, tipo_log FROM tb_log WHERE id_log > $1 AND "
                         "tipo_log IS DISTINCT FROM 10008 ORDER BY id_log LIMIT 100",
                         {UltimoCodigoLog});
  for (const auto& linha : r) {
    // Moves on before the debug filter, so skipped debug rows are not read again.
    UltimoCodigoLog = linha["id_log"].asInt();
    const int tipo = linha["tipo_log"].isNull() ? 0 : linha["tipo_log"].asInt();
    if (mostrarMensagensDebug || tipo != 10999) {
      batchDatas.push_back(linha["data_hora"].isNull() ? std::string()
                                                       : plat::dateTimeToStr(linha["data_hora"].asDateTime()));
      batchTipos.push_back(rotuloTipo(tipo));
      batchMsgs.push_back(linha["mensagem"].asString());
    }
    // Rows gathered before the stop request are still handed to the window below.
    if (pararSolicitado) break;
  }
  if (!batchDatas.empty()) {
    if (!janela.sincronizar([this] {
          for (std::size_t i = 0; i < batchDatas.size(); ++i)
            janela.logMensagem(batchDatas[i], batchTipos[i], batchMsgs[i]);
        }))
      janelaFechada = true;
  }
}
