/*
 * Reads the service addresses and the certificate folder from conf.ini into one structure,
 * trimming the blanks around each value and using the given default for a key that is absent.
 */
#include "webservice/core/EnderecosWebService.h"

#include "platform/base/Strings.h"
#include "platform/ini/IniFile.h"

namespace fs = std::filesystem;

EnderecosWebService EnderecosWebService::ler(const fs::path& pastaPrograma) {
  namespace k = chaves_webservice;
  const plat::IniFile conf(pastaPrograma / "conf.ini");
  auto texto = [&conf](const char* secao, const char* chave, const char* padrao) {
    return plat::trim(conf.readString(secao, chave, padrao));
  };
  EnderecosWebService e;
  e.ESocialRestrita = texto(k::Secao, k::ESocialRestrita, "");
  e.ESocialProducaoEnvio = texto(k::Secao, k::ESocialProducaoEnvio, "");
  e.ESocialProducaoConsulta = texto(k::Secao, k::ESocialProducaoConsulta, "");
  e.ReinfRestrita = texto(k::Secao, k::ReinfRestrita, "");
  e.ReinfProducao = texto(k::Secao, k::ReinfProducao, "");
  e.RaizESocial = texto(k::Secao, "RaizESocial", "http://www.esocial.gov.br");
  e.RaizReinf = texto(k::Secao, "RaizReinf", "http://www.reinf.esocial.gov.br");
  e.NamespaceSped = texto(k::Secao, "NamespaceSped", "http://sped.fazenda.gov.br/");
  const std::string confianca = texto("CERTIFICADOS", "PastaConfianca", "");
  // Without this test an empty setting would be joined to pastaPrograma and name the program's own
  // folder. A relative "certs" becomes that folder's "certs" subfolder.
  if (!confianca.empty()) {
    const fs::path p(confianca);
    e.PastaConfianca = p.is_absolute() ? p : pastaPrograma / p;
  }
  return e;
}
