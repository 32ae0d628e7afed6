/*
 * Turns single yes-or-no probes of the database into a handful of log lines. Both the thread
 * started by iniciar and the callers of ausente end up in sondar, which compares the answer with
 * fFora and picks the line to write, if one is due. fEstado stays locked through the probe, so
 * concurrent callers see one outcome; fTrava guards only the stop flag.
 */
#include "server/app/TVigiaBanco.h"

TVigiaBanco::TVigiaBanco(std::function<bool()> responde, std::function<void(const std::string&)> avisar,
                         std::string onde, std::string oQueVerificar)
    : fResponde(std::move(responde)),
      fAvisar(std::move(avisar)),
      fOnde(std::move(onde)),
      fOQueVerificar(std::move(oQueVerificar)) {}

TVigiaBanco::~TVigiaBanco() {
  {
    std::lock_guard trava(fTrava);
    fParar = true;
  }
  fSinal.notify_all();
  if (fThread.joinable()) fThread.join();
}

void TVigiaBanco::iniciar(std::chrono::milliseconds intervalo) {
  fThread = std::thread([this, intervalo] {
    std::unique_lock trava(fTrava);
    // The predicate keeps a spurious wake-up from probing early and lets a stop cut the wait
    // short. The first probe comes one interval after the start.
    while (!fSinal.wait_for(trava, intervalo, [this] { return fParar; })) {
      // Released during the probe so the destructor can set fParar meanwhile; its join still waits
      // for that probe to finish.
      trava.unlock();
      passo(Relogio::now());
      trava.lock();
    }
  });
}

void TVigiaBanco::passo(Relogio::time_point agora) {
  std::lock_guard trava(fEstado);
  sondar(agora);
}

bool TVigiaBanco::ausente(Relogio::time_point agora) {
  std::lock_guard trava(fEstado);
  if (!fFora) sondar(agora);
  return fFora;
}

bool TVigiaBanco::fora() {
  std::lock_guard trava(fEstado);
  return fFora;
}

void TVigiaBanco::sondar(Relogio::time_point agora) {
  const bool responde = fResponde();
  if (responde) {
    if (fFora) fAvisar("O banco de dados voltou a responder em " + fOnde + ".");
    fFora = false;
    return;
  }
  if (!fFora) {
    fFora = true;
    fDesde = fUltimoAviso = agora;
    fAvisar("O banco de dados não responde em " + fOnde + "; o servidor tenta de novo e avisa a cada minuto. " +
            fOQueVerificar);
    return;
  }
  // Probing every 5 seconds from an outage at 0 s, the next lines come at about 60 s and 120 s.
  // The minutes are truncated, so 119 s reads as 1.
  if (agora - fUltimoAviso < std::chrono::minutes(1)) return;
  fUltimoAviso = agora;
  const auto minutos = std::chrono::duration_cast<std::chrono::minutes>(agora - fDesde).count();
  fAvisar("O banco de dados continua sem responder em " + fOnde + " (há " + std::to_string(minutos) +
          (minutos == 1 ? " minuto)." : " minutos)."));
}

std::string oQueVerificarBanco(const std::string& host, const std::string& porta, const std::string& pastaCluster) {
  if (!pastaCluster.empty())
    return "Verifique o cluster do PostgreSQL em " + pastaCluster + " (./scripts/pg-local.sh status) e o log dele, " +
           pastaCluster + "/server.log.";
  return "Verifique se o PostgreSQL está no ar em " + host + ":" + porta +
         " e o log dele, e a seção [POSTGRES] do conf.ini.";
}
