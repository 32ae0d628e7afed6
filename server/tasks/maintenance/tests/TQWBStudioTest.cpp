/*
 * Checks the backup studio's dealings with its host: date arithmetic, temporary files, message
 * boxes, shadow copies, and the locking and opening of source files. The pure rules run from
 * tables, while the rest replaces the platform's message, log, sleep and snapshot hooks and reads
 * back what reached them. The folder tests set an origin first, since that decides whether a
 * snapshot or the live folders are used, and only then choose groups and lock. The hooks set here
 * belong to the whole process, so the tests clear them when they end.
 */
#include "server/tasks/maintenance/TQWBStudio.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/base/UiHooks.h"
#include "platform/files/FileNames.h"
#include "platform/files/Retry.h"
#include "platform/testing/Files.h"
#include "server/tasks/maintenance/tests/PastasTeste.h"

namespace {

// The using declarations lift inherited members to public so tests can read the folders the studio
// worked out. The inherited constructors let it be built plain or with a snapshot provider.
class Studio : public TQWBStudio {
 public:
  using TQWBBase::diretorioCache;
  using TQWBBase::diretorioDadosMIQW;
  using TQWBBase::diretorioDoSistemaOrigem;
  using TQWBStudio::TQWBStudio;
};

TEST(QWBStudioDatas, DatesAreValidatedAsTheDesktopProgramsDo) {
  struct Caso {
    int32_t data;
    bool valida;
  };
  // Years before 2000, month 0 and day 0 are refused. 21000229 is accepted although 2100 is no
  // Gregorian leap year, so the rule pinned here goes by division by four alone; correcting it to
  // the calendar would break this row.
  const Caso casos[] = {{20000100, false}, {19991231, false}, {20000101, true},  {20260230, false}, {20241302, false},
                        {20240229, true},  {21000229, true},  {20230229, false}, {20231231, true},  {20230431, false},
                        {20230430, true},  {20230132, false}, {20230100, false}, {20230001, false}, {20260305, true}};
  Studio s;
  for (const auto& caso : casos) EXPECT_EQ(s.validarData(caso.data), caso.valida) << caso.data;
}

TEST(QWBStudioDatas, DaysAreCountedWithBothEnds) {
  struct Caso {
    int32_t a, b, dias;
  };
  // The count is the distance plus one, whichever date comes first: the 10th to the 15th is 5 + 1
  // = 6. Equal dates are the exception and give 0, not 1. From 20240201 to 20240301 is 29 + 1 = 30
  // because of the leap day.
  const Caso casos[] = {{20260315, 20260310, 6},   {20260310, 20260315, 6},  {20251231, 20260101, 2},
                        {20260305, 20260305, 0},   {20240201, 20240301, 30}, {20230201, 20230301, 29},
                        {20250101, 20260101, 366}, {20260217, 20260303, 15}, {20260216, 20260303, 16}};
  Studio s;
  for (const auto& caso : casos) EXPECT_EQ(s.diferencaEmDias(caso.a, caso.b), caso.dias) << caso.a << " " << caso.b;
}

TEST(QWBStudioHospedeiro, TemporaryFilesAreNewAndEmpty) {
  Studio s;
  // The call itself creates the file, so two calls in a row cannot return the same name, and the
  // test has to remove both.
  const std::string a = s.retornarArquivoTemporario();
  const std::string b = s.retornarArquivoTemporario();
  EXPECT_NE(a, b);
  EXPECT_EQ(plat::fileSize(a), 0);
  EXPECT_EQ(plat::fileSize(b), 0);
  plat::removeFile(a);
  plat::removeFile(b);
}

TEST(QWBStudioHospedeiro, QuestionsGoThroughTheMessageHooks) {
  Studio s;
  std::vector<plat::ui::MessageRequest> pedidos;
  // Captured by reference in the handler, so each assignment below picks the answer to the next
  // question.
  plat::ui::Button resposta = plat::ui::Yes;
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest& r) {
    pedidos.push_back(r);
    return resposta;
  });
  EXPECT_EQ(s.mostrarMensagemBox("Confirma?", "CONFIRMAÇÃO", qwb::MB_YESNO | qwb::MB_DEFBUTTON2 | qwb::MB_ICONQUESTION),
            qwb::IDYES);
  resposta = plat::ui::No;
  EXPECT_EQ(s.mostrarMensagemBox("Confirma?", "", qwb::MB_YESNO | qwb::MB_DEFBUTTON2), qwb::IDNO);
  resposta = plat::ui::Retry;
  EXPECT_EQ(s.mostrarMensagemBox("Tentar?", "", qwb::MB_RETRYCANCEL), qwb::IDRETRY);
  s.mostrarMensagem("Restauração concluída com sucesso.");
  // The four requests are checked together, in call order. MB_DEFBUTTON2 makes No the default of
  // the first; the third has no default flag, so its first button, Retry, is the default; the
  // plain message offers Ok alone.
  ASSERT_EQ(pedidos.size(), 4u);
  EXPECT_EQ(pedidos[0].title, "CONFIRMAÇÃO");
  EXPECT_EQ(pedidos[0].text, "Confirma?");
  EXPECT_EQ(pedidos[0].buttons, plat::ui::Yes | plat::ui::No);
  EXPECT_EQ(pedidos[0].defaultButton, plat::ui::No);
  EXPECT_EQ(pedidos[0].icon, plat::ui::Icon::Question);
  EXPECT_EQ(pedidos[2].defaultButton, plat::ui::Retry);
  EXPECT_EQ(pedidos[3].buttons, plat::ui::Ok);
  EXPECT_EQ(pedidos[3].text, "Restauração concluída com sucesso.");

  // Nobody to ask: the default button answers.
  plat::ui::setMessageHandler({});
  plat::ui::setLogSink([](plat::ui::LogLevel, const std::string&) {});
  // With no handler the flags decide: the second button of Yes/No is No, and without MB_DEFBUTTON2
  // the first, Yes, is returned.
  EXPECT_EQ(s.mostrarMensagemBox("Confirma?", "", qwb::MB_YESNO | qwb::MB_DEFBUTTON2), qwb::IDNO);
  EXPECT_EQ(s.mostrarMensagemBox("Confirma?", "", qwb::MB_YESNO), qwb::IDYES);
  plat::ui::setLogSink({});
}

