// The bytes of the server's answers, as the office's client program has
// always received them: status line, headers in their order, body (gzip when
// asked). Any change here is a change the client would see.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/http/HttpServer.h"

namespace {

using plat::http::Request;
using plat::http::Response;

std::string exchange(int port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval limit{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string all;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char chunk[4096];
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) all.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return all;
}

std::string literal(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char ch : bytes) {
    if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\n') {
      out += "\\n\"\n\"";
    } else if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 32 || ch >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x\"\"", ch);
      out += hex;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out + "\"";
}

void answer(const Request& request, Response& response) {
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (path == "/json") {
    response.setHeader("Content-Type", "application/json");
    response.setHeader("Pragma", "dssession=AB,dssessionexpires=60000");
    response.body = "{\"result\":[\"" + std::string(300, 'a') + "\"]}";
  } else if (path == "/criado") {
    response.status = 201;
    response.setHeader("Content-Type", "application/json; charset=utf-8");
    response.body = "{\"result\":[" + request.body + "]}";
  } else if (path == "/vazio") {
    response.status = 404;
  } else if (path == "/pagina") {
    response.setHeader("Content-Type", "text/html");
    response.setHeader("Cache-Control", "no-cache");
    response.body = "<html>" + std::string(200, 'p') + "</html>";
  } else if (path == "/falha") {
    throw std::runtime_error("quebrou");
  }
}

using namespace std::string_literals;

// Answers hold NULs (gzip): whole strings, not C strings.
struct Case {
  std::string request;
  std::string expected;
};

const Case kCases[] = {
#include "HttpServerAnswers.inc"
};

TEST(HttpServerNet, AnswersKeepTheirBytes) {
  plat::http::Server server(answer);
  plat::http::ServerSettings settings;
  settings.address = "127.0.0.1";
  settings.maxBodyBytes = 100;
  server.start(settings);
  for (const auto& c : kCases) {
    const auto got = exchange(server.port(), c.request);
    if (const char* to = std::getenv("CAPTURE")) {
      if (FILE* f = std::fopen(to, "a")) {
        std::fprintf(f, "{%s,\n%s},\n", literal(c.request).c_str(), literal(got).c_str());
        std::fclose(f);
      }
    }
    EXPECT_EQ(got, c.expected) << c.request;
  }
}

}  // namespace
