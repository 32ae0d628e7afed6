/*
 * Builds an HTTP/1.1 answer in memory and sends it over a socket in as many pieces as the socket
 * takes. answer() takes the body out of the response, may compress it, gathers headers as views,
 * sorts them and writes the head; refusal() writes a short head with no body. send() then works
 * from `sent_`, a single count running across head and body, so a call after Blocked goes on where
 * the last one stopped. Both builders clear the previous answer first, so they must not be called
 * while one is still partly sent.
 */
#include "platform/http/AnswerWriter.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

namespace plat::http {

namespace {

// Types worth compressing, named exactly.
bool compressible(std::string_view type) {
  // Text types match by prefix, so "text/html; charset=utf-8" counts. The types in the list must
  // be the whole value.
  if (type.substr(0, 5) == "text/") return type != "text/event-stream";
  for (const char* t : {"image/svg+xml", "application/javascript", "application/json", "application/xml",
                        "application/protobuf", "application/xhtml+xml"}) {
    if (type == t) return true;
  }
  return false;
}

// gzip of the whole body (zlib's default level); false when zlib fails.
bool gzip(std::string& body) {
  z_stream z{};
  // 31 is the largest window, 15, plus 16, which makes zlib write a gzip header and trailer
  // instead of its own.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  std::string out;
  // Room for the worst case, so that one deflate call with Z_FINISH can take everything; any
  // result but Z_STREAM_END is treated as failure.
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

// Gives the phrase only. The number on the status line is written from the status itself, so one
// not listed here still reaches the client.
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

// Folds only the ASCII letters A to Z, whatever the locale. Names that differ only in case are
// before each other in neither direction, so sorting treats them as equal; a name that begins
// another comes before it.
bool headerNameBefore(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    return x < y;
  });
}

namespace {

// Stable, by name. A request or an answer holds a handful of headers, for
// which std::stable_sort would allocate its buffer every time: those are
// sorted by insertion in place.
template <typename T, typename Name>
void sortByName(std::vector<T>& v, Name name) {
  if (v.size() > 32) {
    std::stable_sort(v.begin(), v.end(), [name](const T& a, const T& b) { return headerNameBefore(name(a), name(b)); });
    return;
  }
  T* const first = v.data();
  T* const last = first + v.size();
  // Starts at the second element, or at the end when the vector is empty, so no pointer is moved
  // past an empty range.
  for (T* i = first + (first != last); i < last; ++i) {
    // Equal names are not "before", so they stay in the order they came; this keeps the sort
    // stable.
    if (!headerNameBefore(name(*i), name(*(i - 1)))) continue;
    T moved = std::move(*i);
    T* j = i;
    // For Date, Server, Connection: Connection is lifted out, Server and then Date move one place
    // right, and it lands in front.
    for (; j > first && headerNameBefore(name(moved), name(*(j - 1))); --j) *j = std::move(*(j - 1));
    *j = std::move(moved);
  }
}

// Owns nothing. The texts must outlive it: the response's headers, literals, and the number
// buffers local to answer().
struct Field {
  std::string_view name, value;
};

bool holds(const std::vector<Field>& fields, std::string_view name) {
  return std::any_of(fields.begin(), fields.end(), [name](const Field& f) { return sameHeaderName(f.name, name); });
}

void appendNumber(std::string& to, int n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  to.append(digits, end);
}

// Up to a NUL: the header texts are written as C strings.
std::string_view asCString(std::string_view v) { return v.substr(0, v.find('\0')); }

}  // namespace

void sortHeaders(Headers& headers) {
  sortByName(headers, [](const std::pair<std::string, std::string>& h) -> std::string_view { return h.first; });
}

void Outbox::answer(const Request& request, Response& response, const AnswerForm& form) {
  clear();
  // Views of the handler's texts and of the few the server adds, sorted and
  // written once: no header is copied on its way to the head.
  thread_local std::vector<Field> out;
  // The vector keeps its room between calls on a thread, but what it still holds are views of the
  // previous answer's texts, which may be gone.
  out.clear();
  auto add = [](std::string_view name, std::string_view value) {
    // A header holding a line break would become two.
    if (name.find_first_of("\r\n") != std::string_view::npos || value.find_first_of("\r\n") != std::string_view::npos) {
      return;
    }
    out.push_back({name, value});
  };
  std::string_view contentType;
  for (const auto& [name, value] : response.headers) {
    if (sameHeaderName(name, "content-type")) {
      // Held back because the choice to compress depends on it; if the handler gave several, the
      // last one counts. Its Connection header is dropped, as form.closing decides that below.
      contentType = value;
    } else if (!sameHeaderName(name, "connection")) {
      add(name, value);
    }
  }
  body_ = std::move(response.body);
  const bool head = request.method == "HEAD";
  // gzip when the client accepts it; other codings are not offered.
  if (!contentType.empty() && compressible(contentType)) {
    const auto accepts = std::find_if(request.headers.begin(), request.headers.end(),
                                      [](const auto& h) { return sameHeaderName(h.first, "Accept-Encoding"); });
    // Done before the length is written, so that Content-Length counts the compressed bytes. If
    // gzip() fails the plain body goes out without Content-Encoding.
    if (accepts != request.headers.end() && accepts->second.find("gzip") != std::string::npos && gzip(body_)) {
      add("Content-Encoding", "gzip");
    }
  }
  if (!contentType.empty()) add("Content-Type", contentType);
  // Declared at this level because the header added below is a view of it and is read only when
  // the head is written.
  char length[24];
  if (!body_.empty()) {
    add("Content-Length", std::string_view(length, std::to_chars(length, length + sizeof length, body_.size()).ptr));
  }
  // The first eight characters are "timeout=", so the number starts at offset 8. A timeout count
  // of 5 and a maximum of 100 give "timeout=5, max=100".
  char keepAlive[64] = "timeout=";
  if (form.closing) {
    add("Connection", "close");
  } else {
    // At most twenty digits each: within the text's room.
    char* at = std::to_chars(keepAlive + 8, keepAlive + 32, form.keepAliveTimeout.count()).ptr;
    std::memcpy(at, ", max=", 6);
    at = std::to_chars(at + 6, keepAlive + sizeof keepAlive, form.keepAliveMax).ptr;
    add("Keep-Alive", std::string_view(keepAlive, static_cast<std::size_t>(at - keepAlive)));
  }
  // Asks the gathered headers, not `contentType`: a type dropped by add() for a line break is
  // replaced here too.
  if (!body_.empty() && !holds(out, "Content-Type")) add("Content-Type", "text/plain");
  // With an empty body a length set by the handler stands.
  if (body_.empty() && !holds(out, "Content-Length")) add("Content-Length", "0");
  if (head && !holds(out, "Accept-Ranges")) add("Accept-Ranges", "bytes");
  // After the last add(), since later ones would fall out of order.
  sortByName(out, [](const Field& f) { return f.name; });
  head_.append("HTTP/1.1 ");
  appendNumber(head_, response.status);
  head_.append(" ").append(reasonPhrase(response.status)).append("\r\n");
  for (const Field& f : out) head_.append(asCString(f.name)).append(": ").append(asCString(f.value)).append("\r\n");
  head_ += "\r\n";
  // Only now, so that the headers of a HEAD answer describe the body a GET would have received.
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
  // Asks for the memory of a large body to be given back; the head keeps its room for the next
  // answer.
  body_.shrink_to_fit();
  sent_ = 0;
}

Outbox::Result Outbox::send(int fd) {
  while (!empty()) {
    iovec parts[2];
    int count = 0;
    // While part of the head is unsent, head and body go out in one call. Afterwards `sent_` less
    // the head's size is the place in the body: with a head of 100, a body of 500 and 250 sent,
    // 350 bytes remain from offset 150.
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
    // MSG_NOSIGNAL turns a connection closed by the client into an error return; otherwise SIGPIPE
    // would by default end the process.
    const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (n > 0) {
      sent_ += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The socket's buffer is full. `sent_` is kept, so the caller can call again once the socket
    // is writable.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Result::Blocked;
    return Result::Failed;
  }
  return Result::Done;
}

}  // namespace plat::http
