/*
 * Supplies two menu actions to the program through the TSubsistema interface. One runs the log
 * viewer as a local dialog, and the other deletes the logs once the user has agreed; neither keeps
 * anything between calls.
 */
#include "server/lgpd/ui/SubsistemaLGPDJanelas.h"

#include "platform/base/UiHooks.h"
#include "server/lgpd/TPersisteLogsLGPD.h"
#include "server/lgpd/ui/TfrmVisualizadorLogsLGPD.h"

namespace {

void deletarTodosLogsLGPD() {
  plat::ui::MessageRequest pergunta;
  pergunta.text = "A exclus\u00e3o de todos os logs LGPD n\u00e3o pode ser desfeita.\nConfirmar mesmo assim?";
  pergunta.icon = plat::ui::Icon::Warning;
  pergunta.buttons = plat::ui::Yes | plat::ui::No;
  pergunta.defaultButton = plat::ui::No;
  // Any answer other than Yes leaves the tables untouched, including the default one.
  if (plat::ui::showMessage(pergunta) != plat::ui::Yes) return;
  TPersisteLogsLGPD::deletarTabelasLGPD();
  plat::ui::showMessage({.title = "", .text = "Logs LGPD deletados."});
}

class TSubsistemaLGPDJanelas : public TSubsistema {
 public:
  explicit TSubsistemaLGPDJanelas(std::filesystem::path pasta) : pastaPrograma(std::move(pasta)) {}

  std::string nome() const override { return "LGPD (janelas)"; }

  void acoesMenu(std::vector<TAcaoMenu>& acoes) override {
    // The folder is copied into the action, so running the entry later does not depend on this
    // object still being alive.
    acoes.push_back({"Funcionalidades", "Consultar Logs LGPD", [pasta = pastaPrograma](QWidget* pai) {
                       TfrmVisualizadorLogsLGPD janela(pai, pasta);
                       janela.exec();
                     }});
    acoes.push_back({"Funcionalidades", "Deletar Todos Logs LGPD", [](QWidget*) { deletarTodosLogsLGPD(); }});
  }

 private:
  std::filesystem::path pastaPrograma;
};

}  // namespace

std::unique_ptr<TSubsistema> criarSubsistemaLGPDJanelas(std::filesystem::path pastaPrograma) {
  return std::make_unique<TSubsistemaLGPDJanelas>(std::move(pastaPrograma));
}
