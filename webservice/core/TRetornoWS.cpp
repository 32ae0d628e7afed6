#include "webservice/core/TRetornoWS.h"

#include "webservice/core/TRetornoEvento.h"

TRetornoWS::TRetornoWS(plat::Clock& relogio)
    : EventoAtual(std::make_unique<TRetornoEvento>(relogio)),
      RetornoEnvio(std::make_unique<TRetornoEvento>(relogio)),
      RetornoProcessamento(std::make_unique<TRetornoEvento>(relogio)) {}

TRetornoWS::~TRetornoWS() = default;

TipoRetornoWS TRetornoWS::getResultadoEnvio(const std::string&, const std::string&) { return trwsNaoEnviado; }

TipoRetornoWS TRetornoWS::getResultadoProcessamento(const std::string&) { return trwsNaoEnviado; }

void TRetornoWS::setTarefa(TTarefaController*) {}

void TRetornoWS::setDSLog(QWDataSource* DS) { DSLog = DS; }

std::string TRetornoWS::getNumeroProtocolo() const { return RetornoEnvio->getProtocolo(); }

std::string TRetornoWS::getErros() const {
  if (StatusDoEnvio != trwsSucesso) return RetornoEnvio->getTextoRetorno();
  if (StatusDoProcessamento == trwsSucesso) return {};
  std::string erros = RetornoProcessamento->getTextoRetorno();
  const std::string doEnvio = RetornoEnvio->getTextoRetorno();
  if (!doEnvio.empty()) erros += "\r\n" + doEnvio;
  return erros;
}
