/*
 * Holds the process-wide pair of functions that check and compile filter texts, preset to the
 * engine's own language, together with the messages for the checker's result codes.
 */
#include "qwvcl/recordengine/QWFiltro.h"

#include "qwvcl/recordengine/QWExpressaoFiltro.h"
#include "qwvcl/recordengine/ValidaFiltro.h"

// The result code is the index, so the order of the texts is fixed.
const char* const ErrosFiltro[9] = {
    "Filtro/Destaque inv\u00e1lido.",
    "Filtro/Destaque v\u00e1lido.",
    "Campo/Elemento inv\u00e1lido em Filtro/Destaque.",
    "Operador inv\u00e1lido em Filtro/Destaque.",
    "Constante inv\u00e1lida em Filtro/Destaque.",
    "Campo/Operador/Constante com ordem inv\u00e1lida em Filtro/Destaque.",
    "Inicio de Filtro/Destaque com caractere inv\u00e1lido.",
    "Par\u00eanteses colocado de forma incorreta em Filtro/Destaque",
    "Par\u00eanteses dentro de constante em Filtro/Destaque.",
};

namespace {

std::unique_ptr<QWExpressaoPreparada> preparaFiltro(QWDataSource& ds, const std::string& expressao, bool fixo) {
  if (expressao.empty()) return nullptr;
  return QWExpressaoFiltro::PreparaFiltro(ds, expressao, fixo);
}

// Constant-initialised: nothing allocated before main.
QWLinguagemFiltro linguagem{ValidaFiltro, preparaFiltro};

}  // namespace

const QWLinguagemFiltro& linguagemFiltro() { return linguagem; }

// Changes the stored pair in place and without a lock; a reference obtained earlier from
// linguagemFiltro() sees the new functions too.
void instalarLinguagemFiltro(const QWLinguagemFiltro& nova) {
  if (nova.ValidaFiltro) linguagem.ValidaFiltro = nova.ValidaFiltro;
  if (nova.PreparaFiltro) linguagem.PreparaFiltro = nova.PreparaFiltro;
}
