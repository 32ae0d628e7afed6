#pragma once
// Small builders the desktop tables' definitions are written with, here and
// in the subsystems that define tables of their own, so a definition reads as
// the field list of the desktop program's structure, one line a field. A
// field builder returns the field it added for further setters.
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

// The properties the five systems' company tables share: file EMPRESAS of
// the work group folder, deletion allowed with its warning, the structure,
// its file (empty: none) and the option name.
void tabelaEmpresas(QWTable& t, const char* estrutura, const char* arquivoEstrutura, const char* opcao);

// The properties of a company folder's table whose rows may be deleted.
void tabelaDaEmpresa(QWTable& t, const char* arquivo, const char* estrutura, const char* arquivoEstrutura,
                     const char* opcao);

// The register office kinds: 0 commercial board, 1 registry office, 2 bar.
std::vector<std::string> tiposOrgaoRegistro();

// The register office of a company as GEQW's clients and the synchronisation's
// ATQW company table keep it: inscription, date and kind, all optional.
void orgaoRegistro(QWTable& t);

// Adds an index on the fields (names joined by ";") with its file number.
void indice(QWTable& t, const char* nome, const char* campos, int idIndice, bool chave = true);

// The indexes every company table has: its code (the key, file 1) and its
// name (file 2).
void indicesEmpresas(QWTable& t);

// Ends a definition: the browse index (an index already added) and Loaded().
void concluir(QWTable& t, const char* indiceConsulta);

}  // namespace definicao
