#include "qwvcl/recordengine/VistaRegistros.h"

#include <algorithm>

namespace {

bool excluido(const std::vector<int32_t>& excluidos, int32_t registro) {
  return std::binary_search(excluidos.begin(), excluidos.end(), registro);
}

}  // namespace

void VistaRegistros::limpar() {
  registros_.clear();
  igualIndice_ = false;
  menor_ = maior_ = 0;
  mudou();
}

void VistaRegistros::calcularLimites() {
  if (registros_.empty()) return;
  auto [menor, maior] = std::minmax_element(registros_.begin(), registros_.end());
  menor_ = *menor;
  maior_ = *maior;
}

void VistaRegistros::montarEmOrdem(const std::vector<int32_t>& excluidos, int32_t n) {
  limpar();
  if (n == 0) return;
  for (int32_t r = 0; r < n; ++r)
    if (!excluido(excluidos, r)) registros_.push_back(r);
  calcularLimites();
}

std::ptrdiff_t VistaRegistros::montar(const std::vector<int32_t>& lista, const std::vector<int32_t>& excluidos,
                                      int32_t n, bool exata) {
  limpar();
  if (n == 0) return -1;
  if (exata) {
    reservarFolga(registros_, lista.size());
    registros_.assign(lista.begin(), lista.end());
    igualIndice_ = true;
    if (registros_.empty()) return -1;
    // The deleted list is sorted: the live ends are found from it.
    menor_ = 0;
    for (auto e = excluidos.begin(); e != excluidos.end() && *e == menor_; ++e) ++menor_;
    maior_ = n - 1;
    for (auto e = excluidos.rbegin(); e != excluidos.rend() && *e == maior_; ++e) --maior_;
    return -1;
  }
  // Without deleted records, and with every entry in the file, the view is
  // the index as it stands, and its bounds are the index's. One pass for
  // both, with no early exit, which the compiler turns into vector code.
  if (excluidos.empty() && !lista.empty()) {
    int32_t menor = lista.front(), maior = lista.front();
    for (const int32_t r : lista) {
      menor = std::min(menor, r);
      maior = std::max(maior, r);
    }
    if (menor >= 0 && maior < n) {
      reservarFolga(registros_, lista.size());
      registros_.assign(lista.begin(), lista.end());
      igualIndice_ = true;
      menor_ = menor;
      maior_ = maior;
      return -1;
    }
  }
  reservarFolga(registros_, lista.size());
  for (std::size_t p = registros_.size(); p < lista.size(); ++p) {
    const int32_t r = lista[p];
    if (r < 0 || r >= n) return static_cast<std::ptrdiff_t>(p);
    // An index that was not rewritten after a delete still lists the
    // record: the deleted list has the last word.
    if (excluido(excluidos, r)) continue;
    registros_.push_back(r);
  }
  igualIndice_ = registros_.size() == lista.size();
  calcularLimites();
  return -1;
}

void VistaRegistros::substituir(std::vector<int32_t>& nova) {
  registros_.swap(nova);
  mudou();
  igualIndice_ = false;
  menor_ = maior_ = 0;
  calcularLimites();
}

void VistaRegistros::seguir(int retirada, int incluida, int32_t registro) {
  if (retirada >= 0) registros_.erase(registros_.begin() + retirada);
  if (incluida >= 0) registros_.insert(registros_.begin() + incluida, registro);
  // An edit that kept this index's key leaves the view, and its reverse
  // map, as they were.
  if (retirada >= 0 || incluida >= 0) mudou();
  if (incluida >= 0) {
    dicaRegistro_ = registro;
    dicaPosicao_ = incluida;
    menor_ = registros_.size() == 1 ? registro : std::min(menor_, registro);
    maior_ = std::max(maior_, registro);
  }
  // A view that left the record out keeps the bounds it had: they only
  // bound the filter's pass, and a wider one is harmless.
}

int VistaRegistros::posicao(int32_t registro, int32_t n) {
  if (registro == dicaRegistro_ && dicaPosicao_ >= 0 && static_cast<std::size_t>(dicaPosicao_) < registros_.size() &&
      registros_[static_cast<std::size_t>(dicaPosicao_)] == registro)
    return dicaPosicao_;
  // The first question about a new view is answered by one look through it:
  // a view that changes between questions (a search, then a post) would
  // otherwise build the whole reverse map for every one. The map is built at
  // the second question.
  if (!inversaValida_ && consultasSemInversa_ == 0) {
    ++consultasSemInversa_;
    const auto p = std::find(registros_.begin(), registros_.end(), registro);
    return p == registros_.end() ? -1 : static_cast<int>(p - registros_.begin());
  }
  if (!inversaValida_) {
    inversa_.assign(static_cast<std::size_t>(std::max<int32_t>(n, 0)), -1);
    for (std::size_t p = 0; p < registros_.size(); ++p) {
      auto r = static_cast<std::size_t>(registros_[p]);
      if (r < inversa_.size() && inversa_[r] < 0) inversa_[r] = static_cast<int32_t>(p);
    }
    inversaValida_ = true;
  }
  if (registro < 0 || static_cast<std::size_t>(registro) >= inversa_.size()) return -1;
  return inversa_[static_cast<std::size_t>(registro)];
}
