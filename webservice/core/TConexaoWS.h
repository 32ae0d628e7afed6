#pragma once
// The transport of WebServiceVorn: an HTTPS client that presents the
// company's certificate, trusts the system store plus the configured trust
// folder, sends one request text, saves the request and the answer beside
// the batch's files and turns a failed or foreign answer into a fault text
// ("<faultcode>…</faultcode><faultstring>…</faultstring>") that the return
// parsers read as a send error. A failed transfer never raises.
//
// TConexaoESocial posts SOAP 1.1 envelopes; TConexaoReinfRest makes the
// EFD-Reinf REST requests. A batch owns one connection and uses it on one
// thread. Addresses come from [WEBSERVICE] of the program's conf.ini
// (EnderecosWebService.h); an empty host makes no connection.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/certs/CertStore.h"
#include "webservice/core/EnderecosWebService.h"

namespace plat::http {
class HttpClient;
class ClientCertificate;
class TrustedCertificates;
struct ClientSettings;
struct ClientReply;
}  // namespace plat::http

class TConexaoWS {
 public:
  virtual ~TConexaoWS();
  TConexaoWS(const TConexaoWS&) = delete;
  TConexaoWS& operator=(const TConexaoWS&) = delete;

  // Chooses the client certificate: the first still-valid certificate of the
  // store whose holder's CPF or CNPJ is `Inscricao` (never a substring of a
  // name). Throws plat::Exception "Inscrição do Transmissor não foi
  // informada." for an empty text and "Não foi encontrado um certificado para
  // a Inscrição fornecida '<Inscricao>'." when none qualifies; the current
  // certificate stays in both cases.
  void setInscricaoTransmissor(const std::string& Inscricao);
  // True: restricted production (the default); false: production.
  void setAmbienteDeTeste(bool Testes) { AmbienteDeTeste = Testes; }
  bool getAmbienteDeTeste() const { return AmbienteDeTeste; }

  // One exchange. `enviandoLote` true sends a batch and saves the request to
  // ArquivoDestino (a Windows-form or local path); false is a query. The
  // answer is saved beside ArquivoDestino with the extension ".retorno.xml";
  // a failed exchange saves none. Returns the answer or the fault text.
  // Raises only for files (and the certificate's own errors).
  std::string enviarXML(bool enviandoLote, const std::string& XML, const std::string& ArquivoDestino);

  // The next request opens a new connection.
  void desconectar();

 protected:
  // `pastaPrograma` holds conf.ini; the certificate store is the program's
  // (plat::CertStore::ofProgram).
  explicit TConexaoWS(const std::filesystem::path& pastaPrograma);

  // The operations the two families differ in.
  virtual void criarClientes();
  virtual void liberarClientes();
  // "<faultcode>" + UltimoStatus + "</faultcode><faultstring>" + mensagem +
  // "</faultstring>".
  virtual std::string montarFalha(const std::string& mensagem);
  virtual void configurarEnvio() {}
  virtual void configurarConsulta() {}
  virtual void tratarResposta(std::string& resposta);
  virtual std::string transmitir(bool enviandoLote, const std::string& XML, const std::string& ArquivoDestino) = 0;

  // The client settings of this connection: TLS 1.2 only, the trust store
  // (built once per connection), `limite` as connect and idle limit.
  plat::http::ClientSettings configurarSSL(std::chrono::milliseconds limite);
  // Hands the chosen certificate to `cliente` for the coming request once
  // PrimeiraVez has been set.
  void fornecerCertificado(plat::http::HttpClient& cliente);
  // A warning line in the program's log (DMMensagens).
  static void avisar(const std::string& texto);
  // The fault text of an empty host setting, with its warning log line.
  static std::string falhaEnderecoVazio(const char* chave);
  // Replaces an answer without `marca` by the HTML or unknown-error fault.
  static void substituirRespostaEstranha(std::string& resposta, std::string_view marca);

  // Local path of a Windows-form or local file name; the answer file beside
  // it; whole-file writes and reads that raise the file errors.
  static std::filesystem::path caminhoLocal(const std::string& arquivo);
  static std::filesystem::path arquivoRetorno(const std::filesystem::path& arquivo);
  static void gravarArquivo(const std::filesystem::path& arquivo, const std::string& bytes);
  static std::string lerArquivo(const std::filesystem::path& arquivo);
  static std::string semQuebras(std::string XML);

  bool AmbienteDeTeste = true;
  bool PrimeiraVez = true;
  std::shared_ptr<const plat::http::ClientCertificate> Certificado;
  std::unique_ptr<plat::http::HttpClient> HTTPSClient;
  plat::CertStore WinCertStorage;
  std::shared_ptr<const plat::http::TrustedCertificates> TrustedCertStorage;
  std::string InscricaoTransmissor;
  EnderecosWebService Enderecos;
  // Status of the last response, 0 when none came.
  long UltimoStatus = 0;
};

// A new eSocial connection (true) or EFD-Reinf connection (false) on the
// settings of the running program's folder.
std::unique_ptr<TConexaoWS> criarConexaoWS(bool eSocial);
// The same on the settings of `pastaPrograma` (tests).
std::unique_ptr<TConexaoWS> criarConexaoWS(bool eSocial, const std::filesystem::path& pastaPrograma);
