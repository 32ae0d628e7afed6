#pragma once
// The connection of the eSocial batches: SOAP 1.1 over HTTPS, one connection
// kept between requests, pointed before each exchange at the batch-send or
// the batch-query service of the environment in force at that moment.

#include "webservice/core/TConexaoWS.h"

class TConexaoESocial : public TConexaoWS {
 public:
  explicit TConexaoESocial(const std::filesystem::path& pastaPrograma);
  ~TConexaoESocial() override;

 protected:
  void criarClientes() override;
  void liberarClientes() override;
  void configurarEnvio() override;
  void configurarConsulta() override;
  std::string transmitir(bool enviandoLote, const std::string& XML, const std::string& ArquivoDestino) override;

 private:
  // What the SOAP exchange is pointed at; `chave` names the host setting.
  struct ClienteSOAP {
    std::string OperationName;
    std::string OperationNamespace;
    std::string URL;
    std::string SoapAction;
    const char* chave = "";
  };
  void apontar(const char* operacao, const std::string& acao, const std::string& caminho, bool consulta);

  ClienteSOAP SOAPClient;
};
