#pragma once
// The server program's process-wide modules (data modules, threads, the
// removal of something a subsystem installed), kept by their type so the
// program finds one again by asking for it, and destroyed in the reverse
// order of their addition: what was made later may use what was made before,
// never the other way round.
//
// At most one module of a type. Used on the main thread only (the start-up
// and the close); a module's own methods may of course be called from any
// thread the module allows.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

class TModulos {
 public:
  TModulos() = default;
  // The modules and actions that are left, in reverse order of addition.
  ~TModulos() { destruir(); }
  TModulos(const TModulos&) = delete;
  TModulos& operator=(const TModulos&) = delete;

  // Keeps `modulo` (not null) until the close and answers it. Throws
  // std::logic_error when a module of that type is already kept: asking for
  // it could not tell the two apart.
  template <class T>
  T& adicionar(std::shared_ptr<T> modulo) {
    if (!modulo) throw std::logic_error("TModulos: m\u00f3dulo nulo");
    if (procurar(typeid(T)) != nullptr)
      throw std::logic_error(std::string("TModulos: m\u00f3dulo repetido ") + typeid(T).name());
    T& referencia = *modulo;
    fEntradas.push_back({std::type_index(typeid(T)), std::move(modulo), {}});
    return referencia;
  }

  // Runs `acao` at the close, in its place in the order: for what a
  // subsystem installs in a global and must take away before the modules
  // made before it go.
  void aoDestruir(std::function<void()> acao) {
    fEntradas.push_back({std::type_index(typeid(void)), nullptr, std::move(acao)});
  }

  // The module of that type; null when none is kept. The answer shares the
  // module: do not keep it past the close, or it outlives those it uses.
  template <class T>
  std::shared_ptr<T> obter() const {
    const Entrada* entrada = procurar(typeid(T));
    return entrada ? std::static_pointer_cast<T>(entrada->modulo) : nullptr;
  }

  // Modules and actions kept.
  std::size_t tamanho() const { return fEntradas.size(); }
  bool vazio() const { return fEntradas.empty(); }

  // Destroys every module and runs every action, the last added first. An
  // action or destructor that throws ends the program, as a destructor that
  // throws would.
  void destruir() noexcept {
    while (!fEntradas.empty()) {
      Entrada ultima = std::move(fEntradas.back());
      fEntradas.pop_back();
      ultima.modulo.reset();
      if (ultima.acao) ultima.acao();
    }
  }

 private:
  struct Entrada {
    std::type_index tipo;
    std::shared_ptr<void> modulo;
    std::function<void()> acao;
  };

  const Entrada* procurar(const std::type_info& tipo) const {
    if (tipo == typeid(void)) return nullptr;
    for (const auto& e : fEntradas)
      if (e.modulo && e.tipo == std::type_index(tipo)) return &e;
    return nullptr;
  }

  std::vector<Entrada> fEntradas;
};
