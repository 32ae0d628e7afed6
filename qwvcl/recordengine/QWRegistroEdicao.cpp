/*
 * Registers in one shared text file which user is editing which record, and keeps a process-wide
 * list of files still to be deleted. A registry change holds the file exclusively while it reads
 * all lines, edits them in memory and writes them back. Entries are matched by position: user
 * number first, then a padded name, then the record key. The deletion list lives in memory under a
 * mutex and reaches its own file only when it is loaded or saved.
 */
#include "qwvcl/recordengine/QWRegistroEdicao.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/base/Utf8.h"
#include "platform/files/File.h"
#include "platform/files/FileNames.h"
#include "platform/files/Retry.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"

namespace {

constexpr std::size_t kColunaChave = 55;  // the key starts at column 56
constexpr int kTentativasRegistro = 15;
constexpr int kEsperaRegistroMs = 1000;

std::string arquivoRegistro() { return vg.DiretorioPrincipal + "QWDB.QDB"; }

// Accepts "\r\n" and "\n" line ends. Empty lines inside the text are kept, but a final line break
// adds none: "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string> linhasDe(const std::string& texto) {
  std::vector<std::string> linhas;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t fim = texto.find('\n', inicio);
    std::string linha = texto.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    linhas.push_back(std::move(linha));
    if (fim == std::string::npos) break;
    inicio = fim + 1;
  }
  return linhas;
}

// A short read counts as a failure, which keeps callers from rewriting the registry from only part
// of its lines. On false, texto may already be resized and must not be used.
bool lerTudo(plat::File& f, std::string& texto) {
  int64_t tamanho = f.size();
  if (tamanho < 0) return false;
  texto.assign(static_cast<std::size_t>(tamanho), '\0');
  return f.readAt(texto.data(), texto.size(), 0) == tamanho;
}

// Written over, then cut to size: a write that fails leaves the text that
// was there (other users' entries included), never an emptied file.
bool gravarPorCima(plat::File& f, const std::string& texto) {
  // An empty text skips the write and only cuts the file to 0. Otherwise the cut runs after a
  // complete write and removes the tail of a longer old text.
  return (texto.empty() || f.writeAt(texto.data(), texto.size(), 0) == static_cast<int64_t>(texto.size())) &&
         f.truncate(static_cast<int64_t>(texto.size()));
}

// The last line gets its "\r\n" too, so linhasDe() reads back the same list.
bool regravar(plat::File& f, const std::vector<std::string>& linhas) {
  std::string texto;
  for (const auto& l : linhas) texto += l + "\r\n";
  return gravarPorCima(f, texto);
}

// Opens the registry for a change: all other access denied, 15 tries with a
// wait of 1 second after each failure.
void abrirParaAlterar(plat::File& f, const std::string& falha) {
  if (plat::openWithRetries(f, arquivoRegistro(), plat::FileAccess::ReadWrite, plat::FileShare::DenyAll,
                            {kTentativasRegistro, kEsperaRegistroMs, true}) != plat::OpenStatus::Ok)
    throw plat::Exception(falha);
}

// A name that cannot shift the key column: no control characters, at most 50
// characters, in Windows-1252.
std::string campoNome(const std::string& nome) {
  std::string limpo;
  std::size_t caracteres = 0;
  plat::utf8::forEach(nome, [&](char32_t c) {
    if (c < 0x20 || c == 0x7F || caracteres >= 50) return;
    plat::utf8::append(limpo, c);
    ++caracteres;
  });
  std::string bytes = plat::cp1252::fromUtf8(limpo);
  // Makes the field exactly 50 bytes whatever the conversion gave; the key behind it is found by
  // column alone.
  bytes.resize(50, ' ');
  return bytes;
}

std::string nomeComputador() {
  char nome[256] = {};
  // The last byte of the zeroed array is held back, so even a name that fills the buffer stays
  // terminated.
  if (gethostname(nome, sizeof nome - 1) != 0) return {};
  std::string s(nome);
  auto ponto = s.find('.');
  if (ponto != std::string::npos) s.resize(ponto);
  if (s.size() > 15) s.resize(15);  // the network name of the desktop programs' machines
  return s;
}

}  // namespace

// User 7 named "CAIXA" gives "00007CAIXA" and 45 blanks, 55 bytes in all. Only the computer name
// is put in upper case; a user name goes in as it stands.
std::string QWRegistroEdicao::cabecalhoUsuario() {
  std::string nome = vg.NomeUsuario;
  if (nome.empty()) nome = plat::utf8::upper(nomeComputador());
  return plat::strprintf("%05d", vg.NumeroUsuario) + campoNome(nome);
}

