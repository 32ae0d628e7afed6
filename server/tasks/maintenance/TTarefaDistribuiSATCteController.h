#pragma once
// The CT-e distribution task (kind 10021): the same run as the NF-e and
// NFC-e kinds, ServicoSat telling the kinds apart by the stored tasks.

#include "server/tasks/maintenance/TTarefaDistribuiSATController.h"

class TTarefaDistribuiSATCteController : public TTarefaDistribuiSATController {};
