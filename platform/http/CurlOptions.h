#pragma once
// What every libcurl transfer of this folder sets alike, and the text it
// gives for a failed one, so the HTTP, FTP and SMTP clients keep one set of
// rules: no signals (DESIGN section 3), only their own protocols, time
// limits always. For the .cpp files of this folder; it brings in curl.h.

#include <curl/curl.h>

#include <chrono>
#include <string>

namespace plat::http::curl {

// Time limits of one transfer. Zero turns a limit off (for `connect`,
// libcurl's own default applies).
struct Limits {
  // Opening the connection: name, TCP, and the TLS handshake where there is one.
  std::chrono::milliseconds connect{0};
  // A transfer that moves nothing for this long fails (whole seconds, at
  // least one).
  std::chrono::milliseconds idle{0};
  // The whole transfer.
  std::chrono::milliseconds total{0};
};

// Sets the address, the protocols allowed (libcurl's comma list, "ftp"), no
// signals, the limits, and the buffer libcurl writes its error text into
// (CURL_ERROR_SIZE bytes). The buffer must outlive the transfer, and the
// handle must let go of it (CURLOPT_ERRORBUFFER back to null, or a reset)
// before the buffer goes.
void setCommon(CURL* handle, const std::string& url, const char* protocols, char* errorBuffer, const Limits& limits);

// The text of a failed transfer: the buffer's when libcurl wrote one there,
// else the code's own description.
std::string errorText(CURLcode code, const char* errorBuffer);

}  // namespace plat::http::curl
