#include "platform/http/AnswerWriter.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>

namespace plat::http {

namespace {

const std::string* firstHeader(const Headers& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (sameHeaderName(n, name)) return &v;
  }
  return nullptr;
}

// Types worth compressing, named exactly.
bool compressible(const std::string& type) {
  if (type.rfind("text/", 0) == 0) return type != "text/event-stream";
  for (const char* t : {"image/svg+xml", "application/javascript", "application/json", "application/xml",
                        "application/protobuf", "application/xhtml+xml"}) {
    if (type == t) return true;
  }
  return false;
}

// gzip of the whole body (zlib's default level); false when zlib fails.
bool gzip(std::string& body) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  std::string out;
  out.resize(deflateBound(&z, static_cast<uLong>(body.size())) + 32);
  z.next_in = reinterpret_cast<Bytef*>(body.data());
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return false;
  body.swap(out);
  return true;
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocol";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choice";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return "Internal Server Error";
  }
}

}  // namespace

bool headerNameBefore(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    return x < y;
  });
}

void Outbox::answer(const Request& request, Response& response, const AnswerForm& form) {
  clear();
  Headers out;
  auto add = [&out](std::string name, std::string value) {
    // A header holding a line break would become two.
    if (name.find_first_of("\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) return;
    out.emplace_back(std::move(name), std::move(value));
  };
  std::string contentType;
  for (auto& [name, value] : response.headers) {
    if (sameHeaderName(name, "content-type")) {
      contentType = value;
    } else if (!sameHeaderName(name, "connection")) {
      add(name, value);
    }
  }
  body_ = std::move(response.body);
  const bool head = request.method == "HEAD";
  // gzip when the client accepts it; other codings are not offered.
  if (!contentType.empty() && compressible(contentType) &&
      request.header("Accept-Encoding").find("gzip") != std::string::npos && gzip(body_)) {
    add("Content-Encoding", "gzip");
  }
  if (!contentType.empty()) add("Content-Type", contentType);
  if (!body_.empty()) add("Content-Length", std::to_string(body_.size()));
  if (form.closing) {
    add("Connection", "close");
  } else {
    add("Keep-Alive", "timeout=" + std::to_string(form.keepAliveTimeout.count()) +
                          ", max=" + std::to_string(form.keepAliveMax));
  }
  if (!body_.empty() && !firstHeader(out, "Content-Type")) add("Content-Type", "text/plain");
  if (body_.empty() && !firstHeader(out, "Content-Length")) add("Content-Length", "0");
  if (head && !firstHeader(out, "Accept-Ranges")) add("Accept-Ranges", "bytes");
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return headerNameBefore(a.first, b.first); });
  head_ = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
  for (const auto& [name, value] : out) {
    // Written as C strings: a NUL ends them.
    head_.append(name.c_str()).append(": ").append(value.c_str()).append("\r\n");
  }
  head_ += "\r\n";
  if (head) body_.clear();
}

void Outbox::refusal(int status) {
  clear();
  head_ = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
          "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
}

void Outbox::clear() {
  head_.clear();
  body_.clear();
  body_.shrink_to_fit();
  sent_ = 0;
}

Outbox::Result Outbox::send(int fd) {
  while (!empty()) {
    iovec parts[2];
    int count = 0;
    if (sent_ < head_.size()) {
      parts[count++] = {head_.data() + sent_, head_.size() - sent_};
      if (!body_.empty()) parts[count++] = {body_.data(), body_.size()};
    } else {
      const std::size_t at = sent_ - head_.size();
      parts[count++] = {body_.data() + at, body_.size() - at};
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<std::size_t>(count);
    const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (n > 0) {
      sent_ += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Result::Blocked;
    return Result::Failed;
  }
  return Result::Done;
}

}  // namespace plat::http
