// The send and query steps of the EFD-Reinf cycle (TTarefaReinfController).

#include <span>
#include <system_error>
#include <vector>

#include "platform/base/Clock.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "server/webservice/PastasEsocialReinf.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/PassoDSLogReinf.h"
#include "webservice/core/TLoteReinfRest.h"
#include "webservice/core/TTarefaReinfController.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

constexpr int kR2099 = 11;
constexpr const char* kAguardando = "Aguardando";

// These answers end the whole step, not just the current batch; any other result leaves the
// decision to the loop.
bool encerraPasso(TipoRetornoWS r) { return r == trwsErroDeEnvio || r == trwsErroNosDados || r == trwsRepetir; }

// The event file of the cursor's current record.
std::string arquivoDoEvento(QWDataSource& ds) {
  // The view is laid over a copy of the record, so nothing written through it can reach the
  // cursor's own buffer.
  std::vector<unsigned char> registro(ds.BufferRegistro().begin(), ds.BufferRegistro().end());
  return getArquivoXmlReinf(VistaLOGREINF(std::span<unsigned char>(registro)));
}

// Start and end get the same key, so the range holds just the records with that key. A composed
// index takes its fields joined by ";": "1;0" on EventoStatus means event 1 in status 0.
void usarRange(QWDataSource& ds, const std::string& indice, const std::string& chave) {
  ds.SetRangeIndice(indice);
  ds.SetRangeStart(chave);
  ds.SetRangeEnd(chave);
  ds.SetRange(true);
  ds.First();
}

}  // namespace

bool TTarefaReinfController::verificarValidacaoXSD() {
  if (DSLog->GV("ValidouXSD").inteiro() == 1) return true;
  DSLog->Edit();
  // gravarStatus writes into the record in edit, so it has to stand between Edit and Post.
  gravarStatus(2);
  DSLog->SV("Resposta", std::string("Arquivo não validado pelo XSD."));
  DSLog->Post();
  return false;
}

// The order of the tests is the priority of the work: a retry not yet due stops everything, then
// come receipts still awaited, then a pending R-1000, then the stop on an event in error, and last
// the ordinary pending events. On true, the cursor is left on the range of the first group that
// had records, and the caller's inner loop works through that range.
bool TTarefaReinfController::prepararDSLog(bool R2099NoFim, int aguardandoSeguidos) {
  // The caller leaves its inner loop at the tenth waiting record in a row, before querying it.
  // Nine queries have then been made, and the count of 10 ends the step here.
  if (aguardandoSeguidos > 9) return false;
  QWDataSource& ds = *DSLog;
  ds.SetIndiceNome("OrdemEnvioIDUnicoOrigemCodigo");
  ds.SetRange(false);
  ds.First();

  // Only the first retry is looked at: it holds back the whole company.
  if (ds.BuscaKeyBD("Status", "4", true, true)) {
    const plat::TDateTime proximo = ds.GV("ProximoEnvio").real();
    if (plat::toMillis(getRelogio().now()) < plat::toMillis(proximo)) {
      apoio_ws::avisar("Devido a um erro de envio anterior. O VORN está aguardando até " +
                       plat::dateTimeToStr(proximo) + " para tentar enviar eventos novamente.");
      return false;
    }
    // A retry that is due becomes an ordinary pending event again (status 0, no next time), so the
    // ranges below can pick it up in this same call.
    ds.Edit();
    gravarStatus(0);
    ds.SV("ProximoEnvio", 0.0);
    ds.Post();
  }

  usarRange(ds, "Recibo", kAguardando);
  if (ds.CountReg() > 0) {
    if (!R2099NoFim) apoio_ws::avisar("Evento aguardando recibo. Tentando recuperar ...");
    return true;
  }

  // Tested before the error check below, so a pending R-1000 still goes out while another event is
  // in status 2.
  usarRange(ds, "EventoStatus", "1;0");
  if (ds.CountReg() > 0) {
    R1000PendenteEnvio = true;
    return true;
  }

  // An event in error stops the company's sending until the desktop program
  // changes it.
  if (ds.BuscaKeyBD("Status", "2", false, true)) return false;

  usarRange(ds, "Status", "0");
  return ds.CountReg() > 0;
}

