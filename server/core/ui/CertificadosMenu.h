#pragma once
// The main window's certificate menu items, ready to be called from its
// handlers (listarCertificadosClick, E1Click). Main thread.

#include <filesystem>

class QWidget;

namespace plat {
class CertStore;
}

// Lists and exports the store's certificates (TCertificadosServidor) and
// opens the listing file with the desktop's viewer, or says where it is
// (plat::ui::showFile); an error is shown to the
// operator.
void listarCertificadosMenu(QWidget* dono, const plat::CertStore& loja, const std::filesystem::path& pastaPrograma);

// Asks "A exclusão dos certificados digitais expirados não pode ser
// desfeita.\nConfirmar mesmo assim?" (No when nobody can answer) and on Yes
// removes the expired certificates. Answers how many were removed.
int excluirCertificadosExpiradosMenu(QWidget* dono, const plat::CertStore& loja);
