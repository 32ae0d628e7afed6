// The server program: the data modules, the main window and the event loop.
// Everything the start-up does runs from the window's start-up timer.

#include <curl/curl.h>

#include <QApplication>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/base/Program.h"
#include "platform/base/UiHooks.h"
#include "platform/certs/OpenSslProviders.h"
#include "platform/http/MemoryRelease.h"
#include "platform/ini/FusoHorario.h"
#include "platform/signals/StopSignals.h"
#include "platform/signals/ui/StopSignalNotifier.h"
#include "platform/xml/Signature.h"
#include "platform/xml/Xml.h"
#include "qwvcl/inicio/ui/QtSetup.h"
#include "server/app/CodigosSaida.h"
#include "server/app/ConfiguracaoInicial.h"
#include "server/app/FiltroFalhasConexao.h"
#include "server/app/TServidorDireruzi.h"
#include "server/app/ui/AmbienteQt.h"
#include "server/app/ui/TfrmPrincipal.h"
#include "server/model/FuncoesGerais.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TDMRecursosDB.h"
#include "server/persistence/TReferenciaLimpeza.h"
#include "server/tasks/government/EstruturasGoverno.h"

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << "Uso: DireruziVorn [depurar]\n"
                 "O servidor do VORN, com conf.ini e secrets.conf na pasta do programa; sem tela roda na plataforma\n"
                 "offscreen e escreve as linhas da janela na saída de erros. Com depurar, grava os comandos do\n"
                 "banco em trace.txt. Códigos de saída: 0 fechado em ordem, 1 erro inesperado, 2 configuração,\n"
                 "3 outra instância, 4 outro servidor na rede, 5 pasta temporária, 6 banco não responde,\n"
                 "7 estrutura do banco, 8 porta HTTP.\n";
    return 0;
  }
  // Before any thread: the end signals are read by the event loop.
  // Before any thread and any time read: the installation's zone, whoever started us.
  plat::applyTimeZoneSetting(plat::programFolder() / "conf.ini");
  // The history's trims count ages from the rows written before this moment.
  TReferenciaLimpeza::processo();
  plat::StopSignals sinais;
  instalarLogServidor();
  // Memory of large request bodies goes back to the system when freed.
  plat::http::configureServerAllocator();
  qwvcl::ui::selectOffscreenWithoutDisplay();
  ambiente_qt::prepararAmbienteQt();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  plat::xml::init();
  // Older certificate exports use ciphers OpenSSL 3 keeps in its legacy provider.
  plat::OpenSslProviders provedores;
  // The event signer's library, over those providers; shut down after the
  // window and the modules are gone.
  plat::xml::SignatureLibrary assinaturas;
  int codigo = codigo_saida::kNormal;
  // Past the window's creation a failure is the start-up's own; before it, the
  // settings files were refused.
  bool janelaCriada = false;
  try {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Voduzedo VORN"));
    qwvcl::ui::initialiseApplication();

    const auto pasta = plat::programFolder();
    carregarConfiguracaoInicial(pasta);
    carregarEstruturasGoverno(pasta);
    std::vector<std::string> argumentos(argv + (argc > 0 ? 1 : 0), argv + argc);

    TDMRecursosDB recursos(pasta, argumentos);
    DMRecursosDB = &recursos;
    TDMMensagens mensagens;
    // The server leaves the highest processor (two above eight) to the
    // desktop programs of the same machine; threads started later inherit it.
    ajustarAfinidade();
    {
      TfrmPrincipal frmPrincipal(recursos, pasta);
      janelaCriada = true;
      plat::ui::StopSignalNotifier avisoSinal(sinais, [&](int) { frmPrincipal.tratarFimSessao(); });
      frmPrincipal.showMaximized();
      QApplication::exec();
      codigo = frmPrincipal.servidor().codigoSaida();
    }
    DMRecursosDB = nullptr;
  } catch (const std::exception& e) {
    plat::ui::MessageRequest pedido;
    pedido.text = e.what();
    pedido.icon = plat::ui::Icon::Error;
    plat::ui::showMessage(pedido);
    codigo = janelaCriada ? codigo_saida::kErroInesperado : codigo_saida::kConfiguracao;
  }
  curl_global_cleanup();
  return codigo;
}
