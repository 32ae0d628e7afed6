#include "tools/pdftext/Conversor.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include "platform/base/Exception.h"
#include "platform/base/Utf8.h"
#include "platform/files/IoFaults.h"
#include "tools/pdftext/PdfDocumento.h"

namespace {

void gravarArquivo(const std::string& destino, const std::string& conteudo) {
  const int fd = ::open(destino.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw plat::Exception("Não foi possível gravar o arquivo " + destino);
  bool ok = plat::io::writeAll(fd, conteudo.data(), conteudo.size());
  if (::close(fd) != 0) ok = false;
  if (!ok) throw plat::Exception("Não foi possível gravar o arquivo " + destino);
}

}  // namespace

std::string nomeSemExtensao(std::string_view arquivo) {
  const std::size_t pos = arquivo.find_last_of("./");
  if (pos != std::string_view::npos && arquivo[pos] == '.') return std::string(arquivo.substr(0, pos));
  return std::string(arquivo);
}

std::string textoAscii(std::string_view utf8) {
  std::string saida;
  saida.reserve(utf8.size() + utf8.size() / 16);
  bool linhaAberta = false;  // characters since the last line end
  bool aposCr = false;       // an LF right after a CR ends no second line
  plat::utf8::forEach(utf8, [&](char32_t c) {
    if (c == '\n' && aposCr) {
      aposCr = false;
      return;
    }
    aposCr = c == '\r';
    if (c == '\r' || c == '\n') {
      saida += "\r\n";
      linhaAberta = false;
      return;
    }
    saida += c < 0x80 ? static_cast<char>(c) : '?';
    linhaAberta = true;
  });
  if (linhaAberta) saida += "\r\n";
  return saida;
}

void converterPdf(const std::string& arquivo) {
  PdfDocumento documento(arquivo);
  const std::string base = nomeSemExtensao(arquivo);
  const int paginas = documento.pageCount();
  for (int i = 1; i <= paginas; ++i) {
    const std::string prefixo = base + "." + std::to_string(i);
    documento.extractPageTo(i, prefixo + ".pdf");
    gravarArquivo(prefixo + ".txt", textoAscii(documento.pageText(i)));
  }
}
