#pragma once
// The settings every program of ours hands to the libraries at start-up,
// before any thread of its own starts:
// - conf.ini [VORN] Unidades: where the drive letters of the Windows paths
//   the desktop programs store live (plat::PathMapper);
// - [VORN] PrefixoProgramasWindows: the command Windows programs run under
//   (plat::ProgramLauncher; empty: directly);
// - [VORN] TabelaEmbaralhamento: the desktop programs' scrambling tables
//   (empty: the record engine's own); a relative name is taken from the
//   program's folder;
// - the secret senha_certificado: the password of the certificate files the
//   server exports (vg.SenhaCertificado; empty when missing, and the exports
//   are then refused).
//
// No window is needed; the tests call it directly.

#include <filesystem>

// Reads conf.ini in `pastaPrograma` (a missing file reads as empty) and the
// secrets file. A drive list that cannot be read, or a secrets file that
// cannot be read, is logged and the start goes on without it, as before this
// function existed. Throws plat::Exception with the record engine's message
// when the scrambling tables are refused: the program must not go on.
void carregarConfiguracaoInicial(const std::filesystem::path& pastaPrograma);
