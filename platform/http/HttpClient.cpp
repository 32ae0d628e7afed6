#include "platform/http/HttpClient.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "platform/http/CurlCallbacks.h"
#include "platform/http/CurlOptions.h"
#include "platform/ini/TextLines.h"

namespace fs = std::filesystem;

namespace plat::http {

namespace {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// The body of one answer, refused past a limit: a chunked or unannounced
// answer is stopped when it passes the limit, not after it was all held.
struct BoundedBody {
  std::string* body;
  std::size_t limit;
  bool over;

  static std::size_t append(char* data, std::size_t size, std::size_t count, void* self) {
    auto* sink = static_cast<BoundedBody*>(self);
    const std::size_t bytes = size * count;
    if (bytes > sink->limit - std::min(sink->limit, sink->body->size())) {
      sink->over = true;
      return 0;  // curl ends the transfer with a write error
    }
    sink->body->append(data, bytes);
    return bytes;
  }
};

// Every certificate of a PEM text, or the one of a DER file.
std::vector<X509Ptr> certificatesOf(const std::string& bytes) {
  std::vector<X509Ptr> found;
  BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  while (X509* x = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) found.emplace_back(x);
  ERR_clear_error();  // the end of the PEM text is reported as an error
  if (found.empty()) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (X509* x = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()))) found.emplace_back(x);
    ERR_clear_error();
  }
  return found;
}

std::string pemOf(X509* certificate) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), certificate);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string pemOf(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// The header lines of the answer, and the status line of the last response
// (a redirection or a "100 Continue" comes before the one that counts).
struct Cabecalhos {
  Headers* headers;
  std::string* statusLine;
};

std::size_t appendHeaderAndStatus(char* data, std::size_t size, std::size_t count, void* target) {
  auto* c = static_cast<Cabecalhos*>(target);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    c->statusLine->assign(line);
  }
  return curl::appendHeader(data, size, count, c->headers);
}

}  // namespace

struct TrustedCertificates::Impl {
  std::vector<X509Ptr> certificates;
};

TrustedCertificates::TrustedCertificates(const fs::path& folder) : impl_(std::make_unique<Impl>()) {
  if (folder.empty()) return;
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_regular_file(ec)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    auto found = certificatesOf(plat::readFileBytes(file).value_or(std::string()));
    if (found.empty()) {
      plat::ui::log(plat::ui::LogLevel::Warning, "Arquivo sem certificado na pasta de confiança: " + file.string());
    }
    for (auto& x : found) impl_->certificates.push_back(std::move(x));
  }
}

TrustedCertificates::~TrustedCertificates() = default;

std::size_t TrustedCertificates::size() const { return impl_->certificates.size(); }

ClientCertificate ClientCertificate::fromPkcs12(std::string_view bytes, std::string_view password) {
  BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(d2i_PKCS12_bio(bio.get(), nullptr), PKCS12_free);
  EVP_PKEY* key = nullptr;
  X509* leaf = nullptr;
  STACK_OF(X509)* others = nullptr;
  const std::string secret(password);
  const bool ok = p12 && PKCS12_parse(p12.get(), secret.c_str(), &key, &leaf, &others) == 1;
  ERR_clear_error();
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> keyOwner(key, EVP_PKEY_free);
  X509Ptr leafOwner(leaf);
  // The authorities' certificates are left out on purpose.
  sk_X509_pop_free(others, X509_free);
  if (!ok || key == nullptr || leaf == nullptr) {
    throw plat::Exception("O certificado digital não pôde ser aberto.");
  }
  ClientCertificate result;
  result.certificatePem_ = pemOf(leaf);
  result.keyPem_ = pemOf(key);
  return result;
}

namespace {

// OpenSSL's own folder of the system's authorities (SSL_CERT_DIR when set).
const std::string& systemAuthorityFolder() {
  static const std::string folder = [] {
    const char* fromEnvironment = std::getenv(X509_get_default_cert_dir_env());
    const bool set = fromEnvironment != nullptr && *fromEnvironment != '\0';
    return std::string(set ? fromEnvironment : X509_get_default_cert_dir());
  }();
  return folder;
}

}  // namespace

struct HttpClient::Impl {
  ClientSettings settings;
  std::shared_ptr<const ClientCertificate> certificate;
  CURL* curl = nullptr;

