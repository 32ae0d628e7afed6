// The monthly FGTS guide and eSocial XML download tasks over a payroll
// systems folder C:\SIS\DPQW\ and a server program folder D:\ with stand-in
// downloaders (copies of the task tests' stand-in desktop program), on a
// clock whose seconds pass at once.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramLauncher.h"
#include "platform/testing/Processes.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWEstruturas.h"
#include "server/core/tarefas/Processos.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/tasks/government/EstruturasGoverno.h"
#include "server/tasks/government/TDMESocial.h"
#include "server/tasks/government/TTarefaDownloadGuiaFGTSMensal.h"
#include "server/tasks/government/TTarefaDownloadXmlsEsocial.h"
#include "server/tasks/government/tests/ServidorGovernoTeste.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using governo_teste::gravar;

class DownloadPortalDb : public governo_teste::ServidorGovernoTeste {
 protected:
  DownloadPortalDb() : ServidorGovernoTeste("C:\\SIS", true) {
    helpers_.push_back(baixador_);
    fs::create_directories(local("SIS/DPQW/G"));
    // Both settings name the same program, so the helpers below work for either task.
    configurar("DownloaderFgts=" + baixador_ + "\r\nDownloaderXmlsEsocial=" + baixador_ + "\r\n");
    // The downloader beside the server writes its pid and waits.
    fs::copy_file(VORN_DESKTOP_FALSO, servidor() / baixador_);
    gravar(servidor() / (baixador_ + ".modo"), "pid\nesperar\n");
    carregarEstruturas(nomesEstruturasGoverno(), VORN_ESTRUTURAS_GOVERNO, "");
    // The run's row of company 1.
    execucaoAgendada(34, 1);
  }

  fs::path local(const std::string& caminho) const { return unidadeC() / caminho; }
  // The system is given in lower case while the folder on disk is DPQW, so each run also shows
  // that the task finds it regardless of case.
  template <class T>
  std::unique_ptr<T> tarefa(const std::string& descricao, const std::string& base = "G") {
    auto t = std::make_unique<T>();
    t->setId(34);
    t->setIdHistoricoAgendamento(56);
    t->setDescricao(descricao);
    t->getSistema().setSigla("dpqw");
    t->setBase(base);
    t->setRelogio(relogio_);
    return t;
  }
  // The downloader was started: the launch pauses and its pid file appears.
  bool baixadorIniciado() {
    // The clock is asked first: with no pause there was no launch, and the real wait for the pid
    // file is spared. The wait is needed because the program is a real process that writes the
    // file in its own time.
    return relogio_.decorrido > 0ms &&
           vorn_test::eventually([&] { return fs::exists(servidor() / (baixador_ + ".pid")); });
  }
  // Another process of the downloader's name, from another folder.
  void baixadorEmExecucao() {
    // A separate folder gives this copy its own mode file, without the pid line. The tasks look
    // for the name alone, so it still counts as the downloader running.
    const fs::path outro = tmp_.path() / "outro";
    fs::create_directories(outro);
    fs::copy_file(VORN_DESKTOP_FALSO, outro / baixador_);
    gravar(outro / (baixador_ + ".modo"), "esperar\n");
    plat::SpawnOptions opcoes;
    opcoes.argv = {(outro / baixador_).string()};
    opcoes.output = plat::ChildOutput::Discard;
    // Detached, so the program goes on running after this helper returns.
    plat::ProgramLauncher::start(opcoes).detach();
    // A task started before the process is visible would find no downloader and launch one, so the
    // helper waits until the same lookup by name succeeds.
    ASSERT_TRUE(vorn_test::eventually([&] { return retornarPIDdoProcesso(baixador_) > 0; }));
  }
  int statusEmpresa1() { return sql("SELECT id_status FROM tb_tarefa_execucao WHERE cod_empresa = 1")[0][0].asInt(); }
  // Counts notices equal to the whole text, not just beginning with it, so a changed ending shows
  // up as zero.
  int avisos(const std::string& texto) {
    const auto l = logs(10002);
    return static_cast<int>(std::count(l.begin(), l.end(), texto));
  }

  RelogioTeste relogio_;
  // A running downloader is recognised by its name alone, so the name is unique to the test. A
  // fixed one could match a process left by another test or a parallel run.
  const std::string baixador_ = vorn_test::uniqueName("Baixador") + ".exe";
};

const std::string kComandoEnviado =
    "Comando para iniciar a tarefa enviado. A tarefa \u00e9 executada por um aplicativo externo, o mesmo "
    "come\u00e7ar\u00e1 em instantes...";

// ---- Monthly FGTS guides ---------------------------------------------------------------

