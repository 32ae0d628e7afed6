// The bytes of the server's answers, as the office's client program has
// always received them: status line, headers in their order, body (gzip when
// asked). Any change here is a change the client would see.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/http/HttpServer.h"
#include "platform/http/tests/RawSocket.h"

namespace {

using plat::http::Request;
using plat::http::Response;

// Opens a connection for this request alone and reads until the server closes it, so the result
// holds everything sent back.
std::string exchange(int port, const std::string& request) {
  plat::http::test::RawSocket s(port);
  s.send(request);
  return s.readAll();
}

// Writes bytes as a C++ string literal, breaking the source line after each line feed. Unprintable
// bytes become hex escapes, NUL included, so the result can pass through c_str() uncut.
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
      // The literal is closed and reopened after the escape, because a hex escape swallows every
      // hex digit that follows: byte 01 before an a would read as \x01a. The text takes 6
      // characters plus the NUL, within the 8.
      std::snprintf(hex, sizeof hex, "\\x%02x\"\"", ch);
      out += hex;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out + "\"";
}

// Each path tested here produces one shape of answer; other paths leave the response as the server
// prepared it.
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
    // With CAPTURE naming a file, each exchange is appended to it before the comparison, so a
    // changed answer is recorded even when the check fails. Appending also keeps what earlier runs
    // wrote.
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
