// The cursor: opening, the view and its deleted list, navigation, damaged
// files, file names and the filter hooks.
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/files/FileNames.h"
#include "platform/files/IoFaults.h"
#include "qwvcl/recordengine/ChavesSondadas.h"
#include "qwvcl/recordengine/Embaralhamento.h"
#include "qwvcl/recordengine/QWFiltro.h"
#include "qwvcl/recordengine/tests/CursorTestSupport.h"
#include "qwvcl/recordengine/tests/SondaDataSource.h"

using namespace cursorteste;

namespace {

// Record numbers in view order, after deletions, filter and range; numbers count from zero in file
// order.
std::vector<int32_t> vista(QWDataSource& ds) { return SondaDataSource::RegistrosAtivos(ds); }

// Folders are listed as well as files, so an empty result shows that not even a subfolder was
// created.
std::vector<std::string> arquivosEm(const std::string& pasta) {
  std::vector<std::string> nomes;
  for (const auto& e : std::filesystem::recursive_directory_iterator(pasta))
    nomes.push_back(e.path().filename().string());
  // Directory iteration has no defined order; sorting lets two listings be compared directly.
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

}  // namespace

// The data file has its deleted record flagged but no list of deletions beside it, so the open has
// to write the list.
TEST_F(CursorTeste, DeletedRecordLeavesTheViewAndTheDeletedListIsWritten) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  gravarPessoas(arquivo("PESSOA.QD"), {{"ANA", 1}, {"BETO", 2, 0, 0, true}, {"CARLA", 3}});
  QWDataSource ds("DSPessoa");
  ds.SetTabela(&t);
  ASSERT_TRUE(ds.Open());
  EXPECT_EQ(vista(ds), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(lerBytes(arquivo("PESSOA.QE")),
            (std::vector<uint8_t>{0x2A, 0xFF, 0xFF, 0xFF, 0xFF, 0x2A, 0x2A, 0x01, 0x00, 0x00, 0x00, 0x2A}));
  // The three counts keep apart what is live, what is stored and what is deleted: 2 + 1 = 3.
  EXPECT_EQ(ds.CountReg(), 2);
  EXPECT_EQ(ds.CountRegTotal(), 3);
  EXPECT_EQ(ds.CountRegExcluidos(), 1);
  // Without an index named after it, the key field gets an automatic index.
  EXPECT_EQ(ds.getIndiceNome(), "Codigo");
}

TEST_F(CursorTeste, DeletedListIsWrittenInDecimalTextOrder) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  // Eleven records are the fewest that have numbers of one and of two digits, 9 and 10, at the
  // end.
  std::vector<Pessoa> pessoas(11);
  pessoas[9].excluido = pessoas[10].excluido = true;
  gravarPessoas(arquivo("PESSOA.QD"), pessoas);
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.Open();
  auto qe = lerBytes(arquivo("PESSOA.QE"));
  // Three entries of six bytes: the header and the two deleted records.
  ASSERT_EQ(qe.size(), 18u);
  // Byte 7 is the low byte of the first number after the header, since 6 + 1 skips the header and
  // an asterisk. 10 precedes 9 because "10" is below "9" as text.
  EXPECT_EQ(qe[7], 10);
  EXPECT_EQ(qe[13], 9);
}

TEST_F(CursorTeste, UnfinishedDeleteInTheDeletedListIsRebuiltFromTheRecords) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  gravarPessoas(arquivo("PESSOA.QD"), {{"ANA"}, {"BETO", 0, 0, 0, true}, {"CARLA", 0, 0, 0, true}});
  // Header, record 1, then the entry a delete reserved and never filled.
  gravarBytes(arquivo("PESSOA.QE"),
              {0x2A, 0xFF, 0xFF, 0xFF, 0xFF, 0x2A, 0x2A, 0x01, 0, 0, 0, 0x2A, 0x2A, 0xFE, 0xFF, 0xFF, 0xFF, 0x2A});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.Open(true);
  // Record 2 carries the deleted flag although the list holds only the reserved -2 in its place.
  // The flags settle it, and even this read-only open writes the list again.
  EXPECT_EQ(vista(ds), (std::vector<int32_t>{0}));
  EXPECT_EQ(lerBytes(arquivo("PESSOA.QE")),
            (std::vector<uint8_t>{0x2A, 0xFF, 0xFF, 0xFF, 0xFF, 0x2A, 0x2A, 1, 0, 0, 0, 0x2A, 0x2A, 2, 0, 0, 0, 0x2A}));
}

// A delete writes to the list in two steps: it reserves an entry holding -2, then fills in the
// record's number. An interrupted delete therefore leaves a trace that the next open can
// recognise.
TEST_F(CursorTeste, DeleteMarkerIsReservedThenFilled) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  gravarPessoas(arquivo("PESSOA.QD"), {{"ANA"}, {"BETO"}});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.Open();
  // The number filled in later is that of the current record, so the cursor is put on record 1
  // first.
  ds.Last();
  // Filling without a reservation is an error; it does not add an entry of its own.
  EXPECT_NE(erroDe([&] {
              SondaDataSource::ajustarMarcadorExclusao(ds, false);
            }).find("QWErroFinalErro gravando controle de exclus\u00e3o em '"),
            std::string::npos);
  SondaDataSource::ajustarMarcadorExclusao(ds, true);
  auto qe = lerBytes(arquivo("PESSOA.QE"));
  EXPECT_EQ(std::vector<uint8_t>(qe.end() - 6, qe.end()), (std::vector<uint8_t>{0x2A, 0xFE, 0xFF, 0xFF, 0xFF, 0x2A}));
  SondaDataSource::ajustarMarcadorExclusao(ds, false);
  // The same last entry now holds 1: the number replaced the -2 in place.
  qe = lerBytes(arquivo("PESSOA.QE"));
  EXPECT_EQ(std::vector<uint8_t>(qe.end() - 6, qe.end()), (std::vector<uint8_t>{0x2A, 0x01, 0, 0, 0, 0x2A}));
}

TEST_F(CursorTeste, ReservingInAMissingDeletedListWritesItsHeaderFirst) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  // The data source has not been opened and the list does not exist, so the reservation itself
  // must create the file, with the header in front.
  SondaDataSource::ajustarMarcadorExclusao(ds, true);
  EXPECT_EQ(lerBytes(arquivo("PESSOA.QE")),
            (std::vector<uint8_t>{0x2A, 0xFF, 0xFF, 0xFF, 0xFF, 0x2A, 0x2A, 0xFE, 0xFF, 0xFF, 0xFF, 0x2A}));
}

TEST_F(CursorTeste, ReadOnlyOpenOfAMissingTableCreatesNothing) {
  QWTable t("TBPessoa");
  montarTabela(t);
  // The folder does not exist yet. A reading open must treat that as an empty table and leave the
  // folder missing.
  vg.DiretorioSecundario = dir / "001/";
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ASSERT_TRUE(ds.Open(true));
  EXPECT_EQ(ds.CountReg(), 0);
  ds.First();
  // An empty view is at both ends at once, so loops in either direction stop before their first
  // step.
  EXPECT_TRUE(ds.Eof() && ds.Bof());
  EXPECT_FALSE(ds.BuscaKeyBD("Nome", "ANA", true, false));
  ds.Close();
  EXPECT_TRUE(arquivosEm(dir.pathWithSlash()).empty());
}

