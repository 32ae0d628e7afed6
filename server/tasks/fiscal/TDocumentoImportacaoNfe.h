#pragma once
// One NF-e on its way to import files. The task builds one per XML file
// (TTarefaImportacaoNfe::processarArquivo), hands it the parsed document and
// the month, and asks for the stamped texts of its import files; it drops
// the document when the file is done, so nothing of one document reaches
// the next.
//
// The record streams, the record writers and the state they share live in
// the document's inside (TDocumentoImportacaoNfeRegistros.h), which no
// caller sees.
//
// A document reads its task's settings, company record and data sources
// (the task outlives it) and belongs to the task's thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat::xml {
class Document;
}  // namespace plat::xml

class TTarefaImportacaoNfe;
class TDocumentoImportacaoNfeRegistros;

class TDocumentoImportacaoNfe {
 public:
  // An empty document of the task; `tarefa` must outlive it.
  explicit TDocumentoImportacaoNfe(TTarefaImportacaoNfe& tarefa);
  ~TDocumentoImportacaoNfe();
  TDocumentoImportacaoNfe(const TDocumentoImportacaoNfe&) = delete;
  TDocumentoImportacaoNfe& operator=(const TDocumentoImportacaoNfe&) = delete;

  // Takes the parsed NF-e, which the steps below need and read; it lives
  // as long as the document.
  void setDocumento(std::unique_ptr<plat::xml::Document> documento);
  // Nature, party UF, entry flag and payment form of the task's link search
  // (its TParametrosBuscaHistorico) from the document; `emitente` is the
  // emitter's CNPJ or CPF.
  void definirNaturezaEEntrada(const std::string& emitente);
  // The document month as YYYYMM (of "dhEmi").
  void setAnoMes(uint32_t anoMes);
  // Sets both enrolment flags for the document month from the company
  // folder's EQSMPND.QD (neither when it cannot be read).
  void carregarEnquadramentoSimplesNacional();
  // The stamped texts of the document's import files: one for the whole
  // document, or one per CFOP of its items when the company is in the
  // Simples Nacional or its settings ask for it. Empty when nothing is to
  // be imported (no item with a CFOP, or any part abandoned). The parsed
  // document is left as it was.
  std::vector<std::string> desmembrarDocumentoPorCfop(bool cancelado);

 private:
  // The tests, the fuzz target and the benchmark drive single writers
  // through this seam (tests/TDocumentoImportacaoNfeTeste.h).
  friend struct TDocumentoImportacaoNfeTeste;

  std::unique_ptr<TDocumentoImportacaoNfeRegistros> Registros;
};
