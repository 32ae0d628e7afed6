#pragma once
// The answers of the EFD-Reinf asynchronous service, read into an XML
// document: the reception answer of a batch (every event of the batch gets
// the protocol and "Enviado", or a retry in 15 minutes) and the result of a
// batch's processing for the event of the current log record ("Sucesso" with
// its receipt, or "Erro" with the service's description and occurrences).
// After a success the event the new one replaced is settled.
//
// An answer counts only when every element of it stands in an EFD-Reinf
// namespace (below the RaizReinf root followed by "/"), but for the
// signatures (xmldsig `Signature` below the root), which are taken out
// before anything is read. Any other element, a look-alike of the service's
// without a namespace or under another, makes the whole answer an error
// answer with a warning line quoting its code: a reception's events go again
// in 15 minutes, a query writes nothing and the event is queried again. The
// transport's own fault texts are read as before.
//
// The LOGREINF fields are read and written by name through the loaded
// definition, so the record engine's refusal of an unconfirmed layout stops
// every write here (an error, never a silent success).
//
// A batch owns one parser and uses it on the program's main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webservice/core/TRetornoWS.h"

class TDMReinf;
namespace plat::xml {
class Document;
}

class TRetornoReinfRest : public TRetornoWS {
 public:
  // `relogio` must outlive the parser. The government tables' structures
  // must be loaded (the auxiliary cursor's table).
  explicit TRetornoReinfRest(plat::Clock& relogio);
  ~TRetornoReinfRest() override;

  // cdResposta 1: every event of XmlLote (the request sent) gets the
  // protocol and status 7; 6: nothing written (trwsAguardando); any other
  // code but 3 and 7, or none, as in a failed request: every event of the
  // batch is marked for a retry. Returns the code as a result.
  TipoRetornoWS getResultadoEnvio(const std::string& XML, const std::string& XmlLote) override;
  // The event of the current log record: cdResposta 1 is trwsAguardando with
  // nothing written; a failed request (a fault text) writes nothing and is
  // trwsErroDeEnvio; otherwise the record gets its outcome.
  TipoRetornoWS getResultadoProcessamento(const std::string& XML) override;

  std::string retornarComplementoDoErro(int Evento) override;
  std::string retornarNomeDoEvento(int Evento) override;
  std::string retornarNomeDoServico() override { return "Reinf"; }
  std::string retornarArquivoProtocolos() override;
  int retornarCodigoDoEvento() override;
  void setDSLog(QWDataSource* DS) override;
  // The EFD-Reinf namespace root (the batch's setting); the published one by
  // default.
  void setRaizReinf(const std::string& raiz) { fRaizReinf = raiz; }

  // Every event of the batch list: status 4, next try in 15 minutes.
  void marcarErroEnvio(bool EnviandoLote);
  // The current event's outcome into its log record, found by IDEvento (an
  // id of 36 characters) or by the protocol without dashes.
  void atualizarRetorno(const std::string& IdEvento, bool EnviandoLote);
  // The record the event just saved replaced becomes "Retificado" (1) or
  // "Excluído" (5).
  void marcarEventoAnterior();
  void copiarBuscaLog();
  void registrarRastreioRetorno(const std::string& texto);

  // The work group's EFD-Reinf panel row of the copy's period and the
  // thread's company, after the result of an R-2098, R-2099 or R-4099: 0 not
  // concerned, 1 written, 2 an error (reported, the row unchanged).
  int atualizarPainel();
  // Whether the log holds an R-4099 not yet "Sucesso".
  bool existeR4099Pendente();
  // The totals of the last answer as a text report, saved (Windows-1252,
  // CR LF) to the return file of the current record, replacing it; saved
  // also when building it fails, with what was built, before the error
  // propagates. webservice/REINF.md shows one.
  void gravarRelatorioTotalizadores();

  static std::string linhaTracejada(int N) { return std::string(static_cast<std::size_t>(N), '-'); }
  // "| text |" for the first cell of a row, " text |" for the others, the
  // text padded with blanks to `largura` characters (a longer one whole); a
  // `zero` cell shows "0,00" for a blank text.
  static std::string formatarCelula(bool primeira, int largura, const std::string& texto, bool zero);
  // 14 characters as a CNPJ (12.345.678/0001-95), 11 as a CPF
  // (123.456.789-09); anything else as it is.
  static std::string formatarInscricao(const std::string& texto);

 protected:
  std::string campoChaveLog() const override { return "Codigo"; }
  void limparAoDesistir(TipoRetornoWS Retorno) override;
  int statusDeSucesso(TipoRetornoWS Retorno) const override;
  void carregarRetorno(const std::string& XML);
  // Why the loaded answer is not the service's (see above), as the warning
  // line says it; nothing when it is, its signatures then taken out.
  std::optional<std::string> motivoDeRecusa();
  void lerRetornoProcessamento();
  void secaoInfoTotal(std::vector<std::string>& linhas);
  void secaoInfoCR_CNR(std::vector<std::string>& linhas);
  void secaoInfoTotalContrib(std::vector<std::string>& linhas);

  // What the copy of the current record says, the fields of an unconfirmed
  // place read by name when the copy is taken.
  struct CopiaLog {
    std::vector<unsigned char> bytes;  // the 703 bytes
    int Sequencial = 0;
    int CodigoEventoAnterior = 0;
    int Operacao = 0;
    int PeriodoApuracao = 0;
  };
  CopiaLog buscaLogCopia;
  std::unique_ptr<plat::xml::Document> Retorno;
  std::unique_ptr<TDMReinf> DMReinf;
  std::unique_ptr<QWDataSource> fDSLogAuxiliar;
  std::string fRaizReinf = "http://www.reinf.esocial.gov.br";
};