// A provider whose snapshot shows another folder in place of the volume.
class ProvedorTeste : public plat::SnapshotProvider {
 public:
  // Counts itself in on construction and out on destruction, so vivas tells how many snapshots are
  // held now. It keeps a reference to the provider's counter, so the provider must outlive its
  // snapshots.
  struct Vista : plat::Snapshot {
    Vista(std::string v, std::atomic<int>& vivas) : v_(std::move(v)), vivas_(vivas) { ++vivas_; }
    ~Vista() override { --vivas_; }
    std::string view() const override { return v_; }
    std::string v_;
    std::atomic<int>& vivas_;
  };
  // Notes the folder before it may throw, so failed requests are recorded too. The failure travels
  // as an exception; the error text parameter stays untouched.
  std::unique_ptr<plat::Snapshot> take(const std::string& pasta, std::string&) override {
    pedidos.push_back(pasta);
    if (falhar) throw std::runtime_error("volume perdido");
    return std::make_unique<Vista>(vista, vivas);
  }
  std::string vista;
  bool falhar = false;
  std::vector<std::string> pedidos;
  std::atomic<int> vivas{0};
};

TEST(QWBCopiaSombra, OnThisSystemNoShadowCopyIsMade) {
  TCopiaSombra sombra;
  EXPECT_FALSE(sombra.ativar("C:\\VORN\\SISTEMAS\\EFQW\\"));
  // The whole log is compared: a start line and the reason, each ended by CRLF, with no closing
  // line after a failed activation.
  EXPECT_EQ(sombra.getLog(),
            "TCopiaSombra::ativarInicio\r\n"
            "Cópia de sombra não pode ser ativada. Este sistema não oferece cópias de sombra de volumes.\r\n");
  EXPECT_EQ(sombra.getCaminhoSombra(), "");
  sombra.desativar();
  EXPECT_FALSE(sombra.getAtiva());
}

