#pragma once
// The collector task (kind 10012): the chosen desktop program writes the
// data of the mobile collector application for the whole company list of
// the task ("coletorMobile.json" in the work group's folder), and the task
// posts that file, Base64-encoded, as a form to the collector service.
//
// Settings (conf.ini beside the server):
//   [COLETOR] Endereco   the service's base address, https://host:port; the
//                        form goes to its "/app_cont/public/api/arquivo".
//                        Empty: nothing is posted (a log line says so).
//   [COLETOR] Email      the e-mail address registered with the service.
// Secrets (plat::secrets): coletor_usuario (the USER field) and
// coletor_codigo_cadastro (the registration code before the system's code).
// The posted form is never logged.
//
// The program gets `"<exe>" _VORN# COLETOR "<server folder>\parametrosColetor.ini"`
// (the parameter file in Windows form under a launcher prefix, as the
// framework's). The work group (`base`, from the client) reaches a path
// only as one plain folder name: any other is refused before anything runs.
// A program that fails, a failed post, a missing program and a refused
// group end the companies 10005; otherwise 10004.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/core/tarefas/TTarefaControllerDireruzi.h"

class TInternet;

class TTarefaColetorController : public TTarefaControllerDireruzi {
 public:
  // Reads the settings; adds comboSistemas (the visible systems of the
  // systems table, read from the database now).
  TTarefaColetorController();
  ~TTarefaColetorController() override;

  // getPastaSistemas + code + "\SISTEMA\" + code + ".EXE".
  std::string getCaminhoExecutavel() override;
  std::string getLinhaComando() override;
  void Executar() override;

  // The system's code of comboSistemas: its values joined without line
  // ends, up to the first "-" (empty without one).
  std::string getSiglaSistemaSelecionado() const;
  // The company codes joined with ",".
  std::string getListaEmpresas() const;
  // The parameter file: the server's folder + "parametrosColetor.ini".
  const std::filesystem::path& getArquivoParametrosColetor() const { return arquivoColetor; }
  // The file's lines (Windows-1252 unless a byte-order mark says otherwise)
  // each followed by CR LF, as UTF-8, in Base64 on one line.
  static std::string codificarArquivoBase64(const std::filesystem::path& caminho);

 private:
  void gravarParametrosColetor(int idTarefa);
  // True when the data reached the service (whatever it answered).
  bool enviarDadosColetor();
  void montarParametrosColetor(const std::filesystem::path& caminhoJson);
  void lerRetornoColetor();
  void atualizarStatusEmpresas(TipoStatusExecucao status);

  std::unique_ptr<TInternet> internet;
  std::filesystem::path arquivoColetor;
  std::string endereco;
  std::string email;
};
