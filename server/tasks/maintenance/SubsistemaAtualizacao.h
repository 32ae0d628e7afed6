#pragma once
// The update chain's part of the server program, made before any thread
// starts: the update site's address from the settings, the release-notes
// fetch of the version list (TSistemaDownload), and the installed-version
// hook of the installation centre, both answered by an update task made for
// the call; and the creators of the tasks that run other programs (10002,
// 10003, 10006, 10009, 10010, 10012, 10021, 10028). No record table is created here: each run or call builds its
// own TDMAtualizacoes. Closing the program removes the fetch.

#include <memory>

#include "server/core/TSubsistema.h"

std::unique_ptr<TSubsistema> criarSubsistemaAtualizacao();
