/*
 * Hands the insert to TPersisteLog unchanged, new-log signal included.
 */
#include "server/persistence/TPersisteLogDireruzi.h"

void TPersisteLogDireruzi::inserir(const TLog& log) { TPersisteLog::inserir(log); }