// The outer loop chooses a range and starts a batch; the inner one walks the range. Each event is
// first announced to enviar, which may send what the batch holds, and its file is inserted only
// when enviar neither sent nor failed.
void TTarefaReinfController::enviarEventos(bool Testes) {
  auto lote = criarLote();
  PassoDSLog passo(criarDSLog(), DSLog);
  if (!passo.aberto()) return;
  QWDataSource& ds = passo.ds();

  // Both values outlive a pass of the outer loop, because prepararDSLog reads them to choose the
  // next one.
  bool R2099NoFim = false;
  int aguardandoSeguidos = 0;
  try {
    registrarRastreio("enviarEventos: DSLog aberto");
    lote->setTarefa(this);
    lote->setAmbienteDeTeste(Testes);
    lote->setDSLog(&ds);
    lote->setInscricoes();

    bool encerrar = false;
    while (!encerrar && prepararDSLog(R2099NoFim, aguardandoSeguidos)) {
      if (verificarLimiteExecucao("enviarEventos/while prepararDSLog")) break;
      // The stop answer is acted on only after marcarReindexar, so a pass that is ending still
      // makes that call.
      const bool terminando = pump();
      passo.marcarReindexar();
      lote->setDSLog(&ds);
      if (terminando) break;
      registrarRastreio("enviarEventos: apos prepararDSLog, antes Lote->iniciar", true);
      lote->iniciar(0, "");

      while (ds.CountReg() > 0) {
        if (verificarLimiteExecucao("enviarEventos/while DSLog")) break;
        if (pump()) break;
        // Only the inner loop ends here. The record is now in status 2, so prepararDSLog ends the
        // step unless an awaited receipt or a pending R-1000 comes first.
        if (!verificarValidacaoXSD()) break;
        lote->setEventoAssincrono(true);

        if (ds.GT("Recibo") == kAguardando) {
          if (++aguardandoSeguidos > 9) break;
          // The batch's result by its protocol: the REST service has no
          // other query of an accepted batch.
          registrarRastreio("enviarEventos: antes consultarRetornoAssincrono (recibo Aguardando)", true);
          const TipoRetornoWS r = lote->consultarRetornoAssincrono(ds.GV("Protocolo").texto());
          ++fOperacoesExecutadas;
          registrarRastreio("enviarEventos: apos consultarRetornoAssincrono ret=" + std::to_string(r), true);
          if (encerraPasso(r)) {
            encerrar = true;
            break;
          }
          // The cursor is not moved: while the range keeps this record, the next turn queries it
          // again, up to the limit of waiting records.
          continue;
        }

        aguardandoSeguidos = 0;
        const bool fim = ds.Eof();
        const int evento = static_cast<int>(ds.GV("Evento").inteiro());
        R2099NoFim = evento == kR2099 && fim;
        registrarRastreio("enviarEventos: antes Lote->enviar", true);
        const TipoRetornoWS v = lote->enviar(evento, fim);
        // Every call counts towards the run's limit, whatever it returned.
        ++fOperacoesExecutadas;
        registrarRastreio("enviarEventos: apos Lote->enviar ret=" + std::to_string(v), true);

        if (v == trwsAguardando && R2099NoFim) {
          // The range is chosen again with the R-2099 flag set, which keeps the warning about
          // awaited receipts from being posted.
          prepararDSLog(true, 0);
          ds.First();
          continue;
        }
        if (v == trwsSucesso || v == trwsEnviado) {
          // A send can change which records belong to the range, so the walk starts again from its
          // first one.
          ds.First();
          continue;
        }
        if (encerraPasso(v)) {
          encerrar = true;
          break;
        }

        const std::string arquivo = arquivoDoEvento(ds);
        std::error_code ec;
        if (!fs::exists(apoio_ws::local(arquivo), ec)) {
          ds.Edit();
          ds.SV("Resposta", "Arquivo não encontrado: " + arquivo);
          gravarStatus(2);
          ds.Post();
          encerrar = true;
          break;
        }
        registrarRastreio("enviarEventos: antes Lote->inserirArquivo", true);
        if (!lote->inserirArquivo(arquivo, evento)) {
          encerrar = true;
          break;
        }
        registrarRastreio("enviarEventos: apos Lote->inserirArquivo", true);
        // The loop tests CountReg and not Eof. When Next reaches the end one more turn therefore
        // runs, and enviar learns through `fim` that no event follows.
        if (ds.Eof()) break;
        ds.Next();
      }
    }
  } catch (const std::exception& e) {
    apoio_ws::erro(std::string("Erro enviando eventos da Reinf:") + e.what(), getDescricao());
  }
}

void TTarefaReinfController::consultarRetornos(bool Testes, int esperaMs) {
  registrarRastreio("consultarRetornos: entrada Sleep(ms)=" + std::to_string(esperaMs));
  esperar(milliseconds(esperaMs));

  auto lote = criarLote();
  PassoDSLog passo(criarDSLog(), DSLog);
  if (!passo.aberto()) return;
  QWDataSource& ds = passo.ds();

  // No current index: the events are visited as they stand in the file.
  ds.SetRangeIndice("Status");
  ds.SetRangeStart("7");
  ds.SetRangeEnd("7");
  ds.SetRange(true);
  lote->setTarefa(this);
  lote->setAmbienteDeTeste(Testes);
  lote->setDSLog(&ds);
  lote->setInscricoes();

  int tentativas = 0;
  try {
    lote->setDSLog(&ds);
    ds.First();
    registrarRastreio("consultarRetornos: range Enviado qtd=" + std::to_string(ds.CountReg()), true);
    // There is no Next in this loop: after a query without success, the next turn asks again from
    // where the cursor stands. Success goes back to the first record of the range.
    while (ds.CountReg() > 0) {
      if (verificarLimiteExecucao("consultarRetornos/while DSLog")) break;
      const bool terminando = pump();
      passo.marcarReindexar();
      if (terminando) break;
      // The count goes from 0 to 9 over ten unsuccessful queries, and the eleventh turn stops
      // here. A success sets it back to 0, so only failures in a row add up.
      if (tentativas > 9) break;
      registrarRastreio("consultarRetornos: antes Sleep(1000) e consultarRetornoAssincrono", true);
      // The answer of this wait is not used: a stop raised during it is seen by the pump of the
      // next turn, after this query.
      esperar(milliseconds(1000));
      const TipoRetornoWS r = lote->consultarRetornoAssincrono(ds.GV("Protocolo").texto());
      ++fOperacoesExecutadas;
      registrarRastreio("consultarRetornos: apos consultarRetornoAssincrono ret=" + std::to_string(r), true);
      if (r == trwsSucesso) {
        registrarRastreio("consultarRetornos: sucesso assincrono, antes DSLog->First", true);
        ds.First();
        tentativas = 0;
        registrarRastreio("consultarRetornos: apos DSLog->First (reinicio laco)", true);
      } else {
        ++tentativas;
      }
    }
  } catch (const std::exception& e) {
    apoio_ws::erro(std::string("Erro consultando eventos da Reinf:") + e.what(), getDescricao());
  }
}
