// The DF-e distribution service's answer as it comes over the network: the
// status and NSU values read as the distribution reads them, then every
// docZip item decoded (Base64), expanded (gzip, under the service's cap) and
// parsed, with its NSU, access key and dates read as the filing reads them.
#include <string>

#include "fuzz/common/FuzzSupport.h"
#include "platform/base/Exception.h"
#include "platform/xml/Xml.h"
#include "sat/LoteCompactado.h"
#include "sat/TDistribuicaoSat.h"

namespace {

void lerItem(const plat::xml::Node& docZip) {
  (void)TDistribuicaoSat::lerInteiro(docZip.attribute("NSU").value_or(""));
  const std::string bytes = descompactarGzip(decodificarBase64(docZip.text()), 8u << 20);
  const auto documento = plat::xml::Document::parse(bytes);
  const std::string chave = TDistribuicaoSat::lerTextoElemento(documento, "chNFe");
  (void)TDistribuicaoSat::chaveValida(chave);
  for (const char* data : {"dhEmi", "dhEvento"}) {
    const std::string texto = TDistribuicaoSat::lerTextoElemento(documento, data);
    (void)TDistribuicaoSat::lerDataIso(texto);
    (void)TDistribuicaoSat::dataNumero(texto);
  }
  (void)TDistribuicaoSat::lerInteiro(TDistribuicaoSat::lerTextoElemento(documento, "tpEvento"));
}

void lerFilhos(const plat::xml::Node& no) {
  for (const plat::xml::Node& filho : no.children()) {
    if (filho.name() == "docZip") {
      try {
        lerItem(filho);
      } catch (const plat::Exception&) {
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
  }
  return 0;
}
