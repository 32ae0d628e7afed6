#pragma once
// The EFD-Reinf batch: the request of the asynchronous reception service
// (envioLoteEventosAssincrono) with the taxpayer's identification, each
// signed R-event wrapped in an "evento" element with its own "Reinf" root,
// sent by REST; and the query of a batch's result by its protocol.
// webservice/REINF.md shows the request.
//
// One batch object serves a company run on the program's main thread.

#include <filesystem>
#include <string>

#include "webservice/core/TLoteWS.h"

class TConexaoReinfRest;

class TLoteReinfRest : public TLoteWS {
 public:
  // On the program's clock and folder.
  TLoteReinfRest();
  // `relogio` must outlive the batch; `pastaPrograma` holds conf.ini (the
  // addresses, the EFD-Reinf schema root, the certificate store, the number
  // of events per batch, which is read here once) and the "Reinf" folder of
  // events sent as text, created when missing.
  TLoteReinfRest(plat::Clock& relogio, const std::filesystem::path& pastaPrograma);
  ~TLoteReinfRest() override;

  // Type 1 for 14 characters, else 2.
  void setInscricaoContribuinte(const std::string& Inscricao);
  // The connection's certificate becomes the inscription's (its errors
  // propagate: no valid certificate raises); then whether the signer could
  // select a certificate for it.
  bool setInscricaoAssinante(const std::string& Inscricao);
  void setEventoAssincrono(bool Assincrono) { eventoAssincrono = Assincrono; }
  // Fetches the result of the batch received under NumeroProtocolo into
  // "recibo_protocolo_<protocol>.xml" of the batch folder and reads it. A
  // protocol that is not 1 to 49 letters, digits, "." or "-" makes no request
  // and writes no file: a warning and trwsErroDeEnvio.
  TipoRetornoWS consultarRetornoAssincrono(const std::string& NumeroProtocolo);
  // The signer's inscription: the InscricaoCertificado of the company
  // folder's CONREINF record with the latest start of validity; empty when
  // the table holds none.
  std::string getInscricaoAssinante();

  // The schema name and the element name of an event code (1 to 21); outside
  // the table an error message titled "Lote Reinf" and an empty text.
  virtual std::string getNameSpaceEvento(int CodigoEvento);
  virtual std::string getTagEventoReinf(int CodigoEvento);

  void fecharLote() override;
  bool loteCheio() override;
  // True for trwsAguardando once the send cycle queries asynchronous batches.
  bool encerrarEspera(TipoRetornoWS Retorno) override;
  // The taxpayer: CNPJ, else CPFResponsavel, of the company folder's EFQW
  // company record.
  void carregarInscricaoFederal() override;
  void carregarInscricaoTransmissor() override;
  std::string gerarConsultaDeLote(const std::string& NumeroProtocolo) override;
  // Empties the batch and writes the head of a new request; the parser's
  // list of the batch's events is left alone.
  void iniciar(int grupo, const std::string& nomeArquivoXml) override;
  // The event counts in the batch (and in the parser's list, under the
  // current log record's Codigo) even when its signing fails.
  bool inserirArquivo(const std::string& Arquivo, int codigoEvento) override;
  bool inserirXML(const std::string& XML, int CodigoEvento, bool SemArquivo) override;
  void setDSLog(QWDataSource* DS) override;

 protected:
  // "[VORN] maximoDeEventosNoLoteReinfRest" of the conf.ini beside the
  // program: 5 without the file; 0 or absent is written back as 5, above
  // 100 as 100; any other value is used as it is.
  void carregarMaximoDeEventosNoLote();

  int maximoDeEventosNoLote = 5;
  int TipoInscricaoContribuinte = 1;
  std::string InscricaoContribuinte;
  bool eventoAssincrono = false;

 private:
  std::string pastaEventosSemArquivo() const;

  std::string RaizReinf;
  std::string NamespaceSped;
  TConexaoReinfRest* ConexaoReinf = nullptr;  // fConexao, typed
};

// Whether a protocol may name a file and a URL path: 1 to 49 letters,
// digits, "." or "-".
bool protocoloReinfValido(const std::string& NumeroProtocolo);