// The counterpart of the read-only case: opening for writing creates folder and files, and closing
// removes the data file and its list again because no record was added.
TEST_F(CursorTeste, OpenForWritingCreatesTheTableAndAnEmptyCloseRemovesIt) {
  QWTable t("TBPessoa");
  montarTabela(t);
  vg.DiretorioSecundario = dir / "001/";
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ASSERT_TRUE(ds.Open(false));
  EXPECT_TRUE(plat::fileExists(dir / "001/PESSOA.QD"));
  EXPECT_EQ(ds.CountReg(), 0);
  ds.Close();
  EXPECT_FALSE(plat::fileExists(dir / "001/PESSOA.QD"));
  EXPECT_FALSE(plat::fileExists(dir / "001/PESSOA.QE"));
  EXPECT_EQ(ds.estado(), qwInactive);
}

TEST_F(CursorTeste, NavigationWalksTheViewInIndexOrder) {
  QWTable t("TBPessoa");
  montarTabela(t);
  gravarPessoas(arquivo("PESSOA.QD"), {{"CARLA", 1}, {"ANA", 2}, {"BETO", 3, 0, 0, true}, {"BRUNO", 4}});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.SetIndiceNome("Nome");
  ds.Open(true);
  std::vector<int32_t> lidos;
  // Eof turns true on a step past the last record, not on reaching it, so the loop visits the last
  // one too.
  for (ds.First(); !ds.Eof(); ds.Next()) lidos.push_back(ds.PosReg());
  EXPECT_EQ(lidos, (std::vector<int32_t>{1, 3, 0}));
  // A further step at the end stays on the last record, CARLA, which is record 0; Prior at the
  // start does the same on ANA.
  ds.Next();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.PosReg(), 0);
  ds.First();
  ds.Prior();
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.PosReg(), 1);
  ds.Last();
  EXPECT_EQ(ds.PosReg(), 0);
  // The unknown name is refused by the setter itself, not by the next open.
  EXPECT_EQ(erroDe([&] { ds.SetIndiceNome("Nada"); }), "QWErroFinalIndiceNome = 'Nada', n\u00e3o encontrado em  'DS'");
}

TEST_F(CursorTeste, AnotherProgramsAppendIsSeenAtTheNextOpen) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  gravarPessoas(arquivo("PESSOA.QD"), {{"ANA", 1}});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.Open(true);
  EXPECT_EQ(ds.CountReg(), 1);
  // The file is rewritten while the data source is open. CountReg looks at the file again, so the
  // new record counts without a call to Open.
  gravarPessoas(arquivo("PESSOA.QD"), {{"ANA", 1}, {"BETO", 2}});
  EXPECT_EQ(ds.CountReg(), 2);
}

TEST_F(CursorTeste, DataFileStampTellsAnAppendThatKeptTheTime) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  gravarPessoas(arquivo("PESSOA.QD"), {{"ANA", 1}});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  // A closed data source has an empty stamp, which cannot be equal to that of a file with a name.
  EXPECT_EQ(ds.CarimboDados(), CarimboArquivo{});  // closed
  ds.Open(true);
  const CarimboArquivo antes = ds.CarimboDados();
  EXPECT_EQ(antes.nome, arquivo("PESSOA.QD"));
  // One record takes 40 bytes, so the second one will bring the size to 80.
  EXPECT_EQ(antes.tamanho, 40);
  EXPECT_EQ(ds.CarimboDados(), antes);
  // A second write within the same tick of the file system's clock.
  gravarPessoas(arquivo("PESSOA.QD"), {{"ANA", 1}, {"BETO", 2}});
  // The access time is left alone and the modification time is set back to the earlier one. The
  // stamp counts nanoseconds, so it is split: whole seconds by dividing by 1,000,000,000, the
  // remainder as nanoseconds.
  const timespec tempos[2] = {{0, UTIME_OMIT}, {antes.mtime / 1000000000, antes.mtime % 1000000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, arquivo("PESSOA.QD").c_str(), tempos, 0), 0);
  const CarimboArquivo depois = ds.CarimboDados();
  EXPECT_EQ(depois.mtime, antes.mtime);
  // With equal times the size still tells the files apart, 80 against 40, and that is enough for
  // CountReg to load again.
  EXPECT_NE(depois, antes);
  EXPECT_EQ(ds.CountReg(), 2);
}

TEST_F(CursorTeste, ClosedFilesReopenKeepingStateViewAndPosition) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  gravarPessoas(arquivo("PESSOA.QD"), {{"ANA", 1}, {"BETO", 2}, {"CARLA", 3}});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.Open(true);
  int leituras = 0;
  ds.AfterRead = [&](QWDataSource*) { ++leituras; };
  // Gives up the files but not the cursor: state, view and position stay, and another program may
  // write meanwhile.
  ds.FecharArquivos();
  EXPECT_TRUE(livreParaGravar(arquivo("PESSOA.QD")));
  EXPECT_EQ(ds.CarimboDados(), CarimboArquivo{});
  EXPECT_EQ(ds.estado(), qwBrowse);
  // Sets the place in the view without reading; the record arrives with Refresh, which is why
  // AfterRead has run once at the end.
  ds.SetPosicaoAtual(2);
  ds.Open(true);
  ds.Refresh(false);
  EXPECT_EQ(ds.GT("Nome"), "CARLA");
  EXPECT_EQ(ds.PosicaoAtual(), 2);
  EXPECT_EQ(leituras, 1);
  EXPECT_EQ(ds.Reindexacoes(), 0);
}

// In controls mode a form can stay on a record for long, so the file is released after every step
// and opened again for the next.
TEST_F(CursorTeste, ControlsModeClosesTheFileAfterEachStep) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  gravarPessoas(arquivo("PESSOA.QD"), {{"ANA", 1}, {"BETO", 2}});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.SetControles(true);
  ds.First();
  EXPECT_TRUE(livreParaGravar(arquivo("PESSOA.QD")));
  ds.Next();
  EXPECT_EQ(ds.PosReg(), 1);
  EXPECT_TRUE(livreParaGravar(arquivo("PESSOA.QD")));
}

