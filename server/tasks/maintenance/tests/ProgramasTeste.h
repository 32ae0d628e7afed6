#pragma once
// The world of the tasks that run other programs: the server program's
// folder (conf.ini with its port, parameter files), drive C: holding the
// systems folder C:\SIS\ of the task settings, the message service over the
// test's database, a task clock whose time passes only in its sleeps, and
// schedule 12 "Noturno" for the runs. Desktop programs are the stand-in of
// the core's tests (VORN_DESKTOP_FALSO, driven by "<program>.modo").

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/paths/PathMapper.h"
#include "platform/process/ProgramLauncher.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/core/testing/ExecucaoTeste.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/persistence/TContextoTarefa.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TDMRecursosDB.h"
#include "server/persistence/testing/BancoTeste.h"

class ProgramasTeste : public BancoTeste {
 protected:
  ProgramasTeste() {
    std::filesystem::create_directories(pastaServidor);
    std::filesystem::create_directories(raiz / "C" / "SIS");
    gravar(pastaServidor / "conf.ini", "[VORN]\r\nPort=8080\r\n");
    plat::PathMapper mapa;
    mapa.mapDrive('C', raiz / "C");
    plat::PathMapper::setGlobal(mapa);
    recursos_ = std::make_unique<TDMRecursosDB>(pastaServidor);
    DMRecursosDB = recursos_.get();
    TContextoTarefa::atual().limpar();
    sql("DELETE FROM tb_configuracao_tarefas");
    sql("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas) VALUES (10001, 'C:\\SIS')");
    sql("INSERT INTO tb_agendamentos (id_agendamento, descricao) VALUES (12, 'Noturno')");
  }
  ~ProgramasTeste() override {
    DMRecursosDB = nullptr;
    recursos_.reset();
    plat::ProgramLauncher::setWindowsCommandPrefix("");
    plat::PathMapper::setGlobal({});
  }

  // Records a run of schedule 12 holding the task (company rows 10001) and
  // hands the task the run and the test's clock.
  int iniciarExecucao(TTarefaController& tarefa) {
    tarefa.setRelogio(relogio);
    return vorn_test::registrarExecucao(tarefa, 12, "Noturno");
  }
  std::vector<std::string> status(int run) { return vorn_test::statusExecucao(run); }

  // The local path of the desktop program of a system.
  std::filesystem::path programa(const std::string& sigla) const {
    return raiz / "C" / "SIS" / sigla / "SISTEMA" / (sigla + ".EXE");
  }
  // Installs the stand-in as the system's program, doing what `modo` says.
  void instalarPrograma(const std::string& sigla, const std::string& modo) const {
    std::filesystem::create_directories(programa(sigla).parent_path());
    std::filesystem::copy_file(VORN_DESKTOP_FALSO, programa(sigla), std::filesystem::copy_options::overwrite_existing);
    gravar(programa(sigla).string() + ".modo", modo);
  }

  // "type|text" of the user messages, in order.
  std::vector<std::string> mensagens() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT tipo_mensagem, mensagem FROM tb_mensagens ORDER BY id_mensagem"))
      r.push_back(l[0].asString() + "|" + l[1].asString());
    return r;
  }
  // The texts of the log lines of one type, in order.
  std::vector<std::string> logs(int tipo) {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT mensagem FROM tb_log WHERE tipo_log = $1 ORDER BY id_log", {tipo}))
      r.push_back(l[0].asString());
    return r;
  }

  static void gravar(const std::filesystem::path& arquivo, const std::string& bytes) {
    std::filesystem::create_directories(arquivo.parent_path());
    std::ofstream(arquivo, std::ios::binary) << bytes;
  }
  static std::string ler(const std::filesystem::path& arquivo) { return vorn_test::readText(arquivo); }

  vorn_test::TempDir tmp{"programas"};
  const std::filesystem::path raiz = tmp.path();
  const std::filesystem::path pastaServidor = raiz / "servidor";
  RelogioTeste relogio;
  TDMMensagens servico_;

 private:
  std::unique_ptr<TDMRecursosDB> recursos_;
};
