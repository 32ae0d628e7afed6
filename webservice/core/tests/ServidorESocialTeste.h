#pragma once
// A loopback eSocial service on a test TLS server: every batch is received
// under one protocol, and a query of its processing answers that every event
// of the last batch received before it was processed with success (code
// 201, receipt "1.1." + the event's Id). The fixtures of a company folder
// the send task reads are here too: the event files, the transmitter of
// INFESOC and the start record of INIESOC.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/http/testing/TlsTestServer.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/sync/TabelasCadastroEmpresas.h"

namespace esocial_teste {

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
  return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><eSocial>"
         "<retornoProcessamentoLoteEventos><status><cdResposta>201</cdResposta><descResposta>Lote processado"
         "</descResposta></status><retornoEventos>" +
         eventos + "</retornoEventos></retornoProcessamentoLoteEventos></eSocial></s:Body></s:Envelope>";
}

// The two services of one host.
inline void servirESocial(plat::http::test::TlsServer& servidor) {
  servidor.answer("POST", kCaminhoEnvio, 200,
                  "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                  "<EnviarLoteEventosResponse><EnviarLoteEventosResult><eSocial><retornoEnvioLoteEventos><status>"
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

// INFESOC of the company folder (local, with its '/') names the transmitter.
inline void gravarTransmissor(const std::string& pastaEmpresa, const std::string& inscricao) {
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  VARIAVEISGLOBAIS::DiretorioSecundario = pastaEmpresa;
  std::filesystem::create_directories(pastaEmpresa);
  QWTable tabela("TBInfeSoc");
  definirTBInfeSoc(tabela);
  QWDataSource ds("DSGravar");
  ds.SetTabela(&tabela);
  ds.SetDiretorioTipo(tdsSecundario);
  ds.SetValidarCampos(false);
  ASSERT_TRUE(ds.Open(false));
  ds.Insert();
  ds.SV("Data", 20260101);
  ds.SV("InscricaoTransmissor", inscricao);
  ds.Post();
  ds.Close();
}

}  // namespace esocial_teste
