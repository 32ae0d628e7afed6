/*
 * Holds the one key hook that all windows of the process share.
 */
#include "qwvcl/controls/EventoTeclaGlobal.h"

TEventoTecla EventoTeclaGlobal;
