#pragma once
// The connection of the EFD-Reinf batches: the REST requests of the
// asynchronous service, a POST of a batch to the reception resource and a
// GET of one batch's result by its protocol. Each request opens its own
// client and connection.

#include "webservice/core/TConexaoWS.h"

class TConexaoReinfRest : public TConexaoWS {
 public:
  explicit TConexaoReinfRest(const std::filesystem::path& pastaPrograma);
  ~TConexaoReinfRest() override;

  // GETs the result of the batch received under `NumeroProtocolo`, saves the
  // answer to ArquivoDestino itself and returns it; a failed request returns
  // the fault text and saves nothing.
  std::string consultarRetorno(const std::string& NumeroProtocolo, const std::string& ArquivoDestino);

 protected:
  void criarClientes() override {}
  void liberarClientes() override {}
  void tratarResposta(std::string& resposta) override;
  // Always posts to the reception resource. The body is read back from
  // ArquivoDestino, so a query (`enviandoLote` false) of a file that does
  // not exist raises the file error before any request.
  std::string transmitir(bool enviandoLote, const std::string& XML, const std::string& ArquivoDestino) override;

 private:
  // The reception URL, or the query base ending in "/"; empty when the
  // environment's host is not set.
  std::string montarURL(bool consulta) const;
  const char* chaveHost() const;
  plat::http::ClientReply requisitar(const std::string& metodo, const std::string& url, const std::string& corpo);
  std::string montarFalhaRest(long codigo, const std::string& mensagem) const;
};
