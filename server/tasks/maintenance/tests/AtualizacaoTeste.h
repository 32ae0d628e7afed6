#pragma once
// The update task's world for a test: drive C: mapped to the test's folder,
// the server in C:\QWSFTW\VORN\DIRERUZI\, the systems folder C:\QWSFTW\ in
// the task settings, the message service over the test's database, a task
// clock whose time passes only in its sleeps, and the loopback TLS set-up of
// AmbienteInternet.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/tests/InternetTeste.h"
#include "platform/paths/PathMapper.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramLauncher.h"
#include "platform/testing/Processes.h"
#include "platform/testing/TempDir.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/persistence/TContextoTarefa.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/testing/BancoTeste.h"
#include "server/tasks/maintenance/TTarefaAtualizacaoController.h"

class AtualizacaoTeste : public BancoTeste, protected AmbienteInternet {
 protected:
  AtualizacaoTeste() {
    std::filesystem::create_directories(servidorLocal);
    plat::PathMapper mapa;
    mapa.mapDrive('C', raiz);
    plat::PathMapper::setGlobal(mapa);
    TContextoTarefa::atual().limpar();
    sql("DELETE FROM tb_configuracao_tarefas");
    sql("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas) VALUES (10001, 'C:\\QWSFTW\\')");
    sql("DELETE FROM tb_atualizacoes");
    setEnderecoSiteAtualizacao("");
    tarefa = novaTarefa();
  }
  ~AtualizacaoTeste() override {
    tarefa.reset();
    plat::ProgramLauncher::setWindowsCommandPrefix("");
    plat::PathMapper::setGlobal({});
    setEnderecoSiteAtualizacao("");
  }

  // The downloader helper's name, without ".exe". The task waits for it by
  // name among all of this user's processes, so each test process has its
  // own: tests running at once, in this run or another, never wait for one
  // another's helper.
  static std::string auxiliar() { return vorn_test::uniqueName("AuxiliarDownload"); }

  std::unique_ptr<TTarefaAtualizacaoController> novaTarefa() {
    auto t = std::make_unique<TTarefaAtualizacaoController>();
    t->setPastaPrograma(servidorLocal);
    t->setRelogio(relogio);
    t->setDescricao("Atualização");
    ConfiguracaoAtualizacao c;
    c.codigoCliente = 123;
    c.programaDownloader = auxiliar() + ".exe";
    t->setConfiguracao(c);
    return t;
  }

  // The texts of the user messages and of the log lines of one type, in order.
  std::vector<std::string> mensagens() { return textos("SELECT mensagem FROM tb_mensagens ORDER BY id_mensagem"); }
  std::vector<std::string> logs(int tipo) {
    return textos("SELECT mensagem FROM tb_log WHERE tipo_log = $1 ORDER BY id_log", {tipo});
  }

  static void gravar(const std::filesystem::path& arquivo, const std::string& bytes) {
    std::filesystem::create_directories(arquivo.parent_path());
    std::ofstream(arquivo, std::ios::binary) << bytes;
  }

  vorn_test::TempDir tmp{"atualizacao"};
  const std::filesystem::path raiz = tmp.path();
  const std::filesystem::path servidorLocal = raiz / "QWSFTW" / "VORN" / "DIRERUZI";
  RelogioTeste relogio;
  TDMMensagens servico_;
  std::unique_ptr<TTarefaAtualizacaoController> tarefa;

 private:
  std::vector<std::string> textos(const std::string& consulta, const plat::db::Params& parametros = {}) {
    std::vector<std::string> r;
    for (const auto& l : sql(consulta, parametros)) r.push_back(l[0].asString());
    return r;
  }
};

// An installer process: the stand-in program under the installer's name.
class InstaladorFalso {
 public:
  // Runs for `ms` milliseconds of real time unless ended.
  InstaladorFalso(const std::filesystem::path& pasta, const std::string& nome, int ms = 30000)
      : processo(iniciar(pasta, nome, ms)) {}
  plat::ChildProcess processo;

 private:
  static plat::ChildProcess iniciar(const std::filesystem::path& pasta, const std::string& nome, int ms) {
    std::filesystem::copy_file(VORN_FAKE_CHILD, pasta / nome);
    plat::SpawnOptions o;
    o.argv = {(pasta / nome).string(), "sleep", std::to_string(ms)};
    return plat::ChildProcess::spawn(o);
  }
};
