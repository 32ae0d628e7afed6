#pragma once
// The HTTPS connection to the state's distribution services: it posts a
// ready-made SOAP 1.2 envelope with the SOAP 1.1 transport headers
// (Content-Type "text/xml; charset=utf-8", the action in "SOAPAction") to the
// kind's endpoint, presenting the requester's certificate, and answers the
// reply body as received.
//
// The one HTTP client of platform/http carries it: peer and host verified
// against the system store plus [CERTIFICADOS] PastaConfianca, no signals,
// a connect limit and a limit without any byte received (both five minutes
// unless a test sets others), the answer capped by ConfiguracaoSat. One
// connection serves one company and kind on one thread.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/Clock.h"
#include "platform/certs/CertStore.h"
#include "sat/ConfiguracaoSat.h"

namespace plat::http {
class HttpClient;
class ClientCertificate;
}  // namespace plat::http

// The document kind of a connection.
enum Plataforma : int { pNfe = 0, pCte = 1, pNfce = 2, pNfcom = 3 };

class TConexaoSAT {
 public:
  // The settings and the certificate store of `pastaPrograma`'s conf.ini
  // (plat::CertStore::ofProgram). "Still valid" is by `relogio`, which must
  // outlive the connection.
  explicit TConexaoSAT(const std::filesystem::path& pastaPrograma, plat::Clock& relogio = plat::Clock::system());
  ~TConexaoSAT();
  TConexaoSAT(const TConexaoSAT&) = delete;
  TConexaoSAT& operator=(const TConexaoSAT&) = delete;

  // The kind's endpoint, operation, namespace and action; any value other
  // than pNfe, pCte and pNfcom gives the NFC-e ones.
  void setConfiguracoesSoap(Plataforma PPlataforma);
  // Chooses the first still-valid certificate of the store whose holder's
  // CPF or CNPJ is `Inscricao` (never a substring of a name). Throws
  // plat::Exception "Inscrição do Requerente não foi informada." for an empty
  // text and "Não foi encontrado um certificado para a Inscrição fornecida
  // '<Inscricao>'." when none qualifies.
  void setInscricaoRequerente(const std::string& Inscricao);
  // Posts `XML` without its CR, LF and TAB characters and answers the reply
  // body. A failed post (transport, TLS, time, a status other than 2xx, an
  // answer over the cap) writes one user message, `diretorioSecundario` +
  // CR LF + "EnviarConsulta: " + the reason + CR LF + "Retorno: ", titled
  // "Erro baixando DF-es", and answers the empty text; so does an empty host
  // setting, with one warning line per process instead of the message.
  std::string enviarConsulta(const std::string& XML, const std::string& diretorioSecundario);

  // Tests shorten the connect limit and the limit without data.
  void setLimitesTempo(std::chrono::milliseconds conexao, std::chrono::milliseconds semDados);

  const ConfiguracaoSat& getConfiguracao() const { return Configuracao; }
  // The URL posted to, empty while the kind's host is not set.
  const std::string& getUrl() const { return Url; }
  const std::string& getSoapAction() const { return SoapAction; }
  const std::string& getNomeOperacao() const { return NomeOperacao; }
  const std::string& getNamespace() const { return Namespace; }

 private:
  ConfiguracaoSat Configuracao;
  plat::Clock& Relogio;
  std::shared_ptr<const plat::http::ClientCertificate> Certificado;
  std::unique_ptr<plat::http::HttpClient> HTTPSClient;
  plat::CertStore WinCertStorage;
  std::chrono::milliseconds LimiteConexao{300000};
  std::chrono::milliseconds LimiteSemDados{300000};
  std::string Url;
  std::string SoapAction;
  std::string NomeOperacao;
  std::string Namespace;
  // The setting an empty Url lacks.
  std::string ChaveHost;
};