// The cases differ in one damaged file each and share the same open. Where the engine can rebuild,
// no error is expected; otherwise the message must name the file.
TEST_F(CursorTeste, DamagedFilesGiveTheirErrorsNeverACrash) {
  struct Caso {
    const char* nome;
    std::function<void(CursorTeste&)> estragar;
    std::string erro;  // the start of the message
  };
  std::vector<Pessoa> tres = {{"ANA", 1}, {"BETO", 2}, {"CARLA", 3}};
  const std::string q = dir.pathWithSlash();
  std::vector<Caso> casos = {
      {"data file 1,000 records and 3 bytes",
       [&](CursorTeste& c) {
         // 40,003 bytes are not a whole number of 40-byte records.
         std::vector<uint8_t> b(40 * 1000 + 3, 0);
         gravarBytes(c.arquivo("PESSOA.QD"), b);
       },
       "QWErroFinalArquivo '" + q + "PESSOA.QD' inv\u00e1lido"},
      {"deleted list of 7 bytes",
       [&](CursorTeste& c) {
         // Data and index files are sound here, so the error can come from the deleted list alone:
         // 7 bytes are no multiple of its 6-byte entries.
         gravarPessoas(c.arquivo("PESSOA.QD"), tres);
         gravarBytes(c.arquivo("PESSOA.Q01"), inteiros({0, 1, 2}));
         gravarBytes(c.arquivo("PESSOA.Q02"), inteiros({0, 1, 2}));
         gravarBytes(c.arquivo("PESSOA.QE"), std::vector<uint8_t>(7, 0x2A));
       },
       "QWErroFinalArquivo de Exclu\u00eddos '" + q + "PESSOA.QE' inv\u00e1lido."},
      {"index file of 10 bytes",
       [&](CursorTeste& c) {
         gravarPessoas(c.arquivo("PESSOA.QD"), tres);
         // Index entries take 4 bytes, so 10 bytes cannot be an index.
         gravarBytes(c.arquivo("PESSOA.Q01"), std::vector<uint8_t>(10, 0));
         gravarBytes(c.arquivo("PESSOA.Q02"), inteiros({0, 1, 2}));
       },
       "QWErroFinalArquivo de \u00cdndice '" + q + "PESSOA.Q01' inv\u00e1lido."},
      {"index entry beyond the records",
       [&](CursorTeste& c) {
         gravarPessoas(c.arquivo("PESSOA.QD"), tres);
         // The size is right for three records, so the entry itself must be checked. The message
         // gives the bad value and its place, 99 at place 1.
         gravarBytes(c.arquivo("PESSOA.Q01"), inteiros({0, 99, 2}));
         gravarBytes(c.arquivo("PESSOA.Q02"), inteiros({0, 1, 2}));
       },
       "Reindexe Pessoas\r\nDS\r\n" + q + "PESSOA.Q01\r\nPosi\u00e7\u00e3o Inv\u00e1lida:99::1"},
      {"negative index entry",
       [&](CursorTeste& c) {
         gravarPessoas(c.arquivo("PESSOA.QD"), tres);
         // Read as signed, -7 is below any record number; a check against the upper limit alone
         // would let it through.
         gravarBytes(c.arquivo("PESSOA.Q01"), inteiros({0, -7, 2}));
         gravarBytes(c.arquivo("PESSOA.Q02"), inteiros({0, 1, 2}));
       },
       "Reindexe Pessoas"},
      {"deleted entry beyond the records after a rebuild",
       [&](CursorTeste& c) {
         gravarPessoas(c.arquivo("PESSOA.QD"), tres);
         gravarBytes(c.arquivo("PESSOA.Q01"), inteiros({0, 1, 2}));
         gravarBytes(c.arquivo("PESSOA.Q02"), inteiros({0, 1, 2}));
         // The list names record 64 of a table of three. The list can be made again from the
         // records' flags, so the open repairs it instead of failing.
         gravarBytes(c.arquivo("PESSOA.QE"), {0x2A, 0xFF, 0xFF, 0xFF, 0xFF, 0x2A, 0x2A, 0x40, 0, 0, 0, 0x2A});
       },
       ""},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // Files left by the previous case would hide or add damage, so the folder is emptied first.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e);
    caso.estragar(*this);
    QWTable t("TBPessoa");
    montarTabela(t);
    QWDataSource ds("DS");
    ds.SetTabela(&t);
    ds.SetIndiceNome("Nome");
    std::string erro = erroDe([&] { ds.Open(true); });
    if (caso.erro.empty()) {
      EXPECT_EQ(erro, "");  // the rebuild repairs it
      EXPECT_EQ(ds.CountReg(), 3);
    } else {
      // Only the start of the message is compared, as long as the expected text is.
      EXPECT_EQ(erro.substr(0, caso.erro.size()), caso.erro);
    }
  }
}

TEST_F(CursorTeste, RecordWithoutItsMarksIsRefusedWhenRead) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  auto bom = registro({"ANA", 1});
  auto ruim = registro({"BETO", 2});
  // Byte 39 is the last of the 40 and holds the closing mark. The values between the marks are
  // intact, yet the record is refused.
  ruim[39] = 'x';
  bom.insert(bom.end(), ruim.begin(), ruim.end());
  gravarBytes(arquivo("PESSOA.QD"), bom);
  QWDataSource ds("DS", "FrmPessoa");
  ds.SetTabela(&t);
  // The open itself succeeds; the marks are reported when the cursor reads the record.
  ds.Open(true);
  EXPECT_EQ(erroDe([&] { ds.Last(); }),
            "Erro on MoveBy. QWErroFinalLeitura inv\u00e1lida dos controles de registro(2). " + arquivo("PESSOA.QD"));
}

TEST_F(CursorTeste, FileNamesAndFolders) {
  QWTable t("TBFolha");
  t.CamposDef.Add().setNome("A").setTipo(qwCodigo);
  t.setCompNomeArq(tcnaMesAno);
  t.setArquivo("FOLHA");
  t.Loaded();
  QWDataSource ds("DSFolha", "FrmFolha");
  ds.SetTabela(&t);
  ds.SetDiretorioTipo(tdsExplicito);
  // Doubled slashes inside the path are reduced to one, while the pair at the front is kept,
  // because it marks a network share.
  ds.SetPastaExplicita("//srv//dados//");
  EXPECT_EQ(ds.GetDiretorio(), "//srv/dados/");
  // The name depends on month and year, so asking for it before both are set is an error, not a
  // name with gaps.
  EXPECT_EQ(erroDe([&] { ds.MontaNomeArq(".Q01"); }),
            "Falta informa\u00e7\u00e3o para 'MesNomeArq/AnoNomeArq' em  'DSFolha' : 'FrmFolha'");
  ds.SetMesNomeArq(3);
  ds.SetAnoNomeArq(2024);
  // Month and year follow the base name with two digits each, 03 and 24. An empty extension stands
  // for the data file's.
  EXPECT_EQ(ds.MontaNomeArq(".Q01"), "//srv/dados/FOLHA0324.Q01");
  EXPECT_EQ(ds.MontaNomeArq(""), "//srv/dados/FOLHA0324.QD");
  // Month 13 is accepted and 14 is not. A refused month or year leaves the earlier value in place,
  // as the last two checks show.
  ds.SetMesNomeArq(13);
  EXPECT_EQ(erroDe([&] { ds.SetMesNomeArq(14); }),
            "'14' n\u00e3o \u00e9 m\u00eas v\u00e1lido para composi\u00e7\u00e3o do nome de arquivo em  "
            "'DSFolha' : 'FrmFolha'");
  EXPECT_NE(erroDe([&] { ds.SetAnoNomeArq(1899); }), "");
  EXPECT_EQ(ds.getMesNomeArq(), 13);
  EXPECT_EQ(ds.getAnoNomeArq(), 2024);
}

