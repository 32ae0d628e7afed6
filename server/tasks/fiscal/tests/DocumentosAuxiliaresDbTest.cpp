// The NFS-e consumer and document-converter tasks with fake programs the
// tests write: their command lines as the programs receive them, the
// answers as messages and statuses, and the work group's marker file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/process/ProgramLauncher.h"
#include "platform/testing/TempDir.h"
#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/core/testing/ExecucaoTeste.h"
#include "server/tasks/fiscal/LinhaComandoAuxiliar.h"
#include "server/tasks/fiscal/SubsistemaFiscal.h"
#include "server/tasks/fiscal/TTarefaDownloadDocumento.h"
#include "server/tasks/fiscal/TTarefaImportacaoDocumento.h"
#include "server/tasks/fiscal/tests/EmpresasEfqwTeste.h"
#include "server/tasks/fiscal/tests/PastaSistemasDb.h"

namespace fs = std::filesystem;

namespace {

// Drive C: holds the systems folder C:\QWSFTW\ with the work group GRUPO
// (companies 12 and 13) and the server program's folder C:\QWSFTW\Vorn\.
class DocumentosAuxiliaresDb : public PastaSistemasDb {
 protected:
  // A systems path in Windows form is stored in the database, and drive C is then mapped to the
  // temporary folder. The code under test can thus work with C:\QWSFTW\... while its files land in
  // this test's own tree.
  DocumentosAuxiliaresDb() {
    sql("UPDATE tb_configuracao_tarefas SET caminho_sistemas = 'C:\\QWSFTW' RETURNING 1");
    sql("INSERT INTO tb_agendamentos (id_agendamento, descricao) VALUES (29, 'NFSe') RETURNING 1");
    plat::PathMapper mapa;
    mapa.mapDrive('C', unidade.path());
    // The mapping is global, so it must be in place before a task turns a Windows path into a real
    // one.
    plat::PathMapper::setGlobal(mapa);
    fs::create_directories(pastaGrupo());
    fs::create_directories(pastaPrograma());
    // Index 0 gives company 12 and index 1 gives company 13. The IBGE code is stored with a dash,
    // which the consumer test expects to be gone when it reads the code back as 4205407.
    gravarEmpresasEfqw(pastaGrupo(), 2, [](QWDataSource& ds, int i) {
      ds.SV("Codigo", 12 + i);
      ds.SV("Nome", "EMPRESA " + std::to_string(12 + i));
      ds.SV("CNPJ", i == 0 ? "12345678000195" : "98765432000110");
      ds.SV("CodigoIBGE", std::string("4-205407"));
    });
    // The temporary stream closes at the end of this statement, so the marker is on disk before a
    // run looks for it.
    std::ofstream(pastaGrupo() / "DIAS_RETROATIVOS.QD") << "5";
    // The password is global state. It is cleared here and again in the destructor, so a value set
    // by one test cannot reach the next.
    vg.SenhaCertificado.clear();
  }
  ~DocumentosAuxiliaresDb() override { vg.SenhaCertificado.clear(); }

  fs::path pastaGrupo() const { return unidade.path() / "QWSFTW" / "EFQW" / "GRUPO"; }
  fs::path pastaPrograma() const { return unidade.path() / "QWSFTW" / "Vorn"; }
  fs::path argumentos() const { return unidade.path() / "argumentos.txt"; }

  // A fake program <nome>.exe in the server's folder: it appends its
  // arguments, one a line, to argumentos.txt and then runs `corpo`.
  void programa(const std::string& nome, const std::string& corpo) {
    // The path is the real one under the temporary folder; the tasks name the same file as
    // C:\QWSFTW\Vorn\<nome>.exe.
    const fs::path arquivo = pastaPrograma() / (nome + ".exe");
    // Quoting "$@" keeps an argument with spaces whole, and printf '%s\n' writes backslashes as
    // they are, where some shells' echo would interpret them. The script file is truncated on each
    // call, so a test can replace the body, but argumentos.txt is appended to and keeps the
    // arguments of earlier runs.
    std::ofstream(arquivo) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << argumentos().string()
                           << "'; done\n"
                           << corpo << "\n";
    // Without the execute permission the launcher could not start the script.
    fs::permissions(arquivo, fs::perms::owner_all);
  }
  // A missing file reads as an empty list, so an empty result is how the tests see that no program
  // received arguments.
  std::vector<std::string> argumentosRecebidos() const {
    std::vector<std::string> r;
    std::ifstream entrada(argumentos());
    for (std::string linha; std::getline(entrada, linha);) r.push_back(linha);
    return r;
  }

