/*
 * Adds the restore entry to the main window's menu; the class stays private and is reached through
 * the factory as a TSubsistema.
 */
#include "server/tasks/maintenance/ui/SubsistemaAtualizacaoJanelas.h"

#include "server/tasks/maintenance/ui/TfrmArquivosRestauracao.h"

namespace {

class TSubsistemaAtualizacaoJanelas : public TSubsistema {
 public:
  std::string nome() const override { return "Atualiza\u00e7\u00e3o (janelas)"; }

  void acoesMenu(std::vector<TAcaoMenu>& acoes) override {
    acoes.push_back({"Funcionalidades", "Restaurar C\u00f3pias", [](QWidget* pai) {
                       // exec() returns only when the window closes, so a local object lives long
                       // enough.
                       TfrmArquivosRestauracao frmArquivosRestauracao(pai);
                       frmArquivosRestauracao.exec();
                     }});
  }
};

}  // namespace

std::unique_ptr<TSubsistema> criarSubsistemaAtualizacaoJanelas() {
  return std::make_unique<TSubsistemaAtualizacaoJanelas>();
}
