#pragma once
// The rules of sending a report by e-mail that need no window: the group
// check of the form's opening, the runs of pages that share a recipient, the
// recipients of a text and the text of the message.
#include <string>
#include <vector>

// Raises the final error of a report whose list of e-mails does not match its
// pages: paginas / porEMail differs from entradas and paginas differs from
// porEMail. A porEMail of 0 (or less) cannot be checked and raises it too.
void ConfereGrupoEMail(int paginas, int porEMail, std::size_t entradas);

// One run of consecutive equal entries of the per-page recipients list:
// pages primeira .. ultima (from 1), indice the entry of its last page.
struct GrupoEMail {
  int primeira = 0, ultima = 0;
  std::size_t indice = 0;
  bool semEMail = false;  // its entry, trimmed, is empty
};
std::vector<GrupoEMail> GruposEMail(const std::vector<std::string>& listaEMails);

// The addresses of a recipients text, split at ";", each trimmed; empty
// pieces are skipped. Nothing is cut.
std::vector<std::string> SeparaDestinatarios(const std::string& texto);

// The message text: the system message, an empty line, the user message.
std::string TextoEMail(const std::string& mensagemSistema, const std::string& mensagemUsuario);
