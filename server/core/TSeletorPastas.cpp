/*
 * Lists folders and files for a client after judging the path against the configured roots. acesso
 * is the gate: it maps the Windows path to a local one, resolves links and answers inside, on the
 * way to a root, or outside. getPastas accepts the first two and judges each sub-folder again,
 * while getArquivos accepts only the first. Both read the disk through entradas and answer JSON
 * names with the folder's text removed.
 */
#include "server/core/TSeletorPastas.h"

#include <algorithm>
#include <filesystem>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/ini/IniFile.h"

namespace fs = std::filesystem;

namespace {

// The real place of a folder (links followed); an existing prefix is resolved
// and the rest appended, so a folder yet to exist is judged by its parent.
fs::path real(const fs::path& p) {
  std::error_code ec;
  auto r = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : r;
}

// True when `p` is `raiz` or lies below it.
bool dentroDe(const fs::path& p, const fs::path& raiz) {
  // Both paths must have gone through real first. Against the root /srv/a, /srv/a/b gives "b" and
  // the root itself ".", both inside; /srv/ab gives "../ab" and is outside, though a plain prefix
  // test would accept it.
  const auto rel = p.lexically_relative(raiz);
  return !rel.empty() && *rel.begin() != "..";
}

// A network name loses its leading pair too, but acesso still refuses it for want of a drive
// letter.
std::string semBarraDupla(const std::string& caminho) { return plat::replaceAll(caminho, "\\\\", "\\"); }

// Keeps a drive root from getting two separators: "C:\" and "C:" joined with "A" both give "C:\A".
std::string juntar(const std::string& pasta, const std::string& nome) {
  return (!pasta.empty() && pasta.back() == '\\') ? pasta + nome : pasta + "\\" + nome;
}

// Entry names of a folder in name order; `pastas` picks folders or files.
std::vector<std::string> entradas(const fs::path& pasta, bool pastas) {
  std::vector<std::string> nomes;
  // Opened without an error code, so a folder that exists but cannot be read throws to the caller.
  for (const auto& e : fs::directory_iterator(pasta)) {
    std::error_code ec;
    const bool ehPasta = e.is_directory(ec);
    // The regular-file test leaves out sockets, devices and broken links.
    if (pastas ? ehPasta : (!ehPasta && e.is_regular_file(ec))) nomes.push_back(e.path().filename().string());
  }
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// The level goes out as text, not as a JSON number.
mjson::JsonPtr item(const std::string& nome, std::size_t nivel) {
  auto j = mjson::novoObjeto();
  mjson::addTexto(*j, "nome", nome);
  mjson::addTexto(*j, "nivel", std::to_string(nivel));
  return j;
}

}  // namespace

TSeletorPastas::TSeletorPastas(std::vector<std::string> raizes, plat::PathMapper mapeador)
    : fRaizes(std::move(raizes)), fMapeador(std::move(mapeador)) {}

std::vector<std::string> TSeletorPastas::raizesConfiguradas(const std::string& pastaPrograma,
                                                            const std::string& pastaSistemas) {
  const plat::IniFile conf(fs::path(pastaPrograma) / "conf.ini");
  std::vector<std::string> raizes;
  // Blank pieces are dropped: "C:\A; ;D:\B;" gives two roots.
  for (const auto& r : plat::split(conf.readString("SELETOR_PASTAS", "Raizes", ""), ';'))
    if (!plat::trim(r).empty()) raizes.push_back(plat::trim(r));
  // One usable entry in Raizes leaves out both defaults; a key with only separators and blanks
  // counts as absent.
  if (!raizes.empty()) return raizes;
  if (!pastaSistemas.empty()) raizes.push_back(pastaSistemas);
  const std::string backup = plat::trim(conf.readString("SELETOR_PASTAS", "PastaBackup", ""));
  if (!backup.empty()) raizes.push_back(backup);
  return raizes;
}

// The first root that contains the path settles Dentro. Caminho is answered only after the whole
// list was tried, since a later root may still contain the path. With the single root C:\A\B and a
// plain mapping, C:\A\B\X is Dentro, C:\A is Caminho and C:\C is Fora.
TSeletorPastas::Acesso TSeletorPastas::acesso(const std::string& caminho) const {
  // Only a drive's path names a folder of this server: a network name
  // ("\\srv\share") or a relative one would otherwise be read from the
  // server's own root or working folder.
  const bool unidade = caminho.size() >= 2 && caminho[1] == ':' &&
                       ((caminho[0] >= 'A' && caminho[0] <= 'Z') || (caminho[0] >= 'a' && caminho[0] <= 'z'));
  if (!unidade) return Acesso::Fora;
  fs::path local;
  try {
    local = real(fMapeador.toLocal(caminho));
  } catch (const plat::Exception&) {
    // A path that cannot be mapped counts as outside, so the client gets the ordinary refusal.
    return Acesso::Fora;
  }
  if (!local.is_absolute()) return Acesso::Fora;
  bool noCaminho = false;
  for (const auto& raiz : fRaizes) {
    fs::path r;
    try {
      r = real(fMapeador.toLocal(raiz));
    } catch (const plat::Exception&) {
      continue;  // a root on an unmapped drive opens nothing
    }
    if (dentroDe(local, r)) return Acesso::Dentro;
    if (dentroDe(r, local)) noCaminho = true;
  }
  return noCaminho ? Acesso::Caminho : Acesso::Fora;
}

mjson::JsonPtr TSeletorPastas::getPastas(const std::string& recebido) const {
  const std::string caminho = semBarraDupla(recebido);
  const Acesso a = acesso(caminho);
  // Caminho passes here, so the client can walk from the drive down to a root.
  if (a == Acesso::Fora)
    throw plat::Exception("A pasta '" + caminho + "' está fora das pastas liberadas para consulta no servidor.");

  auto unidades = mjson::novoArray();
  for (char letra : fMapeador.driveLetters()) {
    const std::string unidade = std::string(1, letra) + ":";
    bool temRaiz = false;
    // The first two characters of a root are its drive, compared ignoring case.
    for (const auto& r : fRaizes) temRaiz = temRaiz || plat::sameText(r.substr(0, 2), unidade);
    if (temRaiz) mjson::arrayAdd(*unidades, item(unidade, 0));
  }

  auto pastas = mjson::novoArray();
  const fs::path local = fMapeador.toLocal(caminho);
  std::error_code ec;
  if (fs::is_directory(local, ec)) {
    std::vector<std::string> componentes;
    for (const auto& c : plat::split(caminho, '\\'))
      if (!c.empty()) componentes.push_back(c);
    // "C:\A" gives "C:" at level 0 and "A" at level 1; its sub-folders then get level 2, the
    // component count.
    for (std::size_t i = 0; i < componentes.size(); ++i) mjson::arrayAdd(*pastas, item(componentes[i], i));
    for (const auto& nome : entradas(local, true)) {
      if (nome.empty() || nome[0] == '.') continue;
      const std::string completo = juntar(caminho, nome);
      // On the way to a root only what leads there; inside one, no link out.
      if (acesso(completo) == Acesso::Fora) continue;
      // The separator stays in the name when the path lacks one at its end: sub-folder X of "C:\A"
      // goes out as "\X", of "C:\" as "X".
      mjson::arrayAdd(*pastas, item(plat::replaceAll(completo, caminho, ""), componentes.size()));
    }
  }

  auto json = mjson::novoObjeto();
  mjson::addValor(*json, "unidades", std::move(unidades));
  mjson::addValor(*json, "pastas", std::move(pastas));
  return json;
}

mjson::JsonPtr TSeletorPastas::getArquivos(const mjson::Json& json) const {
  const std::string caminho = mjson::valorTexto(mjson::parObrigatorio(json, "caminho"));
  const auto& filtros = mjson::comoArray(mjson::parObrigatorio(json, "filtro"), "filtro");
  // Stricter than getPastas: the files of a folder that merely leads to a root are not listed.
  if (acesso(caminho) != Acesso::Dentro)
    throw plat::Exception("A pasta '" + caminho + "' está fora das pastas liberadas para consulta no servidor.");

  auto arquivos = mjson::novoArray();
  const fs::path local = fMapeador.toLocal(caminho);
  std::error_code ec;
  if (fs::is_directory(local, ec)) {
    std::vector<std::string> lista;
    // An empty filter lets each name through, so an empty list becomes one pass over the files.
    if (mjson::tamanho(filtros) == 0) lista.emplace_back();
    for (std::size_t i = 0; i < mjson::tamanho(filtros); ++i)
      lista.push_back(mjson::valorTexto(mjson::parObrigatorio(mjson::item(filtros, i), "filtro")));
    const auto nomes = entradas(local, false);
    // The answer is grouped by filter, and the filters ".pdf" and ".PDF" together list each PDF
    // file twice.
    for (const auto& filtro : lista) {
      for (const auto& nome : nomes) {
        // Only the last extension counts: "a.tar.gz" matches ".gz", and a name such as ".profile"
        // has none. The filter needs its dot, so "gz" matches nothing.
        if (!filtro.empty() && plat::utf8::upper(fs::path(nome).extension().string()) != plat::utf8::upper(filtro))
          continue;
        auto item = mjson::novoObjeto();
        mjson::addTexto(*item, "arquivos", plat::replaceAll(juntar(caminho, nome), caminho, ""));
        mjson::arrayAdd(*arquivos, std::move(item));
      }
    }
  }
  auto resposta = mjson::novoObjeto();
  mjson::addValor(*resposta, "arquivos", std::move(arquivos));
  return resposta;
}
