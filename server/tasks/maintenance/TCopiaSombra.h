#pragma once
// A frozen view of the folder a backup reads, while the desktop programs may
// still write to it: a snapshot of the folder's volume (plat::Snapshot) that
// the archive engine reads instead of the live folder. Every step and failure
// goes to the object's own log, which the caller reads when the activation
// fails; nothing is raised to the caller.
//
// On this system the provider never has a snapshot, so `ativar` logs why and
// answers false, and the backup reads the live folders under the folder locks
// (TControleAcesso). One thread at a time.
#include <memory>
#include <string>
#include <vector>

#include "platform/snapshot/Snapshot.h"

class TCopiaSombra {
 public:
  // `provedor` must outlive the object.
  explicit TCopiaSombra(plat::SnapshotProvider& provedor = plat::systemSnapshotProvider());
  // Releases the snapshot.
  ~TCopiaSombra();
  TCopiaSombra(const TCopiaSombra&) = delete;
  TCopiaSombra& operator=(const TCopiaSombra&) = delete;

  // Takes the snapshot of the volume of `caminho` (a folder ending in a
  // backslash); true when getCaminhoSombra then shows the folder as it stood.
  // A failure is logged, releases whatever was made and answers false.
  bool ativar(const std::string& caminho);
  // Releases the snapshot; safe at any time.
  void desativar();
  // The log, each line ended by CR LF; never cleared while the object lives.
  std::string getLog() const;
  // The snapshot's view of the folder after a successful ativar; else empty.
  const std::string& getCaminhoSombra() const { return fCaminhoSombra; }
  bool getAtiva() const { return fAtiva; }

 private:
  plat::SnapshotProvider& fProvedor;
  std::vector<std::string> fLog;
  std::string fCaminhoSombra;
  bool fAtiva = false;
  std::unique_ptr<plat::Snapshot> fSnapshot;
};
