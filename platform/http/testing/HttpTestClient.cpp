/*
 * Sends HTTP requests through one libcurl handle per Client and gathers each answer into a Reply.
 * The constructor fixes the base URL, and request() sets all options anew before each transfer. It
 * then adds the connections the transfer opened to a running count, from which a test can tell
 * whether keep-alive held.
 */
#include "platform/http/testing/HttpTestClient.h"

#include <curl/curl.h>

#include <mutex>
#include <stdexcept>

#include "platform/http/CurlCallbacks.h"

namespace plat::http::test {
namespace {

std::once_flag curlReady;

}  // namespace

std::string Reply::header(std::string_view name) const {
  Response r;
  r.headers = headers;
  return r.header(name);
}

Client::Client(int port, std::string host) {
  // Clients may be made on several threads, and libcurl's global setup is to run once, before the
  // first handle.
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  curl_ = curl_easy_init();
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  base_ = "http://" + host + ":" + std::to_string(port);
}

Client::~Client() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

Reply Client::request(const std::string& method, const std::string& target, const std::string& body,
                      const Headers& headers) {
  CURL* curl = static_cast<CURL*>(curl_);
  curl_easy_reset(curl);  // keeps the live connection
  Reply reply;
  std::string url = base_ + target;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, curl::appendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, curl::appendHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
  if (method == "GET" && body.empty()) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (!body.empty() || method == "POST" || method == "PUT") {
    // libcurl keeps only the pointer, so body must live until the transfer ends. This option alone
    // would send a POST; CUSTOMREQUEST above puts the wanted method on the request line.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  // An empty Expect keeps libcurl from sending "Expect: 100-continue" and waiting for the go-ahead
  // before a larger body.
  curl_slist* list = curl_slist_append(nullptr, "Expect:");
  for (const auto& [name, value] : headers) list = curl_slist_append(list, (name + ": " + value).c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);

  CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(list);
  if (rc != CURLE_OK) throw std::runtime_error(std::string("HTTP: ") + curl_easy_strerror(rc) + " " + url);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  long opened = 0;
  curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &opened);
  connections_ += opened;
  return reply;
}

}  // namespace plat::http::test
