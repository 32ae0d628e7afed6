// The update of the auxiliary programs: per systems root and system, the
// programs of the catalogue whose hash on the site's list differs from the
// installed one are fetched through the downloader helper, checked against
// the site's list and put in place. The site's list itself comes over this
// server's verified HTTPS client: its digests are what every program is
// checked against.

#include <algorithm>
#include <fstream>
#include <set>

#include "platform/base/Clock.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/files/FileNames.h"
#include "platform/http/TDownloadLink.h"
#include "platform/ini/TextLines.h"
#include "server/model/SHA1.h"
#include "server/model/TSistemaDownload.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/maintenance/TTarefaAtualizacaoController.h"

namespace fs = std::filesystem;

namespace {

// An empty path counts as missing, and so does one the file system cannot query, since the error
// code is dropped.
bool existe(const fs::path& arquivo) {
  std::error_code ec;
  return !arquivo.empty() && fs::exists(plat::resolveFileName(arquivo.string()), ec);
}

// A missing file and an empty one both give an empty list. Blank lines at the end are dropped,
// those in between stay.
std::vector<std::string> lerLinhas(const fs::path& arquivo) {
  const auto bytes = plat::readFileBytes(plat::resolveFileName(arquivo.string()));
  if (!bytes) return {};
  plat::TextEncoding encoding{};
  std::vector<std::string> linhas = plat::decodeLines(*bytes, encoding);
  while (!linhas.empty() && linhas.back().empty()) linhas.pop_back();
  return linhas;
}

// Written beside and renamed over, so a reader never sees half a file.
void gravarInteiro(const fs::path& arquivo, const std::string& bytes) {
  const fs::path temporario = arquivo.string() + ".tmp";
  {
    std::ofstream out(temporario, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Flushing before the test brings buffered write errors to light here, so a short file is
    // never renamed over the good one. The block then closes the stream before the rename.
    if (!out.flush()) throw plat::Exception("Não foi possível gravar o arquivo " + arquivo.string());
  }
  fs::rename(temporario, arquivo);
}

// A line without "|" has no name and gives an empty text.
std::string nomeDaLinha(const std::string& linha) {
  const auto barra = linha.find('|');
  return barra == std::string::npos ? std::string() : linha.substr(0, barra);
}

const std::vector<std::string> kSistemasAuxiliares = {"GEQW", "EFQW", "DPQW", "SCQW", "ATQW", "UTEIS", "VORN"};

}  // namespace

// Appends to the list without clearing it, which lets limparAplicativosBaixados gather the names
// of several systems in one list. A code with no entry in the catalogue adds nothing.
void TTarefaAtualizacaoController::listarAplicativosAuxiliares(std::vector<std::string>& lista,
                                                               const std::string& sigla) const {
  const auto it = fConfiguracao.aplicativosAuxiliares.find(sigla);
  if (it != fConfiguracao.aplicativosAuxiliares.end()) lista.insert(lista.end(), it->second.begin(), it->second.end());
}

// Goes between root plus code and the program name, hence a backslash at both ends: root
// "X:\QWSFTW\" with GEQW gives "X:\QWSFTW\GEQW\SISTEMA\", with UTEIS "X:\QWSFTW\UTEIS\".
std::string TTarefaAtualizacaoController::getSubpastaSistema(const std::string& sigla) const {
  if (sigla == "UTEIS") return "\\";
  if (sigla == "VORN") return "\\DIRERUZI\\";
  return "\\SISTEMA\\";
}

// Has to run before the lists are loaded and before any download of the system, because those
// steps and falhouAuxiliar all work on DirAppsAuxiliares. The set remembers each folder once for
// the two closing steps of the run.
void TTarefaAtualizacaoController::definirDirAppsAuxiliares(const std::string& sigla) {
  DirAppsAuxiliares = getPastaAtualizacoesPorSistema(sigla) + "Auxiliares\\";
  std::error_code ec;
  fs::create_directories(local(DirAppsAuxiliares), ec);
  fPastasAuxiliares.insert(DirAppsAuxiliares);
}

void TTarefaAtualizacaoController::carregarListaHashsNoSite(std::vector<std::string>& lista, const std::string& base) {
  const fs::path arquivo = local(DirAppsAuxiliares + "ListaHashs.txt");
  // A list already in the folder is used as it is, so roots sharing the folder are measured
  // against the same list. On a failed download the caller's list stays untouched; with no digest
  // to match, instalarAplicativoAuxiliar then refuses what was downloaded.
  if (!existe(arquivo)) {
    try {
      gravarInteiro(arquivo, TDownloadLink().baixarArquivo(base + "ListaHashs.txt"));
    } catch (const std::exception& e) {
      debug("Não foi possível baixar a lista de Hashs");
      return;
    }
  }
  lista = lerLinhas(arquivo);
}

void TTarefaAtualizacaoController::carregarListaHashsLocal(std::vector<std::string>& lista) {
  const fs::path arquivo = local(DirAppsAuxiliares + "ListaHashsLocal.txt");
  if (existe(arquivo)) lista = lerLinhas(arquivo);
}

// For "Prog.exe|AB12" both "PROG.EXE" and "prog.exe" give "AB12". The digest comes back exactly as
// written, without a change of case.
std::string TTarefaAtualizacaoController::getHashDaLista(const std::string& nome,
                                                         const std::vector<std::string>& lista) {
  const std::string chave = plat::utf8::upper(nome);
  for (const auto& linha : lista) {
    const auto barra = linha.find('|');
    const std::string nomeLinha = barra == std::string::npos ? std::string() : linha.substr(0, barra);
    if (plat::utf8::upper(nomeLinha) == chave)
      return barra == std::string::npos ? std::string() : linha.substr(barra + 1);
  }
  return {};
}

// Compares the two lists and does not hash the installed file: the local list stands for what is
// installed. Without the program or without a local list there is nothing to compare, so it is
// fetched. A program named in neither list gives two empty texts and is left alone.
bool TTarefaAtualizacaoController::precisaAtualizarAuxiliar(const std::string& nome, const std::string& instalado) {
  if (!existe(local(instalado)) || ListaHashsLocal.empty()) return true;
  const std::string noSite = getHashDaLista(nome, ListaHashsNoSite);
  const std::string noLocal = getHashDaLista(nome, ListaHashsLocal);
  debug("HashAppNoSite: " + noSite + " - HashAppLocal: " + noLocal);
  return noSite != noLocal;
}

std::string TTarefaAtualizacaoController::calcularHashArquivo(const std::string& caminho) {
  const fs::path arquivo = local(caminho);
  if (!existe(arquivo)) return {};
  return plat::utf8::upper(calcularSha1Arquivo(plat::resolveFileName(arquivo.string())));
}

void TTarefaAtualizacaoController::instalarAplicativoAuxiliar(const std::string& nome, const std::string& baixado,
                                                              const std::string& instalado) {
  const fs::path origem = local(baixado);
  // The comparison is exact and calcularHashArquivo answers in upper case, so the site's list must
  // carry upper-case digits. A name absent from the list gives an empty digest, which no existing
  // file matches.
  if (getHashDaLista(nome, ListaHashsNoSite) != calcularHashArquivo(baixado)) {
    std::error_code ec;
    // The refused file must go: baixarAplicativoAuxiliar takes a file already in the folder as
    // downloaded, and would offer it again for the next root.
    fs::remove(plat::resolveFileName(origem.string()), ec);
    falhouAuxiliar(nome);
    DMMensagens->inserirMsgErro("Erro ao validar a aplicação auxiliar " + nome,
                                "O exe baixado não apresenta as características esperadas.\r\nAguardar a próxima "
                                "atualização.");
    return;
  }
  // Copied beside and renamed over the installed file: a program in use
  // keeps running from the old file while the new one takes its name.
  const fs::path destino = plat::resolveFileName(local(instalado).string());
  // Lies in the destination's own folder, so the rename stays within one file system. A copy left
  // from an earlier attempt is overwritten.
  const fs::path temporario = destino.string() + ".novo";
  std::error_code ec;
  fs::copy_file(plat::resolveFileName(origem.string()), temporario, fs::copy_options::overwrite_existing, ec);
  if (!ec) {
    fs::permissions(temporario, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    fs::rename(temporario, destino, ec);
  }
  if (ec) {
    fs::remove(temporario, ec);
    falhouAuxiliar(nome);
    debug("Nao foi possivel instalar o exe " + nome);
  }
}

// Keyed by download folder and upper-case name, the same form in which atualizarListaHashsLocal
// looks the failures up.
void TTarefaAtualizacaoController::falhouAuxiliar(const std::string& nome) {
  fAuxiliaresFalhos[DirAppsAuxiliares].insert(plat::utf8::upper(nome));
}

void TTarefaAtualizacaoController::atualizarAuxiliaresDoSistema(const std::string& sigla) {
  std::vector<std::string> catalogo;
  // Both loaders leave their list alone when they have nothing to read, so without this clearing
  // the digests of the previous system would be used for this one.
  ListaHashsNoSite.clear();
  ListaHashsLocal.clear();
  const std::string base = fConfiguracao.enderecoAuxiliares;
  definirDirAppsAuxiliares(sigla);
  carregarListaHashsNoSite(ListaHashsNoSite, base);
  carregarListaHashsLocal(ListaHashsLocal);
  listarAplicativosAuxiliares(catalogo, sigla);
  int falhas = 0;
  for (const auto& nome : catalogo) {
    // Counts download failures in a row: after three the counter is 3 and the fourth program is
    // not tried. A program that is current or was downloaded sets it back to 0.
    if (falhas > 2) {
      debug("Download auxiliar interrompido apos 3 falhas: " + sigla);
      break;
    }
    const std::string pasta = DiretorioQW + sigla + getSubpastaSistema(sigla);
    std::error_code ec;
    fs::create_directories(local(pasta), ec);
    debug("ExeLocal: " + pasta + nome);
    if (!precisaAtualizarAuxiliar(nome, pasta + nome)) {
      debug("Nao precisa atualizar " + nome);
    } else if (!baixarAplicativoAuxiliar(base + nome, nome)) {
      debug("Nao foi possivel baixar o exe " + nome);
      falhouAuxiliar(nome);
      ++falhas;
      // Skips the reset at the end of the loop, without which the counter would never pass 1.
      continue;
    } else {
      instalarAplicativoAuxiliar(nome, DirAppsAuxiliares + nome, pasta + nome);
    }
    falhas = 0;
  }
}

void TTarefaAtualizacaoController::limparAplicativosBaixados() {
  std::vector<std::string> nomes;
  for (const char* sigla : {"EFQW", "DPQW", "SCQW", "ATQW", "GEQW", "VORN", "UTEIS"})
    listarAplicativosAuxiliares(nomes, sigla);
  // The set does not tell which system a folder belongs to, so each name is tried in each folder.
  // Downloads are kept until this point so that another root using the same folder need not fetch
  // them again.
  for (const auto& pasta : fPastasAuxiliares)
    for (const auto& nome : nomes) {
      std::error_code ec;
      const fs::path arquivo = local(pasta + nome);
      if (existe(arquivo)) fs::remove(plat::resolveFileName(arquivo.string()), ec);
    }
}

void TTarefaAtualizacaoController::atualizarListaHashsLocal() {
  for (const auto& pasta : fPastasAuxiliares) {
    const fs::path site = local(pasta + "ListaHashs.txt");
    // Without a site list nothing new is known, and the local list stays as it is.
    if (!existe(site)) continue;
    const std::vector<std::string> noSite = lerLinhas(site);
    const std::vector<std::string> antigo = lerLinhas(local(pasta + "ListaHashsLocal.txt"));
    const auto& falhos = fAuxiliaresFalhos[pasta];
    // A program that did not arrive keeps the line of what is installed, so
    // the next run tries it again.
    std::string texto;
    for (const auto& linha : noSite) {
      const std::string nome = plat::utf8::upper(nomeDaLinha(linha));
      if (!falhos.count(nome)) {
        texto += linha + "\r\n";
        continue;
      }
      // When the old list has no line for the failed program, none is written. Its local digest is
      // then empty, differs from the site's, and the program is fetched on the next run.
      for (const auto& velha : antigo)
        if (plat::utf8::upper(nomeDaLinha(velha)) == nome) {
          texto += velha + "\r\n";
          break;
        }
    }
    gravarInteiro(local(pasta + "ListaHashsLocal.txt"), texto);
    std::error_code ec;
    // carregarListaHashsNoSite downloads only when this file is missing, so removing it makes the
    // next run ask the site again.
    fs::remove(site, ec);
  }
}

void TTarefaAtualizacaoController::atualizarAplicativosAuxiliares() {
  try {
    if (fConfiguracao.enderecoAuxiliares.empty()) {
      debug("Endereço dos aplicativos auxiliares não configurado.");
      return;
    }
    // UTEIS is added to the version list so that the loop below handles it like the other systems.
    auto uteis = std::make_unique<TSistemaDownload>();
    uteis->setSigla("UTEIS");
    fListaSistemasDownload.push_back(std::move(uteis));
    for (const auto& raiz : ListaDiretoriosSistemasQW) {
      // The steps below build their paths from DiretorioQW, which keeps the last root after the
      // loop.
      DiretorioQW = raiz;
      for (const auto& sistema : fListaSistemasDownload) {
        const std::string codigo = sistema->getSigla();
        if (std::find(kSistemasAuxiliares.begin(), kSistemasAuxiliares.end(), codigo) == kSistemasAuxiliares.end())
          continue;
        // A root without the system's main program gets none of its auxiliary ones. UTEIS and VORN
        // are exempt from this test.
        if (codigo != "UTEIS" && codigo != "VORN" && !existe(local(raiz + codigo + "\\SISTEMA\\" + codigo + ".exe")))
          continue;
        aviso("Processando download aplicativos auxiliares " + codigo + "...");
        atualizarAuxiliaresDoSistema(codigo);
      }
    }
    // Both steps wait until all roots are done. Were the local list renewed after the first root,
    // a second one sharing the folder would look current and keep its old programs. An exception
    // in the loop skips both, and the local lists stay as they were.
    limparAplicativosBaixados();
    atualizarListaHashsLocal();
    aviso("Finalizado download aplicativos auxiliares sem erros.");
  } catch (const std::exception& e) {
    erro(std::string("TTarefaAtualizacaoController::atualizarAplicativosAuxiliares:") + e.what());
  }
}
