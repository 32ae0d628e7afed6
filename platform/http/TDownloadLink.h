#pragma once
// Fetches one file into memory over HTTPS, as the update task downloads an
// installer from the address the update site hands out.
//
// Only https:// addresses; the server's certificate must chain to the system
// store or the trust folder and name the address's host. At most 5
// redirections are followed, each only to an https:// address and verified
// the same way (a download site may send the client on to a content
// network). An answer whose status is not 2xx, a cut connection, or one
// silent for the silence limit of ConfiguracaoInternet is a failure: an
// error page or half a file is never returned as the file.
//
// Plain object; one call per object, on the caller's thread.

#include <string>

class TDownloadLink {
 public:
  // The body of the answer to a GET of `url`. Throws plat::Exception with
  // the client's text on every failure.
  std::string baixarArquivo(const std::string& url);

  // Whether `url` is an https:// address (scheme compared without case).
  static bool enderecoSeguro(const std::string& url);
};
