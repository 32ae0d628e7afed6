// Index files and key search. An index is an array of record numbers in key
// order; keys are never stored, so every comparison reads the probed record
// and composes its key (QWDataSourceChaves.cpp). Every binary search here
// steps by proximaPosicaoRange, which turns the last few candidates into a
// forward scan: the desktop programs place and find equal keys by the same
// rule, so the arrays stay byte-identical to theirs.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>
#include <span>
#include <utility>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/FlagRestore.h"
#include "platform/base/LittleEndian.h"
#include "platform/base/PathText.h"
#include "platform/base/UiHooks.h"
#include "platform/files/FileNames.h"
#include "platform/files/Retry.h"
#include "qwvcl/recordengine/ChavesSondadas.h"
#include "qwvcl/recordengine/MedidorReindexacao.h"
#include "qwvcl/recordengine/QWDataSource.h"

// The arrays are written and read as they lie in memory: the hosts we build
// for are little-endian, like the files.
static_assert(std::endian::native == std::endian::little);

std::string QWDataSource::comporChave(int indice) const {
  std::string chave;
  chaves().comporChaveEm(indice, bufferRegistro, chave);
  return chave;
}

std::string QWDataSource::getPrimeiroCampoIndiceAtual() const {
  if (!tabela_ || indiceAtual_ < 0 || indiceAtual_ >= tabela_->IndicesDef.Count()) return {};
  const std::string& campos = tabela_->IndicesDef[indiceAtual_].getCampos();
  return campos.substr(0, campos.find(';'));
}

void QWDataSource::lerRegistro(int32_t registro, int indice) {
  int64_t lidos = 0;
  if (lerMapeado(registro)) {
    lidos = static_cast<int64_t>(bufferRegistro.size());
  } else {
    std::fill(bufferRegistro.begin(), bufferRegistro.end(), 0);
    if (registro >= 0 && arquivoDados.isOpen())
      lidos = lerDoArquivo(arquivoDados, static_cast<int64_t>(registro) * tamanhoRegistro_, bufferRegistro.data(),
                           bufferRegistro.size(), nomeArquivo, false);
  }
  if (lidos <= 0) {
    chaveLida.clear();
    throw plat::Exception("Erro em Banco de Dados.Reindexe '" + tabela_->NomeOpcao + "'.");
  }
  desembaralhar(bufferRegistro.data(), "Arquivo:");
  verificarMarcas(bufferRegistro.data(), registro);
  chaves().comporChaveEm(indice, bufferRegistro, chaveLida);
}

namespace {

// Whether the open index file `f`, `tamanho` bytes long, holds `lista` byte
// for byte.
bool igualAoArquivo(plat::File& f, const std::vector<int32_t>& lista, int64_t tamanho) {
  if (tamanho <= 0 || static_cast<std::size_t>(tamanho / 4) != lista.size()) return false;
  // A block at a time through one buffer per thread, small enough to stay
  // in the caches while the file passes through it.
  constexpr std::size_t kBloco = 256 * 1024;
  thread_local std::vector<uint8_t> bloco;
  bloco.resize(kBloco);
  const auto* esperado = reinterpret_cast<const uint8_t*>(lista.data());
  for (int64_t pos = 0; pos < tamanho;) {
    const auto n = static_cast<std::size_t>(std::min<int64_t>(kBloco, tamanho - pos));
    if (f.readAt(bloco.data(), n, pos) != static_cast<int64_t>(n) || std::memcmp(bloco.data(), esperado + pos, n) != 0)
      return false;
    pos += static_cast<int64_t>(n);
  }
  return true;
}

}  // namespace

void QWDataSource::lerChaveSonda(int32_t registro, int indice) {
  // A scrambled record, or one with broken marks, goes the long way, which
  // unscrambles it or raises the marks' error.
  const uint8_t* p = registroMapeado(registro);
  const std::size_t n = static_cast<std::size_t>(tamanhoRegistro_);
  if (!p && !Controles && registro >= 0 && n > 0 && arquivoDados.isOpen()) {
    // Not mapped yet: read aside, so that the record buffer stays as the
    // mapping would leave it.
    sonda_.resize(n);
    if (arquivoDados.readAt(sonda_.data(), n, static_cast<int64_t>(registro) * tamanhoRegistro_) ==
        static_cast<int64_t>(n))
      p = sonda_.data();
  }
  if (p && n >= 4 && p[0] == '*' && (!tabela_->PossuiMarcas || p[n - 1] == '*'))
    chaves().comporChaveEm(indice, std::span<const uint8_t>(p, n), chaveLida);
  else
    lerRegistro(registro, indice);
}

