/*
 * Reads a downloadable version from JSON and completes it with a summary obtained from a function
 * installed for the whole process. The installed function is shared state under a mutex; each
 * reading copies it under the lock and calls the copy afterwards. It must be installed before the
 * readings that need a summary.
 */
#include "server/model/TSistemaDownload.h"

#include <mutex>

#include "server/model/TPropriedades.h"

namespace {

std::mutex mutexBusca;
TSistemaDownload::TBuscaResumo* buscaInstalada = nullptr;

}  // namespace

void TSistemaDownload::setBuscaResumo(TBuscaResumo busca) {
  // Kept for the life of the process; replaced only by another installation.
  static TSistemaDownload::TBuscaResumo guardada;
  std::lock_guard<std::mutex> trava(mutexBusca);
  guardada = std::move(busca);
  // An empty function counts as none installed, so passing one turns the summary fetch off.
  buscaInstalada = guardada ? &guardada : nullptr;
}

const TListaPropriedades& TSistemaDownload::listaPropriedades() {
  static const TListaPropriedades lista =
      juntar({prop::texto<&TSistemaDownload::fResumo>("resumo"), prop::texto<&TSistemaDownload::fVersao>("versao"),
              prop::inteiro<&TSistemaDownload::fRevisao>("revisao"),
              prop::inteiro<&TSistemaDownload::fTemConversao>("temConversao"),
              prop::texto<&TSistemaDownload::fDataLiberacaoQW>("dataLiberacaoQW")},
             TSistema::listaPropriedades());
  return lista;
}

const TListaPropriedades& TSistemaDownload::propriedades() const { return listaPropriedades(); }

void TSistemaDownload::fromJSON(const nlohmann::ordered_json& json) {
  fRevisao = mjson::inteiroOuZero(mjson::parObrigatorio(json, "revisao"));
  fVersao = mjson::valorTexto(mjson::parObrigatorio(json, "versao"));
  fId = mjson::inteiroOuZero(mjson::parObrigatorio(json, "id"));
  // After the id on purpose: a known acronym replaces the id just read with the table's and also
  // fills name and visibility.
  setSigla(mjson::valorTexto(mjson::parObrigatorio(json, "sigla")));
  // The site sends the flag as "temconversao"; this class writes
  // "temConversao", so a copy made through clonar keeps it.
  const auto* conversao = mjson::par(json, "temconversao");
  if (!conversao) conversao = mjson::par(json, "temConversao");
  // Reached when both spellings are absent; it reports the missing key under the site's spelling.
  if (!conversao) conversao = &mjson::parObrigatorio(json, "temconversao");
  fTemConversao = mjson::inteiroOuZero(*conversao);
  fDataLiberacaoQW = mjson::valorTexto(mjson::parObrigatorio(json, "dataLiberacaoQW"));

  // Copied so that a slow fetch does not hold the mutex, and a replacement meanwhile cannot
  // destroy the function being called.
  TBuscaResumo busca;
  {
    std::lock_guard<std::mutex> trava(mutexBusca);
    if (buscaInstalada) busca = *buscaInstalada;
  }
  // Last, because it needs the upper-cased acronym and the version read above.
  if (busca) fResumo = busca(fSigla, fVersao);
}
