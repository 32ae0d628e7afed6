#pragma once
// A version of a system that the update site offers for download. Reading one
// from the site's version list fetches its release-notes summary through the
// function the update task installs (the model itself does no network I/O).

#include <functional>
#include <string>

#include "server/model/TSistema.h"

class TSistemaDownload : public TSistema {
 public:
  // Answers the release-notes summary of a version (acronym, version text);
  // may raise, which fails the reading.
  using TBuscaResumo = std::function<std::string(const std::string& sigla, const std::string& versao)>;

  TSistemaDownload() = default;

  // Reads revisao, versao, id, sigla, temconversao (or temConversao, the key
  // this class writes) and dataLiberacaoQW, each required, then fetches the
  // summary. Name and visibility are not read.
  void fromJSON(const nlohmann::ordered_json& json) override;

  const TListaPropriedades& propriedades() const override;
  static const TListaPropriedades& listaPropriedades();

  // Installs the summary fetch for the whole process (the update task does it
  // at start-up); without one the summary stays empty. Thread-safe.
  static void setBuscaResumo(TBuscaResumo busca);

  const std::string& getResumo() const { return fResumo; }
  void setResumo(const std::string& v) { fResumo = v; }
  const std::string& getVersao() const { return fVersao; }
  void setVersao(const std::string& v) { fVersao = v; }
  int32_t getRevisao() const { return fRevisao; }
  void setRevisao(int32_t v) { fRevisao = v; }
  int32_t getTemConversao() const { return fTemConversao; }
  void setTemConversao(int32_t v) { fTemConversao = v; }
  const std::string& getDataLiberacaoQW() const { return fDataLiberacaoQW; }
  void setDataLiberacaoQW(const std::string& v) { fDataLiberacaoQW = v; }

 private:
  std::string fResumo;
  std::string fVersao;
  int32_t fRevisao = 0;
  int32_t fTemConversao = 0;
  std::string fDataLiberacaoQW;
};