TEST_F(CursorTeste, DatedTableHoldsItsUndatedBaseFileButLinksDoNot) {
  QWTable t("TBFolha");
  t.CamposDef.Add().setNome("A").setTipo(qwCodigo);
  t.setCompNomeArq(tcnaAno4);
  t.setArquivo("FOLHA");
  // Keeps the files of a table without records, which a close would otherwise remove, so FOLHA.QD
  // is still there for the second half of the test.
  t.MantemArquivoVazio = true;
  t.Loaded();
  {
    QWDataSource ds("DSFolha");
    ds.SetTabela(&t);
    ds.SetAnoNomeArq(2024);
    ds.Open();
    // While the dated file is in use, the undated one is held too, so another program cannot take
    // the base table for writing.
    EXPECT_FALSE(livreParaGravar(arquivo("FOLHA.QD")));
    EXPECT_TRUE(plat::fileExists(arquivo("FOLHA.QD")));
    EXPECT_TRUE(plat::fileExists(arquivo("FOLHA2024.QD")));
    ds.Close();
  }
  // Named like the data sources the engine makes for its lookup fields. For such a name the base
  // file is not held.
  QWDataSource link("___DSLK0");
  link.SetTabela(&t);
  link.SetAnoNomeArq(2024);
  link.Open(true);
  EXPECT_TRUE(livreParaGravar(arquivo("FOLHA.QD")));
}

TEST_F(CursorTeste, StateChangesNotifyOnceAndEditInsideInsertStaysInsert) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  std::vector<Estados> vistos;
  ds.OnStateChange = [&](QWDataSource*, Estados e) { vistos.push_back(e); };
  // The second call with the same state must not notify. Asking for edit during an insert neither
  // changes the state nor notifies, so the list ends with two entries.
  ds.SetState(qwBrowse);
  ds.SetState(qwBrowse);
  ds.SetState(qwInsert);
  ds.SetState(qwEdit);
  EXPECT_EQ(vistos, (std::vector<Estados>{qwBrowse, qwInsert}));
  ds.OnStateChange = [](QWDataSource*, Estados) { throw plat::Exception("recusado"); };
  EXPECT_EQ(erroDe([&] { ds.SetState(qwBrowse); }), "Erro on SetState.  'DS' recusado");
  // The handler runs within the change: when it throws, the state stays at insert and the error is
  // passed on with the method's name in front.
  EXPECT_EQ(ds.estado(), qwInsert);
}

namespace {
// A stand-in language: the expression "par" keeps records with an even Codigo.
class CodigoPar : public QWExpressaoPreparada {
 public:
  // This filter reads the record's bytes alone, so it has no use for the file passed to
  // AplicaFiltro.
  bool usaMemo() const override { return false; }
  bool AplicaFiltro(QWDataSource&, const uint8_t* r, plat::File*) override {
    int32_t c;
    // Codigo starts at byte 23, after Nome, which takes 21 bytes from byte 2. The offset is not
    // aligned for an int32_t, so the value is copied out instead of read through a cast pointer.
    std::memcpy(&c, r + 23, 4);
    return c % 2 == 0;
  }
};
// Replaces the installed filter language for the life of the object and puts the earlier one back,
// so a test cannot leave it behind, even when it stops early.
struct LinguagemDeTeste {
  QWLinguagemFiltro antes = linguagemFiltro();
  LinguagemDeTeste() {
    // The first function checks an expression: 1 accepts it and 4 makes the engine report an
    // invalid constant. The second prepares it and returns null when there is nothing to filter
    // by.
    instalarLinguagemFiltro({[](const std::string& e, QWTable&, bool) { return e.empty() || e == "par" ? 1 : 4; },
                             [](QWDataSource&, const std::string& e, bool) -> std::unique_ptr<QWExpressaoPreparada> {
                               if (e.empty()) return nullptr;
                               return std::make_unique<CodigoPar>();
                             }});
  }
  ~LinguagemDeTeste() { instalarLinguagemFiltro(antes); }
};
}  // namespace

TEST_F(CursorTeste, FilterExpressionAndOnFiltroCutTheView) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  gravarPessoas(arquivo("PESSOA.QD"), {{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}, {"E", 6, 0, 0, true}});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  // Before the test language is installed even par is refused, so the expression is checked as it
  // is set, not when the view is built.
  EXPECT_EQ(erroDe([&] { ds.SetFiltroExpr("par"); }), "'par' :Filtro/Destaque inv\u00e1lido.");
  LinguagemDeTeste linguagem;
  EXPECT_EQ(erroDe([&] { ds.SetFiltroExpr("impar"); }), "'impar' :Constante inv\u00e1lida em Filtro/Destaque.");
  ds.SetFiltroExpr("par");
  ds.SetFiltrado(true);
  ds.Open(true);
  // Even codes are 2, 4 and 6, in records 1, 3 and 4. Record 4 is deleted, and the filter does not
  // bring it back.
  EXPECT_EQ(vista(ds), (std::vector<int32_t>{1, 3}));
  // The hook sees the record in the buffer, where byte 2 is the first letter of the name. A record
  // has to pass both expression and hook, so D drops out and record 1 remains.
  ds.OnFiltro = [](QWDataSource* d, bool& aceita) { aceita = d->BufferRegistro()[2] != 'D'; };
  // Assigning the hook is a plain member assignment the data source does not notice, so the reload
  // has to be asked for.
  ds.forcarAtualizacaoRegistros();
  ds.Open(true);
  EXPECT_EQ(vista(ds), (std::vector<int32_t>{1}));
  // Switching the filter off brings back the live records in file order; the deleted one stays
  // out.
  ds.SetFiltrado(false);
  ds.OnFiltro = nullptr;
  ds.Open(true);
  EXPECT_EQ(vista(ds), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(CursorTeste, HighlightMarksTheRecordRead) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  gravarPessoas(arquivo("PESSOA.QD"), {{"A", 1}, {"B", 2}});
  LinguagemDeTeste linguagem;
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  // Uses the same language as the filter but leaves the view whole: the odd code is read unmarked
  // and the even one marked.
  ds.SetDestaqueExpr("par");
  ds.SetDestacado(true);
  ds.First();
  EXPECT_FALSE(ds.Destacado());
  ds.Next();
  EXPECT_TRUE(ds.Destacado());
  ds.SetDestacado(false);
  ds.OnDestaque = [](QWDataSource*, bool& aceita) { aceita = false; };
  ds.First();
  EXPECT_TRUE(ds.Destacado());
}

TEST_F(CursorTeste, ActivePositionsAreSavedOnePerLine) {
  QWTable t("TBPessoa");
  montarTabela(t);
  gravarPessoas(arquivo("PESSOA.QD"), {{"C"}, {"A"}, {"B"}});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.SetIndiceNome("Nome");
  ds.Open(true);
  SondaDataSource::salvarPosicoesAtivas(ds, arquivo("pos.txt"));
  auto b = lerBytes(arquivo("pos.txt"));
  // The numbers follow the name index, A, B, C, which are records 1, 2 and 0. Every line, the last
  // included, ends with carriage return and line feed.
  EXPECT_EQ(std::string(b.begin(), b.end()), "1\r\n2\r\n0\r\n");
}

