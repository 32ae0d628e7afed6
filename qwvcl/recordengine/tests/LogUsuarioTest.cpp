// The user audit log: the bytes of an entry, the levels, what is never
// logged, and the purge.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "platform/base/DateTime.h"
#include "platform/base/UiHooks.h"
#include "platform/files/FileNames.h"
#include "platform/files/IoFaults.h"
#include "qwvcl/recordengine/tests/CursorTestSupport.h"

using namespace cursorteste;

namespace {

// The field order here is the order in which a delete's description lists the values, so moving a
// field changes the text WhatIsLoggedByLevelAndSwitch expects. EMPRESAS has eight letters and so
// fills the whole name field of a log entry.
void montarEmpresas(QWTable& t) {
  t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setTitulo("Nome");
  t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong);
  t.CamposDef.Add().setNome("Data").setTipo(qwData).setRequerido(false);
  t.CamposDef.Add().setNome("Valor").setTipo(qwValor).setRequerido(false);
  t.setArquivo("EMPRESAS");
  t.setCampoChave("Codigo");
  t.NomeOpcao = "Empresas";
  t.Exclusao = true;
  t.Loaded();
}

// The folders are split on purpose: tables live in the company folder 001/, while the log files
// are looked for in the principal folder above it. Clock, message answers and log settings are all
// replaced through globals, so each test starts from the values SetUp gives them.
class LogUsuario : public ::testing::Test {
 protected:
  void SetUp() override {
    // Waits inside the engine return at once, so tests that run into retries don't slow down.
    plat::setSleepFunction([](int) {});
    principal = dir.pathWithSlash();
    empresa = principal + "001/";
    plat::createDirectories(empresa);
    vg.DiretorioPrincipal = principal;
    vg.DiretorioSecundario = empresa;
    vg.NumeroUsuario = 7;
    vg.NivelLog = 1;
    vg.DiasLog = 0;
    vg.DataUltimoLog = 0;
    relogio(2024, 3, 15, 10, 7);
    // The answer is read from `resposta` at the moment of the message, so a test can change it
    // between two calls. The texts are kept in order for the checks.
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      mensagens.push_back(r.text);
      return resposta;
    });
  }
  void TearDown() override {
    // The handler captures this fixture, so it must be gone before the fixture is destroyed.
    plat::ui::setMessageHandler(nullptr);
    plat::setSleepFunction(nullptr);
    vg.NumeroUsuario = 0;
    vg.NivelLog = vg.DiasLog = vg.DataUltimoLog = 0;
    vg.AgoraLog = nullptr;
  }
  // The time is copied into the function and stands still until the next call, so entries written
  // in between share one date and time.
  void relogio(int a, int m, int d, int h, int n) {
    const plat::TDateTime t = plat::encodeDateTime({a, m, d, h, n, 0, 0});
    vg.AgoraLog = [t] { return t; };
  }
  // One entry of 2024-02-01 and two of 2024-02-20, each with its description.
  void umVelhoEDoisNovos() {
    vg.NivelLog = 2;
    relogio(2024, 2, 1, 8, 0);
    vg.IncluiLog(nullptr, 0, "VELHO", "velho demais");
    relogio(2024, 2, 20, 8, 0);
    vg.IncluiLog(nullptr, 0, "NOVO1", "primeiro");
    vg.IncluiLog(nullptr, 0, "NOVO2", "segundo");
  }
  std::vector<uint8_t> principalLog() { return lerBytes(principal + "_LGP_7.QD"); }
  std::vector<uint8_t> detalhes() { return lerBytes(principal + "_LGS_7.QD"); }
  void inserir(QWDataSource& ds, const std::string& nome) {
    ds.Insert();
    ds.SV("Nome", nome);
    ds.Post();
  }

  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  std::string principal, empresa;
  std::vector<std::string> mensagens;
  // With No as the default, a purge offered by the log does not run unless the test asks for it.
  plat::ui::Button resposta = plat::ui::No;
};

}  // namespace

TEST_F(LogUsuario, InsertWritesItsEntryAndAnEmptyDescription) {
  std::vector<Pessoa> doze;
  // Twelve records take the numbers 0 to 11, so the inserted one is record 12, the 0x0C at byte 16
  // of the entry.
  for (int i = 0; i < 12; ++i) doze.push_back({"E" + std::to_string(i), i + 1});
  gravarPessoas(empresa + "EMPRESAS.QD", doze);
  QWTable t("TBEmpresas");
  montarEmpresas(t);
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.SetGravaLog(true);
  ds.Open(false);
  inserir(ds, "Nova");
  EXPECT_EQ(principalLog(), (std::vector<uint8_t>{0xB0, 0x15, 0x0A, 0x07, 0x01, 0x00, 0x45, 0x4D, 0x50, 0x52,
                                                  0x45, 0x53, 0x41, 0x53, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00,
                                                  0x00, 0x00, 0x00, 0x00, 0,    0,    0,    0,    0,    0}));
  // At level 1 the insert has no text to tell, and its description is a single zero byte, without
  // the length that follows in a description with text.
  EXPECT_EQ(detalhes(), (std::vector<uint8_t>{0x00}));
  // The day of the last entry is remembered as year, month and day in one number.
  EXPECT_EQ(vg.DataUltimoLog, 20240315);
}

