#pragma once
// Small builders the table definitions of this folder are written with, so a
// definition reads as the field list of the desktop program's structure, one
// line a field. Each returns the item it added for further setters.
#include <initializer_list>
#include <string>
#include <vector>

#include "qwvcl/recordengine/QWDefCampos.h"

class QWTable;

namespace definicao {

// Adds a field of that name and type; a width other than 0 is its Tamanho
// (bytes of a text, digits of a code or number).
QWDefineCampos& campo(QWTable& t, const char* nome, QWTiposCampos tipo, int tamanho = 0);

// Options of a combo whose labels the server never shows: the codes in the
// given order (a filter compares by position in this list) with empty labels.
std::vector<std::string> codigos(std::initializer_list<int> lista);

// The check box 1 "Sim", 0 "Não".
std::vector<std::string> simNao();

// Adds an index on the fields (names joined by ";") with its file number.
void indice(QWTable& t, const char* nome, const char* campos, int idIndice, bool chave = true);

}  // namespace definicao