TEST_F(CursorTeste, FilterSwitchedOnStillAppliesAfterCloseAndOpen) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  gravarPessoas(arquivo("PESSOA.QD"), {{"A", 1}, {"B", 2}, {"C", 3}});
  LinguagemDeTeste linguagem;
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.SetFiltroExpr("par");
  ds.SetFiltrado(true);
  ds.Open(true);
  // Close drops the view but not the settings, so the next open must apply expression and switch
  // again without being told.
  ds.Close();
  ds.Open(true);
  EXPECT_EQ(vista(ds), (std::vector<int32_t>{1}));
}

TEST_F(CursorTeste, PendingDeletionsAreTriedOncePerProcess) {
  vg.NumeroUsuario = 7;
  vg.DiretorioPrincipal = dir.pathWithSlash();
  gravarBytes(arquivo("VELHO.QD"), {1, 2, 3});
  std::string lista = arquivo("VELHO.QD") + "\r\n";
  // The list of files to delete belongs to one user, whose number is in its name, and holds one
  // path per line.
  gravarBytes(arquivo("__EXIN7.QD"), std::vector<uint8_t>(lista.begin(), lista.end()));
  { QWDataSource primeiro("DS1"); }
  EXPECT_FALSE(plat::fileExists(arquivo("VELHO.QD")));
  // File and list are put back as they were. Nothing but the process having tried already can
  // explain that the file survives the second data source.
  gravarBytes(arquivo("VELHO.QD"), {1, 2, 3});
  gravarBytes(arquivo("__EXIN7.QD"), std::vector<uint8_t>(lista.begin(), lista.end()));
  { QWDataSource segundo("DS2"); }
  EXPECT_TRUE(plat::fileExists(arquivo("VELHO.QD")));
  vg.NumeroUsuario = 0;
}

TEST_F(CursorTeste, TwentyOneLookupFieldsAreTooMany) {
  QWTable t("TBLinks");
  for (int i = 0; i < 21; ++i)
    t.CamposDef.Add().setNome("L" + std::to_string(i)).setTipo(qwCodigo).setLKCampo("Codigo");
  t.setArquivo("LINKS");
  t.Loaded();
  QWDataSource ds("DSLinks", "FrmLinks");
  ds.SetTabela(&t);
  // Twenty links are possible. The twenty before the limit have been made when the error comes,
  // numbered 0 to 19, and asking for number 20 gives null.
  EXPECT_EQ(erroDe([&] { ds.Open(true); }), "QWErroFinalMuitos Links (LK) em  'DSLinks' : 'FrmLinks' - Tabela:TBLinks");
  EXPECT_EQ(t.CamposDef[19].getIndiceLK(), 19);
  EXPECT_TRUE(ds.LinkLK(19) && ds.LinkLK(19)->Name() == "___DSLK19");
  EXPECT_EQ(ds.LinkLK(20), nullptr);
}

// Scrambling covers the whole record, marks and deleted flag included. Every reader, whether for
// the index, the search or the deleted count, has to restore the record before looking at it.
TEST_F(CursorTeste, ScrambledRecordsAreReadIndexedAndFilteredAsPlainOnes) {
  QWTable t("TBPessoa");
  montarTabela(t);
  std::vector<uint8_t> tudo;
  for (const Pessoa& p : std::vector<Pessoa>{{"CARLA", 1}, {"ANA", 2}, {"BETO", 3, 0, 0, true}}) {
    auto r = registro(p);
    EmbaralhaRegistro(r.data(), 40);
    // Guards the test itself: if the opening mark were still readable, the file would not be
    // exercising scrambled records.
    ASSERT_NE(r[0], '*');
    tudo.insert(tudo.end(), r.begin(), r.end());
  }
  gravarBytes(arquivo("PESSOA.QD"), tudo);
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.SetIndiceNome("Nome");
  ds.Open(true);
  EXPECT_EQ(vista(ds), (std::vector<int32_t>{1, 0}));
  ds.First();
  // The buffer holds the restored record, so the name can be read directly at byte 2.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ds.BufferRegistro().data()) + 2), "ANA");
  EXPECT_TRUE(ds.BuscaKeyBD("Nome", "CARLA", true, false));
  EXPECT_EQ(ds.PosReg(), 0);
  EXPECT_EQ(ds.CountRegExcluidos(), 1);
}

TEST_F(CursorTeste, ControlsModeSeesAnotherProgramsWriteAtTheNextStep) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  gravarPessoas(arquivo("PESSOA.QD"), {{"ANA", 1}});
  QWDataSource fora("DS1"), controles("DS2");
  fora.SetTabela(&t);
  controles.SetTabela(&t);
  controles.SetControles(true);
  fora.Open(true);
  controles.First();
  gravarPessoas(arquivo("PESSOA.QD"), {{"ANA", 1}, {"BETO", 2}});
  controles.Next();
  EXPECT_EQ(controles.PosReg(), 1);
  fora.Next();  // outside controls mode a step does not look at the file
  // This has to come before CountReg, which looks at the file and would bring the loaded count up
  // to 2.
  EXPECT_EQ(fora.getQuantidadeRegistros(), 1);
  EXPECT_EQ(fora.CountReg(), 2);
}

TEST_F(CursorTeste, GarbageFilesEndInAnErrorOrAViewNeverACrash) {
  // The fixed seed makes every run produce the same files, so the round number in a failure is
  // enough to repeat it.
  uint32_t semente = 12345;
  auto aleatorio = [&] {
    semente = semente * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after a few steps, and the tests below take small
    // remainders, so the lowest eight are dropped.
    return semente >> 8;
  };
  auto lixo = [&](std::size_t n, bool marcas) {
    std::vector<uint8_t> b(n);
    for (auto& x : b) x = static_cast<uint8_t>(aleatorio());
    if (marcas)
      for (std::size_t r = 0; r + 40 <= n; r += 40) b[r] = b[r + 39] = '*';
    return b;
  };
  for (int rodada = 0; rodada < 40; ++rodada) {
    SCOPED_TRACE(rodada);
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e);
    // Zero to five whole records; in even rounds they carry their marks, which lets the damage get
    // past the record check and reach the code behind it.
    gravarBytes(arquivo("PESSOA.QD"), lixo(40 * (aleatorio() % 6), rodada % 2 == 0));
    // Roughly one time in three the file is left out, and otherwise its length is a multiple of
    // the entry size. Length checks then pass and the contents are put to the test.
    if (aleatorio() % 3) gravarBytes(arquivo("PESSOA.QE"), lixo(6 * (aleatorio() % 4), false));
    if (aleatorio() % 3) gravarBytes(arquivo("PESSOA.Q01"), lixo(4 * (aleatorio() % 5), false));
    if (aleatorio() % 3) gravarBytes(arquivo("PESSOA.Q02"), lixo(4 * (aleatorio() % 5), false));
    QWTable t("TBPessoa");
    montarTabela(t);
    QWDataSource ds("DS");
    ds.SetTabela(&t);
    ds.SetIndiceNome(aleatorio() % 2 ? "Nome" : "Data");
    // The error text is dropped on purpose: an error and a view are both accepted, and what must
    // not happen is anything that ends the process.
    erroDe([&] {
      ds.Open(true);
      for (ds.First(); !ds.Eof(); ds.Next()) {
      }
      ds.BuscaKeyBD("Nome", "ANA", true, false);
      ds.BuscaKeyBD("Data", "01012024", true, true);
      ds.BuscaKeyBD("", "2", true, false);
    });
  }
}

