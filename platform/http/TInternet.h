#pragma once
// The small HTTP client through which the server's tasks talk to outside web
// endpoints (the update site, the version history, uploads): set the URL
// (and the form fields), make one request, get the answer body as text or a
// plat::Exception with the Portuguese message of the failure.
//
// Over plat::http::HttpClient: peer and host verified against the system
// store plus the trust folder, no redirection followed, the connect limit
// and the silence limit of ConfiguracaoInternet (a caller may set its own
// connect limit). An answer whose status is not 2xx is a failure whose
// client text is its status line ("HTTP/1.1 404 Not Found").
//
// One object belongs to one thread; create, use and drop it in one scope.

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Exception.h"

namespace plat::http {
class HttpClient;
}

class TInternet {
 public:
  // A form post whose connection the peer closed without any answer: the
  // peer took the request and hung up (the version history counts such a
  // row as reported).
  class SemResposta : public plat::Exception {
   public:
    using plat::Exception::Exception;
  };

  TInternet();
  ~TInternet();
  TInternet(const TInternet&) = delete;
  TInternet& operator=(const TInternet&) = delete;

  // The URL of the following requests, used as given: the caller joins path
  // and query. Only what a URL cannot carry (blanks, control characters,
  // bytes beyond ASCII of its Windows-1252 form) is percent-encoded.
  void setSite(const std::string& url);
  // The connect limit of the following requests.
  void setTempoLimiteConexao(int milissegundos);
  // Replaces the form fields: one line per field, "name=value".
  void setParametrosPost(const std::vector<std::string>& linhas);

  // GET of the URL. The answer bytes are read as Windows-1252 (returned as
  // UTF-8). Writes the debug trace when a "Debug" folder lies beside the
  // program, also when the request fails. A connection cut inside the body
  // returns what arrived. Failures: "URL inexistente." without a URL, else
  // "Erro recebendo dados do servidor da QW Doruvidav.\r\n" + the client's
  // text.
  std::string getSiteContent();
  // GET of the URL followed by `complemento` (a query); no trace.
  std::string getSiteContentComplemento(const std::string& complemento);
  // POST of the form fields (application/x-www-form-urlencoded, see
  // codificarFormulario). A cut connection fails with the client's text
  // alone; any other failure with "Erro recebendo dados do servidor.
  // TInternet::postSiteContent() \r\n" + the client's text (SemResposta
  // when the peer closed without answering).
  std::string postSiteContent();
  // POST of a multipart body the caller built; `tipoConteudo` carries its
  // boundary. Failures as postSiteContent's, with the prefix
  // "Erro recebendo dados do servidor.\r\n".
  std::string postSiteContentMultipart(const std::string& tipoConteudo, const std::string& corpo);

  // The HTML form encoding of the lines: name (before the first "=") and
  // value each in UTF-8 with letters, digits, "*", "-", ".", "_" kept, a
  // blank as "+" and every other byte as "%XX" (upper case); a line without
  // "=" encoded whole; lines joined by "&".
  static std::string codificarFormulario(const std::vector<std::string>& linhas);
  // The URL as sent: see setSite.
  static std::string codificarUrl(const std::string& url);

 private:
  enum class Operacao { get, post, multipart };
  std::string executar(Operacao operacao, const std::string& url, const std::string& tipoConteudo,
                       const std::string& corpo, std::string* recebido);
  void gravarLogDebug(const std::string& texto);

  std::unique_ptr<plat::http::HttpClient> clienteHttp;
  std::string site;
  std::vector<std::string> parametrosPost;
  int fTempoLimiteConexao = 0;  // milliseconds; 0: the setting
};