bool QWDataSource::carregarIndices() {
  if (carregandoIndices_ || semPerguntas || !tabela_) return false;
  // Just rebuilt for a reader that could not write them: as built.
  if (std::exchange(indicesEmMemoria_, false)) return true;
  QWDefIndices& defs = tabela_->IndicesDef;
  const int total = std::min(defs.Count(), MaxIndices);
  for (int i = 0; i < total; ++i) indices_.arquivo(i) = MontaNomeArq(defs[i].getExtensaoIndice());
  if (tamanhoArquivo == 0) {
    indices_.limpar();
    return true;
  }
  // The key index: the last one named after the key field or "CCAuto".
  const auto ehChave = [&](const QWDefineIndices& def) {
    const std::string nome = def.getDisplayName();
    return nome == tabela_->getCampoChave() || nome == "CCAuto";
  };
  bool reindexou = false;
  for (;;) {
    indiceChave_ = -1;
    indices_.iniciarCarga();
    bool refazer = false;
    for (int i = 0; i < total && !refazer; ++i) {
      const QWDefineIndices& def = defs[i];
      if (ehChave(def)) indiceChave_ = i;
      if (!def.getPermanente()) continue;
      if (def.getCampos().empty())
        throw plat::Exception("QWErroFinalFalta informar 'Campos' em \u00edndice da tabela '" + tabela_->NomeOpcao +
                              "'.");
      const std::string& nome = indices_.arquivo(i);
      if (!plat::fileExists(nome)) {
        refazer = true;
        break;
      }
      plat::File f;
      AbreArq(f, nome, true, false);
      int64_t tamanho = f.size();
      if (tamanho < 0 || tamanho % 4 != 0)
        throw plat::Exception("QWErroFinalArquivo de \u00cdndice '" + nome + "' inv\u00e1lido.");
      // An index lists each live record once: one longer than the records
      // is no index of this file, and is rebuilt without being read (a
      // damaged one may be gigabytes long).
      if (tamanho / 4 > quantidadeRegistros()) {
        refazer = true;
        break;
      }
      // The file as the array held, byte for byte (a run's reopen of a table
      // nobody wrote since): it stays, and no array of the index's size is
      // written, which would push out of the caches what the searches after
      // the open use.
      if (igualAoArquivo(f, indices_.lista(i), tamanho)) {
        indices_.manter(i);
        continue;
      }
      // Read beside the array it replaces, which a load that only met
      // appended records compares it with.
      auto& lista = indices_.reserva(i);
      VistaRegistros::reservarFolga(lista, static_cast<std::size_t>(tamanho / 4));
      lista.resize(static_cast<std::size_t>(tamanho / 4));
      if (tamanho > 0) lerDoArquivo(f, 0, lista.data(), static_cast<std::size_t>(tamanho), nome, true);
    }
    if (!refazer) break;
    if (reindexou) throw plat::Exception("QWErroFinalReindexe a tabela '" + tabela_->NomeOpcao + "'.");
    // One rebuild per load, without questions and without asking for the
    // folder alone: the view is being built for a reader.
    {
      plat::FlagRestore carregando(carregandoIndices_, true);
      plat::FlagRestore quieto(semPerguntas, true);
      ReindexaBD(false, false);
    }
    reindexou = true;
    indices_.iniciarCarga();
    if (indicesEmMemoria_) break;
  }
  if (std::exchange(indicesEmMemoria_, false)) {
    // The pass that found a file missing stopped there.
    indiceChave_ = -1;
    for (int i = 0; i < total; ++i)
      if (ehChave(defs[i])) indiceChave_ = i;
  } else {
    for (int i = 0; i < total; ++i)
      if (defs[i].getPermanente()) indices_.adotarReserva(i);
  }
  if (indiceChave_ < 0 && defs.Count() < MaxIndices) {
    // No index is named after the key field: an automatic one in memory, kept
    // in the table for its life.
    const std::string nome = tabela_->getCampoChave().empty() ? "CCAuto" : tabela_->getCampoChave();
    QWDefineIndices& automatico = defs.Add();
    automatico.setNome(nome).setCampos(nome).setChave(true).setPermanente(false);
    defs.atualizarIndices();
    indiceChave_ = defs.Count() - 1;
    indices_.arquivo(indiceChave_) = MontaNomeArq(automatico.getExtensaoIndice());
  }
  if (indiceAtual_ < 0 && !indiceNome_.empty()) indiceAtual_ = defs.getPosicaoIndice(indiceNome_);
  if (indiceAtual_ < 0 && indiceChave_ >= 0) {
    indiceNome_ = defs[indiceChave_].getDisplayName();
    indiceAtual_ = indiceChave_;
  }
  return true;
}