TEST_F(CursorTeste, RefreshRereadsTheCurrentPositionAndEliminaTabelaRemovesEveryFile) {
  QWTable t("TBPessoa");
  montarTabela(t);
  gravarPessoas(arquivo("PESSOA.QD"), {{"B", 1}, {"A", 2}});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.SetIndiceNome("Nome");
  ds.Open(true);
  ds.Last();
  EXPECT_EQ(ds.PosReg(), 0);
  gravarPessoas(arquivo("PESSOA.QD"), {{"B", 1}, {"A", 2}, {"C", 3}});
  // In the new index position 1 is again record 0. Refresh keeps the position in the view, not the
  // record number, and reloads the rest.
  gravarBytes(arquivo("PESSOA.Q01"), inteiros({1, 0, 2}));
  ds.Refresh(true);
  EXPECT_EQ(ds.PosReg(), 0);  // position 1 of the rebuilt view
  EXPECT_EQ(ds.CountReg(), 3);
  ds.Close();
  EXPECT_TRUE(ds.Existe());
  // Removes the data file together with the deleted list and both index files, so no old index is
  // left for a new table of that name.
  ds.EliminaTabela();
  EXPECT_FALSE(ds.Existe());
  for (const char* nome : {"PESSOA.QE", "PESSOA.Q01", "PESSOA.Q02"})
    EXPECT_FALSE(plat::fileExists(arquivo(nome))) << nome;
}

// A table opened only to be read, whose data file is empty: closing it
// deletes nothing and the open created nothing, with or without its other
// files beside it.
TEST_F(CursorTeste, ReadOnlyOpenOfAnEmptyTableNeitherDeletesNorCreates) {
  // Just the header entry: a list with no deleted record.
  const std::vector<uint8_t> qe = {0x2A, 0xFF, 0xFF, 0xFF, 0xFF, 0x2A};
  for (const bool comOutros : {true, false}) {
    SCOPED_TRACE(comOutros);
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e);
    gravarBytes(arquivo("PESSOA.QD"), {});
    if (comOutros) {
      gravarBytes(arquivo("PESSOA.QM"), {0x23, 0x23, 0});
      gravarBytes(arquivo("PESSOA.QE"), qe);
      gravarBytes(arquivo("PESSOA.Q01"), {});
      gravarBytes(arquivo("PESSOA.Q02"), {});
    }
    // Taken before the open and compared after it and again after the close, so a file made by one
    // and removed by the other would also be noticed.
    const std::vector<std::string> antes = arquivosEm(dir.path());
    QWTable t("TBPessoa");
    montarTabela(t);
    QWDataSource ds("DS");
    ds.SetTabela(&t);
    ASSERT_TRUE(ds.Open(true));
    EXPECT_EQ(ds.CountReg(), 0);
    EXPECT_EQ(arquivosEm(dir.path()), antes);
    ds.Close();
    EXPECT_EQ(arquivosEm(dir.path()), antes);
    if (comOutros) {
      // The names alone would not show a rewritten list, so its bytes are compared as well.
      EXPECT_EQ(lerBytes(arquivo("PESSOA.QE")), qe);
    }
  }
}

// Index files that list more entries than there are records, or a record
// twice, are no index of this data file: rebuilt, as a short one is, and
// every record is counted once in name order.
TEST_F(CursorTeste, IndexLongerThanTheRecordsOrRepeatingOneIsRebuilt) {
  const std::vector<Pessoa> pessoas = {{"DORA", 1}, {"ANA", 2}, {"CARLA", 3}, {"BETO", 4}};
  const auto emOrdem = inteiros({1, 3, 2, 0});
  std::vector<uint8_t> triplo;
  // Twelve entries, all valid record numbers in the right order; the count is the first thing
  // wrong with them.
  for (int i = 0; i < 3; ++i) triplo.insert(triplo.end(), emOrdem.begin(), emOrdem.end());
  const struct {
    const char* nome;
    std::vector<uint8_t> q01;
  } casos[] = {
      {"64 KiB of zeros", std::vector<uint8_t>(64 * 1024, 0)},
      {"the index three times over", triplo},
      {"a record twice, the count right", inteiros({1, 3, 3, 0})},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e);
    gravarPessoas(arquivo("PESSOA.QD"), pessoas);
    gravarBytes(arquivo("PESSOA.Q01"), c.q01);
    // A sound index of four different records, so the first index file is the one reason to
    // rebuild.
    gravarBytes(arquivo("PESSOA.Q02"), inteiros({0, 1, 2, 3}));
    QWTable t("TBPessoa");
    montarTabela(t);
    QWDataSource ds("DS");
    ds.SetTabela(&t);
    ds.SetIndiceNome("Nome");
    ASSERT_TRUE(ds.Open(true));
    EXPECT_EQ(ds.CountReg(), 4);
    EXPECT_EQ(vista(ds), (std::vector<int32_t>{1, 3, 2, 0}));
    // The repaired index is on disk too, not just in memory: the next open starts from a right
    // one.
    EXPECT_EQ(lerBytes(arquivo("PESSOA.Q01")), emOrdem);
  }
}

// A deleted list naming a live record, and not the deleted one, would hide
// the first and show the second as a blank row: the records' flags decide,
// and the list is written again from them.
TEST_F(CursorTeste, DeletedListDisagreeingWithTheFlagsIsRebuiltFromThem) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  gravarPessoas(arquivo("PESSOA.QD"), {{"ANA", 1}, {"BETO", 2, 0, 0, true}, {"CARLA", 3}});
  // The list has one entry and the table one deleted record, so comparing counts would find
  // nothing wrong. The entry has to be checked against the flag of the record it names.
  gravarBytes(arquivo("PESSOA.QE"), {0x2A, 0xFF, 0xFF, 0xFF, 0xFF, 0x2A, 0x2A, 0x02, 0, 0, 0, 0x2A});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ASSERT_TRUE(ds.Open(true));
  EXPECT_EQ(vista(ds), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(ds.CountRegExcluidos(), 1);
  EXPECT_EQ(lerBytes(arquivo("PESSOA.QE")),
            (std::vector<uint8_t>{0x2A, 0xFF, 0xFF, 0xFF, 0xFF, 0x2A, 0x2A, 0x01, 0, 0, 0, 0x2A}));
}

