// The preservation task against a database of its own, over desktop folders
// built through the record engine: C:\SIS\ mapped to a temporary folder, the
// users register in DADOSGERAIS and the users' logs in the group folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/files/FileNames.h"
#include "platform/paths/PathMapper.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/lgpd/SubsistemaLGPD.h"
#include "server/lgpd/TDMUsuarios.h"
#include "server/lgpd/TTarefaPreservarLogsLGPDController.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TDMRecursosDB.h"
#include "server/persistence/testing/BancoTeste.h"

namespace fs = std::filesystem;

namespace {

struct Registro {
  const char* data;  // ddmmyyyy
  const char* arquivo;
  std::string detalhes = "Nome: Ana";
  int hora = 9, minuto = 5, segundo = 7;
};

class TTarefaPreservarLogsLGPDDb : public BancoTeste {
 protected:
  TTarefaPreservarLogsLGPDDb() {
    sql("UPDATE tb_configuracao_tarefas SET caminho_sistemas = 'C:\\SIS' RETURNING 1");
    if (inteiro("SELECT count(*)::int FROM tb_configuracao_tarefas") == 0)
      sql("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas) VALUES (10001, 'C:\\SIS') "
          "RETURNING 1");
    fs::create_directories(servidor());
    fs::create_directories(sis() / "DADOSGERAIS");
    plat::PathMapper mapa;
    mapa.mapDrive('C', raiz_ / "C");
    plat::PathMapper::setGlobal(mapa);
    recursos_ = std::make_unique<TDMRecursosDB>(servidor());
    DMRecursosDB = recursos_.get();
    // The task's own clean-up of older files is looked at by its own test.
    plat::createEmptyFile((servidor() / "DELLOGSOLD.QD").string());
    criarSubsistemaLGPD()->registrarTarefas();
  }
  ~TTarefaPreservarLogsLGPDDb() override {
    removerCriadoresTarefas();
    DMRecursosDB = nullptr;
    recursos_.reset();
    plat::PathMapper::setGlobal({});
  }

  fs::path servidor() const { return raiz_ / "servidor"; }
  fs::path sis() const { return raiz_ / "C" / "SIS"; }
  fs::path grupo(const std::string& sistema, const std::string& nome) const {
    fs::create_directories(sis() / sistema / nome);
    return sis() / sistema / nome;
  }

  // A user of the register; the codes are given in increasing order.
  void usuario(int codigo, const std::string& nome, int diasLog = 0, const char* dataSaida = nullptr) {
    VARIAVEISGLOBAIS::ContextoPastas pastas;
    TDMUsuarios m;
    QWDataSource ds("DSUsu");
    ds.SetTabela(&m.TBUsuarios);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita((sis() / "DADOSGERAIS").string() + "/");
    ds.SetValidarCampos(false);
    ds.Open(false);
    ds.Insert();
    ds.SV("Codigo", codigo);
    ds.SV("Nome", nome);
    ds.SV("DataCadastro", "01012020");
    ds.SV("DiasLog", diasLog);
    if (dataSaida) ds.SV("DataSaida", dataSaida);
    ds.Post();
    ds.Close();
  }

  // Appends records to user `numero`'s log in `pasta`.
  void log(const fs::path& pasta, int numero, const std::vector<Registro>& registros) {
    VARIAVEISGLOBAIS::ContextoPastas pastas;
    vg.DiretorioPrincipal = pasta.string() + "/";
    vg.NumeroUsuario = numero;
    TDMUsuarios m;
    QWDataSource ds("DSLog");
    ds.SetTabela(&m.TBLog);
    ds.SetValidarCampos(false);
    ds.Open(false);
    for (const auto& r : registros) {
      ds.Insert();
      ds.SV("Data", r.data);
      ds.SV("Hora", r.hora);
      ds.SV("Minuto", r.minuto);
      ds.SV("Segundo", r.segundo);
      ds.SV("Empresa", 12);
      ds.SV("Arquivo", r.arquivo);
      ds.SV("Operacao", 1);
      ds.SV("Registro", 44);
      if (!r.detalhes.empty()) ds.SV("Detalhes", r.detalhes);
      ds.Post();
    }
    ds.Close();
  }

  // The codes and dates of user `numero`'s log records, in file order.
  std::vector<std::string> registrosLog(const fs::path& pasta, int numero) {
    VARIAVEISGLOBAIS::ContextoPastas pastas;
    vg.DiretorioPrincipal = pasta.string() + "/";
    vg.NumeroUsuario = numero;
    TDMUsuarios m;
    QWDataSource ds("DSLog");
    ds.SetTabela(&m.TBLog);
    ds.Open(true);
    std::vector<std::string> r;
    for (ds.First(); !ds.Eof(); ds.Next())
      r.push_back(std::to_string(ds.GV("Codigo").inteiro()) + ":" + ds.GT("Arquivo"));
    ds.Close();
    return r;
  }

