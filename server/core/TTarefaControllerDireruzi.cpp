/*
 * Emits the destructor of the working-folder task base here, once.
 */
#include "server/core/TTarefaControllerDireruzi.h"

TTarefaControllerDireruzi::~TTarefaControllerDireruzi() = default;