class GuiaFGTSDb : public DownloadPortalDb {
 protected:
  // Companies of the group with their option bytes, as the payroll program
  // stores them (some without an option text).
  void empresas(const std::vector<std::pair<int, int>>& lista) {
    TDMESocial dm;
    QWTable& t = dm.TBEmpresasDP;
    {
      // The data source is closed and gone at the end of this block, before the file is opened
      // again below for the option bytes.
      QWDataSource ds("DSGravar");
      ds.SetTabela(&t);
      ds.SetDiretorioTipo(tdsExplicito);
      ds.SetPastaExplicita(local("SIS/DPQW/G").string() + "/");
      ds.SetValidarCampos(false);
      ds.Open(false);
      for (const auto& e : lista) {
        ds.Insert();
        ds.SV("Codigo", e.first);
        ds.Post();
      }
      ds.Close();
    }
    const int tamanho = t.getTamanhoRegistro();
    // The option's place comes from the structure definition and not from a fixed number. For the
    // third company the byte is at 2 * tamanho + posicao.
    const int posicao = t.CamposDef[t.CamposDef.getPosicaoCampo("GuiaFGTSDigitalAutomatica")].Offset;
    std::fstream f(local("SIS/DPQW/G/EMPRESAS.QD"), std::ios::binary | std::ios::in | std::ios::out);
    for (std::size_t i = 0; i < lista.size(); ++i) {
      f.seekp(static_cast<std::streamoff>(i) * tamanho + posicao);
      // Written as a raw byte past the engine, so a test can store any value, such as the 5 in the
      // first test.
      f.put(static_cast<char>(lista[i].second));
    }
  }
  std::optional<bool> podeExecutar(int codigo) {
    const auto r =
        sql("SELECT pode_executar FROM tb_empresas_processar_fgts_digital WHERE cod_empresa = $1 AND grupo = 'G'",
            {codigo});
    // No row and a row with false are different results: the first means that the company was not
    // handled at all.
    if (r.empty()) return std::nullopt;
    return r[0][0].asBool();
  }
};

// Option 0 follows the group's file, where only a seventh line of 1 allows the company. No file, a
// seventh line x or just six lines give false. Options 1 and 5 allow it without a file, and 2
// refuses it even when the file says 1.
TEST_F(GuiaFGTSDb, EachCompanysRowFollowsItsOptionAndTheGroupDefault) {
  struct Caso {
    int opcao;
    std::optional<std::string> confGeral;  // none: no file
    bool esperado;
  };
  const std::vector<Caso> casos = {
      {0, std::nullopt, false},
      {0, "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n1\r\n", true},
      {0, "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\nx\r\n", false},
      {0, "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n", false},
      {5, std::nullopt, true},
      {1, std::nullopt, true},
      {2, "1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n", false},
  };
  std::vector<std::pair<int, int>> lista;
  // Company codes start at 1, so case i belongs to company i + 1. All seven are in the table in
  // every run, but each run checks only the one whose file is in place.
  for (std::size_t i = 0; i < casos.size(); ++i) lista.push_back({static_cast<int>(i) + 1, casos[i].opcao});
  empresas(lista);
  baixadorEmExecucao();  // nothing to start here
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const fs::path conf = local("SIS/DPQW/G/__confgeral.qd");  // another case on disk
    // Does nothing when the file is absent, and otherwise keeps the file of the case before from
    // deciding this one.
    fs::remove(conf);
    if (casos[i].confGeral) gravar(conf, *casos[i].confGeral);
    sql("DELETE FROM tb_empresas_processar_fgts_digital");
    tarefa<TTarefaDownloadGuiaFGTSMensal>("Download Guia FGTS Mensal")->Executar();
    // An optional without a value equals neither true nor false, so a missing row fails the cases
    // that expect false as well.
    EXPECT_EQ(podeExecutar(static_cast<int>(i) + 1), casos[i].esperado) << i;
  }
  EXPECT_TRUE(mensagens().empty());
}

TEST_F(GuiaFGTSDb, AnEmptyTableWritesNoRowButResultsArePostedAndTheDownloaderStarts) {
  // A file without bytes is a table with no records, not a broken one. The run goes on to the
  // results and the launch.
  gravar(local("SIS/DPQW/G/EMPRESAS.QD"), "");
  gravar(servidor() / "py" / "PROCESSANDO_FD" / "ListaRetorno_FD.txt",
         "01/02/2026|12|G|01/2026|Guia gerada com sucesso\r\n");
  tarefa<TTarefaDownloadGuiaFGTSMensal>("Download Guia FGTS Mensal")->Executar();
  EXPECT_EQ(sql("SELECT count(*) FROM tb_empresas_processar_fgts_digital")[0][0].asInt(), 0);
  ASSERT_EQ(mensagens().size(), 1u);
  // The line's first three fields are date, company and group, so 01/02/2026, 12 and G come back
  // in the message in another order.
  EXPECT_EQ(mensagens()[0].rfind("A empresa 12 do grupo G processada em 01/02/2026.", 0), 0u);
  EXPECT_TRUE(baixadorIniciado());
  EXPECT_EQ(avisos(kComandoEnviado), 1);
  EXPECT_EQ(statusEmpresa1(), 10004);
}

