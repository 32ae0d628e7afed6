#pragma once
// The NFCom kind of the distribution download (communication-service
// invoices). It keeps the NF-e kind's connection set-up and answer check and
// does the rest itself: its own request (no soap:Header, actor 9,
// application "QW 1.0"), its own filing in the shared batch walk, where an
// item keeps its "xJust" and is told apart by the element it carries
// (NFComProc a document, procEventoNFCom an event, neither only counted),
// its own folders ("Nfcom\Arquivos_Importar\" and
// "...\NFCOM\CACHE\"), import task 10027 and closing rows (Modelo "NFCom").
//
// Unlike the NF-e family, every event gets its event row, a cancellation
// (110111) included, and also marks the document's row "Cancelada"; a
// document arriving again rewrites its row "Autorizada". Events are filed in
// the cache only, as "Evento_<key>_<NSU>.xml". A key that is not 44 digits
// ends the item before any file or row, and so does a document date that is
// not yyyy-mm-dd, after the cache copy.
#include <cstdint>
#include <filesystem>
#include <string>

#include "sat/TDistribuicaoSatNfe.h"

class TDistribuicaoSatNfcom : public TDistribuicaoSatNfe {
 public:
  // The NFCom service on the settings of `pastaPrograma`'s conf.ini (empty:
  // the running program's folder); the kind's folders are created.
  explicit TDistribuicaoSatNfcom(TTarefaWSSatController* tarefa, const std::filesystem::path& pastaPrograma = {});

  std::string getNomeOperacao() override { return "nfcomDownloadContab"; }
  std::string getNomeConsulta() override { return "distNFComSC"; }
  std::string getTipoDocumento() override { return "NFCOM"; }
  std::string getPrefixoServico() override { return "satnfcom"; }
  std::string getVersaoServico() override { return "v1"; }
  std::string getNomeRetorno() override { return "retDistNFComSC"; }

  // The attribute's value; empty when the node or the attribute is missing.
  static std::string lerAtributo(plat::xml::Node no, std::string_view nome);
  // The party group's CNPJ, else its CPF; empty without the group.
  static std::string obterInscricaoParte(plat::xml::Node parte);
  // "S" when the company issued the document, else "E".
  std::string tipoOperacao(const std::string& inscricao) const;
  // One event item: its NSU taken in, its event row, its cache file and,
  // for a cancellation, the document's row marked.
  void processarEventoNfcom(plat::xml::Node item);
  // The event row of any event type, in dhEvento's month.
  void registrarEventoNfcom(const std::string& chave, const plat::xml::Document& evento, int32_t tipo, int32_t NSU);
  // An item with neither a document nor an event: only counted, its NSU
  // taken in.
  void contarItemSemDocumento(plat::xml::Node item);

 protected:
  void gerarConsulta() override;
  std::string getNomeLote() override { return "loteDistNFComSC"; }
  void processarNota(plat::xml::Node item) override;
  bool processarLote() override;
  void salvarParaFechamento(const std::string& chave, int32_t NSU, plat::xml::Node item, int32_t data) override;
  std::string getTipoTarefaImportacao() const override { return "10027"; }
};
