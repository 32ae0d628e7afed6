#include "qwvcl/recordengine/QWFiltro.h"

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

int validaSomenteVazia(const std::string& expressao, QWTable&, bool) {
  return expressao.empty() ? 1 : 0;
}

std::unique_ptr<QWExpressaoPreparada> preparaNada(QWDataSource&, const std::string&, bool) {
  return nullptr;
}

// Constant-initialised: nothing allocated before main.
QWLinguagemFiltro linguagem{validaSomenteVazia, preparaNada};

}  // namespace

const QWLinguagemFiltro& linguagemFiltro() { return linguagem; }

void instalarLinguagemFiltro(const QWLinguagemFiltro& nova) {
  if (nova.ValidaFiltro) linguagem.ValidaFiltro = nova.ValidaFiltro;
  if (nova.PreparaFiltro) linguagem.PreparaFiltro = nova.PreparaFiltro;
}
