// Which events of the company's eSocial log a send pass works on next: due
// retries released, awaited results consulted, then the Gerado events family
// by family in a fixed order.
//
// Ranges between two composite keys hold everything between them in index
// order: from (first order; 0) to (last order; 0) the view holds the first
// order's records of any status, everything strictly between, and the last
// order's Gerado ones; the pending filter then keeps the Gerado records, so
// a step works on the Gerado events of the orders from the first to the last.

#include <string>

#include "platform/base/Clock.h"
#include "platform/base/DateTime.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "server/webservice/EventosESocialReinf.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/TTarefaESocialController.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kOrdemOrigem = "OrdemEnvioIDUnicoOrigemCodReg";
constexpr const char* kOrdemCodReg = "OrdemEnvioCodReg";
constexpr const char* kAguardandoRecibo = "Evento aguardando recibo. Tentando recuperar ...";

int indice(const char* codigo) { return getIndiceEventoEsocial(codigo); }
int ordem(const char* codigo) { return getOrdemEnvioEvento(indice(codigo)); }
// The composite key (value; status Gerado).
std::string gerado(int valor) { return std::to_string(valor) + ";0"; }

}  // namespace

void TTarefaESocialController::prepararVista(const std::string& ordem, const std::string& indiceRange,
                                             const std::string& inicio, const std::string& fim) {
  DSLog->OnFiltro = nullptr;
  DSLog->SetFiltrado(false);
  DSLog->SetIndiceNome(ordem);
  if (indiceRange.empty()) {
    DSLog->SetRange(false);
  } else {
    DSLog->SetRangeIndice(indiceRange);
    DSLog->SetRangeStart(inicio);
    DSLog->SetRangeEnd(fim);
    DSLog->SetRange(true);
  }
  DSLog->forcarAtualizacaoRegistros();
  DSLog->First();
}

void TTarefaESocialController::instalarFiltro(bool (TTarefaESocialController::*aceita)(QWDataSource&)) {
  DSLog->OnFiltro = nullptr;
  DSLog->forcarAtualizacaoRegistros();
  DSLog->First();
  DSLog->OnFiltro = [this, aceita](QWDataSource* ds, bool& AceitaRegistro) {
    if (!(this->*aceita)(*ds)) AceitaRegistro = false;
  };
  DSLog->forcarAtualizacaoRegistros();
  DSLog->First();
}

bool TTarefaESocialController::aceitaPendente(QWDataSource& ds) {
  if (ds.GV("Status").inteiro() != 0) return false;
  switch (EventosEnviando) {
    case teeLivres: return ds.GV("OrdemEnvio").inteiro() == 1;
    case teeInicializacao: return ds.GT("OpcaoOrigem") == "INI";
    default: return true;
  }
}

bool TTarefaESocialController::filtrarPendentes() {
  instalarFiltro(&TTarefaESocialController::aceitaPendente);
  return DSLog->CountReg() > 0;
}

bool TTarefaESocialController::selecionarProximosEventos(bool& continuarAposErro) {
  std::error_code ec;
  const bool marcador = fs::exists(fPastaPrograma / "ArquivoTesteTempoReduzido.txt", ec);
  EnviandoS1000 = false;
  continuarAposErro = false;
  prepararVista(kOrdemOrigem);

  // Retries: only the first Repetir record of the index is compared with
  // the clock; when it is due, every Repetir record becomes Gerado again.
  if (DSLog->BuscaKeyBD("Status", "4", true, true)) {
    const double proximo = DSLog->GV("ProximoEnvio").real();
    if (getRelogio().now() < proximo) {
      apoio_ws::avisar("Devido a um erro de envio anterior. O VORN está aguardando até " +
                       plat::dateTimeToStr(proximo) + " para tentar enviar eventos novamente.");
      return false;
    }
    prepararVista(kOrdemOrigem, "Status", "4", "4");
    // Each record posted leaves the range.
    while (DSLog->CountReg() != 0) {
      DSLog->First();
      DSLog->Edit();
      DSLog->SV("Status", 0);
      DSLog->SV("StatusIDX", 0);
      DSLog->SV("ProximoEnvio", 0.0);
      DSLog->Post();
    }
  }

  const auto aguardandoRecibo = [this] {
    prepararVista(kOrdemOrigem, "Recibo", "Aguardando", "Aguardando");
    if (DSLog->CountReg() == 0) return false;
    apoio_ws::avisar(kAguardandoRecibo);
    return true;
  };
  if (!marcador && aguardandoRecibo()) return true;

  prepararVista(kOrdemOrigem, "EventoStatus", gerado(indice("S-1000")), gerado(indice("S-1000")));
  if (DSLog->CountReg() != 0) {
    EnviandoS1000 = true;
    return true;
  }

  prepararVista(kOrdemOrigem, "OrdemEnvioStatus", gerado(1), gerado(1));
  if (DSLog->CountReg() != 0 && filtrarPendentes()) return true;

  if (marcador && aguardandoRecibo()) return true;

  if (EventosEnviando == teeLivres) return false;
  if (DSLog->BuscaKeyBD("Status", "2", false, true)) return false;

  prepararVista(kOrdemCodReg, "OrdemEnvioStatus", gerado(ordem("S-1070")), gerado(ordem("S-2399")));
  if (DSLog->CountReg() != 0 && filtrarPendentes()) return true;

  prepararVista("IDEvento", "EventoStatus", gerado(indice("S-2298")), gerado(indice("S-2299")));
  if (DSLog->CountReg() != 0 && selecionarPares2299()) {
    continuarAposErro = true;
    return true;
  }

  prepararVista(kOrdemOrigem, "OrdemEnvioStatus", gerado(ordem("S-2205")), gerado(ordem("S-2299")));
  if (DSLog->CountReg() != 0 && filtrarPendentes()) return true;

  prepararVista(kOrdemCodReg, "OrdemEnvioStatus", gerado(ordem("S-1200")), gerado(ordem("S-1210")));
  if (DSLog->CountReg() != 0 && filtrarPendentes()) {
    carregarChaves1200();
    continuarAposErro = true;
    return true;
  }

  prepararVista(kOrdemOrigem, "Status", "0", "0");
  return filtrarPendentes();
}
