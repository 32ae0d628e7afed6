/*
 * Keeps a small text file of break marks, one line per key. Both reading and writing load the
 * whole file through carregar, which creates it when absent, and find the key's line with
 * linhaDaChave. Reading copies the fields into the caller's marks; writing replaces or appends the
 * line and puts the whole file back. Failures leave as exceptions built by falha.
 */
#include "qwvcl/report/QuebrasExcel.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/files/FileNames.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"

namespace {

// The reason is taken from errno, so the read and write paths clear it before opening the file.
[[noreturn]] void falha(const std::string& acao, const std::string& arquivo) {
  throw plat::Exception("N\u00e3o foi poss\u00edvel " + acao + " o arquivo '" + arquivo + "': " + std::strerror(errno));
}

// The file's lines (made empty when missing), under the name it has on disk.
std::vector<std::string> carregar(const std::string& arquivo, std::string& nome) {
  nome = plat::resolveFileName(arquivo);
  if (!plat::fileExists(nome) && !plat::createEmptyFile(nome)) falha("criar", arquivo);
  errno = 0;
  std::ifstream in(nome, std::ios::binary);
  if (!in) falha("ler", arquivo);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) falha("ler", arquivo);
  std::vector<std::string> linhas;
  std::size_t inicio = 0;
  while (inicio < bytes.size()) {
    // A last line without a line feed is still taken, and a final line feed adds no empty line.
    std::size_t fim = bytes.find('\n', inicio);
    if (fim == std::string::npos) fim = bytes.size();
    std::string l = bytes.substr(inicio, fim - inicio);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    linhas.push_back(std::move(l));
    inicio = fim + 1;
  }
  return linhas;
}

// The first line of the key, or none.
std::vector<std::string>::iterator linhaDaChave(std::vector<std::string>& linhas, const std::string& chave) {
  // The key is converted to the file's own encoding before comparing bytes. A line without ";" is
  // compared whole.
  const std::string bytes = plat::cp1252::fromUtf8(chave);
  for (auto i = linhas.begin(); i != linhas.end(); ++i)
    if (i->substr(0, i->find(';')) == bytes) return i;
  return linhas.end();
}

// The whole text must be a number: "12" gives 12, while "12a", " 5", an empty text or one too
// large for int gives -1.
int inteiro(const std::string& t) {
  int v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty() ? v : -1;
}

}  // namespace

std::string arquivoQuebrasExcel() { return vg.DiretorioPrincipal + "_QBEXCEL.QD"; }

void lerQuebrasExcel(const std::string& arquivo, const std::string& chave, MarcasQuebra& marcas) {
  std::string nome;
  std::vector<std::string> linhas = carregar(arquivo, nome);
  const auto l = linhaDaChave(linhas, chave);
  if (l == linhas.end()) return;
  const std::vector<std::string> campos = plat::split(*l, ';');
  // Field 0 is the key, so field i goes to mark i - 1. Marks beyond the last field keep the
  // caller's values, and surplus fields are ignored.
  for (std::size_t i = 1; i < campos.size() && i <= marcas.size(); ++i) marcas[i - 1] = inteiro(campos[i]);
}

void gravarQuebrasExcel(const std::string& arquivo, const std::string& chave, const MarcasQuebra& marcas) {
  std::string nome;
  std::vector<std::string> linhas = carregar(arquivo, nome);
  std::string nova = plat::cp1252::fromUtf8(chave);
  for (int m : marcas) nova += ";" + std::to_string(m);
  const auto l = linhaDaChave(linhas, chave);
  if (l == linhas.end())
    linhas.push_back(nova);
  else
    *l = nova;
  std::string bytes;
  for (const std::string& t : linhas) bytes += t + "\r\n";
  errno = 0;
  // The name found by carregar is used again, so the file that was read is the one rewritten.
  std::ofstream out(nome, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the test makes a failed flush show up as an error too.
  out.close();
  if (!out) falha("gravar", arquivo);
}
