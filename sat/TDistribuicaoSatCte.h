#pragma once
// The CT-e kind of the distribution download. It follows the NF-e steps with
// its own texts and parties: the closing row's Tipo comes from the service
// taker, its Status from the cancellation and complement marks, its Icms
// from the first ICMS value the document has. Every step but getNomeLote
// catches its own failures and writes them to the debug file, so one bad
// item never stops the company's run.
//
// A document counts as cancelled when its closing row of the document's
// month already says "Cancelada", when the item is a cancellation, or when a
// cancellation of its key was filed in this run; its import copy then takes
// the cancelled name and its row keeps "Cancelada" and Valor 0.
#include <cstdint>
#include <filesystem>
#include <string>

#include "sat/TDistribuicaoSat.h"

class TDistribuicaoSatCte : public TDistribuicaoSat {
 public:
  // The connection of the CT-e service on the settings of `pastaPrograma`'s
  // conf.ini (empty: the running program's folder), and the CT-e folders.
  explicit TDistribuicaoSatCte(TTarefaWSSatController* tarefa, const std::filesystem::path& pastaPrograma = {});

  // chAcesso, else the text of chCTe.
  static std::string obterChaveAcesso(plat::xml::Node item);
  // The CTe element, else the eventoCTe element, else none.
  static plat::xml::Node obterNoDocumento(plat::xml::Node item);
  // yyyymmdd of dhEmi, else of dhEvento; 0 when neither reads as a date.
  static int32_t obterDataDocumento(plat::xml::Node item);
  // "E" when the company took the service from another party, "S" when it
  // issued the document, else empty. Raises when the item has no taker group.
  std::string tipoOperacao(plat::xml::Node item) const;
  // The group's CNPJ, else its CPF; empty without the group.
  static std::string obterInscricaoParte(plat::xml::Node grupo);
  // The taker's inscription by its code (0 rem, 1 exped, 2 receb, 3 dest,
  // 4 toma4); empty for another code.
  static std::string obterInscricaoTomador(plat::xml::Node item);
  // toma of toma03, toma3 or toma4 (the first present); 3 when empty or not
  // a number. Raises when none of the groups is present.
  static int32_t obterCodigoTomador(plat::xml::Node item);
  // Status of the closing row being edited.
  void preencherStatus(const std::string& chave, plat::xml::Node item);
  // vICMS, else vICMSOutraUF, else vTotTrib, with two decimals; 0 without any.
  static double obterValorIcms(plat::xml::Node item);

 protected:
  void gerarConsulta() override;
  bool validarXML() override;
  std::string getNomeLote() override { return "loteDistCTeSC"; }
  std::string getNomeItemLote() override { return "distCTeSC"; }
  void processarNota(plat::xml::Node item) override;
  bool processarLote() override;
  void salvarParaFechamento(const std::string& chave, int32_t NSU, plat::xml::Node item, int32_t data) override;

 private:
  void gerarConsultaSemCaptura();
  bool processarNotaSemCaptura(plat::xml::Node item, const std::string& chave);
  void salvarParaFechamentoSemCaptura(const std::string& chave, int32_t NSU, plat::xml::Node item, int32_t data);
};