// The row for company 1 is still written and the notice still appears in each run, so the notice
// doesn't prove a launch. The clock at zero and the missing pid file do.
TEST_F(GuiaFGTSDb, WithTheDownloaderRunningTwoRunsStartNothing) {
  empresas({{1, 1}});
  baixadorEmExecucao();
  for (int i = 0; i < 2; ++i) tarefa<TTarefaDownloadGuiaFGTSMensal>("Download Guia FGTS Mensal")->Executar();
  EXPECT_EQ(relogio_.decorrido, 0ms);
  EXPECT_FALSE(fs::exists(servidor() / (baixador_ + ".pid")));
  EXPECT_EQ(avisos(kComandoEnviado), 2);
  EXPECT_EQ(podeExecutar(1), true);
  EXPECT_EQ(statusEmpresa1(), 10004);
}

// A broken table and a group name with path parts both end the run in stage 1 with 10005, and the
// launch notice never comes.
TEST_F(GuiaFGTSDb, ACompanyTableThatCannotBeReadEndsTheRunWithTheError) {
  struct Caso {
    std::string base, fimMensagem;
  };
  gravar(local("SIS/DPQW/G/EMPRESAS.QD"), "12345");  // not a whole record
  // The engine's own text for the broken table isn't fixed here, so its expected ending is empty
  // and matches anything. The length check below still requires some text after the common
  // beginning.
  const std::vector<Caso> casos = {{"G", ""}, {"..\\G", "Grupo inv\u00e1lido: ..\\G"}};
  for (const auto& c : casos) {
    sql("DELETE FROM tb_mensagens");
    tarefa<TTarefaDownloadGuiaFGTSMensal>("Download Guia FGTS Mensal", c.base)->Executar();
    const auto m = mensagens();
    ASSERT_EQ(m.size(), 1u) << c.base;
    const std::string inicio =
        "Problemas na execu\u00e7\u00e3o da etapa 1, referente a tarefa '34 - Download Guia FGTS Mensal. O DPQW "
        "foi for\u00e7ado a finalizar.\nMensagem: \n";
    EXPECT_EQ(m[0].rfind(inicio, 0), 0u) << m[0];
    EXPECT_GT(m[0].size(), inicio.size());
    EXPECT_EQ(m[0].substr(m[0].size() - c.fimMensagem.size()), c.fimMensagem);
    EXPECT_EQ(statusEmpresa1(), 10005);
    EXPECT_EQ(avisos(kComandoEnviado), 0);
  }
}

// ---- eSocial XMLs ------------------------------------------------------------------------

TEST_F(DownloadPortalDb, OnlyARequestFolderOfAGroupStartsTheDownloader) {
  struct Caso {
    std::string criar;
    bool pasta;
  };
  const std::vector<Caso> semPedido = {
      {"SIS/DPQW/G/DOWNLOADESOCIAL/X_INICIO", false},       // a file
      {"SIS/DPQW/SISTEMA/DOWNLOADESOCIAL/P_INICIO", true},  // not a group
      {"SIS/DPQW/G/DOWNLOADESOCIAL/PEDIDO_FEITO", true},    // no marker
  };
  const std::string nenhuma = "34 - Download XMLs Esocial. Nenhuma empresa para ser processada.";
  for (const auto& c : semPedido) {
    if (c.pasta)
      fs::create_directories(local(c.criar));
    else
      gravar(local(c.criar), "");
  }
  tarefa<TTarefaDownloadXmlsEsocial>("Download XMLs Esocial")->Executar();
  EXPECT_EQ(avisos(nenhuma), 1);
  EXPECT_EQ(relogio_.decorrido, 0ms);
  EXPECT_EQ(statusEmpresa1(), 10004);

  // The request folder is in lower case on purpose. The entries above stay in place, so this
  // folder alone makes the difference between the two runs.
  fs::create_directories(local("SIS/DPQW/G/DOWNLOADESOCIAL/pedido_inicio"));
  tarefa<TTarefaDownloadXmlsEsocial>("Download XMLs Esocial")->Executar();
  EXPECT_EQ(avisos(kComandoEnviado), 1);
  EXPECT_TRUE(baixadorIniciado());
  EXPECT_TRUE(mensagens().empty());
}

// The check for a running downloader comes before the search of the folders, as the notice is
// about the process and not about companies. The FGTS task differs: it logs the launch notice even
// then.
TEST_F(DownloadPortalDb, WithTheXmlDownloaderRunningNothingIsLookedAtOrStarted) {
  fs::create_directories(local("SIS/DPQW/G/DOWNLOADESOCIAL/A_INICIADO"));
  baixadorEmExecucao();
  tarefa<TTarefaDownloadXmlsEsocial>("Download XMLs Esocial")->Executar();
  EXPECT_EQ(avisos("34 - Download XMLs Esocial. Processo j\u00e1 esta em execu\u00e7\u00e3o."), 1);
  EXPECT_EQ(avisos(kComandoEnviado), 0);
  EXPECT_EQ(relogio_.decorrido, 0ms);
  EXPECT_EQ(statusEmpresa1(), 10004);
}

}  // namespace