namespace {

// Moves the cursor: it starts at the first record and leaves it at the end of the view.
std::vector<std::string> nomesNaVista(QWDataSource& ds) {
  std::vector<std::string> nomes;
  for (ds.First(); !ds.Eof(); ds.Next()) nomes.push_back(ds.GV("Nome").texto());
  return nomes;
}

// Walks the view until its reads come from a mapping of the data file.
void andarAteMapear(QWDataSource& ds) {
  // How many walks it takes is left to the engine. The limit stops the loop if a mapping does not
  // come, and the ASSERT then fails the test.
  for (int i = 0; i < 100000 && !SondaDataSource::DadosMapeados(ds); ++i) nomesNaVista(ds);
  ASSERT_TRUE(SondaDataSource::DadosMapeados(ds));
}

// Writes record `n` over, in place, as another program would.
void reescrever(const std::string& arquivo, int n, const Pessoa& p) {
  // Opening for both reading and writing keeps the existing contents; opening for writing alone
  // would empty the file.
  std::fstream f(arquivo, std::ios::binary | std::ios::in | std::ios::out);
  const auto r = registro(p);
  f.seekp(static_cast<std::streamoff>(n) * static_cast<std::streamoff>(r.size()));
  f.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
}

}  // namespace

TEST_F(CursorTeste, ASearchAfterAnOpenReadsTheFileAndOnlyAWalkMapsIt) {
  QWTable t("TBPessoa");
  montarTabela(t);
  gravarPessoas(arquivo("PESSOA.QD"), {{"CARLA", 1}, {"ANA", 2}, {"BETO", 3}});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.SetIndiceNome("Nome");
  // The open, First and the searches up to the check below read the file without mapping it.
  ds.Open(false);
  ds.First();
  // The search has to read other records to compare keys, but the record shown by the cursor must
  // still be ANA when it does not position.
  EXPECT_TRUE(ds.BuscaKeyBD("Nome", "BETO", false, false));
  EXPECT_EQ(ds.GV("Nome").texto(), "ANA");  // a probe left the record read as it was
  EXPECT_TRUE(ds.BuscaKeyBD("Nome", "CARLA", true, false));
  EXPECT_EQ(ds.GV("Nome").texto(), "CARLA");
  EXPECT_FALSE(SondaDataSource::DadosMapeados(ds));
  andarAteMapear(ds);
  // The same kind of search again, now served from the mapping, has to deliver the same record
  // data.
  EXPECT_TRUE(ds.BuscaKeyBD("Nome", "BETO", true, false));
  EXPECT_EQ(ds.GV("Nome").texto(), "BETO");
}

TEST_F(CursorTeste, MappingKeptAcrossARebuildShowsAnotherProgramsWritesAtOnce) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  gravarPessoas(arquivo("PESSOA.QD"), {{"ANA", 1}, {"BETO", 2}});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.Open(true);
  andarAteMapear(ds);
  // Changed in place, the record keeps the file's size, and the mapping shows the new name on the
  // next walk without a reload.
  reescrever(arquivo("PESSOA.QD"), 0, {"ALICE", 1});
  EXPECT_EQ(nomesNaVista(ds), (std::vector<std::string>{"ALICE", "BETO"}));
  gravarPessoas(arquivo("PESSOA.QD"), {{"AMANDA", 1}, {"BETO", 2}, {"CAIO", 3}});
  EXPECT_EQ(ds.CountReg(), 3);
  // The file grew from two records to three and the mapping survived the reload, with the third
  // record readable as well.
  EXPECT_TRUE(SondaDataSource::DadosMapeados(ds));
  EXPECT_EQ(nomesNaVista(ds), (std::vector<std::string>{"AMANDA", "BETO", "CAIO"}));
}

namespace {

// Writes record `n` over as another program would within the resolution of
// the file times: the file keeps its time and its size.
void reescreverNaMesmaHora(const std::string& arquivo, int n, const Pessoa& p) {
  // The times are read before the write, since the write is what changes them.
  struct stat antes {};
  ASSERT_EQ(::stat(arquivo.c_str(), &antes), 0);
  reescrever(arquivo, n, p);
  const timespec tempos[2] = {antes.st_atim, antes.st_mtim};
  // Records have a fixed size, so with the time put back neither of the two shows that anything
  // was written.
  ASSERT_EQ(::utimensat(AT_FDCWD, arquivo.c_str(), tempos, 0), 0);
}

}  // namespace

// The keys of the records key searches probe first are kept for the next
// opens; a record changed where the file's time and size do not show it
// must still be found by its new key and never by its old one.
TEST_F(CursorTeste, KeysKeptFromEarlierSearchesNeverAnswerForAChangedRecord) {
  QWTable t("TBPessoa");
  montarTabela(t);
  gravarPessoas(arquivo("PESSOA.QD"), {{"ANA", 1}, {"BETO", 2}, {"CARLA", 3}, {"DIEGO", 4}, {"EVA", 5}});
  {
    QWDataSource ds("DS");
    ds.SetTabela(&t);
    ds.Open(false);
    // Searching for every name gives the engine the chance to keep the key of each record it
    // probes, including the two changed next.
    for (const char* nome : {"ANA", "BETO", "CARLA", "DIEGO", "EVA"})
      EXPECT_TRUE(ds.BuscaKeyBD("Nome", nome, false, false)) << nome;
    ds.Close();
  }
  // Each new name keeps its place in the index.
  reescreverNaMesmaHora(arquivo("PESSOA.QD"), 1, {"BRUNO", 2});
  reescreverNaMesmaHora(arquivo("PESSOA.QD"), 3, {"DANIEL", 4});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.Open(false);
  // Led past it by the old key of its own record.
  EXPECT_TRUE(ds.BuscaKeyBD("Nome", "BRUNO", true, false));
  EXPECT_EQ(ds.GV("Nome").texto(), "BRUNO");
  // Matched by the old key alone.
  EXPECT_FALSE(ds.BuscaKeyBD("Nome", "DIEGO", false, false));
  EXPECT_TRUE(ds.BuscaKeyBD("Nome", "DANIEL", true, false));
  EXPECT_EQ(ds.GV("Nome").texto(), "DANIEL");
  EXPECT_FALSE(ds.BuscaKeyBD("Nome", "BETO", false, false));
}

