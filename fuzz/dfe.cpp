// The DF-e distribution service's answer as it comes over the network: the
// status and NSU values read as the distribution reads them, then the
// compressed batch (loteDistComp, and docZip items where an answer carries
// them) decoded (Base64), expanded (gzip, under the distribution's own cap
// for a page) and parsed, and every item's NSU, access key and dates read as
// the filing reads them.
#include <string>

#include "fuzz/common/FuzzSupport.h"
#include "platform/base/Exception.h"
#include "platform/xml/Xml.h"
#include "sat/LoteCompactado.h"
#include "sat/TDistribuicaoSat.h"

namespace {

constexpr std::size_t kLimitePagina =
    std::size_t{TDistribuicaoSat::kItensPorLote} * TDistribuicaoSat::kBytesPorDocumento + (std::size_t{1} << 20);

void lerDocumento(const plat::xml::Node& no) {
  (void)TDistribuicaoSat::lerInteiro(no.attribute("NSU").value_or(""));
  const std::string chave = TDistribuicaoSat::lerTextoElemento(no, "chNFe");
  (void)TDistribuicaoSat::chaveValida(chave);
  for (const char* data : {"dhEmi", "dhEvento"}) {
    const std::string texto = TDistribuicaoSat::lerTextoElemento(no, data);
    (void)TDistribuicaoSat::lerDataIso(texto);
    (void)TDistribuicaoSat::dataNumero(texto);
  }
  (void)TDistribuicaoSat::lerInteiro(TDistribuicaoSat::lerTextoElemento(no, "tpEvento"));
}

void lerItem(const plat::xml::Node& compactado) {
  (void)TDistribuicaoSat::lerInteiro(compactado.attribute("NSU").value_or(""));
  const std::string bytes = descompactarGzip(decodificarBase64(compactado.text()), kLimitePagina);
  const auto documento = plat::xml::Document::parse(bytes);
  lerDocumento(documento.root());
  for (const plat::xml::Node& item : documento.root().children()) lerDocumento(item);
}

void lerFilhos(const plat::xml::Node& no) {
  for (const plat::xml::Node& filho : no.children()) {
    if (filho.name() == "docZip" || filho.name() == "loteDistComp") {
      try {
        lerItem(filho);
      } catch (const plat::Exception&) {
        // A refused input is an outcome the target expects; only a crash counts.
      }
    } else {
      lerFilhos(filho);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::xml::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const auto resposta = plat::xml::Document::parse(vorn_fuzz::asText(data, size));
    for (const char* nome : {"cStat", "ultNSU", "maxNSU", "ultNuNSURet"})
      (void)TDistribuicaoSat::lerInteiro(TDistribuicaoSat::lerTextoElemento(resposta, nome));
    lerFilhos(resposta.root());
  } catch (const plat::Exception&) {
    // A refused input is an outcome the target expects; only a crash counts.
  }
  return 0;
}
