#pragma once
// Builders of property-table entries from data members, for the property
// tables of the model classes:
//
//   static const TListaPropriedades lista = juntar(
//       {prop::inteiro<&TAgenda::fId>("id"), prop::lista("tarefas"), ...},
//       TClasseBase::listaPropriedades());
//
// Each builder reaches the member through a pointer to member, so the table
// may name protected and private fields of the class that declares it.

#include <initializer_list>
#include <memory>
#include <string>

#include "server/model/TClasseBase.h"

namespace prop {

template <class C, class T>
C classeDe(T C::*);
template <auto M>
using ClasseDe = decltype(classeDe(M));

template <class T>
const TClasseBase* comoModelo(const T& valor) {
  if constexpr (requires { valor.get(); }) {
    return valor.get();
  } else {
    return valor;
  }
}

template <auto M>
TPropriedade texto(const char* nome) {
  using C = ClasseDe<M>;
  TPropriedade p;
  p.nome = nome;
  p.tipo = tkUString;
  p.lerTexto = [](const TClasseBase& o) -> std::string { return static_cast<const C&>(o).*M; };
  p.gravarTexto = [](TClasseBase& o, const std::string& v) { static_cast<C&>(o).*M = v; };
  return p;
}

template <auto M>
TPropriedade inteiro(const char* nome) {
  using C = ClasseDe<M>;
  using T = std::remove_cvref_t<decltype(std::declval<C&>().*M)>;
  TPropriedade p;
  p.nome = nome;
  p.tipo = sizeof(T) > 4 ? tkInt64 : tkInteger;
  p.lerInteiro = [](const TClasseBase& o) -> int64_t { return static_cast<int64_t>(static_cast<const C&>(o).*M); };
  p.gravarInteiro = [](TClasseBase& o, int64_t v) { static_cast<C&>(o).*M = static_cast<T>(v); };
  return p;
}

template <auto M>
TPropriedade real(const char* nome) {
  using C = ClasseDe<M>;
  TPropriedade p;
  p.nome = nome;
  p.tipo = tkFloat;
  p.lerReal = [](const TClasseBase& o) -> double { return static_cast<const C&>(o).*M; };
  p.gravarReal = [](TClasseBase& o, double v) { static_cast<C&>(o).*M = v; };
  return p;
}

// A model object held by the class (owned pointer or plain pointer).
template <auto M>
TPropriedade objeto(const char* nome) {
  using C = ClasseDe<M>;
  TPropriedade p;
  p.nome = nome;
  p.tipo = tkClass;
  p.lerObjeto = [](const TClasseBase& o) -> const TClasseBase* { return comoModelo(static_cast<const C&>(o).*M); };
  return p;
}

// An object that is not a model object (a string list, a JSON value): the
// generic mapping leaves it to the class.
inline TPropriedade objetoExterno(const char* nome) {
  TPropriedade p;
  p.nome = nome;
  p.tipo = tkClass;
  return p;
}

// Enumerations and booleans: the class writes and reads them itself.
inline TPropriedade enumeracao(const char* nome) {
  TPropriedade p;
  p.nome = nome;
  p.tipo = tkEnumeration;
  return p;
}

// A TListaGenerica: the class writes and reads it itself.
inline TPropriedade lista(const char* nome) {
  TPropriedade p;
  p.nome = nome;
  p.tipo = tkLista;
  return p;
}

// The same property without its write access.
inline TPropriedade somenteLeitura(TPropriedade p) {
  p.gravarTexto = nullptr;
  p.gravarInteiro = nullptr;
  p.gravarReal = nullptr;
  return p;
}

}  // namespace prop

// A class's own properties followed by those it inherits.
inline TListaPropriedades juntar(std::initializer_list<TPropriedade> proprias, const TListaPropriedades& herdadas) {
  TListaPropriedades lista(proprias);
  lista.insert(lista.end(), herdadas.begin(), herdadas.end());
  return lista;
}