  void executar(RelogioTeste& relogio) {
    std::unique_ptr<TTarefaController> tarefa = criarControllerPorTipo(10018);
    ASSERT_NE(dynamic_cast<TTarefaPreservarLogsLGPDController*>(tarefa.get()), nullptr);
    tarefa->setId(10003);
    tarefa->setDescricao("Preserva\u00e7\u00e3o dos Logs LGPD");
    tarefa->setRelogio(relogio);
    VARIAVEISGLOBAIS::ContextoPastas pastas;
    tarefa->Executar();
  }
  void executar(plat::TDateTime quando = plat::encodeDate(2024, 3, 15) + plat::encodeTime(23, 0, 0, 0)) {
    RelogioTeste relogio(quando);
    executar(relogio);
  }

  std::vector<std::string> linhas() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT mensagem FROM tb_log WHERE tipo_log = 10999 ORDER BY id_log"))
      r.push_back(l[0].asString());
    return r;
  }
  bool registrou(const std::string& linha) {
    const auto l = linhas();
    return std::find(l.begin(), l.end(), linha) != l.end();
  }
  std::vector<std::string> copiados() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT sistema, codigousuario, grupo, datahora, operacao, empresa, arquivo, registro, "
                             "detalhes FROM tb_lgpd_logs ORDER BY datahora, detalhes")) {
      std::string s;
      for (int i = 0; i < 9; ++i) s += (i ? "|" : "") + l[i].asString();
      r.push_back(s);
    }
    return r;
  }

  vorn_test::TempDir tmp_{"lgpd"};
  const fs::path raiz_ = tmp_.path();
  std::unique_ptr<TDMRecursosDB> recursos_;
  TDMMensagens servico_;
};

}  // namespace

TEST(LimpezaDetalhes, AsStored) {
  const struct {
    std::string de, para;
  } casos[] = {{"", "0"},
               {"d'\u00c1vila", "d\"\u00c1vila"},
               {"a#b#", "ab"},
               {"#", "0"},
               {"linha\r\n<>:Campo", "linhaCampo"},
               {"linha\r\nsegunda", "linha\r\nsegunda"},
               {std::string("a\0b", 3), "ab"}};
  for (const auto& c : casos) EXPECT_EQ(limparDetalhesLog(c.de), c.para);
  EXPECT_TRUE(TTarefaPreservarLogsLGPDController::arquivoComDadosPessoais("empresas"));
  EXPECT_FALSE(TTarefaPreservarLogsLGPDController::arquivoComDadosPessoais("EMPRESA"));
  EXPECT_FALSE(TTarefaPreservarLogsLGPDController::arquivoComDadosPessoais("FUNCI "));
}

TEST_F(TTarefaPreservarLogsLGPDDb, CopiesPersonalDataRecordsOnce) {
  usuario(1, "Ana Lima");
  const fs::path g = grupo("DPQW", "Grupo1");
  log(g, 1,
      {{"05032021", "FUNCI", "Nome: d'Ana\r\n<>:Sal\u00e1rio #1\r\nfim"},
       {"05032021", "EMPRESA"},
       {"06032021", "empresas", ""}});
  executar();
  const int id = inteiro("SELECT id FROM tb_lgpd_grupos WHERE grupo = 'GRUPO1' AND sistema = 10002");
  const std::string g1 = "10002|1|" + std::to_string(id) + "|";
  EXPECT_EQ(copiados(), (std::vector<std::string>{g1 + "05/03/2021 09:05:07|1|12|FUNCI|44|Nome: d\"AnaSal\u00e1rio 1\r\nfim",
                                                  g1 + "06/03/2021 09:05:07|1|12|empresas|44|0"}));
  EXPECT_EQ(sql("SELECT nomeusuario FROM tb_lgpd_usuarios WHERE codigousuario = 1")[0][0].asString(), "ANA LIMA");
  EXPECT_EQ(inteiro("SELECT codigo FROM tb_lgpd_ultimo_cod_lido"), 3);
  EXPECT_FALSE(registrou("N\u00e3o h\u00e0 nenhum log novo desde o \u00faltimo processamento."));
  EXPECT_TRUE(registrou("Grupos Encontrados:\r\n\r\nGRUPO1\r\n"));
  EXPECT_TRUE(registrou("A tarefa 10003 - Preserva\u00e7\u00e3o dos Logs LGPD foi finalizada."));

  executar();
  EXPECT_EQ(copiados().size(), 2u);
  EXPECT_TRUE(registrou("N\u00e3o h\u00e0 nenhum log novo desde o \u00faltimo processamento."));
}
