// The view: which records a data source shows and in what order, the deleted
// list behind it, and navigation over it.
//
// A rebuild runs when the data file is not the one the view was built from
// (name, last-write time, size or inode differ) or when a rebuild was forced
// (index or filter change, any write of this data source). Order: index files,
// deleted list, the automatic key index, active positions, key range, filter,
// OnFiltro; then the first record of the view is read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/FlagRestore.h"
#include "platform/base/LittleEndian.h"
#include "platform/files/FileNames.h"
#include "platform/files/IoFaults.h"
#include "platform/files/Retry.h"
#include "qwvcl/recordengine/Embaralhamento.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWFiltro.h"

namespace {

constexpr int kEntradaExcluidos = 6;

void entradaExcluidos(std::vector<uint8_t>& img, int32_t numero) {
  uint8_t e[kEntradaExcluidos] = {'*', 0, 0, 0, 0, '*'};
  plat::writeLE(e + 1, numero);
  img.insert(img.end(), e, e + kEntradaExcluidos);
}

int64_t nanos(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

int32_t QWDataSource::quantidadeRegistros() const {
  return tamanhoRegistro_ > 0 ? static_cast<int32_t>(tamanhoArquivo / tamanhoRegistro_) : 0;
}

void QWDataSource::verificarTamanhoDados(int64_t tamanho) const {
  // Record numbers are 32-bit in the indexes, the deleted list and the
  // record locks: a file of more records would be read as the remainder
  // (2^32 + 5 records as 5).
  if (tamanho < 0 || tamanhoRegistro_ <= 0 || tamanho % tamanhoRegistro_ != 0 ||
      tamanho / tamanhoRegistro_ > std::numeric_limits<int32_t>::max())
    throw plat::Exception("QWErroFinalArquivo '" + nomeArquivo + "' inv\u00e1lido");
}

bool QWDataSource::excluido(int32_t registro) const {
  return std::binary_search(listaExcluidos_.begin(), listaExcluidos_.end(), registro);
}

void QWDataSource::desembaralhar(uint8_t* registro, const char* rotulo) const {
  // A plain record needs nothing, nor the label of an error it cannot have.
  if (tamanhoRegistro_ < 4 || registro[0] == '*') return;
  DesembaralhaRegistro(registro, tamanhoRegistro_, std::string(rotulo) + nomeArquivo);
}

void QWDataSource::verificarMarcas(const uint8_t* registro, int32_t numero) const {
  if (!tabela_->PossuiMarcas) return;
  if (registro[0] != '*' || registro[tamanhoRegistro_ - 1] != '*')
    throw plat::Exception(prefixoErro() + "Leitura inv\u00e1lida dos controles de registro(" +
                          std::to_string(numero + 1) + "). " + MontaNomeArq(".QD"));
}

int QWDataSource::getTamanhoBufferLeitura() const {
  return tamanhoRegistro_ > 0 ? 512000 / tamanhoRegistro_ * tamanhoRegistro_ : 0;
}

void QWDataSource::forcarAtualizacaoRegistros() {
  forcarAtualizacao_ = true;
  carimboVista_.nome.clear();
}

bool QWDataSource::abrirParaLeitura() {
  // An open data source keeps the mode it was opened with; only one that is
  // closed (or in controls mode) is opened read-only here.
  return Open(Controles || !arquivoDados.isOpen() ? true : somenteLeitura_);
}

bool QWDataSource::statDados(struct stat& st) const {
  // The name as spelt first: it is how the file is nearly always found, and
  // the case-blind lookup costs a system call of its own on every search.
  return ::stat(nomeArquivo.c_str(), &st) == 0 || ::stat(plat::resolveFileName(nomeArquivo).c_str(), &st) == 0;
}

CarimboArquivo QWDataSource::CarimboDados() const {
  struct stat st {};
  if (ausente_ || !arquivoDados.isOpen() || !statDados(st)) return {};
  return {nomeArquivo, nanos(st.st_mtim), static_cast<int64_t>(st.st_size), static_cast<uint64_t>(st.st_ino)};
}

void QWDataSource::atualizarRegistrosAtivos() {
  if (congelarVista || leituraSilenciosa_ || (congelarEmEdicao && (estado_ == qwEdit || estado_ == qwInsert))) return;
  exigirTabela();
  carimboDaAbertura_ = false;
  CarimboArquivo carimbo = CarimboDados();
  if (!primeiraCarga_ && !forcarAtualizacao_ && nomeArquivo == carimboVista_.nome &&
      carimbo.mtime == carimboVista_.mtime && carimbo.tamanho == carimboVista_.tamanho &&
      carimbo.inode == carimboVista_.inode)
    return;
  if (carimbo.inode != carimboVista_.inode && reabrirSeSubstituido(carimbo.inode)) carimbo = CarimboDados();

  erroMarcadores_ = false;
  // The mapping shows every write to the same file at once; only another
  // file (a new name or inode) or a shorter one (a read past its end would
  // kill the process) needs a new one. Made again, it would pay its first
  // touches over.
  const bool mesmoArquivo = !primeiraCarga_ && arquivoDados.isOpen() && nomeArquivo == carimboVista_.nome &&
                            carimbo.inode == carimboVista_.inode && mapa_.serve(arquivoDados, carimbo.inode);
  if (!mesmoArquivo) mapa_.esquecer();
  if (!arquivoDados.isOpen()) {
    // A table never written, read without creating it: nothing to show.
    tamanhoArquivo = 0;
    indices_.limpar();
    listaExcluidos_.clear();
    vista_.limpar();
    cargaExata_ = cargaEstendida_ = false;
  } else {
    tamanhoArquivo = arquivoDados.size();
    verificarTamanhoDados(tamanhoArquivo);
    const QWDefIndices& defs = tabela_->IndicesDef;
    const int32_t n = quantidadeRegistros();
    const std::string assinatura = assinaturaIndices();
    if (primeiraCarga_ && !cargaExata_) retomarCarga(carimbo.inode, assinatura);
    // The arrays held are exact for the records the file had: when the
    // file has only gained records since, the files read now are checked
    // against them instead of walked whole, and the key index grows by the
    // new records (README.md, "Loads kept across opens").
    const IdentidadeCarga anterior = carga_;
    const bool base = cargaExata_ && anterior.arquivo == nomeArquivo && anterior.inode == carimbo.inode &&
                      anterior.assinatura == assinatura && anterior.registros <= n;
    std::vector<int32_t> excluidosAntes;
    if (base) excluidosAntes = listaExcluidos_;
    // The deleted list below the old end as it was: nothing deleted there.
    const auto mesmosExcluidos = [&] {
      return base &&
             std::lower_bound(listaExcluidos_.begin(), listaExcluidos_.end(), anterior.registros) -
                     listaExcluidos_.begin() ==
                 static_cast<std::ptrdiff_t>(excluidosAntes.size()) &&
             std::equal(excluidosAntes.begin(), excluidosAntes.end(), listaExcluidos_.begin());
    };
    cargaExata_ = false;
    bool lidos = carregarIndices();
    carregarExcluidos();
    bool exatos = lidos && mesmosExcluidos() && indices_.apenasAcrescimos(defs, anterior.registros, n, listaExcluidos_);
    cargaEstendida_ = exatos;
    if (!exatos) {
      bool fora = false;
      bool incompletos = indices_.incompletos(defs, n, listaExcluidos_, &fora);
      if (incompletos && !carregandoIndices_ && !semPerguntas) {
        // A program that stopped between writing a record and its indexes left
        // them short of live records, which would vanish from every view in
        // index order (so would a live record whose place a deleted one took):
        // they are rebuilt once from the data file.
        {
          plat::FlagRestore carregando(carregandoIndices_, true);
          plat::FlagRestore quieto(semPerguntas, true);
          ReindexaBD(false, false);
        }
        lidos = carregarIndices();
        carregarExcluidos();
        incompletos = indices_.incompletos(defs, n, listaExcluidos_, &fora);
      }
      exatos = lidos && !incompletos && !fora;
    }
    const bool chaveAutomatica = indiceChave_ >= 0 && indiceChave_ < MaxIndices && !defs[indiceChave_].getPermanente();
    carregarIndiceChave(
        chaveAutomatica && anterior.indiceChave == indiceChave_ && mesmosExcluidos() ? anterior.registros : 0);
    if (exatos) {
      carga_ = {nomeArquivo, carimbo.inode, assinatura, n, chaveAutomatica ? indiceChave_ : -1};
      cargaExata_ = true;
    }
    carregarPosicoesAtivas();
    aplicarRange();
    aplicarFiltro();
    executarOnFiltro();
    if (erroMarcadores_) throw plat::Exception(prefixoErro() + "Erro nos marcadores lendo arquivo.:" + nomeArquivo);
  }
  vista_.mudou();
  carimboVista_ = {nomeArquivo, carimbo.mtime, carimbo.tamanho, carimbo.inode};
  primeiraCarga_ = false;
  forcarAtualizacao_ = false;
  if (!vista_.registros().empty()) lerRegistro(vista_.registros().front(), indiceAtual_);
}

bool QWDataSource::reabrirSeSubstituido(uint64_t inodeDoNome) {
  struct stat st {};
  if (!arquivoDados.isOpen() || inodeDoNome == 0 || ::fstat(arquivoDados.fd(), &st) != 0 ||
      static_cast<uint64_t>(st.st_ino) == inodeDoNome)
    return false;
  // Another program wrote a new file and renamed it over the name: the
  // handle still reads the old one, which the index files no longer
  // describe. Opened again as a first open would, in the same mode.
  const bool leitura = arquivoDados.readOnly();
  mapa_.esquecer();
  arquivoDados.close();
  arquivoMemo.close();
  cargaExata_ = cargaEstendida_ = false;
  primeiraCarga_ = true;
  tamanhoArquivo = 0;
  AbreArq(arquivoDados, nomeArquivo, leitura, false);
  tamanhoArquivo = arquivoDados.size();
  verificarTamanhoDados(tamanhoArquivo);
  return true;
}

bool QWDataSource::acompanharGravacao(int32_t registro) {
  // Only while the data file is held for writing since the post's open: no
  // other program can have written in between, so the view is the one the
  // open saw plus this change. A range or filter would have to be applied
  // again; those views are rebuilt.
  const bool exataAntes = std::exchange(cargaExataAntesDaGravacao_, false);
  if (Controles || congelarVista || !arquivoDados.isOpen() || arquivoDados.readOnly() || rangeAtivo ||
      (filtrado_ && !filtroExpr_.empty()) || OnFiltro || nomeArquivo != MontaNomeArq(".QD"))
    return false;
  struct stat st {};
  if (!statDados(st) || tamanhoRegistro_ <= 0 || st.st_size % tamanhoRegistro_ != 0) return false;
  tamanhoArquivo = static_cast<int64_t>(st.st_size);
  // The indexes changed in place; the automatic key index and the view follow
  // by the same steps where they can, else are built again from them.
  bool chaveRefeita = false;
  if (indiceChave_ >= 0 && indiceChave_ < MaxIndices && !tabela_->IndicesDef[indiceChave_].getPermanente()) {
    // File order holds when the record was not moved there, or went to the
    // end as the highest number.
    const auto& chave = indices_.lista(indiceChave_);
    const int incluida = indices_.incluida(indiceChave_);
    const bool emOrdem = incluida == -1 || (incluida == static_cast<int>(chave.size()) - 1 &&
                                            (chave.size() < 2 || chave[chave.size() - 2] < registro));
    if (!emOrdem || indices_.retirada(indiceChave_) == -2) {
      carregarIndiceChave();
      chaveRefeita = true;
    }
  }
  const bool seguirIndice = vista_.igualIndice() && indiceAtual_ >= 0 && indiceAtual_ < MaxIndices &&
                            !(chaveRefeita && indiceAtual_ == indiceChave_) && indices_.retirada(indiceAtual_) != -2;
  if (seguirIndice) {
    vista_.seguir(indices_.retirada(indiceAtual_), indices_.incluida(indiceAtual_), registro);
    if (vista_.registros().size() != indices_.lista(indiceAtual_).size()) carregarPosicoesAtivas();
  } else {
    carregarPosicoesAtivas();
  }
  carimboVista_ = {nomeArquivo, nanos(st.st_mtim), tamanhoArquivo, static_cast<uint64_t>(st.st_ino)};
  forcarAtualizacao_ = false;
  // The post kept every index one entry per live record, and the key index
  // in file order: exact as before it, for the file as it is now.
  if (exataAntes && carga_.arquivo == nomeArquivo) {
    carga_.registros = quantidadeRegistros();
    carga_.inode = static_cast<uint64_t>(st.st_ino);
    cargaExata_ = true;
  }
  return true;
}

// ---- Deleted list -------------------------------------------------------------

void QWDataSource::carregarExcluidos() {
  const std::string nome = MontaNomeArq(".QE");
  const int32_t n = quantidadeRegistros();
  bool reconstruido = false, reconstruir = !plat::fileExists(nome);
  for (;;) {
    if (reconstruir && somenteLeitura_ && !plat::fileExists(nome)) {
      // A reader creates no file: without one, the list comes from the flags.
      listaExcluidos_ = excluidosPelasMarcas();
      return;
    }
    if (reconstruir) {
      // A reader that cannot write it keeps the list it rebuilt.
      if (!recuperarListaExcluidos()) return;
      reconstruido = true;
    }
    std::vector<uint8_t> img;
    bool valido = true;
    {
      plat::File f;
      AbreArq(f, nome, true, false);
      int64_t tamanho = f.size();
      if (tamanho < 0 || tamanho % kEntradaExcluidos != 0)
        throw plat::Exception("QWErroFinalArquivo de Exclu\u00eddos '" + nome + "' inv\u00e1lido.");
      // The header and each record once at most (a delete's reserved entry
      // included): a longer list is damaged, and rebuilt without being read.
      valido = tamanho / kEntradaExcluidos <= static_cast<int64_t>(n) + 1;
      if (valido) {
        img.resize(static_cast<std::size_t>(tamanho));
        if (tamanho > 0) lerDoArquivo(f, 0, img.data(), img.size(), nome, true);
      }
    }
    listaExcluidos_.clear();
    for (std::size_t p = kEntradaExcluidos; p + kEntradaExcluidos <= img.size(); p += kEntradaExcluidos) {
      const int32_t numero = plat::readLE<int32_t>(img.data() + p + 1);
      // A -2 is a delete that never finished; a number past the end belongs to
      // another file. Either way the list is rebuilt from the records once.
      if (numero < 0 || numero >= n) {
        valido = false;
        break;
      }
      listaExcluidos_.push_back(numero);
    }
    // A list naming a live record would hide it and leave the deleted one in
    // view as a blank row: the flags decide.
    if (valido && !reconstruido && !excluidosConferem()) valido = false;
    if (valido) break;
    if (reconstruido) throw plat::Exception("QWErroFinalArquivo de Exclu\u00eddos '" + nome + "' inv\u00e1lido.");
    reconstruir = true;
  }
  std::sort(listaExcluidos_.begin(), listaExcluidos_.end());
  listaExcluidos_.erase(std::unique(listaExcluidos_.begin(), listaExcluidos_.end()), listaExcluidos_.end());
}

std::vector<int32_t> QWDataSource::excluidosPelasMarcas() {
  std::vector<int32_t> lista;
  if (arquivoDados.isOpen() && tabela_->PossuiExcluido) {
    const std::size_t posFlag = tabela_->PossuiMarcas ? 1 : 0;
    percorrerRegistros(arquivoDados, nomeArquivo, "Arquivo:", [&](uint8_t* reg, int32_t r) {
      if (reg[posFlag] == 1) lista.push_back(r);
    });
  }
  return lista;
}

bool QWDataSource::excluidosConferem() {
  if (listaExcluidos_.empty()) return true;
  if (!tabela_->PossuiExcluido || !arquivoDados.isOpen()) return false;
  const int32_t n = quantidadeRegistros();
  // Few entries: each named record is read. Many: one pass over the file,
  // which also finds a deleted record the list leaves out.
  if (listaExcluidos_.size() > static_cast<std::size_t>(n) / 16 + 64) {
    std::vector<int32_t> lista = listaExcluidos_;
    std::sort(lista.begin(), lista.end());
    lista.erase(std::unique(lista.begin(), lista.end()), lista.end());
    return lista == excluidosPelasMarcas();
  }
  const std::size_t posFlag = tabela_->PossuiMarcas ? 1 : 0;
  std::vector<uint8_t> reg(static_cast<std::size_t>(tamanhoRegistro_));
  for (const int32_t r : listaExcluidos_) {
    lerDoArquivo(arquivoDados, static_cast<int64_t>(r) * tamanhoRegistro_, reg.data(), reg.size(), nomeArquivo, true);
    desembaralhar(reg.data(), "Arquivo:");
    if (reg[posFlag] != 1) return false;
  }
  return true;
}

bool QWDataSource::recuperarListaExcluidos() {
  listaExcluidos_ = excluidosPelasMarcas();
  try {
    gravarListaExcluidos();
    return true;
  } catch (const plat::Exception&) {
    // A reader still reads the table on a full disk: the list it cannot
    // write stays in memory, and a later open writes it.
    if (!somenteLeitura_) throw;
    return false;
  }
}

void QWDataSource::percorrerRegistros(plat::File& arquivo, const std::string& nome, const char* rotulo,
                                      const std::function<void(uint8_t*, int32_t)>& registro) {
  const int tam = tamanhoRegistro_;
  std::vector<uint8_t> bloco(static_cast<std::size_t>(getTamanhoBufferLeitura()));
  int64_t posicao = 0;
  int32_t primeiro = 0;
  for (;;) {
    const int64_t lidos = lerDoArquivo(arquivo, posicao, bloco.data(), bloco.size(), nome, false);
    const int registros = static_cast<int>(lidos / tam);
    if (registros == 0) break;
    for (int j = 0; j < registros; ++j) {
      uint8_t* reg = bloco.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(tam);
      desembaralhar(reg, rotulo);
      registro(reg, primeiro + j);
    }
    primeiro += registros;
    posicao += lidos;
  }
}

void QWDataSource::gravarListaExcluidos() {
  // The desktop programs keep the list sorted by decimal text (10 before 9)
  // and write it in that order.
  std::vector<std::pair<std::string, int32_t>> porTexto;
  porTexto.reserve(listaExcluidos_.size());
  for (int32_t r : listaExcluidos_) porTexto.emplace_back(std::to_string(r), r);
  std::sort(porTexto.begin(), porTexto.end());
  std::vector<uint8_t> img;
  img.reserve((porTexto.size() + 1) * kEntradaExcluidos);
  entradaExcluidos(img, -1);
  for (const auto& e : porTexto) entradaExcluidos(img, e.second);
  gravarArquivoInteiro(MontaNomeArq(".QE"), img, 50, "Erro on gravarListaExcluidos. ");
}

void QWDataSource::gravarArquivoInteiro(const std::string& nome, std::span<const uint8_t> dados, int esperaBase,
                                        const std::string& prefixo) {
  gravarArquivo(nome, esperaBase, prefixo, [&](plat::File& f) {
    // Beside the file as found (its name may differ in case from ours), with
    // its permissions; a work file left by a stopped program is written over.
    const std::string destino = f.path();
    const std::string novo = destino + ".novo";
    plat::File w;
    const int fd = ::open(novo.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(f.fd(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);
    ::close(fd);
    bool ok = w.open(novo, plat::FileAccess::ReadWrite, plat::FileShare::DenyWrite) == plat::OpenStatus::Ok &&
              (dados.empty() || w.writeAt(dados.data(), dados.size(), 0) == static_cast<int64_t>(dados.size()));
    w.close();
    ok = ok && plat::io::rename(novo.c_str(), destino.c_str()) == 0;
    if (!ok) ::unlink(novo.c_str());
    return ok;
  });
}

void QWDataSource::gravarArquivo(const std::string& nome, int esperaBase, const std::string& prefixo,
                                 const std::function<bool(plat::File&)>& gravar) {
  forcarAtualizacaoRegistros();
  std::string motivo;
  for (int tentativa = 1; tentativa <= 5; ++tentativa) {
    plat::File f;
    // Created only when missing: a post writes each index, and one open per
    // file is what it costs.
    plat::OpenStatus aberto = f.open(nome, plat::FileAccess::ReadWrite, plat::FileShare::DenyWrite);
    if (aberto == plat::OpenStatus::NotFound && plat::createEmptyFile(nome))
      aberto = f.open(nome, plat::FileAccess::ReadWrite, plat::FileShare::DenyWrite);
    if (aberto == plat::OpenStatus::Ok) {
      if (gravar(f)) return;
      motivo = "Erro de Grava\u00e7\u00e3o em Disco: " + nome;
    } else {
      motivo = f.errorText();
    }
    if (tentativa < 5) plat::sleepMilliseconds(esperaBase * tentativa);
  }
  throw plat::Exception(prefixo + motivo);
}

int64_t QWDataSource::ajustarMarcadorExclusao(bool reservar) {
  const std::string nome = MontaNomeArq(".QE");
  plat::File f;
  AbreArq(f, nome, false, false);
  int64_t tamanho = f.size();
  std::vector<uint8_t> e;
  if (reservar) {
    // A list created here gets its header first, or the reserved entry would
    // stand where readers skip it and the deleted record would show as live.
    if (tamanho < kEntradaExcluidos) {
      tamanho = 0;
      entradaExcluidos(e, -1);
    }
    entradaExcluidos(e, -2);
    const int64_t antes = std::max<int64_t>(f.size(), 0);
    try {
      Grava(f, tamanho, e.data(), e.size(), nome, true);
    } catch (...) {
      f.truncate(antes);  // no half entry left at the end
      throw;
    }
    return antes;
  }
  int32_t ultimo = 0;
  if (tamanho >= 2 * kEntradaExcluidos) {
    uint8_t lido[4];
    lerDoArquivo(f, tamanho - kEntradaExcluidos + 1, lido, 4, nome, true);
    ultimo = plat::readLE<int32_t>(lido);
  }
  if (tamanho < 2 * kEntradaExcluidos || ultimo != -2)
    throw plat::Exception(prefixoErro() + "Erro gravando controle de exclus\u00e3o em '" + nome + "'");
  entradaExcluidos(e, registroAtual_);
  Grava(f, tamanho - kEntradaExcluidos, e.data(), e.size(), nome, true);
  return tamanho;
}

// ---- Active positions, range and filter -----------------------------------------

void QWDataSource::carregarIndiceChave(int32_t desde) {
  if (indiceChave_ < 0 || indiceChave_ >= MaxIndices) return;
  if (tabela_->IndicesDef[indiceChave_].getPermanente()) return;
  // The automatic key index is file order of the live records.
  auto& lista = indices_.lista(indiceChave_);
  const int32_t n = quantidadeRegistros();
  if (desde <= 0 || desde > n) {
    desde = 0;
    lista.clear();
  }
  // The deleted list is sorted: one walk beside it, no search per record.
  // With room for the task run's inserts, as the arrays read from files: the
  // first insert would otherwise copy the whole array into fresh memory.
  VistaRegistros::reservarFolga(lista, static_cast<std::size_t>(n));
  std::size_t vivos = lista.size();
  lista.resize(vivos + static_cast<std::size_t>(n - desde));
  auto proximoExcluido = std::lower_bound(listaExcluidos_.begin(), listaExcluidos_.end(), desde);
  if (proximoExcluido == listaExcluidos_.end()) {
    std::iota(lista.begin() + static_cast<std::ptrdiff_t>(vivos), lista.end(), desde);
    return;
  }
  for (int32_t r = desde; r < n; ++r) {
    while (proximoExcluido != listaExcluidos_.end() && *proximoExcluido < r) ++proximoExcluido;
    if (proximoExcluido != listaExcluidos_.end() && *proximoExcluido == r) continue;
    lista[vivos++] = r;
  }
  lista.resize(vivos);
}

void QWDataSource::carregarPosicoesAtivas() {
  const int32_t n = quantidadeRegistros();
  if (indiceAtual_ < 0 || indiceAtual_ >= MaxIndices) {
    vista_.montarEmOrdem(listaExcluidos_, n);
    return;
  }
  const auto& lista = indices_.lista(indiceAtual_);
  const bool exata = cargaExata_ && indiceAtual_ < tabela_->IndicesDef.Count() &&
                     (tabela_->IndicesDef[indiceAtual_].getPermanente() ||
                      (indiceAtual_ == indiceChave_ && carga_.indiceChave == indiceChave_));
  const std::ptrdiff_t p = vista_.montar(lista, listaExcluidos_, n, exata);
  if (p >= 0)
    throw plat::Exception("Reindexe " + tabela_->NomeOpcao + "\r\n" + nome_ + "\r\n" + indices_.arquivo(indiceAtual_) +
                          "\r\nPosi\u00e7\u00e3o Inv\u00e1lida:" + std::to_string(lista[static_cast<std::size_t>(p)]) +
                          "::" + std::to_string(p));
}

void QWDataSource::aplicarRange() {
  if (!rangeAtivo || estado_ != qwBrowse || vista_.registros().empty()) return;
  if (rangeIndice.empty())
    throw plat::Exception("QWErroFinalFalta Informar 'RangeIndice' para Range em " + GetNameCompForm());
  if (rangeInicio.empty() && rangeFim.empty())
    throw plat::Exception("QWErroFinalFalta Informar 'RangeStart' ou 'RangeEnd' para Range em " + GetNameCompForm());
  int indice = -1;
  for (int i = 0; i < std::min(tabela_->IndicesDef.Count(), MaxIndices); ++i)
    if (tabela_->IndicesDef[i].getDisplayName() == rangeIndice) indice = i;
  if (indice < 0)
    throw plat::Exception("QWErroFinalIndice='" + rangeIndice + "' n\u00e3o encontrado para Range em " +
                          GetNameCompForm());
  const std::string inicio = chaves().comporChaveBusca(indice, plat::cp1252::fromUtf8(rangeInicio));
  const std::string fim = chaves().comporChaveBusca(indice, plat::cp1252::fromUtf8(rangeFim));
  if (fim < inicio) throw plat::Exception(prefixoErro() + "Range Inv\u00e1lido em " + GetNameCompForm());
  int primeiro = -1, ultimo = -1;
  retornarPosicoesNoIndice(indice, inicio, fim, primeiro, ultimo);
  std::vector<int32_t> vista;
  if (primeiro >= 0) {
    const auto& lista = indices_.lista(indice);
    std::vector<int32_t> trecho(lista.begin() + primeiro, lista.begin() + ultimo + 1);
    if (indice == indiceAtual_) {
      for (int32_t r : trecho)
        if (!excluido(r)) vista.push_back(r);
    } else {
      std::sort(trecho.begin(), trecho.end());
      for (int32_t r : vista_.registros())
        if (std::binary_search(trecho.begin(), trecho.end(), r)) vista.push_back(r);
    }
  }
  vista_.substituir(vista);
}

void QWDataSource::aplicarFiltro() {
  if (!filtrado_ || vista_.registros().empty() || filtroExpr_.empty()) return;
  // Close releases the compiled expression; a filter still switched on is
  // compiled again rather than showing every record.
  if (!expressoes_[tfdFiltro])
    expressoes_[tfdFiltro] = linguagemFiltro().PreparaFiltro(*this, filtroExpr_, opcoesPorTextoPreparadas_[tfdFiltro]);
  filtrarRegistros(false);
}

void QWDataSource::executarOnFiltro() {
  if (OnFiltro && !vista_.registros().empty()) filtrarRegistros(true);
}

void QWDataSource::filtrarRegistros(bool evento) {
  QWExpressaoPreparada* expressao = expressoes_[tfdFiltro].get();
  if (!evento && !expressao) return;
  const int32_t n = quantidadeRegistros();
  const int tam = tamanhoRegistro_;
  const std::size_t posFlag = tabela_->PossuiMarcas ? 1 : 0;
  plat::File memo;
  if (!evento && expressao->usaMemo()) AbreArq(memo, MontaNomeArq(".QM"), true, false);

  std::vector<uint8_t> naVista(static_cast<std::size_t>(n), 0);
  for (int32_t r : vista_.registros())
    if (r >= 0 && r < n) naVista[static_cast<std::size_t>(r)] = 1;
  const std::vector<uint8_t> salvo = bufferRegistro;
  struct Restaura {
    QWDataSource& ds;
    const std::vector<uint8_t>& salvo;
    ~Restaura() { ds.bufferRegistro = salvo; }
  } restaura{*this, salvo};

  std::vector<uint8_t> bloco(static_cast<std::size_t>(getTamanhoBufferLeitura()));
  int32_t primeiro = rangeAtivo && vista_.menor() > 0 ? vista_.menor() : 0;
  for (;;) {
    std::fill(bloco.begin(), bloco.end(), 0);
    int64_t lidos = lerDoArquivo(arquivoDados, static_cast<int64_t>(primeiro) * tam, bloco.data(), bloco.size(),
                                 nomeArquivo, false);
    int registros = static_cast<int>(lidos / tam);
    for (int j = 0; j < registros; ++j) {
      const int32_t r = primeiro + j;
      if (r >= n || !naVista[static_cast<std::size_t>(r)]) continue;
      uint8_t* reg = bloco.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(tam);
      desembaralhar(reg, "Arquivo:");
      if (tabela_->PossuiExcluido && reg[posFlag] == 1) continue;
      if (tabela_->PossuiMarcas && (reg[0] != '*' || reg[tam - 1] != '*')) {
        erroMarcadores_ = true;
        return;
      }
      bool aceita = true;
      if (evento) {
        std::memcpy(bufferRegistro.data(), reg, static_cast<std::size_t>(tam));
        OnFiltro(this, aceita);
      } else {
        aceita = expressao->AplicaFiltro(*this, reg, memo.isOpen() ? &memo : nullptr);
      }
      if (!aceita) naVista[static_cast<std::size_t>(r)] = 0;
    }
    primeiro += registros;
    if (lidos <= 0 || registros == 0 || primeiro > vista_.maior()) break;
  }
  std::vector<int32_t> vista;
  vista.reserve(vista_.registros().size());
  for (int32_t r : vista_.registros())
    if (r >= 0 && r < n && naVista[static_cast<std::size_t>(r)]) vista.push_back(r);
  vista_.substituir(vista);
}

// ---- Navigation -----------------------------------------------------------------

void QWDataSource::MoveBy(TipoMoveBy movimento) { mover(movimento); }

void QWDataSource::mover(std::optional<TipoMoveBy> movimento) {
  if (estado_ == qwInsert && congelarEmEdicao) return;
  const int32_t foraDaVista = atualForaDaVista_ ? registroAtual_ : -1;
  atualForaDaVista_ = false;
  fimDados_ = inicioDados_ = destacado_ = false;
  registroAtual_ = -1;
  try {
    // A key search may have closed a file it opened itself; reopening does not
    // rebuild a view that is still fresh.
    if (Controles || forcarAtualizacao_ || !arquivoDados.isOpen()) abrirParaLeitura();
    const int total = static_cast<int>(vista_.registros().size());
    if (!movimento) {
      // The record found outside the view, read again. The view may have
      // been rebuilt meanwhile: back in it, it is read at its place there;
      // deleted, the position's record is read as by any refresh, and the
      // checks of another user's change see a different record.
      const bool vivo = foraDaVista >= 0 && foraDaVista < quantidadeRegistros() && !excluido(foraDaVista);
      const int posicao = vivo ? posicaoNaVista(foraDaVista) : -1;
      if (posicao >= 0) {
        posicaoAtual_ = posicao;
      } else if (vivo) {
        atualForaDaVista_ = true;
        posicaoAtual_ = std::max(total - 1, 0);  // where navigation resumes
      } else {
        ++posicaoAtual_;
        movimento = tmAnterior;
      }
    }
    if (movimento) switch (*movimento) {
        case tmPrimeiro:
          inicioDados_ = true;
          posicaoAtual_ = 0;
          break;
        case tmAnterior:
          if (posicaoAtual_ <= 0)
            inicioDados_ = true;
          else
            --posicaoAtual_;
          break;
        case tmProximo:
          if (posicaoAtual_ >= total - 1)
            fimDados_ = true;
          else
            ++posicaoAtual_;
          break;
        case tmUltimo:
          posicaoAtual_ = total - 1;
          fimDados_ = true;
          break;
      }
    if (posicaoAtual_ >= total && !atualForaDaVista_) {
      posicaoAtual_ = total - 1;
      fimDados_ = true;
    }
    if (posicaoAtual_ < 0) posicaoAtual_ = 0;
    if (total == 0 && !atualForaDaVista_) fimDados_ = inicioDados_ = true;
    limparBuffer();
    if (BeforeRead) BeforeRead(this);
    if (total > 0 || atualForaDaVista_) {
      registroAtual_ = atualForaDaVista_ ? foraDaVista : vista_.registros()[static_cast<std::size_t>(posicaoAtual_)];
      if (!lerMapeado(registroAtual_))
        lerDoArquivo(arquivoDados, static_cast<int64_t>(registroAtual_) * tamanhoRegistro_, bufferRegistro.data(),
                     bufferRegistro.size(), nomeArquivo, true);
      desembaralhar(bufferRegistro.data(), "Arquivo : ");
      if (destacadoLigado_ && !expressoes_[tfdDestaque] && !destaqueExpr_.empty())
        expressoes_[tfdDestaque] =
            linguagemFiltro().PreparaFiltro(*this, destaqueExpr_, opcoesPorTextoPreparadas_[tfdDestaque]);
      if (destacadoLigado_ && expressoes_[tfdDestaque]) {
        QWExpressaoPreparada& e = *expressoes_[tfdDestaque];
        plat::File memo;
        if (e.usaMemo()) AbreArq(memo, MontaNomeArq(".QM"), true, false);
        if (e.AplicaFiltro(*this, bufferRegistro.data(), memo.isOpen() ? &memo : nullptr)) destacado_ = true;
      }
      if (OnDestaque) {
        bool aceita = true;
        OnDestaque(this, aceita);
        if (!aceita) destacado_ = true;
      }
    }
    CloseInterno();
    if (AfterRead) AfterRead(this);
    if (ganchoDepoisLer) ganchoDepoisLer(this);
    verificarMarcas(bufferRegistro.data(), registroAtual_);
    // Edit's re-read pushes the values itself, sparing the control typed into.
    if (formularioDono && !atualizandoInsercao && !semAtualizarControles && !leituraSilenciosa_) {
      valorControles = QWVariant();
      Atualiza_Componentes(std::string(), valorControles);
      FocaPrimeiroControle(std::string(), 0);
    }
  } catch (const std::exception& e) {
    CloseInterno();
    throw plat::Exception(std::string("Erro on MoveBy. ") + e.what());
  }
}

QWDataSource::LeituraGuardada QWDataSource::GuardarLeitura() const {
  return {posicaoAtual_, registroAtual_, bufferRegistro, destacado_, fimDados_, inicioDados_, atualForaDaVista_};
}

void QWDataSource::RestaurarLeitura(const LeituraGuardada& l) {
  posicaoAtual_ = l.posicao;
  registroAtual_ = l.registro;
  if (l.buffer.size() == bufferRegistro.size()) bufferRegistro = l.buffer;
  destacado_ = l.destacado;
  fimDados_ = l.fim;
  inicioDados_ = l.inicio;
  atualForaDaVista_ = l.foraDaVista;
}

void QWDataSource::Refresh(bool forcar) {
  if (forcar) forcarAtualizacaoRegistros();
  if (estado_ == qwInsert && congelarEmEdicao) return;
  if (atualForaDaVista_) {
    mover(std::nullopt);
    return;
  }
  ++posicaoAtual_;
  Prior();
}

int32_t QWDataSource::PosReg() const {
  if ((estado_ == qwBrowse || estado_ == qwEdit || estado_ == qwDelete) && registroAtual_ >= 0) return registroAtual_;
  throw plat::Exception("QWErroFinal'PosReg' somente deve ser utilizado com 'State=qwEdit ou qwBrowse'");
}

namespace {
template <typename F>
int64_t contar(QWDataSource& ds, F&& f) {
  try {
    int64_t n = f();
    ds.CloseInterno();
    return n;
  } catch (...) {
    ds.CloseInterno();
    throw;
  }
}
}  // namespace

int64_t QWDataSource::CountReg() {
  return contar(*this, [&] {
    abrirParaLeitura();
    return static_cast<int64_t>(vista_.registros().size());
  });
}

int64_t QWDataSource::CountRegTotal() {
  return contar(*this, [&] {
    abrirParaLeitura();
    return static_cast<int64_t>(quantidadeRegistros());
  });
}

int64_t QWDataSource::CountRegExcluidos() {
  return contar(*this, [&] {
    abrirParaLeitura();
    return static_cast<int64_t>(listaExcluidos_.size());
  });
}

void QWDataSource::salvarPosicoesAtivas(const std::string& arquivo) const {
  std::string texto;
  for (int32_t r : vista_.registros()) texto += std::to_string(r) + "\r\n";
  plat::createEmptyFile(arquivo);
  plat::File f;
  if (f.open(arquivo, plat::FileAccess::ReadWrite, plat::FileShare::DenyWrite) != plat::OpenStatus::Ok ||
      !f.truncate(0) || f.writeAt(texto.data(), texto.size(), 0) != static_cast<int64_t>(texto.size()))
    throw plat::Exception("QWErroFinalErro de Grava\u00e7\u00e3o em Disco: " + arquivo);
}
