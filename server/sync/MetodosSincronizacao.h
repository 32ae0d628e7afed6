#pragma once
// The synchronisation's remote methods, added to the class TTarefaMetodos
// (which the core registers first): the base selection, the company set and
// its candidates, the gathering of candidates and the initial
// synchronisation (processarSincronizacaoInicial, getCampos,
// propagarSincInicialPorEmpresa).
//
// Answers: {} or {"erro": message} for the methods that change data, for
// processarSincronizacao and propagarSincInicialPorEmpresa; false on any
// failure for the four yes/no questions; processarSincronizacaoInicial
// answers true once its run has ended, however it ended; the arrays let a
// failure reach the remote interface. Every call needs the
// logged-in session only, except that inserirBasesSincronizacao from a user
// without the administration grant is refused ({"erro": MSG_SEM_PERMISSAO},
// nothing changed) when it would delete the synchronisation task.

namespace plat::datasnap {
class Registry;
}

// Throws plat::Exception when TTarefaMetodos is not registered yet, or one
// of the methods is there already.
void registrarMetodosSincronizacao(plat::datasnap::Registry& registro);