TEST_F(LogUsuario, WhatIsLoggedByLevelAndSwitch) {
  QWTable t("TBEmpresas");
  montarEmpresas(t);
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.Open(false);
  inserir(ds, "Sem log");  // GravaLog off
  EXPECT_FALSE(plat::fileExists(principal + "_LGP_7.QD"));
  ds.SetGravaLog(true);
  vg.NivelLog = 0;
  inserir(ds, "A");
  inserir(ds, "B");
  ASSERT_EQ(principalLog().size(), 30u);
  // Byte 15 of an entry is its code. At level 0 the two inserts share one entry of code 3, where
  // an insert at level 1 writes code 0.
  EXPECT_EQ(principalLog()[15], 3);
  // Forgetting the remembered day does not bring a second entry: the log already has one for this
  // date, and the size stays at 30.
  vg.DataUltimoLog = 0;  // the next run
  inserir(ds, "C");
  EXPECT_EQ(principalLog().size(), 30u);

  // A change without a changed byte writes nothing; a real one writes code 1
  // and, at level 2, the field's before and after.
  vg.NivelLog = 2;
  ds.First();
  ds.Edit();
  ds.Post();
  EXPECT_EQ(principalLog().size(), 30u);
  ds.First();
  const std::string antes = ds.GT("Nome");
  ds.Edit();
  ds.SV("Nome", "Mudado");
  ds.Post();
  auto m = principalLog();
  ASSERT_EQ(m.size(), 60u);
  // The second entry starts at byte 30, so its code is at 30 + 15 = 45 and its description offset
  // at 30 + 20 = 50.
  EXPECT_EQ(m[45], 1);
  const std::string esperado = "<Nome>: " + antes + " |=| Mudado";
  auto d = detalhes();
  uint32_t pos;
  std::memcpy(&pos, m.data() + 50, 4);
  EXPECT_EQ(pos, 1u);  // after the level-0 entry's empty description
  ASSERT_EQ(d.size(), 1 + 3 + esperado.size());
  // A description with text is a byte 2, the length in two bytes with the low one first, then the
  // text without a terminator. That gives the 3 bytes of head counted in the size above.
  EXPECT_EQ(d[1], 2);
  EXPECT_EQ(d[2] | (d[3] << 8), static_cast<int>(esperado.size()));
  EXPECT_EQ(std::string(d.begin() + 4, d.end()), esperado);

  // A delete at level 2 lists every reported field's value.
  ds.First();
  ASSERT_TRUE(ds.Delete(false));
  m = principalLog();
  ASSERT_EQ(m.size(), 90u);
  // Third entry: 60 + 15 = 75 for the code, 60 + 20 = 80 for the offset. Its description is the
  // last in the file, so the text runs from `pos` + 3 to the end.
  EXPECT_EQ(m[75], 2);
  std::memcpy(&pos, m.data() + 80, 4);
  d = detalhes();
  const std::string apagado(d.begin() + pos + 3, d.end());
  // Fields are separated by CR LF. An empty date is listed as blank and an unset value as 0,
  // rather than being left out.
  EXPECT_EQ(apagado, "<Nome>: Mudado\r\n<Codigo>: 1\r\n<Data>: \r\n<Valor>: 0");
}

TEST_F(LogUsuario, EngineTablesAndCallsWithoutUserAreNotLogged) {
  QWTable t("TBCfg");
  t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21);
  t.setArquivo("CFGER");
  t.Loaded();
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.SetGravaLog(true);
  ds.Open(false);
  inserir(ds, "X");
  // The name has ten characters, more than the eight bytes lerLog reads as an entry's name; the
  // call leaves no entry.
  vg.IncluiLog(nullptr, 5, "NOMELONGO9", "");
  EXPECT_FALSE(plat::fileExists(principal + "_LGP_7.QD"));
  vg.IncluiLog(nullptr, 5, "AVULSO", "feito");
  auto m = principalLog();
  ASSERT_EQ(m.size(), 30u);
  // An entry added by a direct call has code 4, and without a data source its record number is -1.
  EXPECT_EQ(m[15], 4);
  int32_t registro;
  std::memcpy(&registro, m.data() + 16, 4);
  EXPECT_EQ(registro, -1);
}

