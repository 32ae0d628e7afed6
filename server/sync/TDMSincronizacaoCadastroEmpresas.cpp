/*
 * Gathers the companies that exist in at least two desktop systems and stores them as
 * synchronisation candidates. processarSincronizacao runs four steps that hand data on through
 * member lists: the systems folder, the marked bases, the CNPJs read from each base's tables, and
 * last the database write. The reading is done before the transaction starts, so a failure to read
 * leaves the stored candidates as they were. Loading adds to the lists without clearing them, so
 * each gathering counts on a fresh object.
 */
#include "server/sync/TDMSincronizacaoCadastroEmpresas.h"

#include <mutex>

#include "platform/base/Exception.h"
#include "platform/base/Utf8.h"
#include "platform/paths/PlainName.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/cadastro/TabelasCadastroEmpresas.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/model/ModeloJson.h"
#include "server/model/SistemasCadastro.h"
#include "server/model/TSincronizacao.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TPersisteConfiguracaoTarefa.h"
#include "server/persistence/TQuery.h"
#include "server/persistence/TTransacaoOperacao.h"
#include "server/sync/TPersisteSincronizacao.h"
#include "server/sync/TabelasSincronizacao.h"

TDMSincronizacaoCadastroEmpresas::TDMSincronizacaoCadastroEmpresas() {
  definirTBEmpresasATQWSincronizacao(TBEmpresasATQW);
  definirTBEmpresasDPQWSincronizacao(TBEmpresasDPQW);
  definirTBEmpresasEFQWSincronizacao(TBEmpresasEFQW);
  definirTBEmpresasSCQWSincronizacao(TBEmpresasSCQW);
  definirTBEmpresasGEQWSincronizacao(TBEmpresasGEQW);
  definirTBClientesGEQW(TBClientesGEQW);
  definirTBEmpRANomDPQW(TBEmpRANomDPQW);
  definirTBEmpRAEndDPQW(TBEmpRAEndDPQW);
  definirTBEmpRAOrg(TBEmpRAOrgDPQW);
  definirTBEmpRANomSCQW(TBEmpRANomSCQW);
  definirTBEmpRAEndSCQW(TBEmpRAEndSCQW);
  definirTBEmpRAOrg(TBEmpRAOrgSCQW);
  definirTBEmpRANomEFQW(TBEmpRANomEFQW);
  definirTBEmpRAEndEFQW(TBEmpRAEndEFQW);
  definirTBEmpRAInscEFQW(TBEmpRAInscEFQW);
  definirTBFiliais(TBFiliais);
  definirTBAltrContrSocNome(TBAltrContrSocNome);
  definirTBEnderecosCtrSoc(TBEnderecosCtrSoc);
  definirTBAltOrgRegGEQW(TBAltOrgRegGEQW);
  definirTBEstados(TBEstados);  // before the municipalities, which look it up
  definirTBMunic(TBMunic, TBEstados);
  definirTBCheck(TBCheck);
}

TDMSincronizacaoCadastroEmpresas::~TDMSincronizacaoCadastroEmpresas() = default;

// ---- the gathering of synchronisation candidates

namespace {

// Two gatherings at once would interleave their deletes and inserts of the
// same rows, even each in its own transaction.
std::mutex gMutexColeta;

constexpr int kSistemasGravacao[] = {3, 2, 4, 1, 5};  // EFQW, DPQW, SCQW, ATQW, GEQW: the columns' order

std::string comBarra(std::string pasta) {
  if (pasta.empty() || pasta.back() != '/') pasta += '/';
  return pasta;
}

// A folder of the desktop systems (Windows form) as the engine needs it.
std::string pastaLocal(const std::string& pastaWindows) {
  const auto local = caminhoLocalDesktop(pastaWindows);
  // A folder that cannot be resolved stops the whole gathering, unlike an unknown system or an
  // unfit base name, which are logged and skipped.
  if (local.empty()) throw plat::Exception("Pasta não encontrada: " + pastaWindows);
  return comBarra(local.string());
}

void logDebug(const std::string& texto) { DMMensagens->inserirLogDebug(texto); }

}  // namespace

// Keys that differ only in letter case count as equal: for "12ab" and "12AB" neither side is less.
bool TDMSincronizacaoCadastroEmpresas::MenorSemCaixa::operator()(const std::string& a, const std::string& b) const {
  return plat::utf8::upper(a) < plat::utf8::upper(b);
}

std::string TDMSincronizacaoCadastroEmpresas::getSiglaSistema(int sistema) { return siglaSistemaCadastro(sistema); }

int TDMSincronizacaoCadastroEmpresas::getNumeroSistema(const std::string& sigla) {
  const int n = numeroSistemaCadastro(plat::utf8::upper(sigla));
  return n == 0 ? -1 : n;
}

