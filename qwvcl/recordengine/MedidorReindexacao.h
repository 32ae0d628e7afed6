#pragma once
// What a program shows while the engine rebuilds a table's indexes
// (QWDataSource::ReindexaBD). The engine knows no window: a program that has
// one installs a factory once in main, before threads start; the factory is
// then called by whatever thread reindexes, and answers nullptr where it
// shows nothing (another thread than its window system's, for one). Nothing
// installed: no progress is shown, as in the headless programs.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct InicioReindexacao {
  std::string titulo;        // the table's NomeOpcao
  std::string arquivo;       // the data file, without its extension
  int64_t maximo = 0;        // steps the rebuild will take
  bool mostrarTempo = true;  // whether the time estimates are kept
};

// One rebuild's progress: made when the rebuild starts, stepped once per
// step, destroyed when it ends on every path, errors included.
class MedidorReindexacao {
 public:
  virtual ~MedidorReindexacao() = default;
  virtual void avancar() = 0;
};

using FabricaMedidorReindexacao = std::function<std::unique_ptr<MedidorReindexacao>(const InicioReindexacao&)>;

// Empty: no progress shown.
void setFabricaMedidorReindexacao(FabricaMedidorReindexacao fabrica);
// The progress of a rebuild that starts now; nullptr when nothing is shown.
std::unique_ptr<MedidorReindexacao> iniciarMedidorReindexacao(const InicioReindexacao& inicio);