TEST_F(LogUsuario, PurgeKeepsNewerEntriesAndTheirDescriptions) {
  umVelhoEDoisNovos();
  relogio(2024, 3, 12, 9, 0);  // 40 days after the first
  // Thirty days before 2024-03-12 is 2024-02-11, which lies between the old entry and the two
  // newer ones.
  vg.DiasLog = 30;
  // Clearing the remembered day makes the next entry count as the first of its day, which is when
  // the purge question comes up.
  vg.DataUltimoLog = 0;
  resposta = plat::ui::No;
  vg.IncluiLog(nullptr, 0, "HOJE", "hoje");
  ASSERT_FALSE(mensagens.empty());
  EXPECT_EQ(mensagens[0], "ATEN\u00c7\u00c3O: Existe expurgo de Log autom\u00e1tico. Deseja executar agora?");
  // After No nothing is dropped: the three earlier entries and HOJE make 4 * 30 = 120 bytes.
  EXPECT_EQ(principalLog().size(), 120u);

  vg.DataUltimoLog = 0;
  resposta = plat::ui::Yes;
  vg.IncluiLog(nullptr, 0, "DEPOIS", "depois");
  auto m = principalLog();
  // The size is the same 120 as before the purge, so it alone proves little. The descriptions
  // below show that VELHO went, and that the offsets of the kept entries were moved to match the
  // shortened description file.
  ASSERT_EQ(m.size(), 120u);  // three kept and the new one
  auto d = detalhes();
  const char* esperados[] = {"primeiro", "segundo", "hoje", "depois"};
  for (int i = 0; i < 4; ++i) {
    uint32_t pos;
    std::memcpy(&pos, m.data() + i * 30 + 20, 4);
    ASSERT_LT(pos + 3, d.size());
    const int n = d[pos + 1] | (d[pos + 2] << 8);
    EXPECT_EQ(std::string(d.begin() + pos + 3, d.begin() + pos + 3 + n), esperados[i]);
  }
  EXPECT_FALSE(plat::fileExists(principal + "_LGP_7.TMP"));
  EXPECT_FALSE(plat::fileExists(principal + "_LGS_7.TMP"));
}

TEST_F(LogUsuario, LeftoverWorkFilesBlockThePurge) {
  relogio(2024, 2, 1, 8, 0);
  vg.IncluiLog(nullptr, 0, "VELHO", "");
  const auto antes = principalLog();
  plat::createEmptyFile(principal + "_LGS_7.TMP");
  // The limit is later than the only entry, which would be dropped if the leftover file did not
  // stop the purge.
  vg.ExpurgaLog(20240301);
  EXPECT_EQ(principalLog(), antes);
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_EQ(mensagens[0], "Erro no \u00faltimo procedimento de expurgo de Log, arquivo: " + principal + "_LGS_7.TMP");
}

namespace {

// The entries of user 7's log as (file name, description).
std::vector<std::pair<std::string, std::string>> lerLog(const std::string& principal) {
  const auto m = lerBytes(principal + "_LGP_7.QD");
  const auto d = lerBytes(principal + "_LGS_7.QD");
  std::vector<std::pair<std::string, std::string>> entradas;
  for (std::size_t i = 0; i + 30 <= m.size(); i += 30) {
    std::string nome(m.begin() + static_cast<std::ptrdiff_t>(i) + 6, m.begin() + static_cast<std::ptrdiff_t>(i) + 14);
    // A name of eight letters has no zero byte; find then returns npos and substr keeps it whole.
    nome = nome.substr(0, nome.find('\0'));
    uint32_t pos;
    std::memcpy(&pos, m.data() + i + 20, 4);
    std::string texto = "(fora do arquivo)";
    if (pos + 3 <= d.size()) {
      const std::size_t n = d[pos + 1] | (d[pos + 2] << 8);
      texto = pos + 3 + n <= d.size() ? std::string(d.begin() + pos + 3, d.begin() + pos + 3 + n) : "(cortada)";
    }
    entradas.emplace_back(nome, texto);
  }
  return entradas;
}

}  // namespace

