// The government tables read from structure files: their layouts, the
// unconfirmed mark and the refusal to write through it, and the replacement
// files of an installation.
#include "server/tasks/government/EstruturasGoverno.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWEstruturas.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/recordengine/tests/CursorTestSupport.h"
#include "server/tasks/government/TDMESocial.h"
#include "server/tasks/government/TDMReinf.h"

namespace fs = std::filesystem;

namespace {

// A program folder holding the shipped files and a conf.ini of the test's own.
class Estruturas : public ::testing::Test {
 protected:
  // Gives the test its own copy of the structure files, so it can add to the folder or change
  // settings without touching the shipped ones. Nothing is loaded here: the test calls carregar()
  // itself, after any change to conf.ini.
  void SetUp() override {
    fs::copy(VORN_ESTRUTURAS_GOVERNO, dir.path() / "estruturas");
    conf("");
  }
  // Replaces the whole conf.ini, so settings of an earlier call are gone. `vorn` holds complete
  // lines ending in \r\n, and they take effect at the next carregar().
  void conf(const std::string& vorn) {
    std::ofstream(dir.path() / "conf.ini", std::ios::binary) << "[VORN]\r\n" << vorn;
  }
  void carregar() { carregarEstruturasGoverno(dir.path()); }
  // Ends in a slash, so a subfolder can be appended as plain text, as in pasta() + "EMP/".
  std::string pasta() const { return dir.pathWithSlash(); }