// With main folder "/dados/", file "/dados/loja/VE.QD", record 12 and owner "Form1", the key is
// "loja\VE.QD12;Form1". The number follows the name with no separator, and a file outside the main
// folder keeps its full name. Both the writer and UsuarioEditReg() build keys here, so a change of
// form would leave existing entries unmatched.
std::string QWRegistroEdicao::chaveRegistro(const ContextoRegistroEdicao& ds, int registro, bool comDono) {
  std::string nome = ds.arquivoDados;
  const std::string& principal = vg.DiretorioPrincipal;
  if (!principal.empty() && nome.size() >= principal.size() &&
      plat::sameText(nome.substr(0, principal.size()), principal))
    nome.erase(0, principal.size());
  // The desktop programs write the same key with their own separators.
  for (char& c : nome)
    if (c == '/') c = '\\';
  std::string chave = plat::cp1252::fromUtf8(nome) + std::to_string(registro);
  if (comDono) chave += ";" + plat::cp1252::fromUtf8(ds.nomeDono);
  return chave;
}

void QWRegistroEdicao::VerificaAplicaBloqueioRegistroCorrente(const ContextoRegistroEdicao& ds, bool aplicar,
                                                              int registro) {
  if (registro == -1) return;
  if (registro == -2) {
    // This cleanup goes by user number alone and needs no key, so it does not look at Controles,
    // usaRegistro or the owner's class as the record branch below does.
    if (!ds.atualizaControles || vg.NumeroUsuario == 0) return;
    if (!plat::fileExists(arquivoRegistro())) return;
    plat::File f;
    abrirParaAlterar(f, "N\u00e3o foi poss\u00edvel acessar arquivo de controle de registros bloqueados.");
    std::string texto;
    if (!lerTudo(f, texto))
      throw plat::Exception("N\u00e3o foi poss\u00edvel acessar arquivo de controle de registros bloqueados.");
    const std::string usuario = plat::strprintf("%05d", vg.NumeroUsuario);
    std::vector<std::string> mantidas;
    // The first five characters decide, so the user's lines go for every record and every owner,
    // while the lines of others keep their order.
    for (auto& l : linhasDe(texto))
      if (l.compare(0, 5, usuario) != 0) mantidas.push_back(std::move(l));
    if (!regravar(f, mantidas))
      throw plat::Exception("N\u00e3o foi poss\u00edvel acessar arquivo de controle de registros bloqueados.");
    return;
  }
  if (registro < 0) return;
  // Applies to locking and releasing alike: if one condition fails, the call returns without
  // touching the file and without an exception.
  if (!ds.atualizaControles || !ds.Controles || !ds.usaRegistro || vg.NumeroUsuario == 0 ||
      vg.DiretorioPrincipal.empty() || ds.classeDono != "TCadPad1")
    return;

  const std::string chave = chaveRegistro(ds, registro, true);
  const std::string cabecalho = cabecalhoUsuario();
  const std::string usuario = cabecalho.substr(0, 5);
  const std::string arquivo = arquivoRegistro();
  if (!plat::fileExists(arquivo)) plat::createEmptyFile(arquivo);
  const std::string ocupado = "Registro pode estar sendo editado por outro usu\u00e1rio.";
  plat::File f;
  abrirParaAlterar(f, ocupado);
  std::string texto;
  if (!lerTudo(f, texto)) throw plat::Exception(ocupado);
  std::vector<std::string> linhas = linhasDe(texto);
  bool temDono = false;
  std::string dono;
  // The index advances only when the line stays, because erasing moves the next line into position
  // i. The loop runs to the end, so duplicates of the user's own entry go as well, and among
  // several other holders the last one supplies the name.
  for (std::size_t i = 0; i < linhas.size();) {
    const std::string& l = linhas[i];
    const std::string chaveLinha = l.size() > kColunaChave ? l.substr(kColunaChave) : std::string();
    if (chaveLinha == chave) {
      const bool mesmoUsuario = l.compare(0, 5, usuario) == 0;
      // Another user's entry is a conflict only when applying; a release leaves it in place.
      if (aplicar && !mesmoUsuario) {
        temDono = true;
        dono = plat::trimRight(l.size() > 5 ? l.substr(5, 50) : std::string());
      } else if (mesmoUsuario) {
        linhas.erase(linhas.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
    }
    ++i;
  }
  // The user's earlier entry is already gone at this point, so applying twice still leaves a
  // single line, now at the end. When someone else holds the record, none is added.
  if (aplicar && !temDono) linhas.push_back(cabecalho + chave);
  if (!regravar(f, linhas)) throw plat::Exception(ocupado);
  // The loop only noted the conflict, so the exclusive access ends here, before the exception
  // about the holder is thrown.
  f.close();
  if (temDono) {
    // The name field is blank when the holder had neither a user name nor a computer name; the
    // text without a name covers that case.
    if (!dono.empty())
      throw plat::Exception("Usu\u00e1rio '" + plat::utf8::upper(plat::cp1252::toUtf8(dono)) +
                            "' est\u00e1 editando este registro.");
    throw plat::Exception("Outro usu\u00e1rio est\u00e1 editando este registro.");
  }
}

std::string QWRegistroEdicao::UsuarioEditReg(const ContextoRegistroEdicao& ds, int registro, int& usuario) {
  usuario = 0;
  const std::string chave = chaveRegistro(ds, registro, false);
  const std::string arquivo = arquivoRegistro();
  if (!plat::fileExists(arquivo)) plat::createEmptyFile(arquivo);
  plat::File f;
  std::string texto;
  // Reading shares the file with everyone, but a program that is changing the registry denies all
  // access, hence the same retries as for a change.
  if (plat::openWithRetries(f, arquivo, plat::FileAccess::Read, plat::FileShare::DenyNone,
                            {kTentativasRegistro, kEsperaRegistroMs, true}) != plat::OpenStatus::Ok ||
      !lerTudo(f, texto))
    throw plat::Exception("QWErroFinalErro buscando usu\u00e1rio que est\u00e1 editando registro.");
  std::string nome;
  for (const auto& l : linhasDe(texto)) {
    std::string chaveLinha = l.size() > kColunaChave ? l.substr(kColunaChave) : std::string();
    // Cuts off the owner, so an entry made through any form matches. Without a ";" find() returns
    // npos and the whole text remains.
    chaveLinha = chaveLinha.substr(0, chaveLinha.find(';'));
    if (chaveLinha != chave) continue;
    // The search goes on after a match; with several entries for the record, the last one gives
    // both name and number.
    nome = l.size() > 5 ? l.substr(5, 50) : std::string();
    usuario = plat::strToIntDef(l.substr(0, 5), 0);
  }
  return plat::cp1252::toUtf8(nome);
}

// ---- pending deletions ----

namespace {
struct ListaPendentes {
  std::mutex mutex;
  std::vector<std::string> arquivos;
};
// Built on first use, so the list is ready whatever the order of static initialisation.
ListaPendentes& pendentes() {
  static ListaPendentes p;
  return p;
}
}  // namespace

std::string QWExclusoesPendentes::nomeArquivo() {
  return vg.DiretorioPrincipal + "__EXIN" + std::to_string(vg.NumeroUsuario) + ".QD";
}

// Replaces the list in memory, so entries added but not yet saved are lost if this runs after
// adicionar(). The file is read before the mutex is taken, and an unreadable file also gives an
// empty list.
void QWExclusoesPendentes::carregar() {
  plat::File f;
  std::string texto;
  std::vector<std::string> lidos;
  if (f.open(nomeArquivo(), plat::FileAccess::Read, plat::FileShare::DenyWrite) == plat::OpenStatus::Ok &&
      lerTudo(f, texto)) {
    for (auto& l : linhasDe(texto))
      if (!l.empty()) lidos.push_back(plat::cp1252::toUtf8(l));
  }
  auto& p = pendentes();
  std::lock_guard lock(p.mutex);
  p.arquivos = std::move(lidos);
}

void QWExclusoesPendentes::adicionar(const std::string& arquivo) {
  auto& p = pendentes();
  std::lock_guard lock(p.mutex);
  p.arquivos.push_back(arquivo);
}

void QWExclusoesPendentes::excluirPendentes() {
  auto& p = pendentes();
  std::lock_guard lock(p.mutex);
  std::vector<std::string> restantes;
  for (auto& a : p.arquivos) {
    plat::removeFile(a);
    // Presence decides, not the result of the removal, so a file that was already gone leaves the
    // list too. The mutex stays held throughout; otherwise an entry added meanwhile would be
    // overwritten by restantes.
    if (plat::fileExists(a)) restantes.push_back(std::move(a));
  }
  p.arquivos = std::move(restantes);
}

std::vector<std::string> QWExclusoesPendentes::lista() {
  auto& p = pendentes();
  std::lock_guard lock(p.mutex);
  return p.arquivos;
}

void QWExclusoesPendentes::limpar() {
  auto& p = pendentes();
  std::lock_guard lock(p.mutex);
  p.arquivos.clear();
}

// Works on a copy from lista(), so the mutex is free during the waits, which add up to 9 x 500 ms
// = 4.5 seconds. The list in memory stays as it is.
void QWExclusoesPendentes::GravaTSDel() {
  std::string texto;
  for (const auto& a : lista()) texto += plat::cp1252::fromUtf8(a) + "\r\n";
  const std::string arquivo = nomeArquivo();
  std::string falha;
  for (int tentativa = 1; tentativa <= 10; ++tentativa) {
    plat::File f;
    if (plat::createEmptyFile(arquivo) &&
        f.open(arquivo, plat::FileAccess::ReadWrite, plat::FileShare::DenyWrite) == plat::OpenStatus::Ok &&
        gravarPorCima(f, texto))
      return;
    falha = f.errorText().empty() ? "Erro gravando '" + arquivo + "': " + std::strerror(errno) : f.errorText();
    if (tentativa < 10) plat::sleepMilliseconds(500);
  }
  plat::ui::MessageRequest aviso;
  aviso.text = falha;
  aviso.icon = plat::ui::Icon::Warning;
  plat::ui::showMessage(aviso);
}
