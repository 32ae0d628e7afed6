#pragma once
// The archive engine of the server, for its backup task and its restore
// windows: the folder access control registered as the backup user (slot
// 1001, "Cópia de Segurança"), the origin read through a shadow copy when one
// can be made (never on this system: the live folders are then read under the
// folder locks), and the host's part: dates, temporary files, messages
// through plat::ui (without a display: logged, the default answer), and
// opening the files to archive with retries.
#include <memory>

#include "server/tasks/maintenance/TCopiaSombra.h"
#include "server/tasks/maintenance/TQWBBase.h"

class TQWBStudio : public TQWBBase {
 public:
  // `provedor` (the snapshots) must outlive the engine.
  explicit TQWBStudio(plat::SnapshotProvider& provedor = plat::systemSnapshotProvider());
  ~TQWBStudio() override;

  // A date YYYYMMDD after 20000100 with a month 1 to 12 and a day of that
  // month (29 February in every year divisible by 4).
  bool validarData(int32_t data) override;
  // Days from one date to the other counting both ends (the 10th to the 15th:
  // 6); 0 for equal dates; either order.
  int32_t diferencaEmDias(int32_t data1, int32_t data2) override;
  // A new, empty, uniquely named file in the temporary folder (local path).
  std::string retornarArquivoTemporario() override;
  void mostrarMensagem(const std::string& texto) override;
  int32_t mostrarMensagemBox(const std::string& texto, const std::string& titulo, uint32_t flags) override;
  // Opens the file for reading, denying every other opener, in up to 10 tries
  // 500 ms apart; raises "Erro abrindo arquivo: " + the name after the last.
  plat::File abrirArquivoOrigem(const std::string& nome) override;
  // Keeps the folder as the origin (the NF-e cache and MIQW folders derived
  // from it), then tries the shadow copy: true when the archive will read the
  // snapshot (no folder is then locked); false when it reads the live folders
  // under the locks of a new access control, the shadow copy's log kept in
  // getLogCopiaSombra. Raises "TQWBStudio::setDiretorioDoSistemaOrigemException: "
  // + the cause + " - " + the log (a missing folder: "Diretório de Origem é
  // inválido.").
  bool setDiretorioDoSistemaOrigem(const std::string& pasta) override;

 private:
  std::unique_ptr<TCopiaSombra> sombra;
};
