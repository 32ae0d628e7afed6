#pragma once
// The owning list of the model: it holds pointers to its elements and frees
// every element it still holds when an element is removed, the list is
// cleared or the list is destroyed. A null element may be held. Lists are
// never copied.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Exception.h"

[[noreturn]] void erroIndiceLista(long long indice);

template <class T>
class TListaGenerica {
 public:
  TListaGenerica() = default;
  ~TListaGenerica() { clear(); }
  TListaGenerica(const TListaGenerica&) = delete;
  TListaGenerica& operator=(const TListaGenerica&) = delete;
  // Takes over the other list's elements, freeing the ones held before; the
  // other list is left empty. Lets an object's member list receive a list
  // that a data-access operation answered.
  TListaGenerica(TListaGenerica&& outra) noexcept : lista(std::move(outra.lista)) { outra.lista.clear(); }
  TListaGenerica& operator=(TListaGenerica&& outra) noexcept {
    if (this != &outra) {
      clear();
      lista = std::move(outra.lista);
      outra.lista.clear();
    }
    return *this;
  }

  // Takes ownership of the element; answers its index (the new count - 1).
  int add(std::unique_ptr<T> elemento) {
    lista.push_back(std::move(elemento));
    return static_cast<int>(lista.size()) - 1;
  }
  int count() const { return static_cast<int>(lista.size()); }

  // Lends the element; the list keeps owning it. A bad index raises
  // plat::Exception.
  T* get(int indice) const {
    verificar(indice);
    return lista[static_cast<std::size_t>(indice)].get();
  }

  // Frees the element at the index and closes the gap. A bad index raises
  // plat::Exception before anything changes.
  void remove(int indice) {
    verificar(indice);
    auto pos = lista.begin() + indice;
    pos->reset();
    lista.erase(pos);
  }

  // Frees the elements from the first to the last, then empties the list.
  void clear() {
    for (auto& elemento : lista) elemento.reset();
    lista.clear();
  }

 private:
  void verificar(int indice) const {
    if (indice < 0 || indice >= count()) erroIndiceLista(indice);
  }

  std::vector<std::unique_ptr<T>> lista;
};
