/*
 * Covers the base of the backup engine: exclusion filters, archive naming, registry layouts,
 * progress reports and the locking of group folders. Tests set up a Motor, which opens protected
 * members to them, and compare state or the text of a thrown message. Settings depend on order in
 * places: choosing groups can empty the list of companies, and the archive name is fixed when
 * first asked for. The locking tests use real folders on a mapped drive and a second program that
 * holds or probes slots, so the origin folders must exist before the engine is pointed at them.
 */
#include "server/tasks/maintenance/TQWBBase.h"

#include <gtest/gtest.h>

#include "platform/base/DateTime.h"
#include "platform/files/FileNames.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/tasks/maintenance/tests/PastasTeste.h"

// A subclass the messages name.
class MotorDeTeste : public TQWBBase {};

namespace {

// The engine with its state in view.
class Motor : public TQWBBase {
 public:
  using TQWBBase::arquivoCadastroEmpresas;
  using TQWBBase::avancarProgresso;
  using TQWBBase::definirLayoutVersao6;
  using TQWBBase::definirLayoutVersao8;
  using TQWBBase::diretorioDestinoGrupo;
  using TQWBBase::diretorioDoSistemaOrigem;
  using TQWBBase::fecharProgresso;
  using TQWBBase::iniciarProgresso;
  using TQWBBase::layoutCadastro;
  using TQWBBase::listaEmpresas;
  using TQWBBase::listaFiltros;
  using TQWBBase::processoInterrompido;
  using TQWBBase::versaoSistema;
};

TEST(QWBFiltros, TheTextIsSplitAndEachFilterChecked) {
  struct Caso {
    const char* texto;
    std::vector<std::string> filtros;
    const char* mensagem;
  };
  // Dots are counted before the position of the star is checked: "x*.y.z" breaks both rules and
  // reports the dots. Likewise "A**" reports two stars. Filters are upper-cased and empty pieces
  // dropped, while trailing blanks are kept and do not count when the star must come last.
  const Caso casos[] = {
      {"*.TMP", {"*.TMP"}, "'*' deve ser sempre o último caractere da exceção'."},
      {"A.B.C", {"A.B.C"}, "Exceções podem conter apenas um '.'"},
      {"A**", {"A**"}, "Exceções podem conter apenas um '*'"},
      {"ok|x*.y.z", {"OK", "X*.Y.Z"}, "Exceções podem conter apenas um '.'"},
      {".tmp|bkp*", {".TMP", "BKP*"}, "(nada)"},
      {"a||b", {"A", "B"}, "(nada)"},
      {"bkp*  |log.txt|", {"BKP*  ", "LOG.TXT"}, "(nada)"},
      {"", {}, "(nada)"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.texto);
    Motor m;
    // mensagemDe gives the text of the exception thrown by the call, or "(nada)" when it ends
    // normally.
    EXPECT_EQ(mensagemDe([&] { m.setFiltros(caso.texto); }), caso.mensagem);
    EXPECT_EQ(m.listaFiltros, caso.filtros);  // kept as read, also after a failure
  }
}

TEST(QWBFiltros, FilesAreMatchedByExtensionNameOrBaseName) {
  struct Caso {
    const char* filtros;
    const char* nome;
    const char* extensao;
    bool excluido;
  };
  // A filter that begins with a dot is compared with the extension, one with a dot further in with
  // the whole name, and one without a dot with the base name. A final star matches by prefix:
  // ".T*" takes ".TXT" but not ".QD". One matching filter out of several is enough, as "X|.QD"
  // shows.
  const Caso casos[] = {
      {".TMP", "A.TMP", ".TMP", true},   {".TMP", "A.TMPX", ".TMPX", false},   {".T*", "A.TXT", ".TXT", true},
      {".T*", "A.QD", ".QD", false},     {"LOG.TXT", "LOG.TXT", ".TXT", true}, {"LOG.TXT", "LOG2.TXT", ".TXT", false},
      {"BKP*", "BKP01.QD", ".QD", true}, {"BKP*", "XBKP.QD", ".QD", false},    {"AUX", "AUX.QD", ".QD", true},
      {"AUX", "AUX", "", true},          {"AUX", "AUX1.QD", ".QD", false},     {"*", "QUALQUER.QD", ".QD", true},
      {"*", "SEMEXTENSAO", "", true},    {"X|.QD", "A.QD", ".QD", true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string(caso.filtros) + " " + caso.nome);
    Motor m;
    m.setFiltros(caso.filtros);
    EXPECT_EQ(m.excluirPorFiltro(caso.nome, caso.extensao, "X:\\EFQW\\G1\\5\\"), caso.excluido);
  }
}

TEST(QWBFiltros, XmlOfEsocialAndReinfFoldersCanEscape) {
  Motor m;
  m.setFiltros(".XML");
  m.setManterXmlEsocial(true);
  EXPECT_FALSE(m.excluirPorFiltro("S1200.XML", ".XML", "X:\\EFQW\\G1\\5\\ESOCIAL\\"));
  // The folder is recognised in any letter case and also above a deeper subfolder.
  EXPECT_FALSE(m.excluirPorFiltro("S1200.XML", ".XML", "X:\\EFQW\\G1\\5\\eSocial\\2026\\"));
  EXPECT_TRUE(m.excluirPorFiltro("NOTA.XML", ".XML", "X:\\EFQW\\G1\\"));
  // The two settings are independent: keeping eSocial files does not spare those of REINF.
  EXPECT_TRUE(m.excluirPorFiltro("R1000.XML", ".XML", "X:\\EFQW\\G1\\5\\REINF\\"));
  m.setManterXmlReinf(true);
  EXPECT_FALSE(m.excluirPorFiltro("R1000.XML", ".XML", "X:\\EFQW\\G1\\5\\REINF\\"));
  m.setManterXmlEsocial(false);
  EXPECT_TRUE(m.excluirPorFiltro("S1200.XML", ".XML", "X:\\EFQW\\G1\\5\\ESOCIAL\\"));
}

TEST(QWBNome, TheArchiveNameIsBuiltOnceFromTheSettings) {
  struct Caso {
    const char* destino;
    bool composto;
    const char* versaoDados;
    const char* nome;
  };
  // A composed name joins system, version, data version if there is one, date and time, without
  // leading zeros: 5 March at 09:07:03 gives 5.3.2026_9.7.3. An "@" anywhere in the destination
  // replaces all of it with the system's own folder, so "D:\@COPIAS" does not end up on D:.
  const Caso casos[] = {
      {"D:\\COPIAS", true, "", "D:\\COPIAS\\EFQW_7_2_5.3.2026_9.7.3.QWB"},
      {"D:\\COPIAS\\", true, "412", "D:\\COPIAS\\EFQW_7_2_412_5.3.2026_9.7.3.QWB"},
      {"D:\\COPIAS", false, "412", "D:\\COPIAS\\EFQW.QWB"},
      {"@", false, "", "C:\\VORN\\SISTEMAS\\EFQW\\EFQW.QWB"},
      {"D:\\@COPIAS", true, "", "C:\\VORN\\SISTEMAS\\EFQW\\EFQW_7_2_5.3.2026_9.7.3.QWB"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    RelogioTeste relogio(plat::encodeDateTime({2026, 3, 5, 9, 7, 3, 0}));
    Motor m;
    m.setRelogio(relogio);
    m.setSistema("efqw");
    m.setDiretorioDestino(caso.destino);
    m.setNomeComposto(caso.composto);
    m.setVersaoSistema("7.2");
    m.setVersaoDados(caso.versaoDados);
    // Assigned directly because the setter refuses a folder that does not exist.
    m.diretorioDoSistemaOrigem = "C:\\VORN\\SISTEMAS\\EFQW\\";
    // The dot of the version becomes an underscore when it is set.
    EXPECT_EQ(m.versaoSistema, "7_2");
    EXPECT_EQ(m.getNomeArquivoCopia(), caso.nome);
    // Built again now, the name would say 9.8.4 and begin with the new destination, so either
    // change would show.
    relogio.sleep(std::chrono::seconds(61));
    m.setDiretorioDestino("E:\\OUTRO");
    EXPECT_EQ(m.getNomeArquivoCopia(), caso.nome);  // fixed on the first call
  }
}

TEST(QWBConfiguracao, CompaniesAreChosenOnlyInsideOneGroup) {
  Motor m;
  // Companies are set first because it is the later choice of groups that may clear them: one
  // group keeps the list, two empty it.
  m.setEmpresas({"2", "3"});
  m.setGrupos({"G1"});
  EXPECT_EQ(m.listaEmpresas, (std::vector<std::string>{"2", "3"}));
  m.setGrupos({"G1", "G2"});
  EXPECT_TRUE(m.listaEmpresas.empty());
}

TEST(QWBConfiguracao, RegistryLayoutsBySystemAndVersion) {
  struct Caso {
    const char* sigla;
    TLayoutCadastro versao6, versao8;
    const char* arquivo6;
  };
  // The first code is in lower case to show that case does not matter. EFQW is the one system here
  // whose version 6 registry file has a different name, EMPRESA.QD.
  const Caso casos[] = {
      {"atqw", {4, 41, 167, 1003}, {4, 71, 241, 1938}, "EMPRESAS.QD"},
      {"DPQW", {4, 71, 398, 1814}, {4, 71, 507, 2432}, "EMPRESAS.QD"},
      {"GEQW", {4, 71, 75, 1013}, {4, 71, 75, 2697}, "EMPRESAS.QD"},
      {"EFQW", {4, 71, 177, 2203}, {4, 71, 227, 3454}, "EMPRESA.QD"},
      {"SCQW", {4, 41, 152, 4000}, {4, 71, 237, 4650}, "EMPRESAS.QD"},
  };
  auto igual = [](const TLayoutCadastro& a, const TLayoutCadastro& b) {
    return a.posicaoNome == b.posicaoNome && a.tamanhoNome == b.tamanhoNome && a.posicaoCnpj == b.posicaoCnpj &&
           a.tamanhoRegistro == b.tamanhoRegistro;
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.sigla);
    Motor m;
    m.setSistema(caso.sigla);
    // Version 8 is applied before and after version 6. For EFQW the second time finds EMPRESA.QD
    // where the first found EMPRESAS.QD, since this call changes the layout and leaves the file
    // name alone.
    m.definirLayoutVersao8();
    EXPECT_TRUE(igual(m.layoutCadastro, caso.versao8));
    EXPECT_EQ(m.arquivoCadastroEmpresas, "EMPRESAS.QD");
    m.definirLayoutVersao6();
    EXPECT_TRUE(igual(m.layoutCadastro, caso.versao6));
    EXPECT_EQ(m.arquivoCadastroEmpresas, caso.arquivo6);
    m.definirLayoutVersao8();
    EXPECT_EQ(m.arquivoCadastroEmpresas, caso.arquivo6);  // only setSistema sets it back
  }
}

TEST(QWBHospedeiro, TheBaseAsksForTheHostsPart) {
  // The message names the class of the object itself, so the same call on a derived engine and on
  // the base gives two different texts.
  MotorDeTeste m;
  EXPECT_EQ(mensagemDe([&] { m.validarData(20260101); }), "Implemente o método validarData() na Classe:MotorDeTeste");
  TQWBBase base;
  EXPECT_EQ(mensagemDe([&] { base.validarData(20260101); }), "Implemente o método validarData() na Classe:TQWBBase");
  EXPECT_EQ(mensagemDe([&] { base.diferencaEmDias(1, 2); }),
            "Implemente o método diferencaEmDias() na Classe:TQWBBase");
  EXPECT_EQ(mensagemDe([&] { base.retornarArquivoTemporario(); }),
            "Implemente o método retornarArquivoTemporario() na Classe:TQWBBase");
  EXPECT_EQ(mensagemDe([&] { base.mostrarMensagem("x"); }), "Implemente o método mostrarMensagem() na Classe:TQWBBase");
  EXPECT_EQ(mensagemDe([&] { base.mostrarMensagemBox("x", "y", qwb::MB_YESNO); }),
            "Implemente o método mostrarMensagemBox() na Classe:TQWBBase");
  // Unlike the calls above, this one does not throw; a file that is not opened comes back as a
  // closed object.
  EXPECT_FALSE(base.abrirArquivoOrigem("X:\\EFQW\\G1\\A.QD").isOpen());
}

// Records what the engine reports.
class ProgressoGravado : public TProgressoQWB {
 public:
  // Keeps a reference, so the log must outlive the engine that owns this object. The test declares
  // the log first for that reason.
  explicit ProgressoGravado(std::vector<std::string>& log) : log_(log) {}
  void executar(const std::string& t, const std::string&, const std::function<void()>& f) override {
    log_.push_back("executar " + t);
    f();
  }
  void iniciar(const std::string& t, const std::string& x, int64_t n) override {
    log_.push_back("iniciar " + t + "/" + x + "/" + std::to_string(n));
  }
  // The step is logged before the answer is given, so a refused step appears in the log too. False
  // asks the engine to stop.
  bool avancar(int64_t n) override {
    log_.push_back("avancar " + std::to_string(n));
    return !interromper;
  }
  void mostrarTexto(const std::string& x) override { log_.push_back("texto " + x); }
  void fechar(const std::string& x) override { log_.push_back("fechar " + x); }
  bool interrompido() const override { return interromper; }
  bool interromper = false;