  // Fills in what the two auxiliary task classes need and registers a run last, when type, base
  // and companies are already set. The returned run number is the key for statusExecucao; Executar
  // is left to the caller, so a test can still change the task or the run's row in between.
  template <class T>
  int preparar(T& t, TipoTarefa tipo, std::vector<std::string> empresas) {
    t.setId(40);
    t.setTipoTarefa(tipo);
    t.setDescricao("Documentos");
    t.getSistema().setSigla("EFQW");
    t.setBase("GRUPO");
    t.setPastaPrograma(pastaPrograma());
    t.getListaCodigosEmpresas() = std::move(empresas);
    return vorn_test::registrarExecucao(t, 29, "NFSe");
  }
  bool marcadorExiste() const { return fs::exists(pastaGrupo() / "DIAS_RETROATIVOS.QD"); }

  // Stands for drive C:. As a member it exists before the constructor body asks for its path.
  vorn_test::TempDir unidade;
};

// The folder line that precedes the text of company 12's messages when they report a problem. Its
// line break belongs to the expected string.
const std::string kPasta12 = "Diret\u00f3rio: C:\\QWSFTW\\EFQW\\GRUPO\\12\n";

}  // namespace

TEST(DocumentosAuxiliares, AspasVoltamAoMesmoValor) {
  EXPECT_EQ(entreAspasWindows("C:\\QWSFTW\\EFQW"), "\"C:\\QWSFTW\\EFQW\"");
  // An empty value needs its pair of quotes, or the word would vanish and the later arguments
  // would move up one place.
  EXPECT_EQ(entreAspasWindows(""), "\"\"");
  for (const std::string valor : {"C:\\A B\\c.exe", "", "se\"nh\\a", "fim\\", "a\\\\\"b\\\\", "x y  z"}) {
    const std::vector<std::string> palavras =
        plat::ProgramLauncher::splitWindowsCommandLine("p.exe " + entreAspasWindows(valor) + " fim");
    EXPECT_EQ(palavras, (std::vector<std::string>{"p.exe", valor, "fim"})) << valor;
  }
}

TEST(DocumentosAuxiliares, RaizDaPastaDeSistemas) {
  struct Caso {
    const char* grupo;
    const char* raiz;
  };
  for (const Caso& c : {Caso{"C:\\QWSFTW\\EFQW\\GRUPO\\", "C:"}, Caso{"D:\\Dados\\QWSFTW\\EFQW\\GRUPO\\", "D:\\Dados"},
                        Caso{"E:\\A\\B\\QWSFTW\\EFQW\\G\\", "E:\\A\\B"}})
    EXPECT_EQ(TTarefaImportacaoDocumento::raizSistemas(c.grupo), c.raiz) << c.grupo;
}

TEST(DocumentosAuxiliares, FabricaDaOsProgramasDaConfiguracao) {
  criarSubsistemaFiscal()->registrarTarefas();
  const struct {
    TipoTarefa tipo;
    const char* nome;
    bool consumidor;
    int16_t minutos;
  } casos[] = {{10020, "ConvDoc", false, 5},
               {10023, "ConvCte", false, 5},
               {10027, "ConvNfcom", false, 5},
               {10029, "ConsNfse", true, 10}};
  // The names are set after the creators are registered and before a task is created, so this
  // order also checks that registration does not fix the name.
  for (const auto& c : casos) setNomeAplicacaoAuxiliar(c.tipo, c.nome);
  for (const auto& c : casos) {
    const std::unique_ptr<TTarefaController> t = criarControllerPorTipo(c.tipo);
    auto* auxiliar = dynamic_cast<TTarefaControlerAplicacaoAuxiliar*>(t.get());
    // The checks below dereference this pointer, so a wrong type has to end the test here.
    ASSERT_NE(auxiliar, nullptr) << c.tipo;
    // Together with the next line this requires exactly one of the two classes: the consumer type
    // must not also be a converter, nor the reverse.
    EXPECT_EQ(dynamic_cast<TTarefaDownloadDocumento*>(t.get()) != nullptr, c.consumidor) << c.tipo;
    EXPECT_EQ(dynamic_cast<TTarefaImportacaoDocumento*>(t.get()) != nullptr, !c.consumidor) << c.tipo;
    EXPECT_EQ(auxiliar->getAplicacao(), c.nome);
    EXPECT_EQ(auxiliar->getTempoMinutosLimite(), c.minutos);
  }
  // Names and creators outlive this test, so both are put back for the tests that run after it in
  // the same process.
  for (const auto& c : casos) setNomeAplicacaoAuxiliar(c.tipo, "");
  removerCriadoresTarefas();
}

