#pragma once
// The folders of the government tasks' tests that read the desktop systems
// and start helper programs: drive C: is a folder of the test, holding the
// systems folder the task settings name; the server program's folder, with
// its conf.ini and the resources module over it, is another (drive D: when
// asked). At the end the helpers named in helpers_ are killed and every
// global the fixture set is put back.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/UiHooks.h"
#include "platform/paths/PathMapper.h"
#include "platform/process/ChildProcess.h"
#include "platform/testing/TempDir.h"
#include "server/core/tarefas/Processos.h"
#include "server/persistence/TDMRecursosDB.h"
#include "server/tasks/government/tests/BancoGovernoTeste.h"

namespace governo_teste {

inline void gravar(const std::filesystem::path& arquivo, const std::string& texto) {
  std::filesystem::create_directories(arquivo.parent_path());
  std::ofstream(arquivo, std::ios::binary) << texto;
}

class ServidorGovernoTeste : public BancoGovernoTeste {
 protected:
  // `caminhoSistemas`: the systems folder of the task settings, as Windows
  // names it ("C:\SIS").
  explicit ServidorGovernoTeste(const std::string& caminhoSistemas, bool servidorNaUnidadeD = false) {
    std::filesystem::create_directories(servidor());
    std::filesystem::create_directories(unidadeC());
    plat::PathMapper mapa;
    mapa.mapDrive('C', unidadeC());
    if (servidorNaUnidadeD) mapa.mapDrive('D', servidor());
    plat::PathMapper::setGlobal(mapa);
    recursos_ = std::make_unique<TDMRecursosDB>(servidor());
    DMRecursosDB = recursos_.get();
    sql("DELETE FROM tb_configuracao_tarefas");
    sql("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas) VALUES (10001, $1) RETURNING 1",
        {caminhoSistemas});
  }
  ~ServidorGovernoTeste() override {
    for (const auto& h : helpers_) matarProcessosPorNome(h);
    plat::reapDetached();
    DMRecursosDB = nullptr;
    recursos_.reset();
    plat::PathMapper::setGlobal({});
    plat::ui::setMessageHandler({});
  }

  std::filesystem::path unidadeC() const { return tmp_.path() / "C"; }
  std::filesystem::path servidor() const { return tmp_.path() / "servidor"; }
  void configurar(const std::string& linhas) {
    gravar(servidor() / "conf.ini", "[APLICACOES_AUXILIARES]\r\n" + linhas);
  }

  vorn_test::TempDir tmp_{"governo"};
  std::unique_ptr<TDMRecursosDB> recursos_;
  std::vector<std::string> helpers_;  // process names killed at the end
};

}  // namespace governo_teste