// The kept keys are shared by every thread of the process: threads that
// search one table at once, each with its data source, keep and look up the
// same keys while others are being kept, and every search finds its record.
TEST_F(CursorTeste, ThreadsSearchingOneTableAtOnceShareTheKeptKeys) {
  std::vector<Pessoa> pessoas;
  // 7919 and 3000 have no common factor, so the 3,000 names are all different and out of order in
  // the file. Record i has code i + 1, which the threads use to check that they got the right
  // record.
  for (int i = 0; i < 3000; ++i) pessoas.push_back({"P" + std::to_string(i * 7919 % 3000), i + 1});
  gravarPessoas(arquivo("PESSOA.QD"), pessoas);
  {
    QWTable t("TBPessoa");
    montarTabela(t);
    QWDataSource ds("DS");
    ds.SetTabela(&t);
    ds.Open(false);  // the index files written once
    ds.Close();
  }
  // Forgets the keys kept while the files were made, so the threads start with none and fill the
  // shared store at the same time.
  ChavesSondadas::esquecerTodas();
  const std::string pasta = dir.pathWithSlash();
  std::atomic<int> erros{0};
  std::vector<std::thread> buscas;
  for (int k = 0; k < 4; ++k)
    buscas.emplace_back([&, k] {
      // Every thread holds a folder context of its own while it sets the folder and works, and has
      // its own table and data source below.
      VARIAVEISGLOBAIS::ContextoPastas contexto;
      vg.DiretorioSecundario = pasta;
      QWTable t("TBPessoa");
      montarTabela(t);
      // A different start for each thread, 17 to 20, so they search for different names at any
      // moment.
      uint32_t s = 17u + static_cast<uint32_t>(k);
      // Opening again and again makes keys kept by one data source serve later ones, in this
      // thread and in the others.
      for (int aberturas = 0; aberturas < 20; ++aberturas) {
        QWDataSource ds("DS" + std::to_string(k));
        ds.SetTabela(&t);
        ds.Open(true);
        for (int i = 0; i < 100; ++i) {
          s = s * 1664525u + 1013904223u;
          const int r = static_cast<int>((s >> 8) % 3000);
          if (!ds.BuscaKeyBD("Nome", pessoas[static_cast<std::size_t>(r)].nome, true, false) ||
              ds.GV("Codigo").inteiro() != r + 1)
            ++erros;
        }
        ds.Close();
      }
    });
  // The threads refer to locals of this test, so they must have ended before the count is read and
  // the locals go.
  for (auto& b : buscas) b.join();
  EXPECT_EQ(erros.load(), 0);
}

TEST_F(CursorTeste, AShorterOrReplacedDataFileIsMappedAfresh) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  gravarPessoas(arquivo("PESSOA.QD"), {{"ANA", 1}, {"BETO", 2}});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.Open(true);
  andarAteMapear(ds);
  gravarPessoas(arquivo("PESSOA.QD"), {{"CAIO", 1}});
  // The count makes the data source notice the shorter file; pages past the new end could not be
  // read any more, so the mapping is given up.
  EXPECT_EQ(ds.CountReg(), 1);
  EXPECT_FALSE(SondaDataSource::DadosMapeados(ds));
  EXPECT_EQ(nomesNaVista(ds), (std::vector<std::string>{"CAIO"}));

  andarAteMapear(ds);
  gravarPessoas(arquivo("NOVO.QD"), {{"DORA", 1}});
  // The rename puts another file under the same name with the same size of one record. Reading on
  // from the old mapping would still show CAIO.
  ASSERT_EQ(std::rename(arquivo("NOVO.QD").c_str(), arquivo("PESSOA.QD").c_str()), 0);
  EXPECT_EQ(ds.CountReg(), 1);
  EXPECT_FALSE(SondaDataSource::DadosMapeados(ds));
}

// The mapping goes with the load to the next open of the file, whose first
// search then reads pages a walk already touched; it is taken only while it
// is of the file opened and no longer than it.
TEST_F(CursorTeste, AMappingKeptAcrossACloseServesOnlyTheSameFileNoShorter) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  gravarPessoas(arquivo("PESSOA.QD"), {{"ANA", 1}, {"BETO", 2}});
  // The cases run in this order on one file, each starting from what the last one left. The
  // replaced case starts from one record and ends with two, so the new file is not shorter; it is
  // refused for being another file.
  const struct {
    const char* caso;
    std::function<void()> mudar;
    std::vector<std::string> nomes;
    bool mapeado;
  } casos[] = {
      {"untouched", [] {}, {"ANA", "BETO"}, true},
      {"shorter", [&] { gravarPessoas(arquivo("PESSOA.QD"), {{"CAIO", 1}}); }, {"CAIO"}, false},
      {"replaced",
       [&] {
         gravarPessoas(arquivo("NOVO.QD"), {{"DORA", 1}, {"EDU", 2}});
         ASSERT_EQ(std::rename(arquivo("NOVO.QD").c_str(), arquivo("PESSOA.QD").c_str()), 0);
       },
       {"DORA", "EDU"},
       false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    {
      QWDataSource ds("DS");
      ds.SetTabela(&t);
      ds.Open(true);
      andarAteMapear(ds);
      ds.Close();
    }
    caso.mudar();
    // A new data source, so the mapping it may start with cannot have come from the object itself.
    QWDataSource ds("DS");
    ds.SetTabela(&t);
    ds.Open(true);
    // Checked straight after the open, before a walk could have made a new mapping.
    EXPECT_EQ(SondaDataSource::DadosMapeados(ds), caso.mapeado);
    EXPECT_EQ(nomesNaVista(ds), caso.nomes);
    ds.Close();
  }
}

// The automatic key index lists the live records in file order: a new record
// goes to its end without reading the records a search would probe.
TEST_F(CursorTeste, AnInsertAppendsToTheAutomaticKeyIndexWithoutReadingRecords) {
  QWTable t("TBPessoa");
  montarTabela(t, false);
  std::vector<Pessoa> pessoas;
  // With a thousand records a search by halves would take about ten probes, well above the reads
  // allowed below.
  for (int i = 0; i < 1000; ++i) pessoas.push_back({"P" + std::to_string(i), i + 1});
  gravarPessoas(arquivo("PESSOA.QD"), pessoas);
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.SetValidarCampos(false);
  ds.Open(false);
  ds.Insert();
  ds.SV("Nome", "NOVA");
  uint64_t leituras = 0;
  {
    // Counts the reads made while the scope lives, so Insert and SV stay outside and the number is
    // taken before the block ends.
    plat::io::CountScope contagem;
    ds.Post();
    leituras = contagem.count(plat::io::Op::Read);
  }
  // The view's first record and the one posted, at most.
  EXPECT_LE(leituras, 2u);
  EXPECT_EQ(ds.CountReg(), 1001);
  // The new record is last and P0 still first: the order is that of the file, not of the names.
  ds.Last();
  EXPECT_EQ(ds.GV("Nome").texto(), "NOVA");
  ds.First();
  EXPECT_EQ(ds.GV("Nome").texto(), "P0");
}

// A search reads the record before the one it found to know it is the first
// of its key; when the search itself has just read that record, once is enough.
TEST_F(CursorTeste, ASearchDoesNotReadAgainTheRecordBeforeTheFoundOneWhenItProbedIt) {
  QWTable t("TBPessoa");
  montarTabela(t);
  gravarPessoas(
      arquivo("PESSOA.QD"),
      {{"ANA", 1}, {"BETO", 2}, {"CARLA", 3}, {"DIEGO", 4}, {"EVA", 5}, {"FABIO", 6}, {"GIL", 7}, {"HUGO", 8}});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.Open(false);
  auto leiturasDaBusca = [&](const char* nome) {
    // Keys kept from the search before would save reads and make the two counts depend on their
    // order.
    ChavesSondadas::esquecerTodas();
    plat::io::CountScope contagem;
    EXPECT_TRUE(ds.BuscaKeyBD("Nome", nome, true, false)) << nome;
    EXPECT_EQ(ds.GV("Nome").texto(), nome);
    return contagem.count(plat::io::Op::Read);
  };
  // DIEGO is the first probe, and the record before it is read once; EVA is
  // found next to DIEGO, which the search has read.
  EXPECT_EQ(leiturasDaBusca("EVA"), leiturasDaBusca("DIEGO"));
}
