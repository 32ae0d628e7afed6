// The eSocial service's SOAP answers as they come over the network: the
// first input byte chooses the send answer (even) or the processing answer
// (odd), the rest is the answer. The parser writes the outcome into an event
// log of its own in the scratch folder, holding the events the answers name.
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/common/FuzzSupport.h"
#include "fuzz/common/NoWaits.h"
#include "platform/base/Exception.h"
#include "platform/xml/Xml.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/testing/RelogioTeste.h"
#include "webservice/core/TRetornoESocial.h"
#include "webservice/core/tests/LogESocialTeste.h"

namespace fs = std::filesystem;

namespace {

const plat::TDateTime kAgora = plat::encodeDate(2026, 12, 15) + plat::encodeTime(10, 30, 0, 0);
const std::string kProtocolo = "1.2.202612.0000000000000000123";

std::string envelope(const std::string& corpo) {
  return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><Resposta><Resultado><eSocial "
         "xmlns=\"http://www.esocial.gov.br/schema/lote/eventos/envio/retornoEnvio/v1_1_0\">" +
         corpo + "</eSocial></Resultado></Resposta></s:Body></s:Envelope>";
}

std::string eventoProcessado(const std::string& id, int codigo) {
  return "<evento Id=\"" + id + "\"><retornoEvento><eSocial><retornoEvento Id=\"" + id +
         "\"><recepcao><tpAmb>2</tpAmb><dhRecepcao>2026-12-15T10:29:30</dhRecepcao><protocoloEnvioLote>" + kProtocolo +
         "</protocoloEnvioLote></recepcao><processamento><cdResposta>" + std::to_string(codigo) +
         "</cdResposta><descResposta>Resposta</descResposta><ocorrencias><ocorrencia><codigo>1</codigo>"
         "<descricao>D</descricao><tipo>1</tipo><localizacao>L</localizacao></ocorrencia></ocorrencias>"
         "</processamento><recibo><nrRecibo>1.1.0000000001</nrRecibo></recibo></retornoEvento></eSocial>"
         "</retornoEvento></evento>";
}

struct Estado {
  fs::path pasta;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  std::unique_ptr<esocial_teste::LogESocial> log;
  RelogioTeste relogio{kAgora};
  std::vector<std::string> eventos;
};

Estado* estado = nullptr;

void escreverSementes() {
  vorn_fuzz::writeSeed(
      "envio",
      std::string(1, '\0') + envelope("<retornoEnvioLoteEventos><ideEmpregador><tpInsc>1</tpInsc><nrInsc>"
                                      "12345678</nrInsc></ideEmpregador><status><cdResposta>201"
                                      "</cdResposta><descResposta>OK</descResposta></status>"
                                      "<dadosRecepcaoLote><dhRecepcao>2026-12-15T10:29:00</dhRecepcao>"
                                      "<protocoloEnvio>" +
                                      kProtocolo + "</protocoloEnvio></dadosRecepcaoLote></retornoEnvioLoteEventos>"));
  vorn_fuzz::writeSeed("processamento",
                       "\1" + envelope("<retornoProcessamentoLoteEventos><status><cdResposta>201</cdResposta>"
                                       "<descResposta>Lote processado</descResposta></status><dadosRecepcaoLote>"
                                       "<dhRecepcao>2026-12-15T10:29:00</dhRecepcao><protocoloEnvio>" +
                                       kProtocolo + "</protocoloEnvio></dadosRecepcaoLote><retornoEventos>" +
                                       eventoProcessado("ID001", 201) + eventoProcessado("ID002", 401) +
                                       "</retornoEventos></retornoProcessamentoLoteEventos>"));
  vorn_fuzz::writeSeed("aguardando", "\1" + envelope("<retornoProcessamentoLoteEventos><status><cdResposta>101"
                                                     "</cdResposta><descResposta>Lote aguardando</descResposta>"
                                                     "<tempoEstimadoConclusao>30</tempoEstimadoConclusao></status>"
                                                     "</retornoProcessamentoLoteEventos>"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::xml::init();
  escreverSementes();
  estado = new Estado;
  estado->pasta = vorn_fuzz::scratch("esocial");
  VARIAVEISGLOBAIS::DiretorioPrincipal = estado->pasta.string() + "/";
  estado->log = std::make_unique<esocial_teste::LogESocial>(estado->pasta);
  // The send cycle's cursor on the log closes its files after every
  // operation, and so does the parser's own cursor on the same log: neither
  // ever finds the other holding the file. The tests' log cursor holds its
  // files while open; used as it is, the parser's cursor would wait on it,
  // a wait the send cycle never meets. It is reopened the send cycle's way,
  // and a wait is then a finding.
  vorn_fuzz::waitsAreFindings();
  estado->log->ds.Close();
  estado->log->ds.SetControles(true);
  estado->log->ds.Open(false);
  for (const char* id : {"ID001", "ID002"})
    estado->eventos.push_back(estado->log->novo({{"Evento", 11},
                                                 {"Empresa", 12},
                                                 {"Ambiente", 1},
                                                 {"IDEvento", std::string(id)},
                                                 {"Protocolo", std::string("antigo")},
                                                 {"ProximoEnvio", kAgora - 1}}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string xml(vorn_fuzz::asText(data + 1, size - 1));
  try {
    TRetornoESocial retorno(estado->relogio);
    retorno.setDSLog(&estado->log->ds);
    for (const auto& e : estado->eventos) retorno.addArquivoNoLote(e);
    if (data[0] % 2 == 0) {
      (void)retorno.getResultadoEnvio(xml, "lote");
    } else {
      estado->log->registro(estado->eventos.front());
      (void)retorno.getResultadoProcessamento(xml);
    }
    (void)retorno.getNumeroProtocolo();
  } catch (const plat::Exception&) {
    // A refused input is an outcome the target expects; only a crash counts.
  }
  return 0;
}
