#pragma once
// A loopback eSocial service on a test TLS server: every batch is received
// under one protocol, and a query of its processing answers that every event
// of the last batch received before it was processed with success (code
// 201, receipt "1.1." + the event's Id). The fixtures of a company folder
// the send task reads are here too: the event files, the transmitter of
// INFESOC, and a writer of single records.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/http/testing/TlsTestServer.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/cadastro/TabelasCadastroEmpresas.h"
#include "server/webservice/PastasEsocialReinf.h"
#include "server/webservice/RegistrosLog.h"
#include "webservice/core/ApoioWS.h"

namespace esocial_teste {

// Field names and values (as LogESocialTeste.h has them).
using Campos = std::vector<std::pair<std::string, QWVariant>>;

inline const std::string kCaminhoEnvio = "/servicos/empregador/enviarloteeventos/WsEnviarLoteEventos.svc";
inline const std::string kCaminhoConsulta = "/servicos/empregador/consultarloteeventos/WsConsultarLoteEventos.svc";
inline const std::string kProtocolo = "1.2.202612.0000000000000000123";

// The Ids of the events of a batch's request, in order.
inline std::vector<std::string> idsDoLote(const std::string& corpo) {
  std::vector<std::string> ids;
  const std::string marca = "<evento Id=\"";
  for (auto p = corpo.find(marca); p != std::string::npos; p = corpo.find(marca, p + 1)) {
    const auto inicio = p + marca.size();
    ids.push_back(corpo.substr(inicio, corpo.find('"', inicio) - inicio));
  }
  return ids;
}

inline std::string respostaProcessamento(const std::vector<std::string>& ids) {
  std::string eventos;
  for (const auto& id : ids)
    eventos += "<evento Id=\"" + id + "\"><retornoEvento><eSocial><retornoEvento Id=\"" + id +
               "\"><recepcao><tpAmb>2</tpAmb><dhRecepcao>2026-12-15T10:29:30</dhRecepcao><protocoloEnvioLote>" +
               kProtocolo +
               "</protocoloEnvioLote></recepcao><processamento><cdResposta>201</cdResposta><descResposta>Sucesso."
               "</descResposta></processamento><recibo><nrRecibo>1.1." +
               id + "</nrRecibo></recibo></retornoEvento></eSocial></retornoEvento></evento>";
  return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><eSocial "
         "xmlns=\"http://www.esocial.gov.br/schema/lote/eventos/envio/retornoProcessamento/v1_3_0\">"
         "<retornoProcessamentoLoteEventos><status><cdResposta>201</cdResposta><descResposta>Lote processado"
         "</descResposta></status><retornoEventos>" +
         eventos + "</retornoEventos></retornoProcessamentoLoteEventos></eSocial></s:Body></s:Envelope>";
}

// The two services of one host.
inline void servirESocial(plat::http::test::TlsServer& servidor) {
  servidor.answer("POST", kCaminhoEnvio, 200,
                  "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                  "<EnviarLoteEventosResponse><EnviarLoteEventosResult><eSocial "
                  "xmlns=\"http://www.esocial.gov.br/schema/lote/eventos/envio/retornoEnvio/v1_1_0\">"
                  "<retornoEnvioLoteEventos><status>"
                  "<cdResposta>201</cdResposta><descResposta>Lote Recebido com Sucesso.</descResposta></status>"
                  "<dadosRecepcaoLote><protocoloEnvio>" +
                      kProtocolo +
                      "</protocoloEnvio></dadosRecepcaoLote></retornoEnvioLoteEventos></eSocial>"
                      "</EnviarLoteEventosResult></EnviarLoteEventosResponse></s:Body></s:Envelope>");
  servidor.answerWith("POST", kCaminhoConsulta, 200, [](const std::vector<plat::http::test::RecordedRequest>& r) {
    for (auto i = r.rbegin(); i != r.rend(); ++i)
      if (i->target == kCaminhoEnvio) return respostaProcessamento(idsDoLote(i->body));
    return respostaProcessamento({});
  });
}

// The batches the host received, in order.
inline std::vector<std::string> lotesRecebidos(const plat::http::test::TlsServer& servidor) {
  std::vector<std::string> corpos;
  for (const auto& r : servidor.requests())
    if (r.target == kCaminhoEnvio) corpos.push_back(r.body);
  return corpos;
}

// An event file as the payroll program writes it (S-1.0 layout).
inline std::string xmlEvento(const std::string& raiz, const std::string& id, const std::string& empregador) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<eSocial xmlns=\"http://www.esocial.gov.br/schema/evt/" + raiz +
         "/v_S_01_02_00\">\r\n\t<" + raiz + " Id=\"" + id +
         "\"><ideEvento><perApur>2026-11</perApur></ideEvento><ideEmpregador><tpInsc>1</tpInsc><nrInsc>" + empregador +
         "</nrInsc></ideEmpregador></" + raiz + ">\r\n</eSocial>\r\n";
}

