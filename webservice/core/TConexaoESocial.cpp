/*
 * Carries one batch send or query to the eSocial SOAP services. An exchange runs through
 * transmitir, which hands the certificate to the client kept between requests, points SOAPClient
 * at the right service, posts the text without line breaks and saves the answer. The pointing is
 * redone for each exchange from the environment flag, so switching environment takes effect with
 * the next request. A missing address or a failed transfer comes back as fault text, which callers
 * must tell apart from an answer.
 */
#include "webservice/core/TConexaoESocial.h"

#include "platform/http/HttpClient.h"

namespace {

// The SOAP family's socket limit, for connecting and for a silent server.
constexpr std::chrono::milliseconds kLimiteSoap{300000};

constexpr const char* kCaminhoEnvio = "/servicos/empregador/enviarloteeventos/WsEnviarLoteEventos.svc";
constexpr const char* kCaminhoConsulta = "/servicos/empregador/consultarloteeventos/WsConsultarLoteEventos.svc";
constexpr const char* kAcaoEnvio =
    "/servicos/empregador/lote/eventos/envio/v1_1_0/ServicoEnviarLoteEventos/EnviarLoteEventos";
constexpr const char* kAcaoConsulta =
    "/servicos/empregador/lote/eventos/envio/consulta/retornoProcessamento/v1_1_0/ServicoConsultarLoteEventos/"
    "ConsultarLoteEventos";

}  // namespace

TConexaoESocial::TConexaoESocial(const std::filesystem::path& pastaPrograma) : TConexaoWS(pastaPrograma) {
  // Within a constructor the virtual call resolves to this class's version; the base constructor
  // could not have reached it.
  criarClientes();
}

TConexaoESocial::~TConexaoESocial() { liberarClientes(); }

void TConexaoESocial::criarClientes() {
  HTTPSClient = std::make_unique<plat::http::HttpClient>(configurarSSL(kLimiteSoap));
}

void TConexaoESocial::liberarClientes() { HTTPSClient.reset(); }

void TConexaoESocial::apontar(const char* operacao, const std::string& acao, const std::string& caminho,
                              bool consulta) {
  namespace k = chaves_webservice;
  SOAPClient.OperationName = operacao;
  SOAPClient.OperationNamespace = Enderecos.RaizESocial;
  // Restricted production answers both services on one host; production has
  // one host for each.
  const std::string* host = &Enderecos.ESocialRestrita;
  SOAPClient.chave = k::ESocialRestrita;
  if (!AmbienteDeTeste) {
    host = consulta ? &Enderecos.ESocialProducaoConsulta : &Enderecos.ESocialProducaoEnvio;
    SOAPClient.chave = consulta ? k::ESocialProducaoConsulta : k::ESocialProducaoEnvio;
  }
  // An empty host leaves the URL empty, which transmitir takes as the sign to stop; chave, set
  // with the host above, then names the missing setting in the fault.
  SOAPClient.URL = host->empty() ? std::string() : "https://" + *host + caminho;
  SOAPClient.SoapAction = Enderecos.RaizESocial + acao;
}

void TConexaoESocial::configurarEnvio() { apontar("ServicoEnviarLoteEventos", kAcaoEnvio, kCaminhoEnvio, false); }

void TConexaoESocial::configurarConsulta() { apontar("ConsultarLoteEventos", kAcaoConsulta, kCaminhoConsulta, true); }

std::string TConexaoESocial::transmitir(bool enviandoLote, const std::string& XML, const std::string& ArquivoDestino) {
  // fornecerCertificado clears this flag after use, so without setting it here a second request on
  // the kept client would be given a null certificate.
  PrimeiraVez = true;
  if (!HTTPSClient) criarClientes();
  fornecerCertificado(*HTTPSClient);
  if (enviandoLote) {
    configurarEnvio();
  } else {
    configurarConsulta();
  }
  const std::string corpo = semQuebras(XML);
  const auto destino = caminhoLocal(ArquivoDestino);
  if (enviandoLote) gravarArquivo(destino, corpo);
  const auto retorno = arquivoRetorno(destino);
  // This test comes after the request was saved, so a send without a configured host still leaves
  // its batch file, but no answer file.
  if (SOAPClient.URL.empty()) return falhaEnderecoVazio(SOAPClient.chave);

  plat::http::ClientRequest pedido;
  pedido.method = "POST";
  pedido.url = SOAPClient.URL;
  pedido.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"" + SOAPClient.SoapAction + "\""}};
  pedido.body = corpo;
  auto resposta = HTTPSClient->perform(pedido);
  // Set before the test below because montarFalha puts this status into the fault code.
  UltimoStatus = resposta.status;
  // Any status is the service's answer (a SOAP fault comes with 500 and its
  // own envelope); only a failed transfer becomes the fault text here.
  if (!resposta.answered) return montarFalha(resposta.error);
  // The body is changed in place before it is saved, so the file and the returned text agree even
  // when a foreign answer became a fault.
  tratarResposta(resposta.body);
  gravarArquivo(retorno, resposta.body);
  return resposta.body;
}
