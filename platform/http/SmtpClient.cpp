#include "platform/http/SmtpClient.h"

#include <openssl/evp.h>

#include <ctime>

#include "platform/base/Exception.h"
#include "platform/http/CurlOptions.h"

namespace plat::http {

namespace {

// CR and LF out: a text bound for a header or an SMTP command must stay on
// its one line.
std::string umaLinha(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

bool soAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80 || (c < 0x20 && c != '\t')) return false;
  return true;
}

// A header text outside ASCII as one RFC 2047 encoded word.
std::string palavraCodificada(const std::string& text) {
  const std::string t = umaLinha(text);
  if (soAscii(t)) return t;
  std::string b64(4 * ((t.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                                reinterpret_cast<const unsigned char*>(t.data()), static_cast<int>(t.size()));
  b64.resize(static_cast<std::size_t>(n));
  return "=?UTF-8?B?" + b64 + "?=";
}

// "<address>", the form libcurl sends in MAIL FROM and RCPT TO.
std::string envelope(const std::string& address) {
  std::string a;
  for (char c : umaLinha(address))
    if (c != '<' && c != '>' && c != ' ') a += c;
  return "<" + a + ">";
}

// The Date header in the fixed English form mail wants, whatever the locale.
std::string dataCabecalho() {
  static const char* const dias[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const meses[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t agora = std::time(nullptr);
  std::tm t{};
  gmtime_r(&agora, &t);
  auto dois = [](int v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); };
  return std::string("Date: ") + dias[t.tm_wday] + ", " + dois(t.tm_mday) + " " + meses[t.tm_mon] + " " +
         std::to_string(t.tm_year + 1900) + " " + dois(t.tm_hour) + ":" + dois(t.tm_min) + ":" + dois(t.tm_sec) +
         " +0000";
}

struct Lista {
  curl_slist* p = nullptr;
  ~Lista() { curl_slist_free_all(p); }
  void add(const std::string& s) {
    curl_slist* n = curl_slist_append(p, s.c_str());
    if (!n) throw plat::Exception("Mem\u00f3ria insuficiente para montar o e-mail.");
    p = n;
  }
};

struct Mime {
  curl_mime* p;
  explicit Mime(CURL* c) : p(curl_mime_init(c)) {}
  ~Mime() { curl_mime_free(p); }
};

}  // namespace

struct SmtpClient::Impl {
  SmtpSettings settings;
  CURL* curl = nullptr;
  bool connected = false;
};

SmtpClient::SmtpClient(SmtpSettings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
}

SmtpClient::~SmtpClient() { disconnect(); }

bool SmtpClient::connected() const { return impl_->connected; }

void SmtpClient::disconnect() {
  // Cleaning the handle up ends the cached session with QUIT.
  if (impl_->curl) curl_easy_cleanup(impl_->curl);
  impl_->curl = nullptr;
  impl_->connected = false;
}

void SmtpClient::send(const MailMessage& m) {
  if (!impl_->curl) impl_->curl = curl_easy_init();
  CURL* curl = impl_->curl;
  if (!curl) throw plat::Exception("N\u00e3o foi poss\u00edvel iniciar o envio de e-mail.");
  const SmtpSettings& s = impl_->settings;

  char erro[CURL_ERROR_SIZE] = {};
  const std::string url = "smtp://" + umaLinha(s.host) + ":" + std::to_string(s.port);
  curl::setCommon(curl, url, "smtp", erro, {s.connectTimeout, {}, s.transferTimeout});
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
  if (!s.user.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, s.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, s.password.c_str());
  }

  const std::string de = envelope(m.fromAddress);
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, de.c_str());
  Lista rcpt;
  std::string para;
  for (const std::string& r : m.recipients) {
    rcpt.add(envelope(r));
    if (!para.empty()) para += ", ";
    para += envelope(r);
  }
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt.p);

  Lista cabecalhos;
  cabecalhos.add(dataCabecalho());
  cabecalhos.add("From: " + (m.fromName.empty() ? std::string() : palavraCodificada(m.fromName) + " ") + de);
  cabecalhos.add("To: " + para);
  cabecalhos.add("Subject: " + palavraCodificada(m.subject));
  cabecalhos.add(m.highPriority ? "X-Priority: 1 (Highest)" : "X-Priority: 3 (Normal)");
  cabecalhos.add(m.highPriority ? "Importance: High" : "Importance: Normal");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, cabecalhos.p);

  Mime mime(curl);
  curl_mimepart* texto = curl_mime_addpart(mime.p);
  curl_mime_data(texto, m.text.data(), m.text.size());
  curl_mime_type(texto, "text/plain; charset=UTF-8");
  curl_mime_encoder(texto, "quoted-printable");
  for (const MailAttachment& a : m.attachments) {
    curl_mimepart* parte = curl_mime_addpart(mime.p);
    if (curl_mime_filedata(parte, a.path.c_str()) != CURLE_OK)
      throw plat::Exception("Anexo n\u00e3o encontrado: '" + a.path + "'.");
    std::string nome;
    for (char c : umaLinha(a.fileName))
      if (c != '"' && c != '<' && c != '>') nome += c;
    curl_mime_filename(parte, nome.c_str());
    curl_mime_type(parte, "application/octet-stream");
    curl_mime_encoder(parte, "base64");
    curl_slist* id = curl_slist_append(nullptr, ("Content-ID: <" + nome + ">").c_str());
    curl_mime_headers(parte, id, 1);
  }
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.p);

  // The handle must not point at this call's lists, message and error text
  // once they are gone (the QUIT of a later clean-up runs on it); resetting
  // it keeps the cached connection.
  struct Esquece {
    CURL* c;
    ~Esquece() { curl_easy_reset(c); }
  } esquece{curl};
  const CURLcode r = curl_easy_perform(curl);
  // libcurl keeps a session that answered, even after a refusal, and opens a
  // new one itself when the kept one has gone.
  impl_->connected = r != CURLE_COULDNT_CONNECT && r != CURLE_COULDNT_RESOLVE_HOST;
  if (r != CURLE_OK) {
    long codigo = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &codigo);
    std::string texto = curl::errorText(r, erro);
    if (codigo > 0) texto += " (resposta " + std::to_string(codigo) + ")";
    throw plat::Exception("Erro no envio do e-mail: " + texto);
  }
}

}  // namespace plat::http
