/*
 * Exchanges EFD-Reinf batches over REST: transmitir posts a batch read from its file, and
 * consultarRetorno later gets the result by protocol number. Both build their address from the
 * environment flag, go through requisitar for the exchange and pass the answer through
 * tratarResposta before saving it. No client outlives a request, so nothing of the connection is
 * shared between calls except the certificate, the trust store and the last status.
 */
#include "webservice/core/TConexaoReinfRest.h"

#include "platform/http/HttpClient.h"

namespace {

// The REST family's socket limit, for connecting and for a silent server.
constexpr std::chrono::milliseconds kLimiteRest{600000};

}  // namespace

TConexaoReinfRest::TConexaoReinfRest(const std::filesystem::path& pastaPrograma) : TConexaoWS(pastaPrograma) {}

TConexaoReinfRest::~TConexaoReinfRest() = default;

const char* TConexaoReinfRest::chaveHost() const {
  return AmbienteDeTeste ? chaves_webservice::ReinfRestrita : chaves_webservice::ReinfProducao;
}

std::string TConexaoReinfRest::montarURL(bool consulta) const {
  const std::string& host = AmbienteDeTeste ? Enderecos.ReinfRestrita : Enderecos.ReinfProducao;
  if (host.empty()) return {};
  return "https://" + host + (consulta ? "/consulta/lotes/" : "/recepcao/lotes");
}

plat::http::ClientReply TConexaoReinfRest::requisitar(const std::string& metodo, const std::string& url,
                                                      const std::string& corpo) {
  // A fresh client per request: each request opens its own connection.
  HTTPSClient = std::make_unique<plat::http::HttpClient>(configurarSSL(kLimiteRest));
  // Needed for each new client: fornecerCertificado hands over the certificate only while this is
  // true, then clears it.
  PrimeiraVez = true;
  fornecerCertificado(*HTTPSClient);
  plat::http::ClientRequest pedido;
  pedido.method = metodo;
  pedido.url = url;
  pedido.headers = {{"Content-Type", "application/xml"}, {"Accept", "application/xml"}, {"Accept-Charset", "utf-8"}};
  pedido.body = corpo;
  auto resposta = HTTPSClient->perform(pedido);
  // The reply holds its own status and body, so the client can go before they are used; between
  // requests HTTPSClient is null and desconectar has nothing to do.
  HTTPSClient.reset();
  UltimoStatus = resposta.status;
  return resposta;
}

std::string TConexaoReinfRest::montarFalhaRest(long codigo, const std::string& mensagem) const {
  return "<faultcode>" + std::to_string(codigo) + "</faultcode><faultstring>" + mensagem + "</faultstring>";
}

// Only the presence of the marker counts, not the HTTP status: an error answer that contains it
// passes unchanged to the return parser.
void TConexaoReinfRest::tratarResposta(std::string& resposta) {
  substituirRespostaEstranha(resposta, "retornoLoteEventosAssincrono");
}

std::string TConexaoReinfRest::transmitir(bool enviandoLote, const std::string& XML,
                                          const std::string& ArquivoDestino) {
  const auto destino = caminhoLocal(ArquivoDestino);
  // Written before the body is read back below, so a send transmits the text without line breaks;
  // a query leaves the file as it stands.
  if (enviandoLote) gravarArquivo(destino, semQuebras(XML));
  // The body is what the file holds: a query without a request file ends
  // here in the file error.
  const std::string corpo = lerArquivo(destino);
  const auto retorno = arquivoRetorno(destino);
  const std::string url = montarURL(false);
  if (url.empty()) return falhaEnderecoVazio(chaveHost());
  auto resposta = requisitar("POST", url, corpo);
  if (!resposta.answered) {
    avisar("Erro na conexão:" + resposta.error +
           " - Possível problema com certificado digital ou serviço Cliente DNS dsativado");
    return montarFalhaRest(resposta.status, resposta.error);
  }
  tratarResposta(resposta.body);
  gravarArquivo(retorno, resposta.body);
  return resposta.body;
}

std::string TConexaoReinfRest::consultarRetorno(const std::string& NumeroProtocolo, const std::string& ArquivoDestino) {
  const auto destino = caminhoLocal(ArquivoDestino);
  const std::string base = montarURL(true);
  if (base.empty()) return falhaEnderecoVazio(chaveHost());
  auto resposta = requisitar("GET", base + NumeroProtocolo, {});
  // Unlike transmitir, a failed query writes no warning to the log; the fault text is the sole
  // report.
  if (!resposta.answered) return montarFalhaRest(resposta.status, resposta.error);
  tratarResposta(resposta.body);
  gravarArquivo(destino, resposta.body);
  return resposta.body;
}
