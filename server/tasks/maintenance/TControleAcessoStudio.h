#pragma once
// The access control the server's archive engine creates (TQWBStudio): the
// same agreement, the same default name.
#include "server/tasks/maintenance/TControleAcesso.h"

class TControleAcessoStudio : public TControleAcesso {};