TEST_F(DocumentosAuxiliaresDb, ConsumidorRecebeCertificadoSenhaEPasta) {
  // The password holds a quote, a space and a final backslash, the characters that break a
  // carelessly built command line. It has to reach the program unchanged.
  vg.SenhaCertificado = "se\"nh a\\";
  programa("ConsNfse", "printf 'Notas baixadas'");
  TTarefaDownloadDocumento t("ConsNfse");
  const int run = preparar(t, 10029, {"12"});
  t.Executar();
  EXPECT_EQ(vorn_test::statusExecucao(run), std::vector<std::string>{"12/10004"});
  // Each option and its value arrive as separate words. The certificate's file name is the
  // company's CNPJ in a folder shared by the system, while the download folder lies under the
  // company's own code.
  EXPECT_EQ(argumentosRecebidos(),
            (std::vector<std::string>{"--cert-pfx", "C:\\QWSFTW\\DADOSGERAIS\\Certificados\\12345678000195.pfx",
                                      "--senha-cert", "se\"nh a\\", "--pasta-download",
                                      "C:\\QWSFTW\\EFQW\\GRUPO\\12\\Nfse\\Arquivos_Importar"}));
  EXPECT_EQ(t.getCodigoIbgeEmpresa(), "4205407");
  // On success the program's output becomes the message text, after the task's description.
  EXPECT_EQ(mensagens(), std::vector<std::string>{"Documentos|Notas baixadas"});
  EXPECT_FALSE(marcadorExiste());
  // The command line carries the password: no log line may repeat it.
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_log WHERE mensagem LIKE '%nh a%'"), 0);
}

// The exit code is zero in all three cases, so the printed text alone separates success from
// failure. Silence counts as a failure and gets a fixed text in place of the missing answer.
TEST_F(DocumentosAuxiliaresDb, ConversorRecebeCnpjERaizEAsRespostasDecidem) {
  const struct {
    const char* corpo;
    const char* mensagem;
    const char* status;
  } casos[] = {
      {"printf 'Documentos importados'", "Documentos importados", "12/10004"},
      {"printf '3 erros na conversao'", "3 erros na conversao", "12/10005"},
      {"true", "Nenhuma mensagem de retorno encontrada.", "12/10005"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.corpo);
    sql("DELETE FROM tb_mensagens");
    // The fake program appends, so the arguments of the previous case would otherwise still be in
    // the file.
    fs::remove(argumentos());
    programa("ConvCte", c.corpo);
    TTarefaImportacaoDocumento t("ConvCte");
    const int run = preparar(t, 10023, {"12"});
    t.Executar();
    EXPECT_EQ(vorn_test::statusExecucao(run), std::vector<std::string>{c.status});
    // A converter takes two words without option names: the CNPJ and the root that raizSistemas
    // gives, here "C:" for C:\QWSFTW\EFQW\GRUPO\.
    EXPECT_EQ(argumentosRecebidos(), (std::vector<std::string>{"12345678000195", "C:"}));
    // A success message carries no folder line (the message service's rule).
    const bool sucesso = std::string(c.status).ends_with("10004");
    const std::string esperada = "Documentos|" + (sucesso ? "" : kPasta12) + c.mensagem;
    EXPECT_EQ(mensagens(), std::vector<std::string>{esperada});
  }
  // The converters leave the consumer's marker alone.
  EXPECT_TRUE(marcadorExiste());
}