std::string QWDataSource::assinaturaIndices() const {
  const QWDefIndices& defs = tabela_->IndicesDef;
  std::string assinatura = tabela_->getCampoChave();
  for (int i = 0; i < std::min(defs.Count(), MaxIndices); ++i) {
    if (!defs[i].getPermanente()) continue;
    assinatura += '\x1e';
    assinatura += std::to_string(i);
    assinatura += '\x1f';
    assinatura += defs[i].getExtensaoIndice();
    assinatura += '\x1f';
    assinatura += defs[i].getCampos();
  }
  return assinatura;
}

void QWDataSource::retomarCarga(uint64_t inode, const std::string& assinatura) {
  std::optional<CargaGuardada> carga = CargasGuardadas::retirar(nomeArquivo, inode, assinatura);
  if (!carga) return;
  indices_.trocarListas(carga->indices);
  listaExcluidos_ = std::move(carga->excluidos);
  vista_.trocarMemoria(carga->vista);
  carga_ = std::move(carga->identidade);
  cargaExata_ = true;
  // The mapping, while it is of the file open now and no longer than it.
  if (!carga->mapa.mapeado() || carga->mapa.serve(arquivoDados, inode)) mapa_ = std::move(carga->mapa);
  for (std::size_t i = 0; i < guias_.size(); ++i) guias_[i] = carga->guias[i].lock();
}

void QWDataSource::guardarCarga() {
  if (!cargaExata_ || carga_.arquivo.empty()) return;
  cargaExata_ = false;
  CargaGuardada carga;
  carga.identidade = carga_;
  carga.indices.trocarListas(indices_);
  carga.excluidos = std::move(listaExcluidos_);
  listaExcluidos_.clear();
  vista_.trocarMemoria(carga.vista);
  carga.mapa = std::move(mapa_);
  mapa_.esquecer();
  for (std::size_t i = 0; i < guias_.size(); ++i) carga.guias[i] = std::exchange(guias_[i], nullptr);
  CargasGuardadas::guardar(std::move(carga));
}

bool QWDataSource::buscarUsandoIndice(const std::string& nomeIndice, const std::string& busca, bool proximo,
                                      int32_t& registro) {
  int indice = -1;
  for (int i = 0; i < std::min(tabela_->IndicesDef.Count(), MaxIndices); ++i)
    if (tabela_->IndicesDef[i].getDisplayName() == nomeIndice) indice = i;
  if (indice < 0)
    throw plat::Exception("QWErroFinalIndice '" + nomeIndice + "' n\u00e3o encontrado em '" + tabela_->Name() + "'.");
  const std::string chave = chaves().comporChaveBusca(indice, busca);
  ChavesSondadas::Tabela* guia = Controles ? nullptr : guiaDe(indice);
  std::vector<std::pair<int32_t, std::string_view>> guiadas;
  bool afresco = false;
  int limite = 0;
  bool achou = sondarIndice(indice, chave, guia, guiadas, afresco, registro, limite);
  if (!achou && !afresco && !guiadas.empty()) {
    // Nothing found on a path kept keys chose: each of those records is read
    // again, and the miss (and where it closed) stands only if none has
    // changed.
    bool mudou = false;
    for (const auto& [r, guardada] : guiadas) {
      lerChaveSonda(r, indice);
      if (chaveLida != guardada) {
        guia->guardar(r, chaveLida);
        mudou = true;
      }
    }
    if (mudou) {
      guiadas.clear();
      achou = sondarIndice(indice, chave, nullptr, guiadas, afresco, registro, limite);
    }
  }
  if (!proximo) return achou;
  // The nearest record: the first of the view at or after the key in this
  // index's order. The index may list records the view leaves out (deleted,
  // out of the range or the filter, when it is not the view's order), which
  // are stepped over.
  const std::vector<int32_t>& lista = indices_.lista(indice);
  registro = -1;
  // Where the view is this index as it stands, the place is the view's.
  if (static_cast<std::size_t>(limite) < lista.size()) vista_.anotar(limite, lista[static_cast<std::size_t>(limite)]);
  for (auto p = static_cast<std::size_t>(limite); p < lista.size(); ++p) {
    if (posicaoNaVista(lista[p]) < 0) continue;
    registro = lista[p];
    if (!achou || p == static_cast<std::size_t>(limite)) return achou;
    // The record with the key is not in the view: another of the view may
    // still have it.
    lerChaveSonda(registro, indice);
    return chaveLida == chave;
  }
  return false;
}

ChavesSondadas::Tabela* QWDataSource::guiaDe(int indice) {
  std::shared_ptr<ChavesSondadas::Tabela>& guia = guias_[static_cast<std::size_t>(indice)];
  if (!guia || !guia->serve(carimboVista_.nome, carimboVista_.inode, carimboVista_.mtime, carimboVista_.tamanho, indice))
    guia = ChavesSondadas::obter(
        {carimboVista_.nome, carimboVista_.inode, carimboVista_.mtime, carimboVista_.tamanho, indice});
  return guia.get();
}

