/*
 * Applies the shared options to a caller's handle before its transfer, and afterwards words a
 * failure from the same error buffer.
 */
#include "platform/http/CurlOptions.h"

#include <algorithm>

namespace plat::http::curl {

void setCommon(CURL* handle, const std::string& url, const char* protocols, char* errorBuffer, const Limits& limits) {
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  if (limits.idle.count() > 0) {
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Rounded up because libcurl counts this limit in whole seconds: 1500 ms gives (1500 + 999) /
    // 1000 = 2.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max<long long>(1, (limits.idle.count() + 999) / 1000)));
  }
  if (limits.total.count() > 0) curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
}

std::string errorText(CURLcode code, const char* errorBuffer) {
  // The first byte is read unconditionally, so the buffer must not be null.
  return errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
}

}  // namespace plat::http::curl
