/*
 * Prepares a task so that the framework's run starts the right program for the right companies.
 * The constructor builds the form from the stored integration kinds. At run time Executar reads
 * the chosen kind back, copies the short name of its system into the task and, for one kind, cuts
 * the company list down to a single entry. The inherited Executar then does the actual work with
 * that state, so the preparation has to come first. An exception during preparation is posted and
 * ends the run.
 */
#include "server/tasks/maintenance/TTarefaInterligacaoController.h"

#include <memory>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "server/core/cadastro/TDMCadastroEmpresas.h"
#include "server/model/TEmpresa.h"
#include "server/persistence/TPersisteTiposInterligacao.h"

namespace {

constexpr const char* kCampoTipo = "comboTiposInterligacao";
constexpr int kTipoPrimeiraEmpresa = 10002;
constexpr int kTipoTarefaInterligacao = 10006;

// Builds one form field and gives its ownership to the task's field list. Each option pairs the
// shown text with a number; an empty list gives a field without options, as the check boxes use.
void adicionarCampo(TTarefa& tarefa, const char* nome, tipoCampo tipo, bool requerido, const char* titulo,
                    std::vector<std::pair<std::string, int>> opcoes) {
  auto campo = std::make_unique<TCampoFormulario>();
  auto& def = campo->getDefinicao();
  def.setNome(nome);
  def.setTipo(tipo);
  def.setRequerido(requerido);
  def.setTitulo(titulo);
  for (auto& [texto, indice] : opcoes) def.getOpcoes().add(std::make_unique<TOpcoesCampo>(std::move(texto), indice));
  tarefa.getCampos().add(std::move(campo));
}

}  // namespace

TTarefaInterligacaoController::TTarefaInterligacaoController() {
  // The pairs hold their own copies of the descriptions, so they remain valid after the list read
  // from the database goes out of scope at the end of the inner block.
  std::vector<std::pair<std::string, int>> tipos;
  {
    const auto lista = TPersisteTiposInterligacao().getTiposInterligacao();
    for (int i = 0; i < lista->count(); ++i) {
      const TInterligacao* tipo = lista->get(i);
      // The office manager's integrations run from that program itself.
      if (plat::utf8::upper(tipo->getSistema().getSigla()) != "GEQW")
        tipos.emplace_back(tipo->getDescricao(), tipo->getTipoInterligacao());
    }
  }
  adicionarCampo(*this, kCampoTipo, tcCombo, true, "", std::move(tipos));
  adicionarCampo(*this, "comboMesCompetencia", tcCombo, true, "", {{"Mês Atual", 0}, {"Mês Anterior", 1}});
  adicionarCampo(*this, "comboTipoGeracaoEFQW", tcCombo, false, "", {{"Tudo", 0}, {"Entradas", 1}, {"Saídas", 2}});
  adicionarCampo(*this, "checkRateioTomadorDPQW", tcCheck, false, "Rateio Tomador", {});
  adicionarCampo(*this, "checkBloquear", tcCheck, false, "Bloquear Sistema Origem", {});
}

int TTarefaInterligacaoController::getTipoInterligacao() {
  const std::string erro =
      "Na execução da tarefa '" + getDescricao() + "' houve um erro ao tentar identificar o tipo da interligação";
  const auto& valores = getCampoFormularioPorNome(kCampoTipo).getValores();
  if (valores.empty()) throw plat::Exception(erro + ".");
  // Text that is not a number becomes 0 and is refused together with zero and negative values, so
  // the caller gets a kind above 0 or an exception.
  const int tipo = plat::toInt(valores.front()).value_or(0);
  if (tipo <= 0) throw plat::Exception(erro);
  return tipo;
}

bool TTarefaInterligacaoController::identificarSistemaDaInterligacao() {
  const int tipo = getTipoInterligacao();
  // The table is read again at each run, so a kind deleted since the form was filled in gives
  // false and leaves the task's system as it was.
  const auto lista = TPersisteTiposInterligacao().getTiposInterligacao();
  for (int i = 0; i < lista->count(); ++i) {
    const TInterligacao* t = lista->get(i);
    if (t->getTipoInterligacao() == tipo) {
      getSistema().setSigla(t->getSistema().getSigla());
      return true;
    }
  }
  return false;
}

void TTarefaInterligacaoController::restringirPrimeiraEmpresaDoGrupo() {
  // The list is emptied before the lookup. If the lookup raises or finds no company it stays
  // empty, and Executar returns without starting the framework's run.
  getListaCodigosEmpresas().clear();
  // The process's registry; a task run outside the server gets one of its own.
  std::unique_ptr<TDMCadastroEmpresas> proprio;
  // The raw pointer names either the shared registry or the local one; the local one is owned by
  // proprio and lives until this method returns.
  TDMCadastroEmpresas* cadastro = DMCadastroEmpresas;
  if (cadastro == nullptr) {
    proprio = std::make_unique<TDMCadastroEmpresas>();
    cadastro = proprio.get();
  }
  const auto empresas = cadastro->getEmpresasDoGrupo(getSistema().getSigla(), getBase(), kTipoTarefaInterligacao);
  if (empresas->count() == 0)
    throw plat::Exception(
        "Não é possível executar a interligação em um grupo de trabalho que não possui cadastro de empresas.");
  getListaCodigosEmpresas().push_back(std::to_string(empresas->get(0)->getCodigo()));
}

void TTarefaInterligacaoController::Executar() {
  try {
    if (!identificarSistemaDaInterligacao()) postarErro("Não foi possível identificar o sistema da interligação.");
    // Must follow identificarSistemaDaInterligacao, because the company lookup filters by the
    // system name set there.
    if (getTipoInterligacao() == kTipoPrimeiraEmpresa) restringirPrimeiraEmpresaDoGrupo();
  } catch (const std::exception& e) {
    postarErro(std::string("Erro na execução em uma tarefa de interligação:") + e.what());
    return;
  }
  // Outside the try on purpose of scope: errors of the framework's run do not get the message
  // prefix used above.
  TTarefaControllerDireruzi::Executar();
}
