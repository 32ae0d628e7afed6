/*
 * Obtains a snapshot from the provider and exposes its path while it is active. ativar turns
 * provider failures and standard exceptions into log lines plus false, and desativar brings the
 * object back to the inactive state.
 */
#include "server/tasks/maintenance/TCopiaSombra.h"

#include <exception>

TCopiaSombra::TCopiaSombra(plat::SnapshotProvider& provedor) : fProvedor(provedor) {}

TCopiaSombra::~TCopiaSombra() { desativar(); }

bool TCopiaSombra::ativar(const std::string& caminho) {
  fLog.emplace_back("TCopiaSombra::ativarInicio");
  fAtiva = false;
  try {
    std::string motivo;
    fSnapshot = fProvedor.take(caminho, motivo);
    if (!fSnapshot) {
      fLog.push_back("Cópia de sombra não pode ser ativada. " + motivo);
      desativar();
      return false;
    }
    fCaminhoSombra = fSnapshot->view();
    fLog.push_back("VolumeSombra: " + fCaminhoSombra);
    // Set after the view has been stored, so an exception from view() never leaves the object
    // marked active.
    fAtiva = true;
    fLog.emplace_back("TCopiaSombra::ativarFim");
    return true;
  } catch (const std::exception& e) {
    fLog.push_back(std::string("TCopiaSombra::ativarException: ") + e.what());
    desativar();
    return false;
  }
}

// Resetting an empty pointer does nothing, so failed activations and the destructor can both call
// this repeatedly.
void TCopiaSombra::desativar() {
  fSnapshot.reset();
  fCaminhoSombra.clear();
  fAtiva = false;
}

std::string TCopiaSombra::getLog() const {
  std::string texto;
  for (const auto& linha : fLog) texto += linha + "\r\n";
  return texto;
}
