#include "platform/http/FtpClient.h"

#include <cstdio>

#include "platform/base/Exception.h"
#include "platform/http/CurlOptions.h"

namespace plat::http {

namespace {

// A path piece as a URL carries it: everything but the unreserved
// characters percent-encoded, so a name can hold no ";", "?" or "#".
std::string codifica(const std::string& texto) {
  static const char hexa[] = "0123456789ABCDEF";
  std::string r;
  for (const unsigned char c : texto) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += hexa[c >> 4];
      r += hexa[c & 0x0F];
    }
  }
  return r;
}

// "ftp://host/" and the folder's pieces, each ending in "/"; a leading "/"
// becomes the piece "%2F", which libcurl enters as the root.
std::string urlPasta(const std::string& host, const std::string& pasta) {
  std::string url = "ftp://" + host + "/";
  std::size_t i = 0;
  if (!pasta.empty() && pasta[0] == '/') {
    url += "%2F";
    i = 1;
  }
  while (i < pasta.size()) {
    std::size_t f = pasta.find('/', i);
    if (f == std::string::npos) f = pasta.size();
    if (f > i) url += codifica(pasta.substr(i, f - i)) + "/";
    i = f + 1;
  }
  if (url.size() >= 3 && url.compare(url.size() - 3, 3, "%2F") == 0) url += "/";
  return url;
}

}  // namespace

struct FtpClient::Impl {
  FtpSettings settings;
  CURL* curl = nullptr;

  FtpReply run(const std::string& url, std::FILE* arquivo, curl_off_t tamanho, curl_slist* depois) {
    char erro[CURL_ERROR_SIZE] = {};
    curl_easy_reset(curl);
    curl::setCommon(curl, url, "ftp", erro, {settings.connectTimeout, settings.idleTimeout, {}});
    curl_easy_setopt(curl, CURLOPT_USERNAME, settings.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, settings.password.c_str());
    // Active transfers from the control connection's own address.
    curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(settings.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     static_cast<long>((settings.idleTimeout.count() + 999) / 1000));
    if (arquivo) {
      curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(curl, CURLOPT_READDATA, arquivo);
      curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, tamanho);
      curl_easy_setopt(curl, CURLOPT_POSTQUOTE, depois);
    } else {
      curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    }
    const CURLcode r = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);  // the buffer dies with this call
    FtpReply reply;
    reply.ok = r == CURLE_OK;
    if (!reply.ok) reply.error = curl::errorText(r, erro);
    return reply;
  }
};

FtpClient::FtpClient(FtpSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
  impl_->curl = curl_easy_init();
  if (!impl_->curl) throw plat::Exception("N\u00e3o foi poss\u00edvel iniciar o cliente FTP.");
}

FtpClient::~FtpClient() { curl_easy_cleanup(impl_->curl); }

FtpReply FtpClient::enterFolder(const std::string& folder) {
  // libcurl skips the CWD when a request names the folder of the request
  // before; a visit to the login folder first makes it enter the folder
  // afresh, so a folder gone since the last store is seen.
  FtpReply r = impl_->run(urlPasta(impl_->settings.host, ""), nullptr, 0, nullptr);
  if (r.ok && !folder.empty()) r = impl_->run(urlPasta(impl_->settings.host, folder), nullptr, 0, nullptr);
  return r;
}

FtpReply FtpClient::store(const std::string& folder, const std::string& name, const std::filesystem::path& local,
                          const std::vector<std::string>& after) {
  std::FILE* arquivo = std::fopen(local.c_str(), "rb");
  if (!arquivo) return {false, "N\u00e3o foi poss\u00edvel abrir '" + local.string() + "'."};
  std::error_code ec;
  const auto tamanho = std::filesystem::file_size(local, ec);
  curl_slist* depois = nullptr;
  // "*": the command's failure does not fail the store. A line break would
  // start another command: such a command is refused whole.
  for (const std::string& c : after) {
    if (c.find_first_of("\r\n") != std::string::npos) {
      curl_slist_free_all(depois);
      std::fclose(arquivo);
      return {false, "Comando FTP com quebra de linha recusado."};
    }
    depois = curl_slist_append(depois, ("*" + c).c_str());
  }
  const FtpReply r = impl_->run(urlPasta(impl_->settings.host, folder) + codifica(name), arquivo,
                                ec ? curl_off_t{-1} : static_cast<curl_off_t>(tamanho), depois);
  curl_slist_free_all(depois);
  std::fclose(arquivo);
  return r;
}

}  // namespace plat::http
