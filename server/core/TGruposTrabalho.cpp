/*
 * Reads the work groups from the disk and keeps the operator's order preference in an INI file.
 * listarPorData builds text entries that sort by time and itens takes the names back out of them,
 * so both depend on one entry format. Group folders are reached through the global path mapper,
 * while the paths answered keep the caller's form. The location of the preference file is shared
 * state behind a mutex; reading and writing the preference both ask arquivoPreferencias for it.
 */
#include "server/core/TGruposTrabalho.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/PathMapper.h"
#include "platform/paths/PlainName.h"
#include "qwvcl/util/Miscelan.h"

namespace fs = std::filesystem;

namespace {

// Guards arquivoDefinido and the path it points to, in the setter and in the reader.
std::mutex mutexPreferencias;
// Null until setArquivoPreferencias runs, then the address of that function's static path, so
// nothing here deletes it.
fs::path* arquivoDefinido = nullptr;  // set once by main or a test

// The folder's own last character when it is a separator, else a backslash if the text holds one
// anywhere: "C:\S" gives a backslash, "/srv/x" and an empty text give a slash.
char separador(const std::string& pasta) {
  if (!pasta.empty() && (pasta.back() == '/' || pasta.back() == '\\')) return pasta.back();
  return pasta.find('\\') != std::string::npos ? '\\' : '/';
}

fs::path local(const std::string& pasta) { return plat::PathMapper::global().toLocal(pasta); }

}  // namespace

std::string TGruposTrabalho::pastaPai(std::string_view pasta) { return subirNivelDiretorio(pasta, 1); }

std::vector<std::string> TGruposTrabalho::listarPorData(const std::string& pasta) {
  std::vector<std::string> lista;
  std::error_code ec;
  for (const auto& entrada : fs::directory_iterator(local(pasta), ec)) {
    if (!entrada.is_directory(ec)) continue;
    const std::string nome = entrada.path().filename().string();
    if (plat::sameText(nome, "SISTEMA")) continue;
    struct stat info {};
    if (::stat(entrada.path().c_str(), &info) != 0) continue;
    struct tm partes {};
    localtime_r(&info.st_mtime, &partes);
    char chave[32];
    // Fixed-width fields from year down to second make text order follow local clock time: 5 March
    // 2024, 09:07:02 becomes 2024030509:07:02.
    std::strftime(chave, sizeof chave, "%Y%m%d%H:%M:%S", &partes);
    lista.push_back(std::string(chave) + "|" + plat::utf8::upper(nome));
  }
  std::sort(lista.begin(), lista.end());
  // Upper case can make two folders equal: "Abc" and "ABC" written in the same second leave one
  // entry.
  lista.erase(std::unique(lista.begin(), lista.end()), lista.end());
  return lista;
}

std::vector<std::string> TGruposTrabalho::itens(const std::vector<std::string>& porData, bool alfabetica) {
  std::vector<std::string> nomes;
  // Walking backwards puts the newest first. The date part holds no '|', so the first one found
  // ends it.
  for (auto it = porData.rbegin(); it != porData.rend(); ++it) nomes.push_back(it->substr(it->find('|') + 1));
  if (alfabetica) std::sort(nomes.begin(), nomes.end());
  return nomes;
}

std::string TGruposTrabalho::caminhoGrupo(const std::string& pasta, std::string_view grupo) {
  // The name is left out of the message: it may hold anything.
  if (!plat::isPlainName(grupo)) throw plat::Exception("Nome de grupo de trabalho inv\u00e1lido.");
  // Nothing is put between the two parts, so pasta must already end with its separator.
  return pasta + std::string(grupo) + separador(pasta);
}

std::string TGruposTrabalho::criarInicial(const std::string& pasta) {
  std::error_code ec;
  try {
    fs::create_directories(local(pasta + "INICIAL"), ec);
  } catch (const std::exception&) {
    // An unmapped drive: the path is answered all the same.
  }
  return caminhoGrupo(pasta, "INICIAL");
}

bool TGruposTrabalho::ordemPermitida() {
  try {
    std::error_code ec;
    return fs::exists(local("C:\\inst_interno.qw"), ec);
  } catch (const std::exception&) {
    return false;  // no drive C on this server
  }
}

void TGruposTrabalho::setArquivoPreferencias(fs::path arquivo) {
  std::lock_guard lock(mutexPreferencias);
  static fs::path definido;
  definido = std::move(arquivo);
  arquivoDefinido = &definido;
}

fs::path TGruposTrabalho::arquivoPreferencias() {
  std::lock_guard lock(mutexPreferencias);
  // Setting an empty path counts as not set and brings the default locations back.
  if (arquivoDefinido != nullptr && !arquivoDefinido->empty()) return *arquivoDefinido;
  // Only an absolute XDG_CONFIG_HOME is taken; a relative one falls through to HOME.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
    return fs::path(config) / "vorn" / "preferencias.ini";
  }
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/tmp") / ".config" / "vorn" / "preferencias.ini";
}

bool TGruposTrabalho::lerOrdemAlfabetica(bool atual) {
  try {
    const fs::path arquivo = arquivoPreferencias();
    std::error_code ec;
    if (!fs::exists(arquivo, ec)) return atual;
    plat::IniFile ini(arquivo);
    if (!ini.valueExists("QW", "OrdemAlfabetica")) return atual;
    return ini.readBool("QW", "OrdemAlfabetica", atual);
  } catch (const std::exception&) {
    return atual;
  }
}

void TGruposTrabalho::gravarOrdemAlfabetica(bool alfabetica) {
  try {
    const fs::path arquivo = arquivoPreferencias();
    std::error_code ec;
    fs::create_directories(arquivo.parent_path(), ec);
    plat::IniFile ini(arquivo);
    ini.writeBool("QW", "OrdemAlfabetica", alfabetica);
  } catch (const std::exception&) {
    // A preference that cannot be kept is not worth a message.
  }
}