  // Runs for every new TLS connection, after curl has loaded the system
  // store: adds the trust folder's certificates, and keeps OpenSSL from
  // completing the client's chain out of the store (a client certificate is
  // sent alone).
  static CURLcode onSslContext(CURL*, void* sslContext, void* user) {
    auto* self = static_cast<Impl*>(user);
    auto* context = static_cast<SSL_CTX*>(sslContext);
    SSL_CTX_set_mode(context, SSL_MODE_NO_AUTO_CHAIN);
    if (self->settings.trusted) {
      X509_STORE* store = SSL_CTX_get_cert_store(context);
      for (const auto& x : self->settings.trusted->impl().certificates) X509_STORE_add_cert(store, x.get());
      ERR_clear_error();  // a certificate the system store already holds is not an error
    }
    return CURLE_OK;
  }
};

HttpClient::HttpClient(ClientSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
}

HttpClient::~HttpClient() { disconnect(); }

void HttpClient::setClientCertificate(std::shared_ptr<const ClientCertificate> certificate) {
  impl_->certificate = std::move(certificate);
}

void HttpClient::disconnect() {
  if (impl_->curl != nullptr) curl_easy_cleanup(impl_->curl);
  impl_->curl = nullptr;
}

ClientReply HttpClient::perform(const ClientRequest& request) {
  if (impl_->curl == nullptr) {
    impl_->curl = curl_easy_init();
    if (impl_->curl == nullptr) throw plat::Exception("curl_easy_init falhou");
  }
  CURL* curl = impl_->curl;
  curl_easy_reset(curl);  // keeps the live connection
  const ClientSettings& s = impl_->settings;
  ClientReply reply;
  char error[CURL_ERROR_SIZE] = {};
  curl::setCommon(curl, request.url, "http,https", error, {s.connectTimeout, s.idleTimeout, s.totalTimeout});
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // The folder's certificates go into each connection's store; a store
  // cached across connections would not see them.
  curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  // The system's authorities are looked up one by one in their hashed folder
  // rather than read from the whole bundle for every connection: OpenSSL 3
  // spends some hundred milliseconds of processor on the bundle each time,
  // seconds on a busy machine.
  curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(curl, CURLOPT_CAPATH, systemAuthorityFolder().c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &Impl::onSslContext);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, impl_.get());
  if (s.tls12Only) {
    curl_easy_setopt(curl, CURLOPT_SSLVERSION,
                     static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
  }
  if (s.maxRedirects > 0) {
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(s.maxRedirects));
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  }

  curl_blob certificate{};
  curl_blob key{};
  if (impl_->certificate) {
    const auto& c = *impl_->certificate;
    certificate = {const_cast<char*>(c.certificatePem().data()), c.certificatePem().size(), CURL_BLOB_COPY};
    key = {const_cast<char*>(c.keyPem().data()), c.keyPem().size(), CURL_BLOB_COPY};
    curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "PEM");
    curl_easy_setopt(curl, CURLOPT_SSLCERT_BLOB, &certificate);
    curl_easy_setopt(curl, CURLOPT_SSLKEYTYPE, "PEM");
    curl_easy_setopt(curl, CURLOPT_SSLKEY_BLOB, &key);
  }

  if (request.method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  curl_slist* headers = nullptr;
  // curl would otherwise wait for "100 Continue" before a large body.
  headers = curl_slist_append(headers, "Expect:");
  for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  BoundedBody sink{&reply.body, s.maxBodyBytes, false};
  if (s.maxBodyBytes > 0) {
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(s.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &BoundedBody::append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  } else {
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, curl::appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  }
  Cabecalhos cabecalhos{&reply.headers, &reply.statusLine};
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, appendHeaderAndStatus);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &cabecalhos);

  const CURLcode result = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);  // the buffer dies with this call
  curl_slist_free_all(headers);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  if (result == CURLE_OK) {
    reply.answered = true;
  } else {
    reply.error = curl::errorText(result, error);
    reply.closedWithoutAnswer = result == CURLE_GOT_NOTHING;
    reply.cutShort = result == CURLE_PARTIAL_FILE;
    if (sink.over || result == CURLE_FILESIZE_EXCEEDED) {
      reply.error = "Resposta acima do limite de " + std::to_string(s.maxBodyBytes) + " bytes.";
      reply.body.clear();
    }
    // A failed connection is not reused.
    disconnect();
  }
  return reply;
}

namespace curl {

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* text) {
  static_cast<std::string*>(text)->append(data, size * count);
  return size * count;
}

std::size_t appendHeader(char* data, std::size_t size, std::size_t count, void* headers) {
  std::string line(data, size * count);
  auto* list = static_cast<Headers*>(headers);
  if (line.rfind("HTTP/", 0) == 0) list->clear();  // a new answer (after 100 Continue)
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.pop_back();
    list->emplace_back(line.substr(0, colon), value);
  }
  return size * count;
}

}  // namespace curl

}  // namespace plat::http