QWTable* TDMSincronizacaoCadastroEmpresas::getTabelaEmpresas(int sistema) {
  switch (sistema) {
    case 1: return &TBEmpresasATQW;
    case 2: return &TBEmpresasDPQW;
    case 3: return &TBEmpresasEFQW;
    case 4: return &TBEmpresasSCQW;
    case 5: return &TBEmpresasGEQW;
    default: return nullptr;
  }
}

TDMSincronizacaoCadastroEmpresas::ListaCNPJs* TDMSincronizacaoCadastroEmpresas::getListaCNPJs(int sistema) {
  switch (sistema) {
    case 1: return &listaCNPJsATQW;
    case 2: return &listaCNPJsDPQW;
    case 3: return &listaCNPJsEFQW;
    case 4: return &listaCNPJsSCQW;
    case 5: return &listaCNPJsGEQWClientes;
    default: return nullptr;
  }
}

// The list keeps duplicates: one CNPJ may stand in several bases, and gravarCandidatos needs to
// see them all to tell one match from many.
void TDMSincronizacaoCadastroEmpresas::adicionar(ListaCNPJs& lista, const std::string& cnpj, TDadosEmpresas dados) {
  // The hint is the first equal entry: the new one goes just before it.
  lista.emplace_hint(lista.lower_bound(cnpj), cnpj, std::move(dados));
}

void TDMSincronizacaoCadastroEmpresas::carregarCaminhoPastaSistemas() {
  std::string caminho = TPersisteConfiguracaoTarefa().getConfiguracaoTarefa()->getCaminhoSistemas();
  // A configured c:\sist becomes C:\SIST\, so a system and a base can be appended directly; a path
  // that already ends in a backslash gets no second one.
  if (caminho.empty() || caminho.back() != '\\') caminho += '\\';
  caminhoPastaQWSFTW = plat::utf8::upper(caminho);
}

void TDMSincronizacaoCadastroEmpresas::carregarBasesProcessar() {
  const auto bases = TPersisteSincronizacao().getBasesSelecionadasSinc();
  for (std::size_t i = 0; i < mjson::tamanho(*bases); ++i) {
    const auto& b = mjson::item(*bases, i);
    if (plat::utf8::upper(mjson::valorTexto(mjson::parObrigatorio(b, "sincronizar"))) != "TRUE") continue;
    auto s = std::make_unique<TSincronizacao>();
    s->setSistema(mjson::valorTexto(mjson::parObrigatorio(b, "sistema")));
    s->setBase(mjson::valorTexto(mjson::parObrigatorio(b, "base")));
    listaBasesProcessar.push_back(std::move(s));
  }
}

void TDMSincronizacaoCadastroEmpresas::carregarEmpresasDasBases() {
  for (const auto& b : listaBasesProcessar) {
    const int sistema = getNumeroSistema(b->getSistema());
    if (sistema < 0) {
      logDebug("Sincronização: a base '" + b->getBase() + "' do sistema '" + b->getSistema() +
               "' foi ignorada: sistema desconhecido.");
      continue;
    }
    // The base names a folder of the systems folder: only a plain folder name
    // ever reaches the disk.
    if (!plat::isPlainName(b->getBase())) {
      logDebug("Sincronização: a base '" + b->getBase() + "' do sistema '" + b->getSistema() +
               "' foi ignorada: não é um nome de pasta.");
      continue;
    }
    carregarEmpresasDaBase(b->getBase(), sistema);
  }
}

void TDMSincronizacaoCadastroEmpresas::carregarEmpresasDaBase(const std::string& base, int sistema) {
  // Each system names its CNPJ column differently, and the system's number is the index: 3 gives
  // "CNPJ", 4 gives "InscFed". Position 0 belongs to no system, and 5 is blank because GEQW takes
  // the branch to carregarClientesGE before the column is read.
  static constexpr const char* camposCNPJ[] = {"", "Cnpj", "InscricaoFederal", "CNPJ", "InscFed", ""};
  const VARIAVEISGLOBAIS::ContextoPastas pastas;  // puts the thread's folders back on every path
  QWDataSource ds("DSEmpresas");
  ds.SetTabela(getTabelaEmpresas(sistema));
  ds.SetIndiceNome("Codigo");
  const std::string sigla = getSiglaSistema(sistema);
  VARIAVEISGLOBAIS::DiretorioPrincipal = pastaLocal(caminhoPastaQWSFTW + sigla + "\\" + base + "\\");
  // Declared after the folder context and the source, so it is destroyed first: the source is
  // closed while the folders still point at this base.
  const FecharAoSair fechar{ds};
  ds.Open(true, false);
  for (ds.First(); !ds.Eof(); ds.Next()) {
    const int codigo = static_cast<int>(ds.GV("Codigo").inteiro());
    // A GEQW base is one level deeper: company 7 has its clients in the subfolder 7/, and their
    // CNPJs are gathered instead of the company's own.
    if (sistema == 5) {
      carregarClientesGE(VARIAVEISGLOBAIS::DiretorioPrincipal + std::to_string(codigo) + "/", base, codigo);
      continue;
    }
    const std::string cnpj = ds.GV(camposCNPJ[sistema]).texto();
    adicionar(*getListaCNPJs(sistema), cnpj, TDadosEmpresas{codigo, base});
    listaTodosCNPJs.insert(cnpj);
  }
}

