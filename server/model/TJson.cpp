/*
 * Writes a tree of nodes as JSON text and reads flat lines of keys and values back. Writing is one
 * recursive walk: a parent marks its last child before calling it, and the child places its own
 * comma by that mark. Reading goes line by line, searching for quotes and colons instead of
 * parsing. The two halves share no state.
 */
#include "server/model/TJson.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/JsonText.h"
#include "platform/base/Strings.h"
#include "platform/ini/TextLines.h"

namespace {

// Turns commas into points and pads short fractions: 7 becomes 7.00 and 12,5 becomes 12.50, while
// 1.234 keeps its three decimals.
std::string decimal(std::string value) {
  value = plat::replaceAll(std::move(value), ",", ".");
  auto point = value.find('.');
  if (point == std::string::npos) {
    value += ".00";
  } else if (value.size() - point - 1 == 1) {
    value += "0";
  }
  return value;
}

std::string readFile(const std::string& path) {
  auto bytes = plat::readFileBytes(path);
  if (!bytes) throw plat::Exception("Não foi possível abrir o arquivo " + path + ": " + std::strerror(ENOENT));
  return std::move(*bytes);
}

}  // namespace

TJson::TJson(std::string nome, std::string valor, int tipo)
    : nome_(std::move(nome)), valor_(std::move(valor)), tipo_(tipo) {}

// The pointer stays valid as more children are added, because a growing vector moves the owning
// pointers and not the nodes.
TJson* TJson::adicionar(std::unique_ptr<TJson> filho) {
  filhos_.push_back(std::move(filho));
  return filhos_.back().get();
}

std::string TJson::gerarTexto() {
  std::string out;
  escrever(out);
  return out;
}

void TJson::escrever(std::string& out) {
  const char* sep = ultimo_ ? "" : ",";
  if (!nome_.empty()) {
    out += '"';
    plat::appendJsonEscaped(out, nome_);
    out += "\": ";
  }
  switch (tipo_) {
    case tjObjeto: out += "{"; break;
    case tjTexto:
      out += '"';
      plat::appendJsonEscaped(out, valor_);
      out += '"';
      out += sep;
      break;
    case tjNumero:
      out += plat::replaceAll(valor_, ",", ".");
      out += sep;
      break;
    case tjLogico:
      // Only the exact text 0 gives false; an empty value is written as true.
      out += valor_ == "0" ? "false" : "true";
      out += sep;
      break;
    case tjDecimal:
      out += decimal(valor_);
      out += sep;
      break;
    default: break;
  }
  // A list has no case above, so its bracket comes after this break, while an object's brace comes
  // before it.
  out += "\r\n\t";
  if (tipo_ == tjLista) out += "[";
  for (std::size_t i = 0; i < filhos_.size(); ++i) {
    // Set again on each run, so children added after an earlier gerarTexto still get the right
    // commas.
    filhos_[i]->setUltimo(i + 1 == filhos_.size());
    filhos_[i]->escrever(out);
  }
  if (tipo_ == tjLista) {
    out += "]";
    out += sep;
    out += "\r\n";
    if (!ultimo_) out += "\t";
  }
  if (tipo_ == tjObjeto) {
    out += "}";
    out += sep;
  }
}

void lerArquivoJson(const std::string& caminho, std::vector<TDadosJson>& lista) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(caminho, ec)) return;
  if (std::filesystem::path(caminho).extension() != ".json") return;
  plat::TextEncoding encoding{};
  const auto linhas = plat::decodeLines(readFile(caminho), encoding);
  // Cleared only once the file is read and decoded, so an exception leaves the caller's list
  // intact.
  lista.clear();
  for (const auto& utf8 : linhas) {
    // Positions are those of the Windows-1252 text the helpers wrote, so a
    // multi-byte character never counts as several.
    const std::string linha = plat::cp1252::fromUtf8(utf8);
    const auto p = linha.find(':');
    if (p == std::string::npos) continue;
    // The closing quote must stand right before the colon, as it is cut off by position. In
    // "status": "ok" the colon is at 8, the first 7 characters are kept, and the text after the
    // opening quote is status.
    std::string chave = p >= 2 ? linha.substr(0, p - 1) : std::string();
    if (auto q = chave.find('"'); q != std::string::npos) chave[q] = ':';
    if (auto c = chave.find(':'); c != std::string::npos) chave = chave.substr(c + 1);
    std::string resto = linha.substr(p + 1);
    // Overwriting the opening quote lets the search below find the closing one: for "ok" after a
    // space, e is 1 and f is 4, which gives two characters. A colon inside the value does no harm,
    // since the mark comes before it. An unquoted value gives an empty text.
    if (auto q = resto.find('"'); q != std::string::npos) resto[q] = ':';
    std::string valor;
    const auto e = resto.find(':');
    const auto f = resto.find('"');
    if (e != std::string::npos && f != std::string::npos && f > e + 1) {
      valor = resto.substr(e + 1, f - e - 1);
    }
    lista.push_back({plat::cp1252::toUtf8(chave), plat::cp1252::toUtf8(valor)});
  }
}
