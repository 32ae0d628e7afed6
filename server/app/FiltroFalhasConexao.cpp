#include "server/app/FiltroFalhasConexao.h"

#include "platform/db/ConnectFailureLog.h"
#include "server/app/TVigiaBanco.h"

bool TFiltroFalhasConexao::mostrar(plat::ui::LogLevel nivel, const std::string& linha) {
  // A debug line never costs a probe: the scheduler writes one every few
  // seconds.
  if (nivel == plat::ui::LogLevel::Debug) {
    std::lock_guard trava(fTrava);
    return fVigia == nullptr || !fVigia->fora();
  }
  // The watcher's own lines pass here too: they never take the lock.
  if (nivel != plat::ui::LogLevel::Error || linha.rfind(plat::db::kConnectFailureLogPrefix, 0) != 0) return true;
  std::lock_guard trava(fTrava);
  return fVigia == nullptr || !fVigia->ausente(TVigiaBanco::Relogio::now());
}

void TFiltroFalhasConexao::entregarA(TVigiaBanco* vigia) {
  std::lock_guard trava(fTrava);
  fVigia = vigia;
}

TFiltroFalhasConexao& filtroFalhasConexao() {
  static TFiltroFalhasConexao filtro;
  return filtro;
}

void instalarLogServidor() {
  plat::ui::setLogSink([](plat::ui::LogLevel nivel, const std::string& linha) {
    if (filtroFalhasConexao().mostrar(nivel, linha)) plat::ui::writeLogToStandardError(nivel, linha);
  });
}
