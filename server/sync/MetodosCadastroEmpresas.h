#pragma once
// The company registry's remote methods, added to the classes the core
// registers: TCadastroMetodos.getEmpresasDoGrupo (the companies of a work
// group, as TEmpresa objects in code order) and TTarefaMetodos.getBases (the
// work groups of a system). Both read through the program's one registry
// object; its errors, an unknown sigla, a work group that is not one plain
// folder name and a missing key of the argument become the dispatcher's error
// answer.
//
// Call after the core's classes are registered and before the registry is
// sealed. While the registry object is gone (the program's close) a call
// fails.

#include <memory>

namespace plat::datasnap {
class Registry;
}
class TDMCadastroEmpresas;

void registrarMetodosCadastroEmpresas(plat::datasnap::Registry& registro, std::weak_ptr<TDMCadastroEmpresas> cadastro);
