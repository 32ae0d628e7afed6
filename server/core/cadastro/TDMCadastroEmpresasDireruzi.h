#pragma once
// The server program's company registry (the one object named
// DMCadastroEmpresas): the work groups of a system are the group folders
// whose company table opens and whose record files are in the current
// structure version; the closed-company list is rebuilt once a day on the
// scheduler thread, except while an eSocial/EFD-Reinf send cycle runs; after
// each rebuild, until it has completed once for the installation, the
// company tables' spare bytes are cleared (marker files "LIMESP.QD").
//
// Thread rules as for the base. The rebuild's and the clearing's folder
// changes are undone before bufferizarCadastros returns.

#include "server/core/cadastro/TDMCadastroEmpresas.h"

class TDMCadastroEmpresasDireruzi : public TDMCadastroEmpresas {
 public:
  using TDMCadastroEmpresas::TDMCadastroEmpresas;

  // The groups in the order the desktop programs list the folders, each by
  // its own folder name; an empty list (with a log line) for a system that
  // conf.ini switched off or whose folder is missing. Raises for an invalid
  // sigla and with the database's errors.
  std::vector<std::string> getGruposDoSistema(const std::string& SiglaDoSistema) override;
  // Never raises: a failure is posted as a user message ("Cadastro de
  // Empresas").
  void bufferizarCadastros() override;

  // Spare bytes of each system's company record that the clearing zeroes:
  // the registry's spare fields less the bytes the synchronisation and the
  // guide downloads name (which the server itself writes and reads). GEQW
  // has none.
  struct Faixa {
    int inicio;
    int fim;  // inclusive
  };
  static Faixa faixaEspacos(int indice);

 protected:
  bool verificarEstruturaCadastro(int indice, const std::string& pastaGrupo) override;
  bool verificarVersaoConversao(int indice, const std::string& pastaGrupo) override;

 private:
  void limparEspacosCadastros();
  void limparEspacosGrupo(int indice, const std::string& pastaGrupo);
};
