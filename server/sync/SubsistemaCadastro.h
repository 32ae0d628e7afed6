#pragma once
// The company registry's part of the server program: the users table's
// module (TDMSenhas) and the one registry object DMCadastroEmpresas
// (TDMCadastroEmpresasDireruzi), created when the program's modules are made;
// the scheduler's daily refresh hook; the remote methods getEmpresasDoGrupo
// and getBases; and the main window's "Verificar Conversões", which writes the
// conversion report.

#include <memory>

#include "server/core/TSubsistema.h"

std::unique_ptr<TSubsistema> criarSubsistemaCadastro();
