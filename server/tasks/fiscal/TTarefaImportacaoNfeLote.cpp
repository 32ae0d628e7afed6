// The import files of a company's documents published in batches: written
// without a sync, made durable together, the sources acknowledged, then
// renamed to their names; and the settling of what a run left half done.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/base/Exception.h"
#include "platform/files/IoFaults.h"
#include "platform/ini/TextLines.h"
#include "server/tasks/fiscal/AcessoArquivos.h"
#include "server/tasks/fiscal/TTarefaImportacaoNfe.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefixo = ".importacao-";
constexpr std::size_t kDigitosId = 16;

// A document's id in the names of its waiting files: a 64-bit FNV-1a of
// its processed folder and name, in hex. The folder tells apart the
// companies of all the work groups that publish into the same folder.
std::string idDocumento(const std::string& pastaProcessados, const std::string& nome) {
  uint64_t h = 14695981039346656037ULL;
  const auto misturar = [&h](std::string_view texto) {
    for (const unsigned char c : texto) {
      h ^= c;
      h *= 1099511628211ULL;
    }
  };
  misturar(pastaProcessados);
  misturar(std::string_view("\0", 1));
  misturar(nome);
  std::string id(kDigitosId, '0');
  for (std::size_t i = kDigitosId; i-- > 0; h >>= 4) id[i] = "0123456789abcdef"[h & 0xF];
  return id;
}

std::string nomeEspera(const std::string& id, std::size_t n) {
  return std::string(kPrefixo) + id + "-" + std::to_string(n);
}

// The id and position of a waiting file's name; false for any other name
// (the single publications' ".importacao-XXXXXX" among them).
bool lerNomeEspera(const std::string& nome, std::string& id, std::size_t& n) {
  if (nome.size() < kPrefixo.size() + kDigitosId + 2 || nome.compare(0, kPrefixo.size(), kPrefixo) != 0) return false;
  id = nome.substr(kPrefixo.size(), kDigitosId);
  if (!std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
    return false;
  std::size_t pos = kPrefixo.size() + kDigitosId;
  if (nome[pos++] != '-' || nome.size() - pos > 6) return false;
  n = 0;
  for (; pos < nome.size(); ++pos) {
    if (nome[pos] < '0' || nome[pos] > '9') return false;
    n = n * 10 + static_cast<std::size_t>(nome[pos] - '0');
  }
  return true;
}

[[noreturn]] void falhaGravacao(const fs::path& caminho, int erro) {
  throw plat::Exception("Erro ao gravar " + caminho.string() + ": " + std::strerror(erro));
}

// A new file holding the bytes, not synced; an existing one is an error.
void escreverArquivo(const fs::path& caminho, const std::string& bytes) {
  const int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    throw plat::Exception("N\u00e3o foi poss\u00edvel criar arquivo em " + caminho.parent_path().string() + ": " +
                          std::strerror(errno));
  if (!plat::io::writeAll(fd, bytes.data(), bytes.size())) {
    const int erro = errno;
    ::close(fd);
    ::unlink(caminho.c_str());
    falhaGravacao(caminho, erro);
  }
  if (::close(fd) != 0) {
    const int erro = errno;
    ::unlink(caminho.c_str());
    falhaGravacao(caminho, erro);
  }
}

// The batch's one durability point: fdatasync of every file, from up to
// eight threads at once. The files' journal commits then share the
// device's flushes, and only this batch's data is waited for; a syncfs of
// the folder's filesystem would also wait for every other writer's dirty
// pages (measured on a shared disk: 200-430 ms for a batch of 256 against
// 28-60 ms).
void sincronizarArquivos(const std::vector<fs::path>& arquivos) {
  std::atomic<std::size_t> proximo{0};
  std::mutex guarda;
  std::string falha;
  const auto trabalhar = [&] {
    for (std::size_t i; (i = proximo++) < arquivos.size();) {
      const int fd = ::open(arquivos[i].c_str(), O_RDONLY | O_CLOEXEC);
      const int r = fd < 0 ? -1 : plat::io::fdatasync(fd);
      const int erro = errno;
      if (fd >= 0) ::close(fd);
      if (r != 0) {
        const std::lock_guard<std::mutex> l(guarda);
        if (falha.empty()) falha = "Erro ao gravar " + arquivos[i].string() + ": " + std::strerror(erro);
      }
    }
  };
  {
    std::vector<std::jthread> ajudantes;
    for (std::size_t t = 1; t < std::min<std::size_t>(8, arquivos.size()); ++t) ajudantes.emplace_back(trabalhar);
    trabalhar();
  }
  if (!falha.empty()) throw plat::Exception(falha);
}

// Makes the folder's entries (names created, renamed or removed) durable.
void sincronizarPasta(const fs::path& pasta) {
  const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || plat::io::fsync(fd) != 0) {
    const int erro = errno;
    if (fd >= 0) ::close(fd);
    falhaGravacao(pasta, erro);
  }
  ::close(fd);
}

