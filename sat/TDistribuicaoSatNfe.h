#pragma once
// The NF-e kind of the distribution download: the request of the NF-e
// service, the check of its answers, the walk of an unpacked batch (documents
// and events), the filing of each NF-e into the cache and import folders and
// its row in the month's closing table. The NFC-e and NFCom kinds derive from
// it and keep the steps they share.
//
// A document counts as cancelled when its closing row (in the month the row
// is written: dhSaiEnt's for an entry that has it, else dhEmi's) already says
// "Cancelada", or when a cancellation of its key was filed in this run. Such
// a document keeps "Cancelada" and Valor 0 when it arrives again, and its
// import copy takes the cancelled name.
#include <cstdint>
#include <filesystem>
#include <string>

#include "sat/TDistribuicaoSat.h"

class TDistribuicaoSatNfe : public TDistribuicaoSat {
 public:
  // The connection of the NF-e service on the settings of `pastaPrograma`'s
  // conf.ini (empty: the running program's folder).
  explicit TDistribuicaoSatNfe(TTarefaWSSatController* tarefa, const std::filesystem::path& pastaPrograma = {});

  // The fixed texts of the kind.
  virtual std::string getNomeOperacao() { return "NfeDownloadContab"; }
  virtual std::string getNomeConsulta() { return "distNFeSC"; }
  virtual std::string getTipoDocumento() { return "NFE"; }
  virtual std::string getPrefixoServico() { return "satnfe"; }
  virtual std::string getVersaoServico() { return "v2"; }
  virtual std::string getNomeRetorno() { return "retDistNFeSC"; }
  // The production environment.
  std::string getTpAmb() const { return "1"; }

  // "E" or "S": tpNF 0 is an entry; any other number is an exit when the
  // company issued the document, else an entry. A tpNF that is missing or
  // not a number raises plat::Exception.
  static std::string tipoOperacao(plat::xml::Node item, bool emitente);
  // Status, Valor and Icms of the closing row being edited.
  void preencherSituacaoValores(plat::xml::Node item);

 protected:
  void gerarConsulta() override;
  bool validarXML() override;
  std::string getNomeLote() override { return "loteDistNFeSC"; }
  std::string getNomeItemLote() override { return getNomeConsulta(); }
  void processarNota(plat::xml::Node item) override;
  bool processarLote() override;
  void salvarParaFechamento(const std::string& chave, int32_t NSU, plat::xml::Node item, int32_t data) override;

  // The other party of a document: the issuer, or the recipient when the
  // company issued it (uf is the recipient's, upper case).
  struct Partes {
    std::string inscricao;
    std::string nome;
    std::string uf;
    bool emitente = false;
  };
  Partes lerPartes(plat::xml::Node item) const;
  // The start of a request whose elements carry no prefix (NFC-e, NFCom):
  // ssAuxiliar cleared, then the declaration, the envelope declaring the
  // service namespace as default, "<soap:Header/>" when asked, and
  // "<soap:Body>". Answers the service namespace.
  std::string abrirEnvelopeSemPrefixo(bool comCabecalho);
  // The date of the document's closing row: dhSaiEnt's for an entry that has
  // one, else `data`.
  static int32_t dataFechamento(plat::xml::Node item, const std::string& tipo, int32_t data);
  // Whether the document counts as cancelled (see above); opens the closing
  // table of the date's month.
  bool documentoCancelado(const std::string& chave, int32_t data);
};