bool QWDataSource::sondarIndice(int indice, const std::string& chave, ChavesSondadas::Tabela* guia,
                                std::vector<std::pair<int32_t, std::string_view>>& guiadas, bool& afresco, int32_t& registro,
                                int& limite) {
  // Probes read records only; nothing changes the array meanwhile, so no copy.
  const std::vector<int32_t>& lista = indices_.lista(indice);
  // The positions this search read from the file, with their keys: the one
  // before the record found is most often among them (the probe that moved
  // the lower bound, or the step before in the closing scan), and needs no
  // second read.
  std::vector<std::pair<int, std::string>> lidas;
  // Under the size the allocator would first tidy its freed blocks for,
  // which a search right after an open (that freed large arrays) pays.
  lidas.reserve(16);
  guiadas.reserve(kNiveisGuiados);
  int baixo = 0, alto = static_cast<int>(lista.size()) - 1;
  int sonda = alto / 2;
  for (int nivel = 0; baixo <= sonda && sonda <= alto; ++nivel) {
    const int32_t r = lista[static_cast<std::size_t>(sonda)];
    const bool topo = guia && nivel < kNiveisGuiados;
    // A kept key is compared where it is kept, never copied.
    const std::string_view guardada = topo ? guia->buscar(r) : std::string_view();
    if (!guardada.data()) {
      lerChaveSonda(r, indice);
      if (topo) guia->guardar(r, chaveLida);
      lidas.emplace_back(sonda, chaveLida);
    }
    const std::string_view lida = guardada.data() ? guardada : std::string_view(chaveLida);
    const bool igual = lida == chave;
    if (igual && guardada.data()) {
      // A kept key is never the answer: the record is read.
      lerChaveSonda(r, indice);
      if (chaveLida != chave) {
        // Changed since it was kept: the search starts over from the file.
        guia->guardar(r, chaveLida);
        afresco = true;
        guiadas.clear();
        return sondarIndice(indice, chave, nullptr, guiadas, afresco, registro, limite);
      }
    }
    if (igual) {
      int primeiro = sonda;
      while (primeiro > 0) {
        const auto lida =
            std::find_if(lidas.begin(), lidas.end(), [&](const auto& l) { return l.first == primeiro - 1; });
        if (lida != lidas.end())
          chaveLida = lida->second;
        else
          lerChaveSonda(lista[static_cast<std::size_t>(primeiro - 1)], indice);
        if (chaveLida != chave) break;
        --primeiro;
      }
      registro = lista[static_cast<std::size_t>(primeiro)];
      limite = primeiro;
      // Where the view is this index as it stands, the place found is the
      // view's: the first search after an open need not look through it.
      vista_.anotar(primeiro, registro);
      return true;
    }
    if (guardada.data()) guiadas.emplace_back(r, guardada);
    if (lida < chave)
      baixo = sonda + 1;
    else
      alto = sonda - 1;
    sonda = proximaPosicaoRange(baixo, alto);
  }
  // Every entry before `baixo` has a smaller key and every one from it on a
  // greater one: where the key would go.
  limite = baixo;
  return false;
}

void QWDataSource::retornarPosicoesNoIndice(int indice, const std::string& chaveInicio, const std::string& chaveFim,
                                            int& primeiro, int& ultimo) {
  primeiro = ultimo = -1;
  // Probes read records only; nothing changes the array meanwhile, so no copy.
  const std::vector<int32_t>& lista = indices_.lista(indice);
  const int n = static_cast<int>(lista.size());
  int baixo = 0, alto = n - 1, sonda = alto / 2, anterior = -1;
  bool dentro = false;
  while (sonda >= 0 && sonda < n && sonda != anterior) {
    lerChaveSonda(lista[static_cast<std::size_t>(sonda)], indice);
    if (!(chaveLida < chaveInicio) && !(chaveLida > chaveFim)) {
      dentro = true;
      break;
    }
    if (chaveLida < chaveInicio)
      baixo = sonda + 1;
    else
      alto = sonda - 1;
    if (baixo < 0 || baixo >= n || alto < 0 || alto >= n) break;
    anterior = sonda;
    sonda = proximaPosicaoRange(baixo, alto);
  }
  if (!dentro) return;
  primeiro = ultimo = sonda;
  for (int p = sonda - 1; p >= 0; --p) {
    lerChaveSonda(lista[static_cast<std::size_t>(p)], indice);
    if (chaveLida < chaveInicio) break;
    primeiro = p;
  }
  for (int p = sonda + 1; p < n; ++p) {
    lerChaveSonda(lista[static_cast<std::size_t>(p)], indice);
    if (chaveLida > chaveFim) break;
    ultimo = p;
  }
}