  vorn_test::TempDir dir;
};

using cursorteste::erroDe;

// File name to content, read in binary. Comparing two of these maps shows a changed byte as well
// as a file that was added or removed.
std::map<std::string, std::vector<uint8_t>> bytesDaPasta(const fs::path& pasta) {
  std::map<std::string, std::vector<uint8_t>> r;
  for (const auto& e : fs::directory_iterator(pasta)) {
    std::ifstream f(e.path(), std::ios::binary);
    r[e.path().filename().string()] = {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  return r;
}

TEST_F(Estruturas, ShippedLayoutsPlaceEveryFieldAtItsOffsetAndAreUnconfirmed) {
  carregar();
  TDMESocial esocial;
  TDMReinf reinf;
  // Offsets count from the start of the record, whose first two bytes are not fields. In LOGREINF,
  // Codigo takes bytes 2 to 5, so Evento starts at 6.
  struct Caso {
    QWTable* tabela;
    int tamanho;
    std::vector<std::pair<const char*, int>> campos;
  };
  const std::vector<Caso> casos = {
      {&esocial.TBInieSoc,
       350,
       {{"CodReg", 2}, {"Empresa", 10}, {"Status", 32}, {"Envio", 34}, {"EventosIniciais", 99}}},
      {&esocial.TBeSocLog,
       677,
       {{"CodReg", 2},
        {"CodRegOrigem", 6},
        {"OpcaoOrigem", 10},
        {"IDUnicoOrigem", 20},
        {"Empresa", 71},
        {"Evento", 73},
        {"EventoIDX", 74},
        {"IDEvento", 75},
        {"Status", 202},
        {"StatusIDX", 203},
        {"HoraEnvio", 212},
        {"Ambiente", 220},
        {"TamanhoXML", 223},
        {"IdadeXML", 227},
        {"Resposta", 231},
        {"Operacao", 235},
        {"InicioValidade", 236},
        {"PeriodoApuracao", 252},
        {"Protocolo", 258},
        {"Observacoes", 308},
        {"ValidouXSD", 313},
        {"Recibo", 314},
        {"OrdemEnvio", 364},
        {"ProximoEnvio", 368},
        {"Fechamento12001210", 382},
        {"FilialIndividual", 383},
        {"Codigos2299", 384},
        {"HoraRecibo", 584},
        {"MarcaAjusteAbono", 593}}},
      {&reinf.TBLogReinf,
       703,
       {{"Codigo", 2},
        {"Evento", 6},
        {"EventoIDX", 7},
        {"Ambiente", 8},
        {"IDUnicoOrigem", 9},
        {"IDEvento", 60},
        {"OrdemEnvio", 105},
        {"ProximoEnvio", 108},
        {"ValidouXSD", 116},
        {"Status", 217},
        {"StatusIDX", 218},
        {"Protocolo", 247},
        {"Recibo", 297},
        {"Resposta", 347},
        // no offset is known for these: the shipped places
        {"Sequencial", 117},
        {"CodigoEventoAnterior", 118},
        {"Operacao", 120},
        {"PeriodoApuracao", 121},
        {"Observacoes", 125}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tabela->Name());
    EXPECT_EQ(c.tabela->getTamanhoRegistro(), c.tamanho);
    for (const auto& [nome, offset] : c.campos) {
      const int k = c.tabela->CamposDef.getPosicaoCampo(nome);
      // A field the table lacks gives a negative position; the assertion ends the test before that
      // is used as an index.
      ASSERT_GE(k, 0) << nome;
      EXPECT_EQ(c.tabela->CamposDef[k].Offset, offset) << nome;
    }
  }
  // The two panel tables have no layout case above; here their mark and their refusal to write are
  // checked with the rest.
  for (QWTable* t :
       {&esocial.TBInieSoc, &esocial.TBeSocLog, &esocial.TBPaineleSocial, &reinf.TBLogReinf, &reinf.TBPainelReinf}) {
    EXPECT_TRUE(t->EstruturaNaoConfirmada) << t->Name();
    EXPECT_FALSE(t->podeGravar()) << t->Name();
  }
  EXPECT_EQ(reinf.TBLogReinf.NomeOpcao, "Reinf - Log ");
  EXPECT_EQ(reinf.TBLogReinf.getCampoChave(), "Codigo");
  EXPECT_EQ(esocial.TBInieSoc.getIndiceConsulta(), "StatusEnvioDataHoraNome");
  EXPECT_EQ(esocial.TBeSocLog.getIndiceConsulta(), "EventoOrdem");
  // The status options in the desktop's order: filters compare by position.
  const auto& st = reinf.TBLogReinf.CamposDef[reinf.TBLogReinf.CamposDef.getPosicaoCampo("Status")].getOpcoes();
  // Asserted first because the lines below index up to 16, the last of 17 positions.
  ASSERT_EQ(st.size(), 17u);
  EXPECT_EQ(st[1], "0");
  EXPECT_EQ(st[2], "Gerado");
  EXPECT_EQ(st[15], "7");
  EXPECT_EQ(st[16], "Enviado");
  // Defined in code, not from structure files: writable.
  EXPECT_TRUE(esocial.TBEmpresasDP.podeGravar());
  EXPECT_TRUE(esocial.TBConfCertificadosWindows.podeGravar());
}

// One LOGREINF record written as the desktop program would leave it.
std::vector<uint8_t> registroLogReinf(uint32_t codigo, uint8_t status, bool excluido = false) {
  // The length is the record size the layout test expects of LOGREINF. A '*' stands at both ends,
  // bytes 0 and 702, and byte 1 is the deletion mark. The offsets below are those of the layout
  // test and must change with it.
  std::vector<uint8_t> r(703, 0);
  r[0] = r[702] = '*';
  r[1] = excluido ? 1 : 0;
  plat::writeLE(r.data() + 2, codigo);
  // Status and StatusIDX are neighbouring single bytes, and both get the same number.
  r[217] = r[218] = status;
  std::memcpy(r.data() + 297, "REC-1", 5);
  r[117] = 1;                                        // Sequencial
  // Two bytes, low byte first: 4321 is 0x10E1, so byte 118 is E1 and byte 119 is 10. Operacao
  // follows at 120.
  plat::writeLE(r.data() + 118, uint16_t{4321});     // CodigoEventoAnterior
  r[120] = 2;                                        // Operacao
  plat::writeLE(r.data() + 121, int32_t{20240300});  // PeriodoApuracao
  // Has to be written out, since the zero fill would leave 0 here and not the -1 that means none.
  plat::writeLE(r.data() + 125, int32_t{-1});        // Observacoes: none
  plat::writeLE(r.data() + 347, int32_t{-1});        // Resposta: none
  return r;
}

// Members are destroyed in reverse order, so ds goes before reinf_, which owns the table whose
// address ds was given.
class LogReinf : public Estruturas {
 protected:
  void SetUp() override {
    // The base step comes first: it puts in place the structure files and the conf.ini that
    // carregar() reads.
    Estruturas::SetUp();
    carregar();
    reinf_ = std::make_unique<TDMReinf>();
    ds.SetTabela(&reinf_->TBLogReinf);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(pasta() + "EMP/");
    ds.SetValidarCampos(false);
  }
  // Two records written by the engine, with its index files, while writes
  // are accepted.
  void gravarPeloMotor() {
    setAceitarEstruturasNaoConfirmadas(true);
    ds.Open(false);
    for (int status : {0, 2}) {
      ds.Insert();
      ds.SV("Status", std::to_string(status));
      ds.SV("StatusIDX", status);
      ds.SV("Recibo", "R" + std::to_string(status));
      ds.Post();
    }
    // Closed before the switch goes back, so the whole writing session runs with writes accepted.
    ds.Close();
    setAceitarEstruturasNaoConfirmadas(false);
  }

  std::unique_ptr<TDMReinf> reinf_;  // after the structures are loaded
  QWDataSource ds{"DSLog"};
};

// The record is built byte by byte and not by the engine, because a wrong offset used for both
// writing and reading would cancel itself out.
TEST_F(LogReinf, ReadsARecordWithItsUnplacedFieldsByName) {
  fs::create_directories(dir.path() / "EMP");
  const auto r = registroLogReinf(7, 4);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the table is opened.
  std::ofstream(dir.path() / "EMP" / "LOGREINF.QD", std::ios::binary)
      .write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
  setAceitarEstruturasNaoConfirmadas(true);  // the first open builds the index files
  ASSERT_TRUE(ds.Open(true));
  setAceitarEstruturasNaoConfirmadas(false);
  ds.First();
  // Without a record the field checks below would have nothing to read.
  ASSERT_FALSE(ds.Eof());
  EXPECT_EQ(ds.GV("Codigo").inteiro(), 7);
  EXPECT_EQ(ds.GV("StatusIDX").inteiro(), 4);
  EXPECT_EQ(ds.GV("Recibo").texto(), "REC-1");
  EXPECT_EQ(ds.GV("Sequencial").inteiro(), 1);
  EXPECT_EQ(ds.GV("CodigoEventoAnterior").inteiro(), 4321);
  EXPECT_EQ(ds.GV("PeriodoApuracao").inteiro(), 20240300);
  ds.Close();
  // Read again with writes refused: the index files are there now.
  ASSERT_TRUE(ds.Open(true));
  ds.First();
  EXPECT_EQ(ds.GV("Codigo").inteiro(), 7);
}

TEST_F(LogReinf, InsertEditAndDeleteAreRefusedAndLeaveEveryFileAsItWas) {
  gravarPeloMotor();
  const auto antes = bytesDaPasta(dir.path() / "EMP");
  // Guards the comparison at the end: a folder in which nothing had been written would also
  // compare equal.
  ASSERT_GE(antes.size(), 3u);
  const std::string recusa = "Estrutura de 'LOGREINF' n\u00e3o confirmada.";
  // Opening for writing still succeeds on an unconfirmed table; the refusal comes from the
  // operations themselves. First() places the cursor on a record, so Edit and Delete have one to
  // act on.
  ASSERT_TRUE(ds.Open(false));
  ds.First();
  EXPECT_EQ(erroDe([&] { ds.Insert(); }), recusa);
  EXPECT_EQ(erroDe([&] { ds.Edit(); }), recusa);
  EXPECT_EQ(erroDe([&] { ds.Delete(false); }), recusa);
  // Closed before the second snapshot, so anything written on closing would show in the
  // comparison.
  ds.Close();
  EXPECT_EQ(bytesDaPasta(dir.path() / "EMP"), antes);
}

// The table object was built in SetUp, before the setting changed, and becomes writable without
// being rebuilt. Changing conf.ini is not enough; carregar() has to read it again.
TEST_F(LogReinf, AcceptingUnconfirmedDefinitionsMakesTheTableWritable) {
  EXPECT_FALSE(reinf_->TBLogReinf.podeGravar());
  conf("AceitarEstruturasNaoConfirmadas=1\r\n");
  carregar();
  EXPECT_TRUE(reinf_->TBLogReinf.podeGravar());
  ds.Open(false);
  ds.Insert();
  ds.SV("Recibo", "NOVO");
  ds.Post();
  ds.Close();
  ASSERT_TRUE(ds.Open(true));
  ds.First();
  EXPECT_EQ(ds.GV("Recibo").texto(), "NOVO");
}

TEST_F(Estruturas, AReplacementFileIsUsedInsteadOfTheShippedOne) {
  fs::create_directories(dir.path() / "desktop");
  std::ifstream in(dir.path() / "estruturas" / "LOGREINF.estrutura");
  std::string texto((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string de = "index Status 5 StatusIDX", para = "index Status 42 StatusIDX";
  // If the shipped file no longer holds this line, find gives npos and replace throws
  // std::out_of_range, so the test cannot go on with an unchanged copy.
  texto.replace(texto.find(de), de.size(), para);
  std::ofstream(dir.path() / "desktop" / "LOGREINF.estrutura", std::ios::binary) << texto;
  conf("PastaEstruturas=desktop\r\n");
  carregar();
  TDMReinf reinf;
  const int i = reinf.TBLogReinf.IndicesDef.getPosicaoIndice("Status");
  ASSERT_GE(i, 0);
  // The index number is the one difference between the two files: 42 can only come from the
  // replacement, as the shipped file says 5.
  EXPECT_EQ(reinf.TBLogReinf.IndicesDef[i].getIDIndice(), 42);
  EXPECT_EQ(arquivoDaEstrutura("LOGREINF"), (dir.path() / "desktop" / "LOGREINF.estrutura").string());
  // The choice is made file by file: the desktop folder has no ESOCLOG, so that table still comes
  // from the shipped folder.
  EXPECT_EQ(arquivoDaEstrutura("ESOCLOG"), (dir.path() / "estruturas" / "ESOCLOG.estrutura").string());
}

TEST_F(Estruturas, AFileThatFailsTheCheckOrDoesNotParseStopsTheStartNamingIt) {
  fs::create_directories(dir.path() / "desktop");
  const auto arquivo = (dir.path() / "desktop" / "LOGREINF.estrutura").string();
  conf("PastaEstruturas=desktop\r\n");
  const std::vector<std::pair<std::string, std::string>> casos = {
      // an index on a field the table lacks: the definition check refuses it
      {"table LOGREINF\nstructure LOGREINF\nkey Codigo\nfield Codigo qwCodigoAutoIncLong\n"
       "index Codigo 1 Codigo\nindex Falta 2 Inexistente\n",
       "Campo n\u00e3o encontrado nesta tabela."},
      {"table LOGREINF\nfield Codigo qwTipoQueNaoExiste\n", "tipo desconhecido"},
      {"table LOGREINF\nstructure LOGREINF\nsize 99\nfield Codigo qwCodigoAutoIncLong\n", "declarado 99"},
  };
  for (const auto& [texto, motivo] : casos) {
    // Each case overwrites the same replacement file, and the temporary stream closes it before
    // carregar() reads it.
    std::ofstream(arquivo, std::ios::binary | std::ios::trunc) << texto;
    const std::string e = erroDe([&] { carregar(); });
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the prefix and the full path of the file.
    EXPECT_EQ(e.rfind("Estrutura inv\u00e1lida em '" + arquivo + "': ", 0), 0u) << e;
    // The reason may stand anywhere in the message; the third case, for example, looks just for
    // the declared size, 99.
    EXPECT_NE(e.find(motivo), std::string::npos) << e;
  }
}

}  // namespace
