#pragma once
// The structure files of the government tables whose layouts are our own
// reading (ESOCLOG, LOGREINF, PNESOC, PNLREINF, INIESOC): shipped in the
// folder "estruturas" beside DireruziVorn and WebServiceVorn. conf.ini
// [VORN] PastaEstruturas names a folder whose files replace them (a relative
// name is taken from the program's folder), so an installation can supply
// the desktop programs' own definitions; [VORN]
// AceitarEstruturasNaoConfirmadas (0/1, off by default) lets the engine
// write tables whose definition is marked unconfirmed.
#include <filesystem>
#include <string>
#include <vector>

// The tables read from structure files.
const std::vector<std::string>& nomesEstruturasGoverno();

// Reads conf.ini in `pastaPrograma`, then reads, checks and installs the
// structure files (QWEstruturas.h). Call once in main, before threads start.
// Throws plat::Exception naming the file that does not parse or fails the
// check: the program must not go on.
void carregarEstruturasGoverno(const std::filesystem::path& pastaPrograma);
