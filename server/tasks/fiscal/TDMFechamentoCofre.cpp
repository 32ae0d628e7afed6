/*
 * Gives the vault table its definition as the object is built.
 */
#include "server/tasks/fiscal/TDMFechamentoCofre.h"

#include "server/tasks/fiscal/TabelasFiscais.h"

TDMFechamentoCofre::TDMFechamentoCofre() { definirTBDocumentosCofre(TBDocumentosCofre); }