fs::path local(const std::string& windows) {
  fs::path p = caminhoLocalDesktop(windows);
  if (p.empty()) throw plat::Exception("Pasta n\u00e3o encontrada: " + windows);
  return p;
}

void removerArquivos(const std::vector<fs::path>& arquivos) noexcept {
  std::error_code erro;
  for (const fs::path& a : arquivos) fs::remove(a, erro);
}

}  // namespace

std::string TTarefaImportacaoNfe::nomeArquivoEspera(const std::string& pastaProcessados, const std::string& nome,
                                                    std::size_t n) {
  return nomeEspera(idDocumento(pastaProcessados, nome), n);
}

void TTarefaImportacaoNfe::removerDocumento(const DocumentoLote& documento) noexcept {
  removerArquivos(documento.arquivos);
  std::error_code erro;
  if (!documento.reescrita.empty()) fs::remove(documento.reescrita, erro);
}

const fs::path& TTarefaImportacaoNfe::pastaPublicacao() {
  if (!PastaPublicacaoLida) {
    PastaPublicacaoLocal = caminhoLocalDesktop(getPastaArquivosImportacao());
    PastaPublicacaoLida = true;
  }
  static const fs::path nenhuma;
  std::error_code erro;
  return !PastaPublicacaoLocal.empty() && fs::is_directory(PastaPublicacaoLocal, erro) ? PastaPublicacaoLocal : nenhuma;
}

void TTarefaImportacaoNfe::incluirNoLote(const std::string& nome, const std::vector<std::string>& textos,
                                         const std::string& reescrita) {
  const fs::path& pasta = pastaPublicacao();
  if (pasta.empty())
    throw plat::Exception("Pasta de importa\u00e7\u00e3o n\u00e3o encontrada: " + getPastaArquivosImportacao());
  if (PastaProcessadosLocal.empty()) PastaProcessadosLocal = local(DiretorioArquivosProcessados).string();
  const std::string id = idDocumento(PastaProcessadosLocal, nome);
  DocumentoLote documento{nome, {}, {}};
  try {
    // The source's rewrite waits beside it, as the files wait beside theirs.
    if (!reescrita.empty())
      documento.reescrita = plat::writeReplacementUnsynced(local(DiretorioArquivosImportar) / nome, reescrita);
    for (std::size_t n = 0; n < textos.size(); ++n) {
      fs::path caminho = pasta / nomeEspera(id, n);
      escreverArquivo(caminho, textos[n]);
      documento.arquivos.push_back(std::move(caminho));
    }
  } catch (...) {
    removerDocumento(documento);
    throw;
  }
  ArquivosNoLote += documento.arquivos.size();
  Lote.push_back(std::move(documento));
}

void TTarefaImportacaoNfe::descartarLote() noexcept {
  if (LoteEmCurso.valid()) try {
      LoteEmCurso.get();
    } catch (...) {
      // The batch is being dropped: its outcome no longer matters and its files go below.
    }
  for (const DocumentoLote& d : Lote) removerDocumento(d);
  Lote.clear();
  ArquivosNoLote = 0;
}

void TTarefaImportacaoNfe::enviarLote() {
  if (LoteEmCurso.valid()) LoteEmCurso.get();
  if (Lote.empty()) return;
  // The folders are looked up here: the engine's path mapping and the
  // run's settings belong to this thread.
  PastasEnviadas = {Lote.front().arquivos.front().parent_path(), local(DiretorioArquivosImportar),
                    local(DiretorioArquivosProcessados), DiretorioArquivosImportar, DiretorioArquivosProcessados};
  LoteEnviado = std::move(Lote);
  Lote.clear();
  ArquivosNoLote = 0;
  try {
    LoteEmCurso = std::async(std::launch::async, [this] { concluir(LoteEnviado, PastasEnviadas); });
  } catch (const std::system_error&) {
    // No thread to be had: the batch is concluded here.
    concluir(LoteEnviado, PastasEnviadas);
  }
}

void TTarefaImportacaoNfe::concluirLote() {
  enviarLote();
  if (LoteEmCurso.valid()) LoteEmCurso.get();
}

