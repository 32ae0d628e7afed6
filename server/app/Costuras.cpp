#include "server/app/Costuras.h"

#include <nlohmann/json.hpp>

#include "platform/datasnap/Registry.h"

std::unique_ptr<TComponentesServidor> criarModulosDados() { return std::make_unique<TComponentesServidor>(); }

void registrarMetodosServidor(plat::datasnap::Registry& registro) {
  // The client's first call, answered while the rest of the interface is not
  // served yet; the log methods' class replaces this one when it arrives.
  registro.addClass("TLogMetodos").function("handShake", {}, [](plat::datasnap::Call&) {
    return nlohmann::ordered_json{{"resultado", "OK"}};
  });
}

bool atenderPaginaWeb(const plat::http::Request&, plat::http::Response&) { return false; }

bool possuiCertificadoLongo() { return false; }

void setPossuiToken(TComponentesServidor&, bool) {}

void iniciarAgendador(TComponentesServidor&) {}

void iniciarThreadMensagens(TComponentesServidor&, TJanelaLog&) {}

void pedirEnvioImediato(TComponentesServidor&) {}
