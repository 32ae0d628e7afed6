// The EFD-Reinf REST service's answers as they come over the network: the
// first input byte chooses the reception answer of a batch (even) or the
// processing answer (odd), the rest is the answer. The parser writes the
// outcome into an event log of its own in the scratch folder.
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/common/FuzzSupport.h"
#include "fuzz/common/NoWaits.h"
#include "platform/base/Exception.h"
#include "platform/xml/Xml.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/testing/RelogioTeste.h"
#include "webservice/core/TRetornoReinfRest.h"
#include "webservice/core/tests/LogReinfTeste.h"

namespace fs = std::filesystem;

namespace {

const plat::TDateTime kAgora = plat::encodeDate(2026, 12, 15) + plat::encodeTime(10, 30, 0, 0);

std::string id(int n) { return "ID112345678000000202612151030000000" + std::to_string(n); }

std::string lote() {
  std::string t = "<Reinf xmlns=\"r\"><envioLoteEventos><eventos>";
  for (int i = 1; i <= 2; ++i)
    t += "<evento Id=\"" + id(i) + "\"><Reinf xmlns=\"e\"><evtServTom id=\"" + id(i) + "\"/></Reinf></evento>";
  return t + "</eventos></envioLoteEventos></Reinf>";
}

struct Estado {
  fs::path pasta;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  std::unique_ptr<reinf_teste::LogReinf> log;
  RelogioTeste relogio{kAgora};
  std::vector<std::string> eventos;
};

Estado* estado = nullptr;

void escreverSementes() {
  vorn_fuzz::writeSeed(
      "envio", std::string(1, '\0') +
                   "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/retornoLoteAssincrono/v1_00_00\">"
                   "<retornoLoteEventosAssincrono><status><cdResposta>1</cdResposta><descResposta>Lote recebido."
                   "</descResposta></status><dadosRecepcaoLote><protocoloEnvio>1.2.202612.123</protocoloEnvio>"
                   "</dadosRecepcaoLote></retornoLoteEventosAssincrono></Reinf>");
  vorn_fuzz::writeSeed("falha",
                       std::string(1, '\0') + "<faultcode>500</faultcode><faultstring>a &amp; b</faultstring>");
  vorn_fuzz::writeSeed(
      "processamento",
      "\1<Reinf><retornoLoteEventosAssincrono><status><cdResposta>2</cdResposta>"
      "</status><retornoEventos><evento Id=\"" +
          id(1) +
          "\"><retornoEvento><Reinf><evtTotal><ideRecRetorno>"
          "<ideStatus><cdRetorno>1</cdRetorno><regOcorrs><tpOcorr>1</tpOcorr><localErroAviso>x</localErroAviso>"
          "<codResp>MS0001</codResp><dscResp>Erro</dscResp></regOcorrs></ideStatus></ideRecRetorno></evtTotal>"
          "</Reinf></retornoEvento></evento><evento Id=\"" +
          id(2) +
          "\"><retornoEvento><Reinf><evtTotal>"
          "<ideRecRetorno><ideStatus><cdRetorno>0</cdRetorno><descRetorno>SUCESSO</descRetorno></ideStatus>"
          "</ideRecRetorno><infoRecEv><nrRecArqBase>12345-67-890</nrRecArqBase></infoRecEv></evtTotal></Reinf>"
          "</retornoEvento></evento></retornoEventos></retornoLoteEventosAssincrono></Reinf>");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::xml::init();
  escreverSementes();
  estado = new Estado;
  estado->pasta = vorn_fuzz::scratch("reinf");
  // The log cursor closes its files after every operation, as the send
  // cycle's does, so the parser's own cursor never waits for it.
  vorn_fuzz::waitsAreFindings();
  estado->log = std::make_unique<reinf_teste::LogReinf>(estado->pasta);
  for (int i = 1; i <= 2; ++i)
    estado->eventos.push_back(estado->log->novo(
        {{"Evento", 3}, {"IDEvento", id(i)}, {"Status", std::string("0")}, {"ProximoEnvio", kAgora - 1}}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string xml(vorn_fuzz::asText(data + 1, size - 1));
  try {
    TRetornoReinfRest retorno(estado->relogio);
    retorno.setDSLog(&estado->log->ds);
    for (const auto& e : estado->eventos) retorno.addArquivoNoLote(e);
    if (data[0] % 2 == 0) {
      (void)retorno.getResultadoEnvio(xml, lote());
    } else {
      estado->log->registro(estado->eventos.front());
      (void)retorno.getResultadoProcessamento(xml);
    }
  } catch (const plat::Exception&) {
    // A refused input is an outcome the target expects; only a crash counts.
  }
  return 0;
}