void TTarefaImportacaoNfe::concluir(const std::vector<DocumentoLote>& lote, const PastasLote& pastas) {
  // The sources' rewrites are made durable with the files: a source is
  // replaced only by a whole rewrite.
  std::vector<fs::path> arquivos;
  for (const DocumentoLote& d : lote) {
    arquivos.insert(arquivos.end(), d.arquivos.begin(), d.arquivos.end());
    if (!d.reescrita.empty()) arquivos.push_back(d.reescrita);
  }
  try {
    sincronizarArquivos(arquivos);
    sincronizarPasta(pastas.arquivos);
  } catch (...) {
    removerArquivos(arquivos);
    throw;
  }
  // Every file of the batch is durable under its waiting name: a document
  // acknowledged from here on is published by the next look if not now.
  std::size_t reconhecidos = 0;
  try {
    for (; reconhecidos < lote.size(); ++reconhecidos) {
      const std::string& nome = lote[reconhecidos].nome;
      // The rewrite takes the source's place first; a source not moved
      // after it is imported again from the rewrite.
      if (const fs::path& reescrita = lote[reconhecidos].reescrita;
          !reescrita.empty() && plat::io::rename(reescrita.c_str(), (pastas.importar / nome).c_str()) != 0) {
        const int erro = errno;
        throw plat::Exception("N\u00e3o foi poss\u00edvel gravar o arquivo " + (pastas.importar / nome).string() +
                              ": " + std::strerror(erro));
      }
      // An existing file of the same name in the processed folder is
      // replaced, as for one processed alone.
      if (plat::io::rename((pastas.importar / nome).c_str(), (pastas.processados / nome).c_str()) != 0) {
        const int erro = errno;
        throw plat::Exception("N\u00e3o foi poss\u00edvel mover o arquivo '" + pastas.importarWindows + nome +
                              "' para '" + pastas.processadosWindows + nome + "': " + std::strerror(erro));
      }
    }
    sincronizarPasta(pastas.processados);
    sincronizarPasta(pastas.importar);
    for (const DocumentoLote& d : lote)
      for (const fs::path& a : d.arquivos) publicarArquivo(pastas.arquivos, a);
    sincronizarPasta(pastas.arquivos);
  } catch (...) {
    // The documents not acknowledged are imported again; their files go.
    // The acknowledged ones keep theirs for the next look, which publishes
    // them once the moves are known to be durable.
    for (std::size_t i = reconhecidos; i < lote.size(); ++i) removerDocumento(lote[i]);
    throw;
  }
}

void TTarefaImportacaoNfe::resolverPublicacoesPendentes() {
  const fs::path pasta = pastaPublicacao();
  std::error_code erro;
  if (!PendentesLidos) {
    PendentesLidos = true;
    PendentesExecucao.clear();
    if (!pasta.empty())
      for (const fs::directory_entry& e : fs::directory_iterator(pasta, erro)) {
        std::string id;
        std::size_t n = 0;
        if (lerNomeEspera(e.path().filename().string(), id, n)) PendentesExecucao[id].push_back(e.path());
      }
  }
  if (PendentesExecucao.empty()) return;
  const std::string processados = local(DiretorioArquivosProcessados).string();
  const auto pendentesDa = [&](const fs::path& pastaDocumentos, const auto& acao) {
    if (!fs::is_directory(pastaDocumentos, erro)) return;
    for (const fs::directory_entry& e : fs::directory_iterator(pastaDocumentos)) {
      const auto it = PendentesExecucao.find(idDocumento(processados, e.path().filename().string()));
      if (it == PendentesExecucao.end()) continue;
      acao(it->second);
      PendentesExecucao.erase(it);
    }
  };
  // Still waiting in the import folder: not acknowledged, imported again.
  const fs::path importar = local(DiretorioArquivosImportar);
  pendentesDa(importar, [](const std::vector<fs::path>& arquivos) {
    for (const fs::path& a : arquivos) fs::remove(a);
  });
  bool publicou = false;
  pendentesDa(fs::path(processados), [&](std::vector<fs::path>& arquivos) {
    // The run that moved the source may have stopped before making the
    // move durable: it must be, before its files are published.
    if (!publicou) {
      sincronizarPasta(processados);
      if (fs::is_directory(importar, erro)) sincronizarPasta(importar);
    }
    // In the order the document made them.
    std::sort(arquivos.begin(), arquivos.end(), [](const fs::path& a, const fs::path& b) {
      std::string ia, ib;
      std::size_t na = 0, nb = 0;
      lerNomeEspera(a.filename().string(), ia, na);
      lerNomeEspera(b.filename().string(), ib, nb);
      return na < nb;
    });
    for (const fs::path& a : arquivos)
      if (fs::exists(a, erro)) publicarArquivo(pasta, a);
    publicou = true;
  });
  if (publicou) sincronizarPasta(pasta);
}