 private:
  std::vector<std::string>& log_;
};

TEST(QWBProgresso, SilentRunsShowNothingAndCannotBeInterrupted) {
  std::vector<std::string> log;
  Motor m;
  auto progresso = std::make_unique<ProgressoGravado>(log);
  // Ownership moves to the engine on the next line; this pointer stays usable for flipping the
  // flag while the engine keeps the object.
  ProgressoGravado* p = progresso.get();
  m.setProgresso(std::move(progresso));
  m.iniciarProgresso("Cópia de Segurança", "Calculando Cópia", 1000);
  EXPECT_TRUE(m.avancarProgresso(5));
  p->interromper = true;
  EXPECT_FALSE(m.avancarProgresso(1));
  EXPECT_TRUE(m.processoInterrompido());
  m.fecharProgresso("Pronto");
  EXPECT_EQ(log, (std::vector<std::string>{"iniciar Cópia de Segurança/Calculando Cópia/1000", "avancar 5", "avancar 1",
                                           "fechar Pronto"}));
  log.clear();
  // The interruption flag is still set from above, yet the step succeeds and nothing is logged: a
  // silent engine does not consult its progress object.
  m.setSilencioso(true);
  m.iniciarProgresso("a", "b", 1);
  EXPECT_TRUE(m.avancarProgresso(1));
  EXPECT_FALSE(m.processoInterrompido());
  m.fecharProgresso("c");
  EXPECT_TRUE(log.empty());
}

class QWBBloqueio : public DriveX {
 protected:
  void SetUp() override {
    DriveX::SetUp();
    // The folders come first, since the engine accepts only an origin that exists and locking
    // throws for a missing group.
    for (const char* g : {"G1", "G2", "G3"}) criarPasta(std::string("X:\\EFQW\\") + g + "\\");
    ASSERT_TRUE(m.setDiretorioDoSistemaOrigem("X:\\EFQW\\"));
    m.setGrupos({"G1", "G2", "G3"});
  }
  Motor m;
};
using QWBBloqueioProc = QWBBloqueio;

TEST_F(QWBBloqueio, TheBaseKeepsAnExistingOriginOnly) {
  EXPECT_EQ(m.diretorioDoSistemaOrigem, "X:\\EFQW\\");
  // A missing folder on the mapped drive and a drive that is not mapped get the same message.
  EXPECT_EQ(mensagemDe([&] { m.setDiretorioDoSistemaOrigem("X:\\DPQW\\"); }), "Diretório de Origem é inválido.");
  EXPECT_EQ(mensagemDe([&] { m.setDiretorioDoSistemaOrigem("Q:\\EFQW\\"); }), "Diretório de Origem é inválido.");
}

TEST_F(QWBBloqueioProc, ABusyGroupIsReportedAndNoneStaysHeld) {
  struct Caso {
    int slot;
    const char* quem;
  };
  // Slot 5 is listed as a user. Slot 1500 belongs to neither listed range, so the copy is still
  // refused but the place for names stays empty.
  const Caso casos[] = {{5, "Usuários Acessados:\r\n5 - \r\n"}, {1500, ""}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.slot);
    // Locks belong to the file itself, so a new file starts the second pass without any from the
    // first.
    std::filesystem::remove(local("X:\\EFQW\\G2\\EXCLUSIV.EXC"));
    ASSERT_TRUE(plat::createEmptyFile(local("X:\\EFQW\\G2\\EXCLUSIV.EXC")));
    OutroPrograma usuario(local("X:\\EFQW\\G2\\EXCLUSIV.EXC"));
    ASSERT_TRUE(usuario.trava(caso.slot));
    EXPECT_EQ(mensagemDe([&] { m.bloquearDiretorios(true); }),
              std::string("Diretório(s) em uso impossibilitando a cópia.\r\n"
                          "Diretório: 'X:\\EFQW\\G2\\'\r\n") +
                  caso.quem + "\r\n");
    for (const char* g : {"G1", "G3"}) {
      OutroPrograma outro(local(std::string("X:\\EFQW\\") + g + "\\EXCLUSIV.EXC"));
      EXPECT_FALSE(outro.travado(1001 + 200)) << g;
    }
  }
}