void TDMSincronizacaoCadastroEmpresas::carregarClientesGE(const std::string& pasta, const std::string& base,
                                                          int codigo) {
  const VARIAVEISGLOBAIS::ContextoPastas pastas;
  QWDataSource ds("DSClientes");
  ds.SetTabela(&TBClientesGEQW);
  ds.SetIndiceNome("Identificador");
  VARIAVEISGLOBAIS::DiretorioSecundario = pasta;
  const FecharAoSair fechar{ds};
  ds.Open(true, false);
  for (ds.First(); !ds.Eof(); ds.Next()) {
    const std::string cnpj = ds.GV("InscFederal").texto();
    // codigo is the company's code, not the client's, so all clients of one company carry the same
    // number.
    adicionar(listaCNPJsGEQWClientes, cnpj, TDadosEmpresas{codigo, base});
    listaTodosCNPJs.insert(cnpj);
  }
}

void TDMSincronizacaoCadastroEmpresas::gravarCandidatos() {
  TQuery consulta;
  TTransacaoOperacao transacao(consulta);
  // The persister works on the transaction's connection, so the clearing, the new candidates and
  // the companies are committed together by the last line.
  TPersisteSincronizacao persiste(transacao.conexao());
  persiste.excluirOpcoesEmpresasSincronizacao();

  for (const auto& cnpj : listaTodosCNPJs) {
    // Without this, companies with no CNPJ in different systems would be matched with each other
    // as one.
    if (cnpj.empty()) continue;
    struct Escolha {
      std::string base;
      int codigo = 0;
    } escolhas[6];
    int presentes = 0;
    for (const int sistema : kSistemasGravacao) {
      const std::string sigla = getSiglaSistema(sistema);
      ListaCNPJs& lista = *getListaCNPJs(sistema);
      Escolha& escolha = escolhas[sistema];
      // Every system gets a "no result" option first, found or not. A CNPJ found once in DPQW and
      // twice in EFQW ends with 5 + 3 = 8 options, and counts as present in two systems, enough
      // for a company row.
      persiste.inserirOpcaoEmpresaSincronizacao(cnpj, sigla, NENHUM_RESULTADO, 0);
      auto it = lista.find(cnpj);
      if (it == lista.end()) {
        escolha = {NENHUM_RESULTADO, 0};
        continue;
      }
      // find() of an equal range answers its front entry.
      it = lista.lower_bound(cnpj);
      int encontradas = 0;
      while (it != lista.end() && !lista.key_comp()(cnpj, it->first)) {
        persiste.inserirOpcaoEmpresaSincronizacao(cnpj, sigla, it->second.Grupo, it->second.CodigoEmpresa);
        escolha = {it->second.Grupo, it->second.CodigoEmpresa};
        it = lista.erase(it);
        ++encontradas;
      }
      // Several matches leave the choice open: the EFQW with two matches gets MAIS_DE_1_RESULTADO
      // and code 0, while a single DPQW match keeps its own base and code.
      if (encontradas > 1) escolha = {MAIS_DE_1_RESULTADO, 0};
      if (plat::utf8::upper(escolha.base) != NENHUM_RESULTADO) ++presentes;
    }
    // The options written above stay even when the CNPJ is left out here, unless no CNPJ at all
    // qualifies.
    if (presentes < 2) continue;
    const auto base = [&](int s) { return plat::utf8::upper(escolhas[s].base); };
    // The code and base pairs follow the order of kSistemasGravacao: 3, 2, 4, 1, 5. The pairs are
    // all alike in type, so a swapped pair would compile and store one system's company under
    // another.
    persiste.gravarEmpresaSincronizacao(true, cnpj, "FALSE", escolhas[3].codigo, base(3), escolhas[2].codigo, base(2),
                                        escolhas[4].codigo, base(4), escolhas[1].codigo, base(1), escolhas[5].codigo,
                                        base(5));
    listaCNPJsInseridos.insert(cnpj);
  }

  if (persiste.totalEmpresasDiferente(static_cast<int>(listaCNPJsInseridos.size())))
    persiste.excluirEmpresasForaDaLista({listaCNPJsInseridos.begin(), listaCNPJsInseridos.end()});
  // No CNPJ is in two systems: the companies go, and so do the options this same run has just
  // inserted.
  if (listaCNPJsInseridos.empty()) {
    persiste.excluirEmpresasSincronizacao();
    persiste.excluirOpcoesEmpresasSincronizacao();
  }
  transacao.commit();
}

void TDMSincronizacaoCadastroEmpresas::processarSincronizacao() {
  const std::lock_guard trava(gMutexColeta);
  carregarCaminhoPastaSistemas();
  carregarBasesProcessar();
  carregarEmpresasDasBases();
  gravarCandidatos();
}