void QWDataSource::incluirNoIndice(int32_t registro) {
  const std::vector<uint8_t> gravado = bufferRegistro;
  struct Restaura {
    QWDataSource& ds;
    const std::vector<uint8_t>& img;
    ~Restaura() { ds.bufferRegistro = img; }
  } restaura{*this, gravado};
  const int total = std::min(tabela_->IndicesDef.Count(), MaxIndices);
  for (int i = 0; i < total; ++i) {
    if (!chaveAlterada[static_cast<std::size_t>(i)]) continue;
    const auto& lista = indices_.lista(i);
    std::size_t posicao = lista.size();
    // The automatic key index is file order of the live records: a record
    // appended past the last one listed goes to the end whatever its key
    // (a search placing it elsewhere makes the view rebuild it in file
    // order), so its probes would be reads for nothing.
    const bool acrescimoNoFimDaChave =
        i == indiceChave_ && !tabela_->IndicesDef[i].getPermanente() && !lista.empty() && registro > lista.back();
    if (!lista.empty() && !acrescimoNoFimDaChave) {
      bufferRegistro = gravado;
      const std::string chave = comporChave(i);
      const int ultimaPosicao = static_cast<int>(lista.size()) - 1;
      int baixo = 0, alto = ultimaPosicao, sonda = alto / 2, anterior = -1;
      for (;;) {
        lerChaveSonda(lista[static_cast<std::size_t>(sonda)], i);
        // Before the first equal key a probe meets: not after all equal ones.
        if (chaveLida == chave || sonda == anterior) {
          posicao = static_cast<std::size_t>(sonda);
          break;
        }
        anterior = sonda;
        if (chaveLida > chave) {
          alto = sonda - 1;
          if (sonda == 0) {
            posicao = 0;
            break;
          }
        } else {
          baixo = sonda + 1;
          if (sonda == ultimaPosicao) {
            posicao = lista.size();
            break;
          }
        }
        sonda = proximaPosicaoRange(baixo, alto);
      }
    }
    indices_.incluir(i, posicao, registro);
    salvarIndiceEmArquivo(i, posicao, lista.size() - 1);
  }
}

void QWDataSource::excluirDoIndice(int32_t registro) {
  indices_.iniciarGravacao();
  const int total = std::min(tabela_->IndicesDef.Count(), MaxIndices);
  for (int i = 0; i < total; ++i) {
    if (!chaveAlterada[static_cast<std::size_t>(i)]) continue;
    const auto retirado = indices_.retirar(i, registro);
    if (retirado) salvarIndiceEmArquivo(i, retirado->first, retirado->second);
  }
}

void QWDataSource::retirarDosIndices(int32_t registro, bool editando) {
  const int total = std::min(tabela_->IndicesDef.Count(), MaxIndices);
  for (int i = 0; i < total; ++i)
    chaveAlterada[static_cast<std::size_t>(i)] =
        !editando || comporChave(i) != chavesAnteriores[static_cast<std::size_t>(i)];
  suspenderCarga();
  indices_.iniciarGravacao();
  if (editando) excluirDoIndice(registro);
}

void QWDataSource::salvarIndiceEmArquivo(int indice, std::size_t desde, std::size_t antes) {
  if (indice < 0 || indice >= tabela_->IndicesDef.Count() || !tabela_->IndicesDef[indice].getPermanente()) return;
  std::string& nome = indices_.arquivo(indice);
  if (nome.empty()) nome = MontaNomeArq(tabela_->IndicesDef[indice].getExtensaoIndice());
  gravarArquivo(nome, 100, "", [&](plat::File& f) { return indices_.gravar(f, indice, desde, antes); });
}

// ---- Key search ---------------------------------------------------------------

bool QWDataSource::BuscaKeyBD(const std::string& nomeIndice, const std::string& busca, bool posicionar,
                              bool foraDaVista) {
  return BuscaKeyBD(nomeIndice, busca, posicionar, false, foraDaVista);
}

