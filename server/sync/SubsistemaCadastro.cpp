/*
 * Ties the company registry into the server's life cycle. The module container owns the registry
 * object, while the hook, the remote methods and the menu action each get a copy of one weak
 * reference. criarModulos sets that reference, so it has to run before the other steps: a copy
 * taken earlier would stay empty for good.
 */
#include "server/sync/SubsistemaCadastro.h"

#include "platform/base/ShowFile.h"

#include "server/core/cadastro/TDMCadastroEmpresasDireruzi.h"
#include "server/sync/MetodosCadastroEmpresas.h"
#include "server/sync/TDMSenhas.h"

namespace {

// Made right after the registry, so destroyed right before it: the
// scheduler's hook no longer reaches an object on its way out.
struct RetirarGanchoCadastros {
  RetirarGanchoCadastros() = default;
  ~RetirarGanchoCadastros() { instalarBufferizarCadastros({}); }
  // A copy's destructor would take the hook out while the server still runs, so copying is barred.
  RetirarGanchoCadastros(const RetirarGanchoCadastros&) = delete;
  RetirarGanchoCadastros& operator=(const RetirarGanchoCadastros&) = delete;
};

class TSubsistemaCadastro : public TSubsistema {
 public:
  std::string nome() const override { return "Cadastro de Empresas"; }

  void criarModulos(TModulos& modulos) override {
    modulos.adicionar(std::make_shared<TDMSenhas>());
    auto dm = std::make_shared<TDMCadastroEmpresasDireruzi>();
    cadastro_ = dm;
    modulos.adicionar(std::move(dm));
    modulos.adicionar(std::make_shared<RetirarGanchoCadastros>());
  }

  // A call that races the close finds the registry gone and does nothing.
  void preencherGanchos(TGanchosSubsistemas& ganchos) override {
    // lock() yields a shared owner for the length of the refresh, so the registry cannot be
    // destroyed halfway through it.
    ganchos.bufferizarCadastros = [fraco = cadastro_] {
      if (auto dm = fraco.lock()) dm->bufferizarCadastros();
    };
  }

  void registrarMetodos(plat::datasnap::Registry& registro, const TOpcoesMetodosServidor&) override {
    registrarMetodosCadastroEmpresas(registro, cadastro_);
  }

  void acoesMenu(std::vector<TAcaoMenu>& acoes) override {
    acoes.push_back({"Funcionalidades", "V&erificar Convers\u00f5es", [fraco = cadastro_](QWidget*) {
                       if (auto dm = fraco.lock())
                         plat::ui::showFile(dm->gerarRelatorioDeConversoes().string(), "Verificar Convers\u00f5es");
                     }});
  }

 private:
  std::weak_ptr<TDMCadastroEmpresasDireruzi> cadastro_;
};

}  // namespace

std::unique_ptr<TSubsistema> criarSubsistemaCadastro() { return std::make_unique<TSubsistemaCadastro>(); }
