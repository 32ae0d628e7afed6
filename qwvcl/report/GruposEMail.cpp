/*
 * Turns a per-page recipient list into page runs, checks page counts against it, and handles
 * recipient and message texts, all as stateless functions.
 */
#include "qwvcl/report/GruposEMail.h"

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"

void ConfereGrupoEMail(int paginas, int porEMail, std::size_t entradas) {
  // Testing porEMail first guards the division, which drops remainders: 7 pages at 2 each match 3
  // entries.
  const bool confere =
      porEMail > 0 && (static_cast<std::size_t>(paginas / porEMail) == entradas || paginas == porEMail);
  if (!confere)
    throw plat::Exception(
        "QWErroFinalATEN\u00c7\u00c3O: Gera\u00e7\u00e3o para Enviar e-Mail\u00b4s em Grupo n\u00e3o foi bem "
        "sucedida. Diferen\u00e7a nos Nomes para Quantidades de P\u00e1ginas Geradas.");
}

std::vector<GrupoEMail> GruposEMail(const std::vector<std::string>& lista) {
  std::vector<GrupoEMail> grupos;
  // The inner loop moves k to the run's last entry, so {a, a, b} gives pages 1 to 2 with indice 1,
  // then page 3 with indice 2. Entries are compared untrimmed.
  for (std::size_t k = 0; k < lista.size(); ++k) {
    GrupoEMail g;
    g.primeira = static_cast<int>(k) + 1;
    while (k + 1 < lista.size() && lista[k + 1] == lista[k]) ++k;
    g.ultima = static_cast<int>(k) + 1;
    g.indice = k;
    g.semEMail = plat::trim(lista[k]).empty();
    grupos.push_back(g);
  }
  return grupos;
}

std::vector<std::string> SeparaDestinatarios(const std::string& texto) {
  std::vector<std::string> r;
  for (const std::string& parte : plat::split(texto, ';')) {
    std::string t = plat::trim(parte);
    if (!t.empty()) r.push_back(std::move(t));
  }
  return r;
}

std::string TextoEMail(const std::string& mensagemSistema, const std::string& mensagemUsuario) {
  return mensagemSistema + "\r\n\r\n" + mensagemUsuario;
}