bool QWDataSource::BuscaKeyBD(const std::string& nomeIndice, const std::string& buscaUtf8, bool posicionar,
                              bool proximo, bool foraDaVista) {
  exigirTabela();
  if (proximo) foraDaVista = false;
  if (nomeIndice.empty() && tabela_->getCampoChave().empty())
    throw plat::Exception("QWErroFinalIndice n\u00e3o informado para busca de chave em indice. '" + tabela_->Name() +
                          "'");
  const std::string busca = plat::cp1252::fromUtf8(buscaUtf8);
  const bool estavaAberto = arquivoDados.isOpen();
  const std::vector<uint8_t> copia = bufferRegistro;
  registroEncontrado = -10;
  try {
    bool achou = false;
    int32_t registro = -1;
    {
      // The search reads with the files kept open, even in controls mode.
      // The open that opened them has just looked at the data file and built
      // the view from what it saw: the first search after it, with nothing
      // between, takes that look as its own; every other one looks again.
      const bool olhado = std::exchange(carimboDaAbertura_, false) && !Controles && estavaAberto &&
                          !forcarAtualizacao_ && !primeiraCarga_;
      plat::FlagRestore semControles(Controles, false);
      if (!olhado) abrirParaLeitura();
      if (nomeIndice.empty()) {
        // The key field holds the record number + 1, with check digits when
        // the table has them.
        const int campo = tabela_->CodCampoTabela(tabela_->getCampoChave());
        const QWDefineCampos& def = tabela_->CamposDef[campo];
        const std::string t = chaves().GVBuscaBD(0, busca.empty() ? std::string("0") : busca, def.getTipo(), campo);
        const long long c = std::atoll(t.c_str());
        const int digitos = tabela_->getCampoChaveDigitos();
        long long n = digitos == 2 ? c / 100 - 1 : digitos != 0 ? c / 10 - 1 : c - 1;
        auto valorChave = [&] {
          const uint8_t* p = bufferRegistro.data() + def.Offset;
          return static_cast<long long>(def.getTipo() == qwCodigoAutoInc ? plat::readLE<uint16_t>(p)
                                                                         : plat::readLE<int32_t>(p));
        };
        const int32_t total = quantidadeRegistros();
        if (n >= 0 && n < total) {
          lerRegistro(static_cast<int32_t>(n), -1);
          if (valorChave() == c) {
            achou = true;
            registro = static_cast<int32_t>(n);
          }
        }
        if (!achou && proximo && !vista_.registros().empty()) {
          if (n < 0) n = 0;
          if (n < total) {
            lerRegistro(static_cast<int32_t>(n), -1);
            if (valorChave() < c) ++n;
          }
          int32_t acima = -1, abaixo = -1;
          for (int32_t r : vista_.registros()) {
            if (r == n) {
              acima = r;
              break;
            }
            if (r > n && (acima < 0 || r < acima)) acima = r;
            if (r < n && r > abaixo) abaixo = r;
          }
          registro = acima >= 0 ? acima : abaixo >= 0 ? abaixo : 0;
        }
      } else {
        achou = buscarUsandoIndice(nomeIndice, busca, proximo, registro);
      }
    }
    // An index not rewritten after a delete may still list the record; the
    // deleted list has the last word, as for the view.
    if (achou && excluido(registro)) achou = false;
    const int posicao = registro >= 0 ? posicaoNaVista(registro) : -1;
    if (achou && !foraDaVista && posicao < 0) achou = false;
    if (achou) registroEncontrado = registro;
    if ((posicionar && achou) || proximo) {
      posicaoAtual_ = posicao >= 0 ? posicao : static_cast<int>(vista_.registros().size()) - 1;
      // A record found outside the view is the current one all the same: an
      // edit, post or delete that follows acts on it, not on the view's last
      // record, where the position waits for the next step.
      atualForaDaVista_ = achou && posicao < 0;
      if (atualForaDaVista_) registroAtual_ = registro;
      Refresh(false);
    } else {
      bufferRegistro = copia;
    }
    if (!estavaAberto) arquivoDados.close();
    return achou;
  } catch (const std::exception& e) {
    if (bufferRegistro.size() == copia.size()) bufferRegistro = copia;
    if (!estavaAberto) arquivoDados.close();
    throw plat::Exception(std::string("Erro on BuscaKeyBD. ") + e.what());
  }
}

bool QWDataSource::BuscaKeyBDEdit(const std::string& nomeIndice, const std::string& busca, bool posicionar,
                                  int32_t registro, bool foraDaVista) {
  registroEncontrado = -10;
  bool achou = BuscaKeyBD(nomeIndice, busca, posicionar, foraDaVista);
  return achou && registroEncontrado != registro;
}

bool QWDataSource::BuscaProxBD(const std::string& nomeIndice, const std::string& busca, bool foraDaVista) {
  return BuscaKeyBD(nomeIndice, busca, true, true, foraDaVista);
}

// ---- Rebuild ----------------------------------------------------------------------

namespace {

// Function-local: nothing is made before main.
struct GanchoMedidor {
  std::mutex mutex;
  FabricaMedidorReindexacao fabrica;
};

GanchoMedidor& ganchoMedidor() {
  static GanchoMedidor g;
  return g;
}

}  // namespace

void setFabricaMedidorReindexacao(FabricaMedidorReindexacao fabrica) {
  std::lock_guard lock(ganchoMedidor().mutex);
  ganchoMedidor().fabrica = std::move(fabrica);
}

std::unique_ptr<MedidorReindexacao> iniciarMedidorReindexacao(const InicioReindexacao& inicio) {
  FabricaMedidorReindexacao fabrica;
  {
    std::lock_guard lock(ganchoMedidor().mutex);
    fabrica = ganchoMedidor().fabrica;
  }
  return fabrica ? fabrica(inicio) : nullptr;
}

