#pragma once
// The eSocial batch: the SOAP 1.1 envelope of the batch-send service with the
// employer's and the transmitter's identification, each signed event wrapped
// in an "evento" element, and the batch-query envelope of the wait. Events of
// one code per batch, at most 50, an S-2230 alone; the S-1299 of a branch is
// closed here without being sent. webservice/ESOCIAL.md shows both envelopes.
//
// The request is UTF-8 whatever the event files were written in. One batch
// object serves a company run on the program's main thread.

#include <filesystem>
#include <string>

#include "webservice/core/TLoteWS.h"

class TRetornoESocial;

class TLoteESocial : public TLoteWS {
 public:
  // On the program's clock and folder.
  TLoteESocial();
  // `relogio` must outlive the batch; `pastaPrograma` holds conf.ini (the
  // addresses, the eSocial root, the certificate store) and the "eSocial"
  // folder of events sent as text. The government tables' structures must
  // be loaded (the parser's tables).
  TLoteESocial(plat::Clock& relogio, const std::filesystem::path& pastaPrograma);
  ~TLoteESocial() override;

  // False, with nothing changed, when the signer has no certificate for the
  // inscription; otherwise it becomes the transmitter (type 2 for 11
  // characters, else 1) and the connection's certificate, whose own errors
  // propagate.
  bool setInscricaoTransmissor(const std::string& Inscricao);
  void setInscricaoEmpregador(const std::string& Inscricao);
  // The transmitter of the company folder's eSocial information (INFESOC):
  // the last record by date; empty when the table holds none.
  std::string getInscricaoTransmissor();
  // Answers the current log record locally when it is an S-1299 of a branch:
  // success in the record, the sentence in its return file, the branch's
  // closing panel row closed. False for any other record.
  bool fecharEvento1299Filial();

  void fecharLote() override;
  bool loteCheio() override;
  void carregarInscricaoTransmissor() override;
  std::string gerarConsultaDeLote(const std::string& NumeroProtocolo) override;
  // Empties the batch and writes the head of a new request; the employer's
  // inscription is learnt from `nomeArquivoXml` while it is still unknown.
  void iniciar(int grupo, const std::string& nomeArquivoXml) override;
  // 1 for table events (0 to 10), 3 for periodic ones (11 to 21 and 45), 2
  // for the others; raises "Código de Evento inválido. <code>" outside 0 to
  // 53.
  int retornarGrupoDoEvento(int CodigoEvento) override;
  // The event counts in the batch (and in the parser's list, under the
  // current log record's CodReg) even when its signing fails.
  bool inserirArquivo(const std::string& Arquivo, int codigoEvento) override;
  bool inserirXML(const std::string& XML, int CodigoEvento, bool SemArquivo) override;
  void setDSLog(QWDataSource* DS) override;

 protected:
  void carregarInscricaoEmpregador(const std::string& nomeArquivoXml);

  int TipoInscricaoTransmissor = 1;
  int TipoInscricaoEmpregador = 1;
  std::string InscricaoTransmissor;
  std::string InscricaoEmpregador;

 private:
  std::string pastaEventosSemArquivo() const;

  std::string RaizESocial;
  TRetornoESocial* RetornoESocial = nullptr;  // FRetornoWS, typed
};

// The text between the first "<tag>" and the first "</tag>"; empty when
// either is missing or the closing tag comes first.
std::string extrairConteudoTag(const std::string& texto, const std::string& tag);

// The text of an event file: a byte-order mark chooses UTF-8 or UTF-16,
// otherwise valid UTF-8 is UTF-8 and anything else Windows-1252; given as
// UTF-8, its lines joined by CR LF. `Arquivo` is a Windows-form or local
// name, found without regard to case. Raises when it cannot be read.
std::string lerArquivoEvento(const std::string& Arquivo);
