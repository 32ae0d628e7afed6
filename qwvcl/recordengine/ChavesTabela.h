#pragma once
// The key texts of one table: how a record's fields and a typed search text
// become the byte strings that order its indexes (FORMAT.md), and the checks
// of a typed search part. Keys, search texts and records are Windows-1252
// bytes, as in the files.
//
// A value over the table's definitions, made where it is used: it copies as
// a pointer, keeps nothing between calls and writes nothing. The table (not
// owned; nullptr gives empty keys) must outlive it; it may be used from any
// thread that may read the table.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "qwvcl/recordengine/QWDefCampos.h"

class QWTable;

class ChavesTabela {
 public:
  explicit ChavesTabela(QWTable* tabela) : tabela_(tabela) {}

  // Appends the key text of element 0 of field `campo` of `registro` (one
  // whole record): " " for a field the table lacks, nothing for a memo.
  void anexarChaveBD(int campo, std::span<const uint8_t> registro, std::string& chave) const;
  // The key of `registro` for index `indice`, into `chave` (which keeps its
  // capacity: a probe composes one per record it reads).
  void comporChaveEm(int indice, std::span<const uint8_t> registro, std::string& chave) const;
  // Key text of part `parte` (";"-separated) of the search text for `campo`;
  // throws GVBuscaBD's messages for a part that does not suit the field.
  std::string formatarChaveBuscaBD(int parte, int campo, const std::string& busca) const;
  // The search key for index `indice`: one part of the text per field.
  std::string comporChaveBusca(int indice, const std::string& busca) const;
  // Part `elemento` of the search text, checked for the field's type:
  // "'<part>' contém caractere(s) inválido(s) ..." or "... têm tamanho de
  // entrada inválido ...".
  std::string GVBuscaBD(int elemento, const std::string& texto, QWTiposCampos tipo, int campo) const;

  // Folds a key text in place: capitals, and without `exata` only letters
  // and digits, accents taken off.
  static void TransfChaveTextoBD(std::string& texto, bool maiusculas, bool exata);
  static void anexarTextoChave(std::string& destino, std::string_view texto, bool maiusculas, bool exata);
  // An accented letter (and '&', 'Ÿ', 'ÿ') to its plain capital, in place.
  static unsigned char TransformaCaracEspeciais(unsigned char* c);
  // Whether the characters suit the type (stored form).
  static bool ValidaDigitos(const std::string& valor, QWTiposCampos tipo);
  // 0 for a right length, above 0 for a text too long or a number too large,
  // below 0 for a text shorter than a fixed-length type wants (a search
  // takes those).
  int ValidaTamanho(const std::string& valor, QWTiposCampos tipo, int campo) const;

 private:
  QWTable* tabela_;
};