// Writes the event file of a production or restricted log record of the
// company, as the payroll program names it under the work-group folder
// `grupo` (local, with its '/').
inline void gravarArquivoEvento(const std::string& grupo, const std::string& codReg, int empresa, int ambiente,
                                int evento, const std::string& texto) {
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  VARIAVEISGLOBAIS::DiretorioPrincipal = grupo;
  std::vector<unsigned char> bytes(ESOCLOG::tamanho, 0);
  VistaESOCLOG r(bytes);
  r.gravar(ESOCLOG::CodReg, static_cast<uint32_t>(std::stoul(codReg)));
  r.gravar(ESOCLOG::Empresa, static_cast<uint16_t>(empresa));
  r.gravar(ESOCLOG::Ambiente, static_cast<uint8_t>(ambiente));
  r.gravar(ESOCLOG::Evento, static_cast<uint8_t>(evento));
  std::ofstream(apoio_ws::local(getArquivoXmlEsocial(r)), std::ios::binary) << texto;
}

// Records (date, transmitter) appended to INFESOC of the company folder
// (local, created when missing), which becomes the thread's company folder.
inline void gravarInfeSoc(const std::filesystem::path& pasta,
                          const std::vector<std::pair<int, std::string>>& registros) {
  VARIAVEISGLOBAIS::DiretorioSecundario = pasta.string() + "/";
  std::filesystem::create_directories(pasta);
  QWTable tabela("TBInfeSoc");
  definirTBInfeSoc(tabela);
  QWDataSource ds("DSGravar");
  ds.SetTabela(&tabela);
  ds.SetDiretorioTipo(tdsSecundario);
  ds.SetValidarCampos(false);
  ASSERT_TRUE(ds.Open(false));
  for (const auto& [data, inscricao] : registros) {
    ds.Insert();
    ds.SV("Data", data);
    ds.SV("InscricaoTransmissor", inscricao);
    ds.Post();
  }
  ds.Close();
}

// A new record of `tabela` in the folder `pasta` (local, with its '/')
// written by a cursor of its own, closed at once: the fields, then whatever
// `mais` stores. Its CodReg.
inline std::string gravarRegistro(QWTable& tabela, const std::string& pasta, const Campos& campos,
                                  const std::function<void(QWDataSource&)>& mais = {}) {
  QWDataSource w("DSGravar");
  w.SetTabela(&tabela);
  w.SetDiretorioTipo(tdsExplicito);
  w.SetPastaExplicita(pasta);
  w.SetValidarCampos(false);
  EXPECT_TRUE(w.Open(false));
  w.Insert();
  for (const auto& [nome, valor] : campos) w.SV(nome, valor);
  if (mais) mais(w);
  w.Post();
  const std::string codReg = w.GT("CodReg");
  w.Close();
  return codReg;
}

}  // namespace esocial_teste