TEST_F(QWBBloqueioProc, TheFoldersOfACopyOrARestoreAreHeldUntilReleased) {
  // True stands for a copy, which takes the folder of each chosen group; false stands for a
  // restore, which takes only the destination group's folder.
  m.bloquearDiretorios(true);
  OutroPrograma g1(local("X:\\EFQW\\G1\\EXCLUSIV.EXC"));
  OutroPrograma g3(local("X:\\EFQW\\G3\\EXCLUSIV.EXC"));
  EXPECT_TRUE(g1.travado(0));  // the base's control has no user: byte 0
  EXPECT_TRUE(g3.travado(0));
  m.liberarDiretorios(true);
  EXPECT_FALSE(g1.travado(0));
  EXPECT_FALSE(g3.travado(0));

  m.diretorioDestinoGrupo = "X:\\EFQW\\G3\\";
  // Any slot held by someone else is enough to refuse the restore; 2600 falls in the blocking
  // range and is reported that way.
  ASSERT_TRUE(g3.trava(2600));
  EXPECT_EQ(mensagemDe([&] { m.bloquearDiretorios(false); }),
            "Diretório(s) em uso impossibilitando a restauração.\r\n"
            "Diretório: 'X:\\EFQW\\G3\\'\r\nUsuário Bloqueando: 2600 - \r\n\r\n");
  // The blocking slot has to be given up before the next attempt can succeed.
  ASSERT_EQ(g3.send("unlock 2600 1"), "ok");
  m.bloquearDiretorios(false);
  EXPECT_TRUE(g3.travado(0));
  // G1 is still among the chosen groups, but a restore into G3 leaves it alone.
  EXPECT_FALSE(g1.travado(0));
  m.liberarDiretorios(false);
  EXPECT_FALSE(g3.travado(0));
}

TEST_F(QWBBloqueioProc, AMissingGroupFolderLetsTheOthersGo) {
  // G1 stands before the missing folder, so it can already be held when the exception is raised
  // and has to be let go on the way out.
  m.setGrupos({"G1", "SUMIU", "G3"});
  EXPECT_EQ(mensagemDe([&] { m.bloquearDiretorios(true); }), "Diretório informado não existe.: X:\\EFQW\\SUMIU\\");
  OutroPrograma g1(local("X:\\EFQW\\G1\\EXCLUSIV.EXC"));
  EXPECT_FALSE(g1.travado(0));
}

}  // namespace
