// WebServiceVorn: the eSocial and EFD-Reinf sender. Headless; the server
// starts it beside itself and drives it through the channel files in this
// program's folder (TfrmPrincipalWS).

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/Program.h"
#include "platform/base/UiHooks.h"
#include "platform/certs/OpenSslProviders.h"
#include "platform/ini/FusoHorario.h"
#include "platform/signals/StopSignalWatcher.h"
#include "platform/signals/StopSignals.h"
#include "platform/xml/Signature.h"
#include "platform/xml/Xml.h"
#include "qwvcl/util/MiscelanMensagens.h"
#include "server/app/ConfiguracaoInicial.h"
#include "server/core/TDM.h"
#include "server/core/cadastro/TDMCadastroEmpresas.h"
#include "server/model/FuncoesGerais.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TDMRecursosDB.h"
#include "server/tasks/government/EstruturasGoverno.h"
#include "server/tasks/government/TDMESocial.h"
#include "server/tasks/government/TDMReinf.h"
#include "webservice/core/TfrmPrincipalWS.h"

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << "Uso: WebServiceVorn [depurar]\n"
                 "Envia os eventos do eSocial e da EFD-Reinf que o servidor lhe passa pelos arquivos desta pasta;\n"
                 "o servidor o inicia. Com depurar, grava os comandos do banco em trace.txt.\n";
    return 0;
  }
  // Before any thread: the end signals are read by the watcher below.
  // Before any thread and any time read: the installation's zone, whoever started us.
  plat::applyTimeZoneSetting(plat::programFolder() / "conf.ini");
  plat::StopSignals sinais;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  plat::xml::init();
  int status = 0;
  try {
    // Older certificate exports use ciphers OpenSSL 3 keeps in its legacy
    // provider.
    plat::OpenSslProviders provedores;
    // The event signer's library, over those providers; shut down after the
    // modules and the tasks are gone.
    plat::xml::SignatureLibrary assinaturas;
    // A record engine's final error fails the command, never the program.
    setTratamentoErroFinal(TratamentoErroFinal::FalharOperacao);
    std::atomic<bool> terminando{false};
    plat::StopSignalWatcher vigia(sinais, [&terminando](int) { terminando = true; });

    const auto pasta = plat::programFolder();
    carregarConfiguracaoInicial(pasta);
    carregarEstruturasGoverno(pasta);
    ajustarAfinidade();
    const std::vector<std::string> argumentos(argv + (argc > 0 ? 1 : 0), argv + argc);

    // The process's data modules, in their order; one of each serves every
    // command, all on this thread.
    TDMRecursosDB recursos(pasta, argumentos);
    DMRecursosDB = &recursos;
    TDMMensagens mensagens;
    // TDMReinf, then TDMESocial: the desktop programs' EFD-Reinf and eSocial
    // tables, with the send tasks that read them.
    TDMReinf DMReinf;
    TDMESocial DMESocial;
    // TDM, then TDMCadastroEmpresas: the certificate table and the company
    // registry (its conf.ini flags are the server's and change nothing here;
    // the batches define the registry's tables they read themselves).
    TDM DM;
    TDMCadastroEmpresas cadastroEmpresas(pasta);

    // The guard file follows the program's own name (a Linux program has no
    // extension to replace).
    TfrmPrincipalWS frmPrincipalWS(
        pasta, plat::programFile().string() + ".unico.txt", [&recursos] { recursos.carregarParametrosConexao(); },
        plat::Clock::system(), terminando);
    frmPrincipalWS.timerInicioTimer();
    DMRecursosDB = nullptr;
  } catch (const std::exception& e) {
    DMRecursosDB = nullptr;
    plat::ui::log(plat::ui::LogLevel::Error, e.what());
    status = 1;
  }
  curl_global_cleanup();
  return status;
}