TEST(QWBCopiaSombra, ASnapshotLivesUntilReleasedAndFailuresAreLogged) {
  ProvedorTeste provedor;
  provedor.vista = "V:\\SOMBRA\\EFQW\\";
  {
    // The inner scope destroys this object while the provider is still there to be asked for its
    // count.
    TCopiaSombra sombra(provedor);
    EXPECT_TRUE(sombra.ativar("C:\\VORN\\SISTEMAS\\EFQW\\"));
    EXPECT_TRUE(sombra.getAtiva());
    EXPECT_EQ(sombra.getCaminhoSombra(), "V:\\SOMBRA\\EFQW\\");
    EXPECT_EQ(provedor.vivas, 1);
    sombra.desativar();
    EXPECT_EQ(provedor.vivas, 0);
    EXPECT_EQ(sombra.getCaminhoSombra(), "");
    EXPECT_TRUE(sombra.ativar("C:\\VORN\\SISTEMAS\\EFQW\\"));
    provedor.falhar = true;
    // Activated again while a snapshot is held. The count of 0 that follows shows that the earlier
    // snapshot is let go even when the new one fails.
    EXPECT_FALSE(sombra.ativar("C:\\VORN\\SISTEMAS\\EFQW\\"));
    EXPECT_EQ(provedor.vivas, 0);
    const std::string log = sombra.getLog();
    EXPECT_NE(log.find("TCopiaSombra::ativarFim\r\n"), std::string::npos);
    // Only the tail is compared, because the log keeps the lines of the activations before it.
    const std::string fim = "TCopiaSombra::ativarInicio\r\nTCopiaSombra::ativarException: volume perdido\r\n";
    ASSERT_GT(log.size(), fim.size());
    EXPECT_EQ(log.substr(log.size() - fim.size()), fim);
    provedor.falhar = false;
    EXPECT_TRUE(sombra.ativar("C:\\VORN\\SISTEMAS\\EFQW\\"));
  }
  EXPECT_EQ(provedor.vivas, 0);  // freeing the object releases the snapshot
}

// Gives each test a group folder G1 on drive X. The alias below runs the same fixture under a
// second suite name.
class QWBStudioOrigem : public DriveX {
 protected:
  void SetUp() override {
    DriveX::SetUp();
    criarPasta("X:\\Sistemas\\efqw\\G1\\");
  }
};
using QWBStudioOrigemProc = QWBStudioOrigem;

TEST_F(QWBStudioOrigemProc, WithoutShadowCopyTheLiveFoldersAreLockedAsTheBackupUser) {
  Studio s;
  // False means that no shadow copy is in use, not that the call failed: the origin is set all the
  // same, to the live folder.
  EXPECT_FALSE(s.setDiretorioDoSistemaOrigem("X:\\Sistemas\\efqw\\"));
  EXPECT_EQ(s.getLogCopiaSombra().substr(0, 28), "TCopiaSombra::ativarInicio\r\n");
  EXPECT_EQ(s.diretorioDoSistemaOrigem, "X:\\Sistemas\\efqw\\");
  EXPECT_EQ(s.diretorioDadosMIQW, "X:\\SISTEMAS\\DADOSGERAIS\\");
  EXPECT_EQ(s.diretorioCache, "X:\\SISTEMAS\\DADOSGERAIS\\EFQW\\SAT\\NFE\\CACHE\\");

  s.setGrupos({"G1"});
  s.bloquearDiretorios(true);
  OutroPrograma usuario(local("X:\\Sistemas\\efqw\\G1\\EXCLUSIV.EXC"));
  EXPECT_TRUE(usuario.travado(1201));
  // The name is stored at byte 1201 * 2 = 2402, twice the lock position, in single-byte accents:
  // 18 characters and CRLF make 20 bytes. The literal is split because a hex escape would
  // otherwise take the following "a" as a digit.
  EXPECT_EQ(vorn_test::readText(local("X:\\Sistemas\\efqw\\G1\\USUARIOS.EXC")).substr(1201 * 2, 20),
            "C\xF3pia de Seguran\xE7"
            "a\r\n");
  s.liberarDiretorios(true);
  EXPECT_FALSE(usuario.travado(1201));
}

