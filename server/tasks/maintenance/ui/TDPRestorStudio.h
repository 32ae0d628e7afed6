#pragma once
// The server's restore dialog: opens the archive against the systems folder
// of the installation, offers its existing work groups and restores through
// the archive engine, whose progress and group choice it shows in the
// server's windows. Opened only by the backup history form. Main thread.

#include <string>

#include "server/tasks/maintenance/ui/TDPRestor1.h"

class QComboBox;
class QTimer;

class TDPRestorStudio : public TDPRestor1 {
 public:
  explicit TDPRestorStudio(QWidget* owner = nullptr);
  ~TDPRestorStudio() override;

  QComboBox* cbGrupos;
  QTimer* Timer1;  // 100 ms: opens ArquivoRestaurar once the dialog shows

  void setArquivoRestaurar(const std::string& arquivo) { ArquivoRestaurar = arquivo; }
  void btnAbrirClick() override;
  void btExecutarClick() override;
  // The systems folder of the installation, with its trailing "\".
  static std::string pastaSistemas();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void abrir();
  void executar();
  std::string pastaSistema() const;

  std::string ArquivoRestaurar;
};