void QWDataSource::ReindexaBD(bool confirmar, bool exclusividade) {
  if (!tabela_ || tabela_->IndicesDef.Count() == 0) return;
  // A rebuild rewrites every index file by the definition's numbers: through
  // an unconfirmed definition it could overwrite another index of the
  // desktop programs, so it is a write like any other.
  tabela_->exigirGravacao();
  QWDefIndices& defs = tabela_->IndicesDef;
  int definidos = 0;
  for (int i = 0; i < defs.Count(); ++i)
    if (i != indiceChave_ || defs[i].getPermanente()) ++definidos;
  if (definidos > 20)
    throw plat::Exception("QWErroFinalExcedeu quantidade de \u00edndices permitidos: '" + tabela_->Name() + "'");
  const std::string nomeDados = MontaNomeArq(".QD");
  if (!plat::fileExists(nomeDados)) {
    for (int i = 0; i < defs.Count(); ++i)
      if (defs[i].getPermanente()) plat::removeFile(MontaNomeArq(defs[i].getExtensaoIndice()));
    plat::removeFile(MontaNomeArq(".QE"));
    plat::removeFile(MontaNomeArq(".QM"));
    return;
  }
  if (!tabela_->PermiteAlteracao)
    throw plat::Exception("Configura\u00e7\u00e3o de acesso n\u00e3o permite altera\u00e7\u00e3o em '" +
                          tabela_->NomeOpcao + "'");

  int exclusivo = 0;
  if (exclusividade) {
    TiposDiretoriosDS tipo = DiretorioTipo;
    std::string explicito = DiretorioTipo == tdsExplicito ? GetDiretorio() : std::string();
    if (tipo == tdsTabela) {
      switch (tabela_->DiretorioTipo) {
        case tdExplicito:
          tipo = tdsExplicito;
          explicito = tabela_->getDiretorio();
          break;
        case tdPrincipal: tipo = tdsPrincipal; break;
        case tdSecundario: tipo = tdsSecundario; break;
        case tdSecundarioMovel: tipo = tdsSecundarioMovel; break;
        case tdDadosGerais: tipo = tdsDadosGerais; break;
      }
    }
    {
      plat::FlagRestore pasta(vg.DiretorioExplicito, tipo == tdsExplicito ? explicito : vg.DiretorioExplicito);
      exclusivo = vg.RequerExclusividade(tipo, false, false);
    }
    if (exclusivo == -1) throw plat::Exception("Arquivo n\u00e3o pode ser aberto com Exclusividade");
  }
  struct Libera {
    int h;
    ~Libera() { vg.LimpaExclusividade(h); }
  } libera{exclusivo};

  if (confirmar && !semPerguntas) {
    plat::ui::MessageRequest pergunta;
    pergunta.title = "Mensagem";
    pergunta.text = "ATEN\u00c7\u00c3O: Confirma Reindexa\u00e7\u00e3o " + tabela_->NomeOpcao + "?";
    pergunta.icon = plat::ui::Icon::Question;
    pergunta.buttons = plat::ui::Yes | plat::ui::No;
    pergunta.defaultButton = plat::ui::No;
    if (plat::ui::showMessage(pergunta) != plat::ui::Yes) return;
  }

  const bool estavaAberto = arquivoDados.isOpen();
  // A data file this data source holds for writing stays held: the rebuild
  // reads and writes under that hold, and no other program's write can fall
  // between the reading of the records and the writing of the indexes.
  const bool usarAberto = estavaAberto && !arquivoDados.readOnly() && nomeArquivo == nomeDados;
  if (!usarAberto) arquivoDados.close();
  if (tamanhoRegistro_ == 0) tamanhoRegistro_ = tabela_->getTamanhoRegistro();
  if (bufferRegistro.empty()) {
    bufferRegistro.assign(static_cast<std::size_t>(tamanhoRegistro_), 0);
    imagemAnterior = bufferRegistro;
  }
  const std::vector<uint8_t> salvo = bufferRegistro;
  const std::string nomeAntes = nomeArquivo;
  nomeArquivo = nomeDados;
  struct Fim {
    QWDataSource& ds;
    bool reabrir;
    const std::vector<uint8_t>& salvo;
    std::string nomeAntes;
    ~Fim() {
      ds.getTabela()->Reindexando = false;
      ds.bufferRegistro = salvo;
      ds.nomeArquivo = nomeAntes;
      ++ds.reindexacoes;
      if (reabrir && !ds.arquivoDados.isOpen()) {
        try {
          ds.AbreArq(ds.arquivoDados, ds.nomeArquivo, ds.somenteLeitura(), false);
        } catch (...) {
          // The next access reopens and reports.
          ds.forcarAtualizacaoRegistros();
        }
      }
    }
  } fim{*this, estavaAberto, salvo, nomeAntes};
  tabela_->Reindexando = true;

  tabela_->CamposDef.setAtualizarCampos(true);
  tabela_->CamposDef.atualizarCampos();
  defs.setAtualizarIndices(true);
  defs.atualizarIndices();
  const int total = std::min(defs.Count(), MaxIndices);
  // Held until every file is written; released before Fim reopens ours.
  plat::File propria;
  if (!usarAberto) AbreArq(propria, nomeDados, false, false);
  plat::File& dados = usarAberto ? arquivoDados : propria;
  // Numbered in 32 bits like every record: a longer file is refused as the
  // open refuses it, before a pass over it and with the indexes kept.
  if (dados.size() / tamanhoRegistro_ > std::numeric_limits<int32_t>::max())
    throw plat::Exception("QWErroFinalArquivo '" + nomeDados + "' inv\u00e1lido");
  // The permanent index files stay until each one's replacement is whole:
  // a rebuild that fails (a full disk) leaves the old ones, which the next
  // open checks again.
  for (int i = 0; i < total; ++i)
    if (!defs[i].getPermanente()) plat::removeFile(MontaNomeArq(defs[i].getExtensaoIndice()));

  // A reader's view is built even where the files cannot be written: the
  // arrays stay in memory for this load, and a later open writes them.
  const bool leitor = somenteLeitura_ && carregandoIndices_;
  bool soEmMemoria = false;
  const auto gravarOuGuardar = [&](const std::function<void()>& gravar) {
    try {
      gravar();
    } catch (const plat::Exception&) {
      if (!leitor) throw;
      soEmMemoria = true;
    }
  };

  std::vector<std::vector<std::pair<std::string, int32_t>>> listas(static_cast<std::size_t>(total));
  int permanentes = 0;
  for (int i = 0; i < total; ++i)
    if (defs[i].getPermanente()) ++permanentes;
  // One step per key composed; a deleted record takes its keys' steps at
  // once, so the gauge ends full. Declared after the data file's hold, so
  // the window goes before the hold is released.
  InicioReindexacao inicio;
  inicio.titulo = tabela_->NomeOpcao;
  inicio.arquivo = nomeDados.substr(0, nomeDados.size() - 3);
  inicio.maximo = std::max<int64_t>(dados.size(), 0) / tamanhoRegistro_ * permanentes;
  inicio.mostrarTempo = mostrarTempo;
  const std::unique_ptr<MedidorReindexacao> medidor = iniciarMedidorReindexacao(inicio);
  // The arrays and the deleted list are built again here: what they were
  // exact for is gone, and the next load checks them whole.
  cargaExata_ = false;
  listaExcluidos_.clear();
  const auto tam = static_cast<std::size_t>(tamanhoRegistro_);
  const std::size_t posFlag = tabela_->PossuiMarcas ? 1 : 0;
  percorrerRegistros(dados, nomeDados, "Arquivo : ", [&](uint8_t* reg, int32_t r) {
    if (tabela_->PossuiExcluido && reg[posFlag] == 1) {
      listaExcluidos_.push_back(r);
      if (medidor)
        for (int i = 0; i < permanentes; ++i) medidor->avancar();
      return;
    }
    std::memcpy(bufferRegistro.data(), reg, tam);
    for (int i = 0; i < total; ++i) {
      if (!defs[i].getPermanente()) continue;
      listas[static_cast<std::size_t>(i)].emplace_back(comporChave(i), r);
      if (medidor) medidor->avancar();
      if (medidorExterno) medidorExterno();
    }
  });
  gravarOuGuardar([&] { gravarListaExcluidos(); });
  for (int i = 0; i < total; ++i) {
    if (!defs[i].getPermanente()) continue;
    auto& lista = listas[static_cast<std::size_t>(i)];
    // Keys in byte order, as inserts and searches compare them; equal keys in
    // descending record order.
    std::sort(lista.begin(), lista.end(), [](const auto& a, const auto& b) {
      int c = a.first.compare(b.first);
      return c != 0 ? c < 0 : a.second > b.second;
    });
    auto& memoria = indices_.lista(i);
    memoria.clear();
    memoria.reserve(lista.size());
    for (const auto& e : lista) memoria.push_back(e.second);
    std::vector<std::pair<std::string, int32_t>>().swap(lista);
    const std::string nome = MontaNomeArq(defs[i].getExtensaoIndice());
    indices_.arquivo(i) = nome;
    const std::string pasta = plat::folderOf(nome);
    if (!pasta.empty()) plat::createDirectories(pasta);
    gravarOuGuardar([&] {
      gravarArquivoInteiro(nome,
                           std::span(reinterpret_cast<const uint8_t*>(memoria.data()), memoria.size() * sizeof(int32_t)),
                           100, "");
    });
  }
  indicesEmMemoria_ = soEmMemoria;
}
