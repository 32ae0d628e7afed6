/*
 * Works off the lists of changed companies that the systems leave in their folders. For each
 * system in turn, Executar takes the list over by renaming it, hands it to processarAlteracoes and
 * deletes it when that returns, so an interrupted list is found again by the next run. Caminho is
 * state shared between these steps: existeArquivoAlteracoes sets it, and Executar builds both file
 * names from it. The other methods serve the processing with look-ups in the synchronisation
 * registry and the municipality table, and with setters that keep the object's folders and the
 * record engine's folders in step.
 */
#include "server/sync/TTarefaSincronizacaoController.h"

#include <algorithm>
#include <map>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/files/FileNames.h"
#include "platform/ini/TextLines.h"
#include "platform/paths/RenameNoReplace.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/model/SistemasCadastro.h"
#include "server/model/TCampoFormulario.h"
#include "server/model/TOpcoesCampo.h"
#include "server/model/TSistema.h"
#include "server/persistence/TPersisteSistema.h"
#include "server/sync/SuporteTarefaSincronizacao.h"
#include "server/sync/TDMSincronizacaoCadastroEmpresas.h"
#include "server/sync/TDados.h"
#include "server/sync/TPersisteSincronizacao.h"
#include "server/sync/TTarefaSincronizacaoControllerPerfis.h"

namespace {

// The name is fixed so that a later run can recognise a list left behind by an earlier one. It
// lies in the same folder as the system's own list and must differ from that name.
constexpr const char* kArquivoTrabalho = "CadastroEmpAlterado_VORN.txt";
// The order in which Executar visits the systems, independent of their numbers: EFQW goes first
// although ATQW is number 1. A system absent from this list would have its changes left unread.
constexpr SistemaCadastro kOrdemSistemas[] = {SistemaCadastro::EFQW, SistemaCadastro::DPQW, SistemaCadastro::SCQW,
                                              SistemaCadastro::ATQW, SistemaCadastro::GEQW};

}  // namespace

TTarefaSincronizacaoController::TTarefaSincronizacaoController() {
  adicionarCampoSistemas();
  DMSincCadastroEmpresas = std::make_unique<TDMSincronizacaoCadastroEmpresas>();
}

TTarefaSincronizacaoController::~TTarefaSincronizacaoController() = default;

void TTarefaSincronizacaoController::adicionarCampoSistemas() {
  auto campo = std::make_unique<TCampoFormulario>();
  TCampoDef& def = campo->getDefinicao();
  def.setNome("comboSistemas");
  def.setTipo(tcCombo);
  def.setRequerido(true);
  const auto sistemas = TPersisteSistema().getSistemas();
  for (int i = 0; i < sistemas->count(); ++i) {
    const TSistema& s = *sistemas->get(i);
    // Hidden systems are skipped, so the option carries the system's id and not its position: with
    // the second of three hidden, the third becomes the second option but keeps its own id.
    if (!s.getVisivel()) continue;
    auto opcao = std::make_unique<TOpcoesCampo>();
    opcao->setTexto(s.getNome());
    opcao->setIndiceOpcao(s.getId());
    def.getOpcoes().add(std::move(opcao));
  }
  getCampos().add(std::move(campo));
}

std::mutex& TTarefaSincronizacaoController::mutexSincronizacao() {
  // One mutex for the whole process, created at the first call. It is not recursive, so code that
  // runs under Executar must not lock it again.
  static std::mutex m;
  return m;
}

std::string TTarefaSincronizacaoController::getSiglaSistema(SistemaCadastro sistema) {
  return siglaSistemaCadastro(numeroSistema(sistema));
}

std::string TTarefaSincronizacaoController::getCaminhoSistema(SistemaCadastro sistema) {
  // No separator is put after the systems folder, so that path must already end with one. For DPQW
  // this adds "DPQW\SISTEMA\" to it.
  return getPastaSistemas() + getSiglaSistema(sistema) + "\\SISTEMA\\";
}

bool TTarefaSincronizacaoController::existeArquivoAlteracoes(SistemaCadastro sistema) {
  // Set even when the answer is false, because Executar needs the folder to look for a leftover
  // list.
  Caminho = getCaminhoSistema(sistema);
  return sincronizacao::existeArquivo(Caminho + ArqAltecoesSistemas);
}

std::vector<std::string> TTarefaSincronizacaoController::lerListaAlteracoes(const std::string& arquivo) {
  const std::string caminho = sincronizacao::local(arquivo);
  // A name that cannot be mapped to a local path gives an empty list, as does a file that cannot
  // be read below.
  if (caminho.empty()) return {};
  const auto bytes = plat::readFileBytes(caminho);
  if (!bytes) return {};
  plat::TextEncoding encoding{};
  // Keyed by the upper-cased Windows-1252 bytes: the ordinal order of the
  // desktop's sorted list, and its rule of which lines are the same.
  std::map<std::string, std::string> linhas;
  for (auto& linha : plat::decodeLines(*bytes, encoding)) {
    std::string chave = plat::cp1252::fromUtf8(linha);
    for (char& c : chave) c = static_cast<char>(plat::cp1252::upper(static_cast<unsigned char>(c)));
    // emplace keeps the first line of a key: "abc" followed by "ABC" leaves one entry with the
    // text "abc". The result is thus sorted and without repeats, not in the order of the file.
    linhas.emplace(std::move(chave), std::move(linha));
  }
  std::vector<std::string> r;
  r.reserve(linhas.size());
  for (auto& [chave, linha] : linhas) r.push_back(std::move(linha));
  return r;
}

