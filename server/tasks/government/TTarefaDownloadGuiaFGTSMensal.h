#pragma once
// The monthly FGTS guide download task (kind 10022): records for each
// company of its payroll work group whether the outside downloader may
// process it (tb_empresas_processar_fgts_digital), posts the downloader's
// results of earlier runs and starts the downloader unless it runs. It does
// not wait for the downloader.
//
// Derived from the server-side base only for the portal-helper launcher,
// which works on such a task; nothing else of that base is used.
#include <filesystem>
#include <string>

#include "server/core/tarefas/TTarefaControllerDireruzi.h"

class TTarefaDownloadGuiaFGTSMensal : public TTarefaControllerDireruzi {
 public:
  // Never lets an exception escape: a failure is posted and the row of
  // company 1 ends 10005.
  void Executar() override;

  // The group default of the option: line 7 of the group folder's
  // "__CONFGERAL.QD" (found without regard to case; Windows-1252 text) as a
  // whole number; 0 when the file is missing, shorter or not a number.
  static int getOpcaoGeralFgts(const std::filesystem::path& pastaGrupo);
  // Whether the downloader may process a company of that option (0: the
  // group default decides; 2: "Não").
  static bool podeExecutar(int opcaoEmpresa, int opcaoGeral);

 private:
  void atualizarEmpresasProcessarFgts();
  void gravarEmpresaProcessarFgts(int codigoEmpresa, bool podeExecutar);
};
