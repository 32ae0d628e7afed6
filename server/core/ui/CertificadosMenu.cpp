/*
 * Puts two operations of TCertificadosServidor on the screen: one produces the certificate listing
 * and shows it, the other removes expired certificates after a confirmation. Both ignore their
 * QWidget argument and talk to the operator through the plat::ui hooks.
 */
#include "server/core/ui/CertificadosMenu.h"

#include "platform/base/ShowFile.h"
#include "platform/base/UiHooks.h"
#include "platform/certs/CertStore.h"
#include "server/core/TCertificadosServidor.h"

void listarCertificadosMenu(QWidget*, const plat::CertStore& loja, const std::filesystem::path& pastaPrograma) {
  try {
    const auto arquivo = TCertificadosServidor::listarCertificados(loja, pastaPrograma);
    plat::ui::showFile(arquivo.string(), "Certificados");
  } catch (const std::exception& e) {
    plat::ui::showMessage({.title = "Certificados", .text = e.what(), .icon = plat::ui::Icon::Error});
  }
}

int excluirCertificadosExpiradosMenu(QWidget*, const plat::CertStore& loja) {
  // Nobody at the screen means nothing is deleted.
  const auto resposta = plat::ui::showMessage(
      {.title = "Certificados",
       .text = "A exclusão dos certificados digitais expirados não pode ser desfeita.\nConfirmar mesmo assim?",
       .icon = plat::ui::Icon::Warning,
       .buttons = plat::ui::Yes | plat::ui::No,
       .defaultButton = plat::ui::No});
  // Anything but Yes leaves before the store is touched. An exception from the removal is not
  // caught here and reaches the caller.
  if (resposta != plat::ui::Yes) return 0;
  return TCertificadosServidor::excluirExpirados(loja, plat::now());
}
