/*
 * Records, sets and restores the enabled state of a tree of widgets, and opens an e-mail form made
 * by a replaceable factory. Both walks list controls through controles, so a letter finds its own
 * control again only while none is added, removed or restacked between them.
 */
#include "qwvcl/util/ui/Miscelan.h"

#include <utility>

#include <QCoreApplication>
#include <QWidget>

#include "platform/base/UiHooks.h"

namespace {

// The controls of a container: its child widgets in their stacking order,
// without the windows it merely owns.
QList<QWidget*> controles(QWidget* container) {
  QList<QWidget*> lista;
  for (QObject* o : container->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w && !w->isWindow()) lista.append(w);
  }
  return lista;
}

// A control's own flag, not the state it inherits from a disabled parent.
bool habilitadoProprio(const QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); }

// A function static is built on first use, so a factory can be installed even during static
// initialisation.
FabricaFormularioEMail& fabricaEMail() {
  static FabricaFormularioEMail fabrica;
  return fabrica;
}

}  // namespace

int GetsEnabled(QWidget* container, bool estado, std::string& texto) {
  const QList<QWidget*> filhos = controles(container);
  for (QWidget* w : filhos) {
    // The own flag is read before setEnabled overwrites it. By then the parent already has estado,
    // so isEnabled would answer false for everything under a parent just disabled. An enabled
    // panel holding one disabled box gives "SN".
    texto += habilitadoProprio(w) ? 'S' : 'N';
    w->setEnabled(estado);
    QCoreApplication::processEvents();
    if (!controles(w).isEmpty()) GetsEnabled(w, estado, texto);
  }
  return static_cast<int>(filhos.size());
}

int SetsEnabled(QWidget* container, const std::string& texto, int posicao) {
  for (QWidget* w : controles(container)) {
    if (posicao < 0 || static_cast<std::size_t>(posicao) >= texto.size()) continue;
    ++posicao;
    // posicao has already moved on, hence the - 1, so the children continue from the next letter:
    // with "SNS" and posicao 1, this control takes 'N' and its children start at 2.
    w->setEnabled(texto[static_cast<std::size_t>(posicao) - 1] == 'S');
    QCoreApplication::processEvents();
    if (!controles(w).isEmpty()) posicao = SetsEnabled(w, texto, posicao);
  }
  return posicao;
}

FabricaFormularioEMail setFabricaFormularioEMail(FabricaFormularioEMail fabrica) {
  return std::exchange(fabricaEMail(), std::move(fabrica));
}

int EnviaEMail(const std::string& emailRemetente, const std::string& nomeRemetente, const std::string& destinatarios,
               const std::string& assunto, const std::string& mensagem, const std::string& anexo, bool prioridadeAlta,
               const std::string& chaveMensagem) {
  // Calling an empty std::function would throw, so it is tested first; a factory that answers null
  // ends in the same warning and 0.
  std::unique_ptr<FormularioEMail> form = fabricaEMail() ? fabricaEMail()() : nullptr;
  if (!form) {
    plat::ui::log(plat::ui::LogLevel::Warning, "Envio de e-mail indisponível: \"" + assunto + "\" não enviado.");
    return 0;
  }
  return form->executar(emailRemetente, nomeRemetente, destinatarios, assunto, mensagem, anexo, prioridadeAlta,
                        chaveMensagem);
}

int EnviaEMail(const std::string& emailRemetente, const std::string& nomeRemetente, const std::string& destinatarios,
               const std::string& assunto, const std::string& mensagem, const std::string& anexo, bool prioridadeAlta) {
  return EnviaEMail(emailRemetente, nomeRemetente, destinatarios, assunto, mensagem, anexo, prioridadeAlta,
                    std::string());
}
