#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <atomic>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/PathText.h"
#include "platform/base/Utf8.h"
#include "platform/files/FileNames.h"
#include "qwvcl/util/Miscelan.h"

VARIAVEISGLOBAIS vg;

thread_local std::string VARIAVEISGLOBAIS::DiretorioPrincipal;
thread_local std::string VARIAVEISGLOBAIS::DiretorioSecundario;
thread_local std::string VARIAVEISGLOBAIS::DiretorioSecundarioMovel;
thread_local std::string VARIAVEISGLOBAIS::DiretorioExplicito;
thread_local std::string VARIAVEISGLOBAIS::DiretorioDadosGerais;
thread_local int32_t VARIAVEISGLOBAIS::CodigoEmpresa = 0;
thread_local int32_t VARIAVEISGLOBAIS::NumeroUsuario = 0;

VARIAVEISGLOBAIS::~VARIAVEISGLOBAIS() = default;

namespace {

// The run this thread is in (0: none), numbered process-wide so that no two
// runs, nested or on other threads, ever share a number.
std::atomic<uint64_t> proximaCorrida{0};
thread_local uint64_t corridaAtual = 0;

// Data files found absent, per run of this thread: a run nested in another
// (a helper that sets folders of its own) leaves the outer run's memory as
// it was.
thread_local std::unordered_map<uint64_t, std::unordered_set<std::string>> ausentes;

}  // namespace

bool VARIAVEISGLOBAIS::DadosExistemNaCorrida(const std::string& nome) {
  if (corridaAtual == 0) return plat::fileExists(nome);
  std::unordered_set<std::string>& nomes = ausentes[corridaAtual];
  if (nomes.count(nome) != 0) return false;
  const bool existe = plat::fileExists(nome);
  if (!existe) nomes.insert(nome);
  return existe;
}

void VARIAVEISGLOBAIS::DadosCriadosNaCorrida(const std::string& nome) {
  // Every run of the thread sees it, the ones this one is nested in too.
  for (auto& [corrida, nomes] : ausentes) nomes.erase(nome);
}

VARIAVEISGLOBAIS::ContextoPastas::ContextoPastas()
    : principal_(DiretorioPrincipal),
      secundario_(DiretorioSecundario),
      secundarioMovel_(DiretorioSecundarioMovel),
      explicito_(DiretorioExplicito),
      dadosGerais_(DiretorioDadosGerais),
      codigoEmpresa_(CodigoEmpresa),
      numeroUsuario_(NumeroUsuario),
      corrida_(corridaAtual) {
  // A new run: nothing the previous one found absent is taken for granted.
  corridaAtual = ++proximaCorrida;
}

VARIAVEISGLOBAIS::ContextoPastas::~ContextoPastas() {
  DiretorioPrincipal = std::move(principal_);
  DiretorioSecundario = std::move(secundario_);
  DiretorioSecundarioMovel = std::move(secundarioMovel_);
  DiretorioExplicito = std::move(explicito_);
  DiretorioDadosGerais = std::move(dadosGerais_);
  CodigoEmpresa = codigoEmpresa_;
  NumeroUsuario = numeroUsuario_;
  ausentes.erase(corridaAtual);
  corridaAtual = corrida_;
}

void VARIAVEISGLOBAIS::ContextoPastas::limpar() {
  DiretorioPrincipal.clear();
  DiretorioSecundario.clear();
  DiretorioSecundarioMovel.clear();
  DiretorioExplicito.clear();
  DiretorioDadosGerais.clear();
  CodigoEmpresa = 0;
  NumeroUsuario = 0;
}

std::string VARIAVEISGLOBAIS::GrupoAtual() {
  const std::string& d = DiretorioPrincipal;
  if (d.size() >= 2) {
    auto barra = d.find_last_of("\\/", d.size() - 2);
    if (barra != std::string::npos) return plat::utf8::upper(d.substr(barra + 1, d.size() - barra - 2));
  }
  return plat::utf8::upper(d);
}

namespace {

// The nearest existing folder of a path, for its file system.
bool dispositivo(std::string p, dev_t& dev) {
  p = plat::withoutTrailingSeparators(plat::resolveFileName(p));
  struct stat st {};
  while (!p.empty()) {
    if (::stat(p.c_str(), &st) == 0) {
      dev = st.st_dev;
      return true;
    }
    auto barra = p.rfind('/');
    if (barra == std::string::npos) return false;
    p = barra == 0 ? "/" : p.substr(0, barra);
  }
  return false;
}

}  // namespace

bool VARIAVEISGLOBAIS::FinalizaLocalTemporario() {
  LocalTemporarioAtivo = false;
  const std::string pasta = plat::withoutTrailingSeparators(LocalTemporario);
  if (LocalTemporario.empty() || !plat::directoryExists(pasta)) return true;
  return DelTree(pasta) != 0;
}

void VARIAVEISGLOBAIS::IniciaLocalTemporario() {
  LocalTemporarioAtivo = false;
  uint64_t livre = 0;
  dev_t devLocal{};
  const bool temLocal = !LocalTemporario.empty() && dispositivo(LocalTemporario, devLocal);
  if (temLocal) {
    struct statvfs vfs {};
    std::string p = plat::withoutTrailingSeparators(LocalTemporario);
    while (::statvfs(p.c_str(), &vfs) != 0 && p.find('/') != std::string::npos)
      p = p.rfind('/') == 0 ? "/" : p.substr(0, p.rfind('/'));
    livre = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  }
  if (!FinalizaLocalTemporario() || !UsaLocalTemporario) return;
  dev_t devPrincipal{};
  if (temLocal && dispositivo(DiretorioPrincipal, devPrincipal) && devPrincipal == devLocal) return;
  if (livre <= 50000000) return;
  if (LocalTemporario.empty()) return;
  LocalTemporarioAtivo = plat::createDirectories(plat::withoutTrailingSeparators(LocalTemporario));
}
