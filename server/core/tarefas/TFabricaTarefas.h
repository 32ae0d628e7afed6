#pragma once
// The table from task kind to the function that makes its controller. Each
// subsystem that brings task kinds registers their creators with an explicit
// call that the server's start-up makes (a static initialiser would be
// dropped by the linker with the unreferenced object). A kind without a
// creator gets a plain TTarefaController, which runs the desktop program of
// the task's system: so a stored task of an unknown or retired kind still
// loads.
//
// The auxiliary programs that four kinds run (10020 document converter,
// 10023 CT-e converter, 10027 NFCom converter, 10029 NFS-e consumer) are
// named by the deployment: conf.ini section APLICACOES_AUXILIARES, keys
// ConversorDocumento, ConversorCTe, ConversorNFCom and ConsumidorNFSe
// (executable names without extension). Their creators receive that name;
// 10031 and every other kind receive the empty text.
//
// Registration happens at start-up on one thread; creating is safe from any
// thread afterwards (and during registration: the table is locked).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/model/TTarefa.h"

namespace plat {
class IniFile;
}
class TTarefaController;

// Makes a new controller; `aplicacao` is the kind's auxiliary program name.
using TCriadorTarefa = std::function<std::unique_ptr<TTarefaController>(const std::string& aplicacao)>;

// Registers (or replaces) the creator of a kind.
void registrarCriadorTarefa(TipoTarefa tipo, TCriadorTarefa criador);
// Forgets every creator (tests).
void removerCriadoresTarefas();
// The kinds with a creator, in increasing order.
std::vector<TipoTarefa> getTiposTarefaRegistrados();

// A new controller of the kind, owned by the caller: the registered creator's,
// or a plain TTarefaController. Neither the kind nor the system is set. An
// exception of a creator reaches the caller.
std::unique_ptr<TTarefaController> criarControllerPorTipo(TipoTarefa tipo);

// The auxiliary program of a kind (empty for kinds that run none).
std::string getNomeAplicacaoAuxiliar(TipoTarefa tipo);
void setNomeAplicacaoAuxiliar(TipoTarefa tipo, const std::string& nome);
// Reads the four names from the server's conf.ini; absent keys leave the
// name empty.
void carregarNomesAplicacoesAuxiliares(const plat::IniFile& conf);