bool TTarefaSincronizacaoController::renomearArquivoControle(const std::string& de, const std::string& para) {
  const std::string origem = sincronizacao::local(de);
  const std::string destino = sincronizacao::local(para);
  if (origem.empty() || destino.empty()) return false;
  try {
    // Does not overwrite an existing work list, whose lines may still be unread. A refusal and an
    // exception both come back as false, and Executar raises its own message for either.
    return plat::renameNoReplace(plat::resolveFileName(origem), destino);
  } catch (const std::exception&) {
    return false;
  }
}

void TTarefaSincronizacaoController::processarArquivo(SistemaCadastro sistema, const std::string& arquivo) {
  // If this raises, the removal below is not reached and the list waits under its work name for
  // the next run.
  processarAlteracoes(sistema, arquivo);
  // A list that stays after its lines were written is only read again.
  plat::removeFile(plat::resolveFileName(sincronizacao::local(arquivo)));
}

void TTarefaSincronizacaoController::Executar() {
  // Held for the whole run over the five systems, so a second run in the process waits and does
  // not meet a half-processed work list.
  const std::lock_guard trava(mutexSincronizacao());
  for (const SistemaCadastro sistema : kOrdemSistemas) {
    inserirLog("Verificando alterações no " + sincronizacao::nomeCadastro(sistema) + ".", 10002);
    // Asked before the leftover list is processed, and not again: a list that appears in the
    // meantime waits for the next run. The call must also come before the next line, which uses
    // the Caminho it sets.
    const bool existe = existeArquivoAlteracoes(sistema);
    const std::string trabalho = Caminho + kArquivoTrabalho;
    // Lines of a run that stopped are never dropped unread: the leftover
    // list goes first, before a new one may take its name.
    if (sincronizacao::existeArquivo(trabalho)) processarArquivo(sistema, trabalho);
    if (!existe) continue;
    // Renaming frees the original name, so changes recorded from now on go to a new list instead
    // of the one being read. A failure ends the run, and the systems later in the order are not
    // visited.
    if (!renomearArquivoControle(Caminho + ArqAltecoesSistemas, trabalho))
      throw plat::Exception("Ocorreu um erro ao renomear o arquivo de controle.");
    processarArquivo(sistema, trabalho);
  }
}

// ---- the synchronisation registry

std::string TTarefaSincronizacaoController::getBaseSincronizacao(const TDados& dados, SistemaCadastro sistema) {
  // The registry is searched by the company's InscricaoFederal. Without a row this gives
  // NENHUM_RESULTADO, whereas getCodigoEmpresaSincronizacao gives an empty text.
  return TPersisteSincronizacao().getBasePorSistema(getSiglaSistema(sistema), dados.InscricaoFederal);
}

std::string TTarefaSincronizacaoController::getCodigoEmpresaSincronizacao(const TDados& dados,
                                                                          SistemaCadastro sistema) {
  return TPersisteSincronizacao().getCodigoEmpresaSistema(getSiglaSistema(sistema), dados.InscricaoFederal);
}

bool TTarefaSincronizacaoController::verificarSincronizar(const TDados& dados) {
  return TPersisteSincronizacao().deveSincronizar(dados.InscricaoFederal);
}

std::string TTarefaSincronizacaoController::codigoMunicipio(const std::string& codigoIbge, const char* campo) {
  if (codigoIbge.empty()) return {};
  QWDataSource ds("DSMun");
  sincronizacao::preparar(ds, DMSincCadastroEmpresas->TBMunic, tdsPrincipal);
  // Declared after the data source, so it closes it before it is destroyed, on the early return as
  // well.
  const FecharAoSair fechar{ds};
  ds.Open(true, false);
  ds.First();
  // The search leaves the data source on the record found, and GT reads the field from there. An
  // unknown code gives an empty text, as an empty one does.
  if (!ds.BuscaKeyBD("CodIbge", codigoIbge, true, true)) return {};
  return ds.GT(campo);
}

std::string TTarefaSincronizacaoController::getCodigoEstadualMunicipio(const std::string& codigoIbge) {
  return codigoMunicipio(codigoIbge, "CodigoEstadual");
}

std::string TTarefaSincronizacaoController::getCodigoFederalMunicipio(const std::string& codigoIbge) {
  return codigoMunicipio(codigoIbge, "CodigoFederal");
}

// ---- folders

void TTarefaSincronizacaoController::definirPastas(const std::string& principal, const std::string& secundaria) {
  pastaPrincipal = principal;
  // The object keeps the folder as it was given, while the engine gets the form made by
  // pastaEngine. The two must be set together, or the object and the engine would refer to
  // different folders.
  VARIAVEISGLOBAIS::DiretorioPrincipal = sincronizacao::pastaEngine(principal);
  definirPastaSecundaria(secundaria);
}

void TTarefaSincronizacaoController::definirPastaSecundaria(const std::string& secundaria) {
  // Leaves the main folder as it is, so a caller can change the secondary folder alone.
  pastaSecundaria = secundaria;
  VARIAVEISGLOBAIS::DiretorioSecundario = sincronizacao::pastaEngine(secundaria);
}

void TTarefaSincronizacaoController::inserirErroEmpresa(const std::string& sigla, const std::string& texto) {
  // The same text goes to the run's log and to the synchronisation messages, where the
  // abbreviation ties it to its system.
  inserirLog(texto, 10001);
  inserirMensagemSincronizacao(*this, texto, sigla, "", "");
}
