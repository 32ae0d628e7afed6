#pragma once
// The view of a data source: the numbers of the records it shows, in view
// order, with their lowest and highest numbers and the answer to "where in
// the view is record r": a hint for the record a post or a search just
// placed, then a look through the view, and from the second question on a
// reverse map built once per view. Any change of the view drops the map and
// the hint.
//
// Owned by one data source, used by its thread only. README.md tells when
// the view is rebuilt and when it follows a post in place.
#include <cstddef>
#include <cstdint>
#include <vector>

class VistaRegistros {
 public:
  // Room for the posts of a task run past the `n` entries loaded: the first
  // insert would otherwise copy a million-entry array into fresh memory,
  // whose first touches cost more than the rest of the post. The room is
  // never touched until used.
  static std::size_t comFolga(std::size_t n) { return n + n / 64 + 64; }
  // Gives `v` that room past `n` entries unless it has half of it still:
  // memory handed over from an earlier load is filled where it lies, not
  // copied to a fresh block one entry larger.
  static void reservarFolga(std::vector<int32_t>& v, std::size_t n) {
    const std::size_t folga = comFolga(n);
    if (v.capacity() < n + (folga - n) / 2) v.reserve(folga);
  }

  const std::vector<int32_t>& registros() const { return registros_; }
  // The view is the current index as it stands (no entry left out).
  bool igualIndice() const { return igualIndice_; }
  // The lowest and highest record numbers shown (0 for an empty view): they
  // bound the filter's pass over the file.
  int32_t menor() const { return menor_; }
  int32_t maior() const { return maior_; }

  // An empty view.
  void limpar();
  // An empty view whose memory is exchanged with `outra`'s, which is left
  // empty too: the memory of a closed data source's view goes to the next
  // open of the file, whose view fills it without first touches.
  void trocarMemoria(std::vector<int32_t>& outra) {
    limpar();
    outra.clear();
    registros_.swap(outra);
  }
  // Every record of a file of `n` records that the sorted deleted list
  // `excluidos` does not name, in file order.
  void montarEmOrdem(const std::vector<int32_t>& excluidos, int32_t n);
  // The entries of index `lista` that `excluidos` does not name (an index
  // not rewritten after a delete still lists the record). -1, or the
  // position in `lista` of an entry outside the file, where the building
  // stopped: the view holds what came before it. `exata`: `lista` is known
  // to list each live record once, so the view is the index as it stands
  // and its bounds are the lowest and highest live records.
  std::ptrdiff_t montar(const std::vector<int32_t>& lista, const std::vector<int32_t>& excluidos, int32_t n,
                        bool exata = false);
  // The view cut down to `nova` (a range, a filter); `nova` gets the old one.
  void substituir(std::vector<int32_t>& nova);
  // A post of the view's own index followed in place: the record leaves
  // position `retirada` and enters `incluida` (-1: no such step).
  void seguir(int retirada, int incluida, int32_t registro);
  // A key search found `registro` at `posicao` of the view's index: where
  // the view is that index, the next question about it is answered at once.
  void anotar(int posicao, int32_t registro) {
    if (posicao >= 0 && static_cast<std::size_t>(posicao) < registros_.size() &&
        registros_[static_cast<std::size_t>(posicao)] == registro) {
      dicaRegistro_ = registro;
      dicaPosicao_ = posicao;
    }
  }
  // The position of `registro` in the view of a file of `n` records; -1 when
  // it is not in it.
  int posicao(int32_t registro, int32_t n);
  // Forgets the reverse map and the hint: every change above does it itself.
  void mudou() {
    inversaValida_ = false;
    consultasSemInversa_ = 0;
    dicaRegistro_ = -1;
  }

 private:
  void calcularLimites();

  std::vector<int32_t> registros_;
  bool igualIndice_ = false;
  int32_t menor_ = 0, maior_ = 0;
  std::vector<int32_t> inversa_;  // record number -> view position, built on demand
  bool inversaValida_ = false;
  int consultasSemInversa_ = 0;  // positions asked of this view before the map
  int32_t dicaRegistro_ = -1;    // a record whose view position is known:
  int dicaPosicao_ = -1;         // the one a post or a search just put it at
};
