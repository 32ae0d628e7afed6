#pragma once
// The NFC-e kind of the distribution download: the NF-e kind pointed at the
// NFC-e service. Its own request (unprefixed elements, the service namespace
// declared three times) and names; the answer check, the batch walk, the
// filing into the NF-e folders under the NF-e import task and the closing
// rows (Modelo "NFCE") are the NF-e kind's.
#include <filesystem>
#include <string>

#include "sat/TDistribuicaoSatNfe.h"

class TDistribuicaoSatNfce : public TDistribuicaoSatNfe {
 public:
  explicit TDistribuicaoSatNfce(TTarefaWSSatController* tarefa, const std::filesystem::path& pastaPrograma = {});

  std::string getNomeOperacao() override { return "nfceDownloadContab"; }
  std::string getNomeConsulta() override { return "distNFCeSC"; }
  std::string getTipoDocumento() override { return "NFCE"; }
  std::string getPrefixoServico() override { return "satnfce"; }
  std::string getVersaoServico() override { return "v1"; }
  std::string getNomeRetorno() override { return "retDistNFCeSC"; }

 protected:
  void gerarConsulta() override;
  std::string getNomeLote() override { return "loteDistNFCeSC"; }
};
