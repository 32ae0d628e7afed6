/*
 * Downloads one file into memory with a client built for this call alone: the scheme is checked
 * first, then the address goes out in TInternet's encoding, and an unanswered request or a status
 * outside 200 to 299 leaves as an exception.
 */
#include "platform/http/TDownloadLink.h"

#include "platform/base/Exception.h"
#include "platform/http/ConfiguracaoInternet.h"
#include "platform/http/HttpClient.h"
#include "platform/http/TInternet.h"

bool TDownloadLink::enderecoSeguro(const std::string& url) {
  constexpr std::string_view esquema = "https://";
  // Keeps the loop inside the text: "HTTPS:/" has 7 characters against the prefix's 8 and is
  // turned down here.
  if (url.size() < esquema.size()) return false;
  for (std::size_t i = 0; i < esquema.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != esquema[i]) return false;
  }
  return true;
}

std::string TDownloadLink::baixarArquivo(const std::string& url) {
  if (!enderecoSeguro(url)) throw plat::Exception("Endereço de download sem HTTPS recusado: " + url);
  const auto configuracao = configuracaoInternet();
  plat::http::ClientSettings ajustes;
  ajustes.trusted = configuracao.confianca;
  ajustes.connectTimeout = configuracao.tempoLimiteConexao;
  ajustes.idleTimeout = configuracao.tempoLimiteSilencio;
  ajustes.maxRedirects = 5;
  plat::http::HttpClient cliente(ajustes);
  auto resposta = cliente.perform({"GET", TInternet::codificarUrl(url), {}, {}});
  if (!resposta.answered) throw plat::Exception(resposta.error);
  if (resposta.status < 200 || resposta.status >= 300) throw plat::Exception(resposta.statusLine);
  // A member of a local is not moved on return by itself; without std::move the whole body would
  // be copied.
  return std::move(resposta.body);
}
