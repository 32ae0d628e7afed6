/*
 * Keeps two maps by task kind, one of creators and one of program names, behind one mutex, and
 * makes controllers from them. Start-up fills both; criarControllerPorTipo then looks the kind up
 * in each and hands the program name to the creator. A kind may be in one map without the other.
 */
#include "server/core/tarefas/TFabricaTarefas.h"

#include <map>
#include <mutex>

#include "platform/base/Strings.h"
#include "platform/ini/IniFile.h"
#include "server/core/tarefas/TTarefaController.h"

namespace {

struct Tabela {
  std::mutex trava;
  std::map<TipoTarefa, TCriadorTarefa> criadores;
  std::map<TipoTarefa, std::string> aplicacoes;
};

// Built on first use, never at static initialisation.
Tabela& tabela() {
  static Tabela t;
  return t;
}

struct ChaveAplicacao {
  TipoTarefa tipo;
  const char* chave;
};
constexpr ChaveAplicacao kAplicacoes[] = {
    {10020, "ConversorDocumento"},
    {10023, "ConversorCTe"},
    {10027, "ConversorNFCom"},
    {10029, "ConsumidorNFSe"},
};

}  // namespace

void registrarCriadorTarefa(TipoTarefa tipo, TCriadorTarefa criador) {
  auto& t = tabela();
  std::lock_guard trava(t.trava);
  t.criadores[tipo] = std::move(criador);
}

void removerCriadoresTarefas() {
  auto& t = tabela();
  std::lock_guard trava(t.trava);
  // The program names stay, so creators registered afterwards still receive them.
  t.criadores.clear();
}

std::vector<TipoTarefa> getTiposTarefaRegistrados() {
  auto& t = tabela();
  std::lock_guard trava(t.trava);
  std::vector<TipoTarefa> tipos;
  for (const auto& [tipo, criador] : t.criadores) tipos.push_back(tipo);
  return tipos;
}

std::unique_ptr<TTarefaController> criarControllerPorTipo(TipoTarefa tipo) {
  // Copies, so that both stay valid once the lock is gone, even if another thread replaces the
  // entry meanwhile.
  TCriadorTarefa criador;
  std::string aplicacao;
  {
    auto& t = tabela();
    std::lock_guard trava(t.trava);
    if (auto it = t.criadores.find(tipo); it != t.criadores.end()) criador = it->second;
    if (auto it = t.aplicacoes.find(tipo); it != t.aplicacoes.end()) aplicacao = it->second;
  }
  // Outside the lock: a creator may be slow (its fields) or register others.
  if (criador) return criador(aplicacao);
  // Also reached when the registered function is empty.
  return std::make_unique<TTarefaController>();
}

std::string getNomeAplicacaoAuxiliar(TipoTarefa tipo) {
  auto& t = tabela();
  std::lock_guard trava(t.trava);
  auto it = t.aplicacoes.find(tipo);
  return it == t.aplicacoes.end() ? std::string() : it->second;
}

void setNomeAplicacaoAuxiliar(TipoTarefa tipo, const std::string& nome) {
  auto& t = tabela();
  std::lock_guard trava(t.trava);
  t.aplicacoes[tipo] = nome;
}

void carregarNomesAplicacoesAuxiliares(const plat::IniFile& conf) {
  // Each name takes the lock by itself, and an absent key overwrites an earlier name with the
  // empty text.
  for (const auto& a : kAplicacoes)
    setNomeAplicacaoAuxiliar(a.tipo, plat::trim(conf.readString("APLICACOES_AUXILIARES", a.chave, "")));
}
