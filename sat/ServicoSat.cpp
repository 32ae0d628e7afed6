// ServicoSat: the document distribution program. Headless; started by the
// server's SAT tasks whenever it is not running, it ends by itself after
// three hours of work (the next SAT run starts it again), or on TERM, INT,
// HUP or QUIT after the step it is in. Exit status 0 for those ends, 1 when
// an error ended it.

#include <curl/curl.h>

#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/base/Program.h"
#include "platform/certs/OpenSslProviders.h"
#include "platform/ini/FusoHorario.h"
#include "platform/signals/StopSignalWatcher.h"
#include "platform/signals/StopSignals.h"
#include "platform/xml/Xml.h"
#include "sat/TfrmPrincipalSat.h"
#include "server/app/ConfiguracaoInicial.h"
#include "server/core/TDM.h"
#include "server/core/cadastro/TDMCadastroEmpresas.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TDMRecursosDB.h"

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << "Uso: ServicoSat [depurar]\n"
                 "Distribui os documentos fiscais das empresas; as tarefas SAT do servidor o iniciam e ele termina\n"
                 "sozinho após três horas. Com depurar, grava os comandos do banco em trace.txt.\n";
    return 0;
  }
  // Before any thread: the end signals are read by a thread of their own.
  // Before any thread and any time read: the installation's zone, whoever started us.
  plat::applyTimeZoneSetting(plat::programFolder() / "conf.ini");
  plat::StopSignals sinais;
  // Once for the process: the distribution's connection and its XML, and the
  // providers older certificate exports need.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  plat::xml::init();
  int status = 1;
  try {
    plat::OpenSslProviders provedores;
    const auto pasta = plat::programFolder();
    carregarConfiguracaoInicial(pasta);
    std::vector<std::string> argumentos(argv + (argc > 0 ? 1 : 0), argv + argc);

    // The modules in the order the program has always created them. The
    // certificate table and the company registries hold definitions only:
    // each use builds its own tables, as tables belong to one thread.
    TDMRecursosDB recursos(pasta, argumentos);
    DMRecursosDB = &recursos;
    struct Desfazer {
      ~Desfazer() { DMRecursosDB = nullptr; }
    } desfazer;
    TDMMensagens mensagens;
    TDM dm;
    TDMCadastroEmpresas cadastroEmpresas(pasta);
    TfrmPrincipalSat frmPrincipalSat;
    plat::StopSignalWatcher vigia(sinais, [&](int) { frmPrincipalSat.FormClose(); });
    status = frmPrincipalSat.timerInicioTimer();
  } catch (const std::exception& e) {
    std::cerr << "ServicoSat: " << e.what() << '\n';
    status = 1;
  }
  curl_global_cleanup();
  return status;
}