TEST_F(QWBStudioOrigem, AMissingOriginIsRefusedWithTheLog) {
  Studio s;
  // Refused before a shadow copy is tried, so the log is still blank and the message ends at the
  // dash. After the successful call below, the same refusal carries that call's log.
  EXPECT_EQ(mensagemDe([&] { s.setDiretorioDoSistemaOrigem("X:\\Sistemas\\dpqw\\"); }),
            "TQWBStudio::setDiretorioDoSistemaOrigemException: Diretório de Origem é inválido. - ");
  EXPECT_FALSE(s.setDiretorioDoSistemaOrigem("X:\\Sistemas\\efqw\\"));
  EXPECT_EQ(
      mensagemDe([&] { s.setDiretorioDoSistemaOrigem("X:\\Sistemas\\dpqw\\"); }),
      "TQWBStudio::setDiretorioDoSistemaOrigemException: Diretório de Origem é inválido. - " + s.getLogCopiaSombra());
}

TEST_F(QWBStudioOrigemProc, AShadowCopyIsReadWithoutLockingTheLiveFolders) {
  ProvedorTeste provedor;
  provedor.vista = "X:\\Sombra\\efqw\\";
  Studio s(provedor);
  EXPECT_TRUE(s.setDiretorioDoSistemaOrigem("X:\\Sistemas\\efqw\\"));
  EXPECT_EQ(provedor.pedidos, std::vector<std::string>{"X:\\Sistemas\\efqw\\"});
  // The origin now points into the snapshot's view, while the provider was asked once, with the
  // live path.
  EXPECT_EQ(s.diretorioDoSistemaOrigem, "X:\\Sombra\\efqw\\");
  EXPECT_EQ(s.diretorioCache, "X:\\SISTEMAS\\DADOSGERAIS\\EFQW\\SAT\\NFE\\CACHE\\");  // still the live data
  EXPECT_EQ(s.getLogCopiaSombra(), "");

  ASSERT_TRUE(plat::createEmptyFile(local("X:\\Sistemas\\efqw\\G1\\EXCLUSIV.EXC")));
  OutroPrograma usuario(local("X:\\Sistemas\\efqw\\G1\\EXCLUSIV.EXC"));
  // The user's own lock at 5 is taken first, to show that the backup goes ahead with a program at
  // work. Position 1201 of the live file must stay free.
  ASSERT_TRUE(usuario.trava(5));
  s.setGrupos({"G1"});
  s.bloquearDiretorios(true);
  EXPECT_FALSE(usuario.travado(1201));
}

// At namespace scope, so that the sleep lambda reaches it without a capture.
std::atomic<int> pausas{0};

TEST_F(QWBStudioOrigemProc, ASourceHeldByAnotherIsTriedTenTimes) {
  const std::string nome = "X:\\Sistemas\\efqw\\G1\\EMPRESAS.QD";
  ASSERT_TRUE(plat::createEmptyFile(local(nome)));
  plat::setSleepFunction([](int ms) { pausas += ms; });
  Studio s;
  {
    OutroPrograma desktop(local(nome), "r all");
    EXPECT_EQ(mensagemDe([&] { s.abrirArquivoOrigem(nome); }), "Erro abrindo arquivo: " + nome);
    // Ten tries have nine pauses between them, 9 * 500 = 4500 ms, counted here instead of slept.
    EXPECT_EQ(pausas, 9 * 500);
  }
  // Found without regard to case, and held against every other opener.
  plat::File f = s.abrirArquivoOrigem("X:\\SISTEMAS\\EFQW\\G1\\empresas.qd");
  EXPECT_TRUE(f.isOpen());
  vorn_test::HelperProcess outro(VORN_LOCK_HELPER);
  // Asked from another process while f is still open; closing f earlier would let this open
  // succeed.
  EXPECT_EQ(outro.send("open " + local(nome).string() + " r none"), "sharing");
  pausas = 0;
  // A missing file is retried just like a held one and ends in the same message.
  EXPECT_EQ(mensagemDe([&] { s.abrirArquivoOrigem("X:\\Sistemas\\efqw\\G1\\NADA.QD"); }),
            "Erro abrindo arquivo: X:\\Sistemas\\efqw\\G1\\NADA.QD");
  EXPECT_EQ(pausas, 9 * 500);
  plat::setSleepFunction(nullptr);
}

}  // namespace