// No program is written, so starting the process fails. The converter turns this into a failed
// company, whereas the consumer in the next test reports a missing program and still ends with
// 10004.
TEST_F(DocumentosAuxiliaresDb, ConversorAusenteNaoIniciaProcesso) {
  TTarefaImportacaoDocumento t("ConvDoc");
  const int run = preparar(t, 10020, {"12"});
  t.Executar();
  EXPECT_EQ(vorn_test::statusExecucao(run), std::vector<std::string>{"12/10005"});
  EXPECT_EQ(mensagens(), std::vector<std::string>{"Documentos|" + kPasta12 + "Erro ao criar o processo auxiliar"});
}

TEST_F(DocumentosAuxiliaresDb, ConsumidorAusenteAvisaCadaEmpresaEApagaOMarcador) {
  // The first pass runs through both companies, the second starts with a stop already requested.
  // The marker must go in both.
  for (const bool parar : {false, true}) {
    SCOPED_TRACE(parar ? "parada pedida" : "lista inteira");
    sql("DELETE FROM tb_mensagens");
    // The previous pass deleted the marker, so it is written again; otherwise the final check
    // would pass without proving anything.
    std::ofstream(pastaGrupo() / "DIAS_RETROATIVOS.QD") << "5";
    TTarefaDownloadDocumento t("ConsNfse");
    const int run = preparar(t, 10029, {"12", "13"});
    // The stop flag sits in the run's row, which exists only after preparar has returned its
    // number.
    if (parar)
      sql("UPDATE tb_agendamento_execucao SET parar_execucao = true WHERE id_agendamento_execucao = " +
          std::to_string(run) + " RETURNING 1");
    t.Executar();
    const std::string falta = "Execut\u00e1vel auxiliar n\u00e3o encontrado: C:\\QWSFTW\\Vorn\\ConsNfse.exe";
    if (parar) {
      // A stop seen before the first company leaves both statuses at 10001 and writes no message.
      EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"12/10001", "13/10001"}));
      EXPECT_TRUE(mensagens().empty());
    } else {
      EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"12/10004", "13/10004"}));
      // The missing program is reported once for each company, with that company's folder line,
      // although the statuses are 10004.
      EXPECT_EQ(mensagens(),
                (std::vector<std::string>{"Documentos|" + kPasta12 + falta,
                                          "Documentos|Diret\u00f3rio: C:\\QWSFTW\\EFQW\\GRUPO\\13\n" + falta}));
    }
    EXPECT_FALSE(marcadorExiste());
  }
}

TEST_F(DocumentosAuxiliaresDb, LacoInterrompidoGuardaOMarcador) {
  // The program is present, so an empty argument list at the end means that no process was
  // started, not that there was none to start.
  programa("ConsNfse", "printf 'ok'");
  // A company table that cannot be read breaks the loop off: the marker stays.
  const fs::path quebrado = unidade.path() / "QWSFTW" / "EFQW" / "G2";
  fs::create_directories(quebrado);
  std::ofstream(quebrado / "EMPRESAS.QD") << std::string(1000, '*');  // not a record size
  std::ofstream(quebrado / "DIAS_RETROATIVOS.QD") << "5";
  TTarefaDownloadDocumento t("ConsNfse");
  const int run = preparar(t, 10029, {"12"});
  // The run is registered with GRUPO and the base changed afterwards, so the task opens the
  // unreadable table of G2.
  t.setBase("G2");
  t.Executar();
  EXPECT_EQ(vorn_test::statusExecucao(run), std::vector<std::string>{"12/10005"});
  EXPECT_TRUE(fs::exists(quebrado / "DIAS_RETROATIVOS.QD"));
  EXPECT_TRUE(argumentosRecebidos().empty());
  // An invalid group touches no folder.
  TTarefaDownloadDocumento invalida("ConsNfse");
  preparar(invalida, 10029, {"12"});
  // Taken as a folder name, ".." would lead out of the group's level. The run must leave GRUPO's
  // marker in place and start no program.
  invalida.setBase("..");
  invalida.Executar();
  EXPECT_TRUE(marcadorExiste());
  EXPECT_TRUE(argumentosRecebidos().empty());
}