// Each write, sync and rename of a purge failing in turn: the purge reports
// it, and the log reads whole, every entry with its own description, either
// as before or as purged; never the new list of one with the other's
// descriptions. Done again once its work files are cleared, it goes through.
TEST_F(LogUsuario, EachFailingWriteSyncOrRenameOfAPurgeLeavesAWholeLog) {
  umVelhoEDoisNovos();
  const auto m = principalLog(), d = detalhes();
  const std::vector<std::pair<std::string, std::string>> antes = {
      {"VELHO", "velho demais"}, {"NOVO1", "primeiro"}, {"NOVO2", "segundo"}};
  const std::vector<std::pair<std::string, std::string>> depois(antes.begin() + 1, antes.end());
  ASSERT_EQ(lerLog(principal), antes);
  // Puts back the exact bytes of both files and removes the work files, so that each fault meets
  // the same purge that was counted.
  auto deNovo = [&] {
    gravarBytes(principal + "_LGP_7.QD", m);
    gravarBytes(principal + "_LGS_7.QD", d);
    plat::removeFile(principal + "_LGP_7.TMP");
    plat::removeFile(principal + "_LGS_7.TMP");
    mensagens.clear();
  };
  std::map<plat::io::Op, uint64_t> chamadas;
  {
    // A purge without faults tells how many writes, syncs and renames there are to fail. If it
    // makes n calls of one kind, the loop below fails call 1, then call 2, up to n.
    plat::io::CountScope contagem;
    vg.ExpurgaLog(20240210);
    for (auto op : {plat::io::Op::Write, plat::io::Op::Sync, plat::io::Op::Rename}) chamadas[op] = contagem.count(op);
  }
  ASSERT_EQ(lerLog(principal), depois);
  ASSERT_GE(chamadas[plat::io::Op::Rename], 2u);
  ASSERT_GE(chamadas[plat::io::Op::Sync], 2u);
  for (const auto& [op, total] : chamadas) {
    for (uint64_t n = 1; n <= total; ++n) {
      // A rename that fails for good would fail the undoing of the first
      // exchange too: nothing with two names can hold then.
      for (const auto& [erro, vezes] :
           {std::pair<int, uint64_t>{EIO, 1}, {ENOSPC, plat::io::FaultScope::kFromThenOn}}) {
        if (op == plat::io::Op::Rename && vezes != 1) continue;
        SCOPED_TRACE(testing::Message() << static_cast<int>(op) << " " << n << " " << erro);
        deNovo();
        std::string falhou;
        {
          plat::io::FaultScope falha(op, n, erro, vezes);
          falhou = erroDe([&] { vg.ExpurgaLog(20240210); });
          // Shows that the purge reached call n; otherwise the round would test nothing.
          EXPECT_TRUE(falha.fired());
        }
        EXPECT_NE(falhou, "") << "a failure taken for a success";
        const auto lido = lerLog(principal);
        EXPECT_TRUE(lido == antes || lido == depois) << testing::PrintToString(lido);
        // A leftover work file would block the second purge. That purge must end in the same log
        // whether the first one was undone or had already taken effect, since then there is
        // nothing old left to drop.
        plat::removeFile(principal + "_LGP_7.TMP");
        plat::removeFile(principal + "_LGS_7.TMP");
        vg.ExpurgaLog(20240210);
        EXPECT_EQ(lerLog(principal), depois);
      }
    }
  }
}

// An entry holds its description's offset in 32 bits: with the description
// file past 4 GiB the entry would name another entry's description. Such an
// entry is not written, and the user is told; below the limit it is.
TEST_F(LogUsuario, EntryWhoseDescriptionStartsPastWhatItsOffsetHoldsIsNotWritten) {
  // The first size is 4294967196, which fits in 32 bits, and the entry's description still ends
  // below the limit. The second is 4294967299, which cut to 32 bits would become 3.
  for (const int64_t tamanho : {(int64_t{1} << 32) - 100, (int64_t{1} << 32) + 3}) {
    SCOPED_TRACE(tamanho);
    const bool cabe = tamanho <= int64_t{0xFFFFFFFF};
    plat::removeFile(principal + "_LGP_7.QD");
    plat::createEmptyFile(principal + "_LGS_7.QD");
    // Truncating upwards sets the length without writing gigabytes of data.
    ASSERT_EQ(::truncate((principal + "_LGS_7.QD").c_str(), static_cast<off_t>(tamanho)), 0);
    mensagens.clear();
    vg.DataUltimoLog = 0;
    vg.IncluiLog(nullptr, 5, "AVULSO", "feito");
    const auto m = principalLog();
    if (cabe) {
      ASSERT_EQ(m.size(), 30u);
      uint32_t detalhe;
      std::memcpy(&detalhe, m.data() + 20, 4);
      // The description is appended, so its offset is the size the file had before the call.
      EXPECT_EQ(detalhe, static_cast<uint32_t>(tamanho));
      EXPECT_TRUE(mensagens.empty());
    } else {
      // Neither file grows: no entry is left pointing at a wrong place, and no description without
      // an entry.
      EXPECT_TRUE(m.empty());
      EXPECT_EQ(plat::fileSize(principal + "_LGS_7.QD"), tamanho);
      ASSERT_EQ(mensagens.size(), 1u);
      EXPECT_EQ(mensagens[0], "Erro de Grava\u00e7\u00e3o em Disco: " + principal +
                                  "_LGS_7.QD atingiu o tamanho m\u00e1ximo de arquivo de Log (4 GB)");
    }
  }
  plat::removeFile(principal + "_LGS_7.QD");
}
