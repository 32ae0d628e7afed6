/*
 * Checks how a table definition turns into record offsets, display widths, file names and index
 * positions, and which settings its setters refuse. The tests build QWTable objects in memory, add
 * fields and indexes, and read the results back. Loaded() ends the loading phase: the key field
 * and duplicate-file checks are made only after it, so the place of that call matters. Refusals
 * are compared by their full message through erroDe, so rewording a message breaks a test. The
 * global vg carries the user number, the folders and a classification switch from one test to the
 * next; tests that change it put it back, through ContextoPastas or by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"

namespace {

// The message of the exception f throws; empty when it throws none.
template <typename F>
std::string erroDe(F&& f) {
  // Only plat::Exception is turned into text. Another exception type passes through and fails the
  // test that called, instead of being compared as a message.
  try {
    f();
  } catch (const plat::Exception& e) {
    return e.what();
  }
  return {};
}

// The name is set before the type, so setTipo's defaults are in place when the caller chains
// further setters. Tests keep the returned reference while they add more fields, so the collection
// must not move its fields when it grows.
QWDefineCampos& campo(QWTable& t, const std::string& nome, QWTiposCampos tipo) {
  return t.CamposDef.Add().setNome(nome).setTipo(tipo);
}

}  // namespace

// Byte 0 is a mark and byte 1 the deleted flag, so the fields start at 2. Nome takes 2 to 42, Data
// 43 to 46, Valores 12 x 8 = 96 bytes from 47 to 142, Codigo 143 to 146, and the closing mark is
// byte 147, giving 148. PosicaoCampoChave counts from 0, so the fourth field is 3.
TEST(Layout, FourFieldTable) {
  QWTable t("TBDist");
  campo(t, "Nome", qwTexto).setTamanho(41);
  campo(t, "Data", qwData);
  campo(t, "Valores", qwValor).setElementos(12);
  campo(t, "Codigo", qwCodigoAutoIncLong);
  t.setCampoChave("Codigo");
  t.Loaded();
  EXPECT_EQ(t.getTamanhoRegistro(), 148);
  EXPECT_EQ(t.CamposDef[0].Offset, 2);
  EXPECT_EQ(t.CamposDef[1].Offset, 43);
  EXPECT_EQ(t.CamposDef[2].Offset, 47);
  EXPECT_EQ(t.CamposDef[3].Offset, 143);
  EXPECT_EQ(t.PosicaoCampoChave, 3);
}

// Both variants put the field at offset 1, for different reasons: without marks the byte before it
// is the deleted flag, without the flag it is the opening mark. The second record still has two
// marks, so 1 + 2 + 1 = 4. The switches are changed before the first size request, since that
// result is kept.
TEST(Layout, WithoutMarksOrDeletedFlag) {
  QWTable t("T");
  campo(t, "A", qwCodigo);
  t.PossuiMarcas = false;
  EXPECT_EQ(t.getTamanhoRegistro(), 3);  // deleted flag + 2
  EXPECT_EQ(t.CamposDef[0].Offset, 1);
  QWTable u("U");
  campo(u, "A", qwCodigo);
  u.PossuiExcluido = false;
  EXPECT_EQ(u.getTamanhoRegistro(), 4);
  EXPECT_EQ(u.CamposDef[0].Offset, 1);
}

TEST(Layout, EveryTypeWidth) {
  struct Caso {
    // The four numbers are the bytes in the record, the characters typed on entry, the width in
    // the list and the width in the report. They differ by design of the type: a text of 10 takes
    // 10 bytes but accepts 9 characters, and a date takes 4 bytes, 8 typed digits and 10 shown
    // characters.
    QWTiposCampos tipo;
    int registro, entrada, lista, relatorio;
  };
  // qwTexto and the display-size types with Tamanho 10.
  const Caso casos[] = {
      {qwTexto, 10, 9, 10, 9},
      {qwHiperTexto, 4, 1, 1, 1},
      {qwCaractere, 1, 5, 5, 5},
      {qwCodigoChar, 1, 10, 10, 10},
      {qwCodigo, 2, 10, 10, 10},
      {qwCodigoLong, 4, 10, 10, 10},
      {qwCodigoAutoInc, 2, 10, 10, 10},
      {qwCodigoAutoIncLong, 4, 10, 10, 10},
      {qwData, 4, 8, 10, 10},
      {qwDataMesAno, 4, 6, 7, 7},
      {qwDataAno, 2, 4, 4, 4},
      {qwValor, 8, 10, 10, 10},
      {qwValorDown, 4, 10, 10, 10},
      {qwMoeda, 8, 10, 10, 10},
      {qwCNPJ, 20, 14, 18, 18},
      {qwCPF, 17, 11, 14, 14},
      {qwCEI, 18, 12, 17, 17},
      {qwPIS, 17, 11, 14, 14},
      {qwInscricaoMista, 20, 14, 18, 18},
      {qwInscricaoEstadual, 20, 15, 18, 18},
      {qwCRC, 17, 11, 15, 15},
      {qwTelefone, 16, 12, 19, 19},
      {qwCEP, 14, 8, 9, 9},
      {qwUF, 5, 2, 2, 2},
      {qwClassificacao, 16, 10, 7, 10},
      {qwMoedaSigned, 8, 10, 10, 10},
  };
  for (const auto& c : casos) {
    QWTable t("T");
    auto& f = campo(t, "F", c.tipo);
    // Some types, dates among them, refuse setTamanho with an exception, which would end the whole
    // loop. A size that reads 1 after setTipo is taken as the sign to leave the field as it is.
    if (f.getTamanho() != 1) f.setTamanho(10);
    EXPECT_EQ(f.getTamanhoNoRegistro(), c.registro) << c.tipo;
    EXPECT_EQ(f.getTamanhoEntrada(), c.entrada) << c.tipo;
    EXPECT_EQ(f.getTamanhoNaConsulta(), c.lista) << c.tipo;
    EXPECT_EQ(f.getTamanhoNoRelatorio(), c.relatorio) << c.tipo;
  }
}

// The pattern lists the digits of each level: 1+1+1+2+3 = 8 digits in 5 levels. Entry takes the 8
// digits, the report 8 + 5 = 13. With a pattern set, the entry width comes from it and not from
// the Tamanho of 12 given before.
TEST(Layout, ClassificationWidthsFollowThePattern) {
  QWTable t("T");
  auto& f = campo(t, "Conta", qwClassificacao).setTamanho(12).setFormato("1,1,1,2,3");
  EXPECT_EQ(f.getTamanhoEntrada(), 8);
  EXPECT_EQ(f.getTamanhoNaConsulta(), 10);  // 8 + 5 - 3
  EXPECT_EQ(f.getTamanhoNoRelatorio(), 13);
  auto& g = campo(t, "Curta", qwClassificacao).setFormato("1");
  EXPECT_EQ(g.getTamanhoNaConsulta(), 3);  // 1 + 1 - 3, then Tamanho 1 - 3, raised to 3
}

TEST(Layout, MemoFieldsAndSizeLimits) {
  QWTable nove("Nove");
  for (int i = 0; i < 9; ++i) campo(nove, "M" + std::to_string(i), qwHiperTexto);
  EXPECT_EQ(nove.getTamanhoRegistro(), 2 + 36 + 1);
  // Memo slots count from 0, so the ninth memo field holds slot 8, the last one a table can have.
  EXPECT_EQ(nove.CamposDef[8].SlotMemo, 8);

  QWTable dez("Dez");
  dez.NomeOpcao = "Cadastro";
  // Adding the tenth memo field succeeds; the limit is applied when the record size is computed.
  // The message names the table by NomeOpcao, not by its table name.
  for (int i = 0; i < 10; ++i) campo(dez, "M" + std::to_string(i), qwHiperTexto);
  EXPECT_EQ(erroDe([&] { dez.getTamanhoRegistro(); }),
            "QWErroFinalBanco de Dados:Cadastro com muitos campos 'HiperTexto'.");

  // 3 bytes of marks + 65 x 1000 + 532 = 65535.
  QWTable limite("TBLimite");
  for (int i = 0; i < 65; ++i) campo(limite, "T" + std::to_string(i), qwTexto).setTamanho(1000);
  auto& resto = campo(limite, "Resto", qwTexto).setTamanho(532);
  EXPECT_EQ(limite.getTamanhoRegistro(), 65535);

  QWTable grande("TBGrande");
  for (int i = 0; i < 65; ++i) campo(grande, "T" + std::to_string(i), qwTexto).setTamanho(1000);
  // One byte more than the table above: 3 + 65000 + 533 = 65536, just over the limit. As with the
  // memo fields, adding is accepted and the size request fails.
  campo(grande, "Resto", qwTexto).setTamanho(533);
  const std::string msg = "QWErroFinal'TBGrande' excedeu capacidade do tamanho de registro (65535L)";
  EXPECT_EQ(erroDe([&] { grande.getTamanhoRegistro(); }), msg);
  EXPECT_EQ(erroDe([&] { grande.getTamanhoRegistro(); }), msg);  // never cached
  (void)resto;
}

// One code field gives 2 + 2 + 1 = 5 bytes. A second would make 7, but the first answer is kept,
// so a definition must be complete before anyone asks for its record size.
TEST(Layout, SizeIsCachedOnceComputed) {
  QWTable t("T");
  campo(t, "A", qwCodigo);
  EXPECT_EQ(t.getTamanhoRegistro(), 5);
  campo(t, "B", qwCodigo);
  EXPECT_EQ(t.getTamanhoRegistro(), 5);
}

// The arguments after the folder and extension are day, month and year, then a text that says who
// asked, used only in the error message. For tcnaMesAno, month 3 and year 2024 become "0324" after
// the base name. Data, index and ".QM" files thus share one name and differ by extension.
TEST(NomesArquivo, ComposedNames) {
  QWTable t("TBDist");
  t.setArquivo("DIST");
  t.Loaded();
  t.setCompNomeArq(tcnaMesAno);
  EXPECT_EQ(t.MontaNomeArq("/d/", "", 0, 3, 2024, "x"), "/d/DIST0324.QD");
  // The index number is padded to two digits in the extension: 7 becomes ".Q07".
  t.IndicesDef.Add().setNome("Data").setIDIndice(7);
  EXPECT_EQ(t.MontaNomeArq("/d/", t.IndicesDef[0].getExtensaoIndice(), 0, 3, 2024, "x"), "/d/DIST0324.Q07");
  EXPECT_EQ(t.MontaNomeArq("/d/", ".QM", 0, 3, 2024, "x"), "/d/DIST0324.QM");
  EXPECT_EQ(erroDe([&] { t.MontaNomeArq("/d/", "", 0, 0, 2024, "'DS' 'Form'"); }),
            "Falta informa\u00e7\u00e3o para 'MesNomeArq/AnoNomeArq' em 'DS' 'Form'");

  // The two-digit year accepts 0 and writes "00", while the four-digit year treats 0 as missing
  // and throws. Code that relies on the error to catch an unset year gets none with tcnaAno2.
  t.setCompNomeArq(tcnaAno2);
  EXPECT_EQ(t.MontaNomeArq("/d/", "", 0, 0, 0, "x"), "/d/DIST00.QD");
  t.setCompNomeArq(tcnaAno4);
  EXPECT_EQ(erroDe([&] { t.MontaNomeArq("/d/", "", 0, 0, 0, "R"); }),
            "Falta informa\u00e7\u00e3o para 'AnoNomeArq' em R");
  EXPECT_EQ(t.MontaNomeArq("/d/", "", 0, 0, 2024, "x"), "/d/DIST2024.QD");

  QWTable d("TBDia");
  d.setArquivo("MV");
  d.Loaded();
  d.setCompNomeArq(tcnaDiaMesAno);
  EXPECT_EQ(d.MontaNomeArq("/d/", "", 5, 11, 2023, "x"), "/d/MV051123.QD");
  EXPECT_EQ(erroDe([&] { d.MontaNomeArq("/d/", "", 0, 11, 2023, "R"); }),
            "Falta informa\u00e7\u00e3o para 'DiaNomeArq/MesNomeArq/AnoNomeArq' em R");
}

// The user number is written with three digits, so 7 gives "007". Number 300 adds no suffix at
// all, even though it has three digits, and the name is then the plain base name.
TEST(NomesArquivo, UserSuffixAndFixedName) {
  QWTable t("TBUsu");
  t.setArquivo("PREF");
  t.Loaded();
  t.setExclusivoUsuario(true);
  // No ContextoPastas is used here, so the number is saved and put back by hand; later tests in
  // the same process expect to start from the old value.
  const int antes = vg.NumeroUsuario;
  vg.NumeroUsuario = 7;
  EXPECT_EQ(t.MontaNomeArq("/d/", "", 0, 0, 0, "x"), "/d/PREF007.QD");
  vg.NumeroUsuario = 300;
  EXPECT_EQ(t.MontaNomeArq("/d/", "", 0, 0, 0, "x"), "/d/PREF.QD");
  vg.NumeroUsuario = antes;

  // A fixed name replaces both the base name and the user suffix, although the table is still
  // marked as exclusive to the user. Its own extension gives way to the one asked for: "outro.dat"
  // with ".QM" becomes "outro.QM".
  t.NomeArquivoFixo = "outro.dat";
  EXPECT_EQ(t.MontaNomeArq("/d/", ".QM", 0, 0, 0, "x"), "/d/outro.QM");
}

TEST(NomesArquivo, UserNumberIsPerThreadAndRestoredWithTheFolders) {
  QWTable t("TBUsu");
  t.setArquivo("GLG");
  t.Loaded();
  t.setExclusivoUsuario(true);
  std::string outra;
  {
    VARIAVEISGLOBAIS::ContextoPastas guarda;
    vg.NumeroUsuario = 1;
    // The thread must see its own user number, not the 1 set outside, and its 2 must not leak
    // back. The table itself is shared, so the suffix has to be read from the calling thread at
    // each call. The join comes before the other checks, so outra is complete when it is read.
    std::thread([&] {
      EXPECT_EQ(vg.NumeroUsuario, 0);  // a new thread starts without a user
      vg.NumeroUsuario = 2;
      outra = t.MontaNomeArq("/d/", "", 0, 0, 0, "x");
    }).join();
    EXPECT_EQ(t.MontaNomeArq("/d/", "", 0, 0, 0, "x"), "/d/GLG001.QD");
    {
      // Guards nest: leaving this block brings back the 1 that was set when the inner guard was
      // made, not the state at the start of the test.
      VARIAVEISGLOBAIS::ContextoPastas interna;
      vg.NumeroUsuario = 5;
    }
    EXPECT_EQ(vg.NumeroUsuario, 1);
  }
  EXPECT_EQ(outra, "/d/GLG002.QD");
  // Expects 0 after the outer guard ends, so it also depends on earlier tests on this thread
  // having put the user number back.
  EXPECT_EQ(vg.NumeroUsuario, 0);
}

// A new table uses the secondary folder, tdPrincipal the main one, and both are read from vg when
// getDiretorio is called. Only tdExplicito uses the folder given to the table. DiretorioTipo can
// be assigned directly, without passing through setDiretorioTipo.
TEST(NomesArquivo, FolderByKind) {
  VARIAVEISGLOBAIS::ContextoPastas guarda;
  vg.DiretorioPrincipal = "/dados/GRUPO1/";
  vg.DiretorioSecundario = "/dados/GRUPO1/001/";
  QWTable t("T");
  EXPECT_EQ(t.getDiretorio(), "/dados/GRUPO1/001/");
  t.DiretorioTipo = tdPrincipal;
  t.setDiretorio("/outro/");  // ignored unless explicit
  EXPECT_EQ(t.getDiretorio(), "/dados/GRUPO1/");
  t.DiretorioTipo = tdExplicito;
  t.setDiretorio("/outro/");
  EXPECT_EQ(t.getDiretorio(), "/outro/");
  t.setDiretorioTipo(tdDadosGerais);
  t.DiretorioTipo = tdExplicito;
  EXPECT_EQ(t.getDiretorio(), "");
}

// The name is stored in capitals, and the structure name follows it. Digits and underscores are
// refused as "not letters", a dot has its own message about extensions, and "NOMEGRAND" fails for
// having nine letters.
TEST(TableSetters, BaseName) {
  QWTable t("TBNome");
  t.Loaded();
  t.setArquivo("empresas");
  EXPECT_EQ(t.getArquivo(), "EMPRESAS");
  EXPECT_EQ(t.getNomeEstrutura(), "EMPRESAS");
  const std::string letras = "Utilize apenas letras normais para nome de arquivo.";
  EXPECT_EQ(erroDe([&] { t.setArquivo("EMP1"); }), letras);
  EXPECT_EQ(erroDe([&] { t.setArquivo("EMP_A"); }), letras);
  EXPECT_EQ(erroDe([&] { t.setArquivo("EMP.QD"); }), "N\u00e3o informe extens\u00e3o para nome de arquivo");
  EXPECT_EQ(erroDe([&] { t.setArquivo("NOMEGRAND"); }),
            "Nome de arquivo n\u00e3o pode conter mais do que 8 caracteres.");
  // The refused names above left the last accepted one in place.
  EXPECT_EQ(t.getArquivo(), "EMPRESAS");
}

// The limit of 8 covers the base name together with what will be appended: 6 digits for day, month
// and year, 4 for month and year, 3 for the user. With date and user the suffix alone has 9, so
// even "A" is refused, while "ABCD" plus 4 fits exactly.
TEST(TableSetters, EightCharacterRule) {
  const std::string oito = "Nome de arquivo n\u00e3o pode conter mais do que 8 caracteres.";
  QWTable t("T");
  t.Loaded();
  t.setCompNomeArq(tcnaDiaMesAno);
  t.setExclusivoUsuario(true);
  EXPECT_EQ(erroDe([&] { t.setArquivo("A"); }), oito);
  EXPECT_EQ(erroDe([&] { t.setArquivo(""); }), "");

  QWTable m("M");
  m.Loaded();
  m.setCompNomeArq(tcnaMesAno);
  EXPECT_EQ(erroDe([&] { m.setArquivo("ABCD"); }), "");
  EXPECT_EQ(erroDe([&] { m.setArquivo("ABCDE"); }), oito);

  QWTable d("D");
  d.Loaded();
  d.setArquivo("ABC");
  // The rule holds from the other side too: with the base name already set, changing a suffix is
  // checked. "ABC" + 6 = 9 is refused and the old composition stays; "ABC" + 4 = 7 is accepted;
  // adding the user's 3 makes 10 and is refused again.
  EXPECT_EQ(erroDe([&] { d.setCompNomeArq(tcnaDiaMesAno); }), oito);
  EXPECT_EQ(d.getCompNomeArq(), tcnaNormal);
  d.setCompNomeArq(tcnaMesAno);
  EXPECT_EQ(erroDe([&] { d.setExclusivoUsuario(true); }), oito);
  d.setExclusivoUsuario(false);  // never checked
}

// The second constructor argument is the owner, and its presence is what puts a table in the
// comparison. The message gives the two owners, not the two table names. The clash is found
// whatever the case typed, since names are held in capitals.
TEST(TableSetters, DuplicatesAmongOwnedTables) {
  QWTable a("TBA", "DMUm");
  a.Loaded();
  a.setArquivo("CLIENTE");
  QWTable b("TBB", "DMDois");
  b.Loaded();
  EXPECT_EQ(erroDe([&] { b.setArquivo("cliente"); }),
            "Nome de arquivo j\u00e1 existe nesta ou em outra tabela:DMUm<>DMDois");
  a.setArquivo("CLIENTE");  // compared with itself: no conflict
  // Setting this on the table that receives the name is enough; nothing changes in the table that
  // already has it.
  b.PermiteDuplicarArquivo = true;
  b.setArquivo("CLIENTE");
  // Building a second "TBA" raises nothing. The repeated table name is reported by the next
  // setArquivo, even though the file name "OUTRO" is itself free.
  QWTable c("TBA", "DMTres");
  c.Loaded();
  EXPECT_EQ(erroDe([&] { c.setArquivo("OUTRO"); }), "Nome de Tabela duplicado:DMUm<>DMTres");
  QWTable livre("TBL");  // without an owner nothing is compared
  livre.Loaded();
  livre.setArquivo("CLIENTE");
  QWTable lendo("TBA", "DMQuatro");
  lendo.setArquivo("CLIENTE");  // while loading no comparison is made
  EXPECT_EQ(lendo.getArquivo(), "CLIENTE");
}

// While loading, any name is taken as key field, so "Codigo" is stored although its plain code
// type is not allowed. After Loaded() the same call is refused, and a field with automatic
// numbering is accepted.
TEST(TableSetters, KeyFieldDigitsAndIndex) {
  QWTable t("TBChave");
  campo(t, "Codigo", qwCodigo);
  campo(t, "Numero", qwCodigoAutoInc);
  auto& lista = campo(t, "Lista", qwCodigoLong);
  t.setCampoChave("Codigo");  // loading: unchecked
  EXPECT_EQ(t.getCampoChave(), "Codigo");
  t.Loaded();
  EXPECT_EQ(erroDe([&] { t.setCampoChave("Codigo"); }),
            "'CampoChave'=Codigo, n\u00e3o \u00e9 v\u00e1lido em QWTable:'TBChave'");
  EXPECT_EQ(erroDe([&] { t.setCampoChave("Nada"); }), "'CampoChave'=Nada, n\u00e3o encontrado em QWTable:'TBChave'");
  t.setCampoChave("Numero");
  EXPECT_EQ(t.getCampoChave(), "Numero");
  (void)lista;

  for (int v : {0, 1, 2, 10, 11, 12, 13}) EXPECT_EQ(erroDe([&] { t.setCampoChaveDigitos(v); }), "");
  EXPECT_EQ(erroDe([&] { t.setCampoChaveDigitos(3); }),
            "'CampoChaveDigitos'=3, inv\u00e1lido. Informe 0,1,2,10,11,12 ou 13");
  // Still 13, the last value the loop set: the refused 3 was not stored.
  EXPECT_EQ(t.getCampoChaveDigitos(), 13);

  t.IndicesDef.Add().setNome("Codigo").setCampos("Codigo");
  t.setIndiceConsulta("codigo");
  EXPECT_EQ(erroDe([&] { t.setIndiceConsulta("Nome"); }),
            "'IndiceConsulta'=Nome, n\u00e3o encontrado em QWTable:'TBChave'");
  EXPECT_EQ(erroDe([&] { t.setNomeArquivoEstrutura("NOVEletr"); }), "");
  EXPECT_EQ(erroDe([&] { t.setNomeArquivoEstrutura("NOVELETRA"); }),
            "No m\u00e1ximo 8 caracteres no 'Nome Arquivo Estrutura'.");
}

// The switch spreads downwards to the fields of the table. Upwards it only turns on: one field
// switched on switches on its table but not its sibling, and switching that field off leaves the
// table on.
TEST(TableSetters, GerarDefinesFlowsBothWays) {
  QWTable t("T");
  auto& a = campo(t, "A", qwCodigo);
  auto& b = campo(t, "B", qwCodigo);
  t.SetGerarDefines(true);
  EXPECT_TRUE(a.getGerarDefines() && b.getGerarDefines());
  t.SetGerarDefines(false);
  b.SetGerarDefines(true);
  EXPECT_TRUE(t.getGerarDefines());
  EXPECT_FALSE(a.getGerarDefines());
  b.SetGerarDefines(false);
  EXPECT_TRUE(t.getGerarDefines());
}

// setTipo drops what the new type does not carry. From qwValor to qwMoeda the decimals go back to
// 0 while the limits stay; from there to qwCNPJ the limits are cleared as well. Callers must
// therefore set the type first and the details afterwards.
TEST(FieldSetters, TypeChangeResetsDependentProperties) {
  QWTable t("T");
  auto& f = campo(t, "F", qwCaractere);
  EXPECT_EQ(f.getOpcoes().size(), 5u);
  EXPECT_EQ(f.getTamanho(), 1);
  f.setTipo(qwTexto);
  EXPECT_TRUE(f.getOpcoes().empty());
  EXPECT_EQ(f.getTamanho(), 2);
  f.setTipo(qwValor).setDecimais(2).setMaxVal(10).setMinVal(-1);
  f.setTipo(qwMoeda);
  EXPECT_EQ(f.getDecimais(), 0);
  EXPECT_EQ(f.getMaxVal(), 10);
  f.setTipo(qwCNPJ);
  EXPECT_EQ(f.getMaxVal(), 0);
  EXPECT_EQ(f.getMinVal(), 0);
  f.setTipo(qwData).setDataLimBloqueio(true);
  f.setTipo(qwCodigo);
  EXPECT_FALSE(f.getDataLimBloqueio());
  // The elements are set while the type still allows them, because an automatic number refuses
  // them. The change of type then clears them and forces the two flags checked below.
  f.setElementos(5).setTipo(qwCodigoAutoInc);
  EXPECT_EQ(f.getElementos(), 0);
  EXPECT_TRUE(f.getLimpaInsert());
  EXPECT_FALSE(f.getAlteracao());
}

TEST(FieldSetters, Messages) {
  QWTable t("TB");
  auto& texto = campo(t, "Texto", qwTexto);
  auto& codigo = campo(t, "Codigo", qwCodigo);
  auto& data = campo(t, "Data", qwData);
  auto& auto_ = campo(t, "Numero", qwCodigoAutoInc);
  auto& classif = campo(t, "Conta", qwClassificacao);
  auto& opcao = campo(t, "Opcao", qwCaractere);
  struct Caso {
    std::function<void()> f;
    std::string msg;
  };
  // The cases run in order on the same table and share its fields, so each one relies on the
  // refused values before it not having been kept. The two limit cases start from 0 for both: a
  // maximum of -1 falls below the minimum, and a minimum of 1 rises above the maximum.
  const Caso casos[] = {
      {[&] { campo(t, "Texto", qwTexto); }, "Nome de Campo Duplicado."},
      {[&] { texto.setNome("Com espaco"); }, "Utilize apenas caracteres normais para nome de campo."},
      {[&] { texto.setNome(std::string(251, 'A')); }, "No m\u00e1ximo 250 caracteres para nome de campos."},
      {[&] { texto.setTamanho(1); }, "Para tipo de campo 'qwTexto' tamanho deve ser no m\u00ednimo 2."},
      {[&] { texto.setTamanho(1001); }, "'Tamanho'.No minimo 1. No m\u00e1ximo 1000"},
      {[&] { codigo.setTamanho(0); }, "'Tamanho'.No minimo 1. No m\u00e1ximo 1000"},
      {[&] { data.setTamanho(5); }, "N\u00e3o informe 'Tamanho' para este tipo de campo"},
      {[&] { classif.setTamanho(16); },
       "Tamanho para campo tipo 'Classifica\u00e7\u00e3o' deve ser no m\u00e1ximo 15."},
      {[&] { codigo.setDecimais(2); }, "Informe 'Decimais' somente para tipos 'Valor' e 'ValorDown'"},
      {[&] { codigo.setComparacaoExata(false); },
       "'ComparacaoExata' \u00e9 permitido apenas para campos tipo 'Texto'."},
      {[&] { codigo.setFormato("1,1"); }, "Informe formato somente para tipo 'Classificacao'."},
      {[&] { classif.setFormato("2,1"); },
       "'Classifica\u00e7\u00e3o'. Primeiro n\u00edvel tem que ser um d\u00edgito."},
      {[&] { classif.setFormato("1,1,"); }, "Formato de 'Classifica\u00e7\u00e3o' inv\u00e1lido.Exemplo:1,1,1,2,3."},
      {[&] { classif.setFormato("1,6"); }, "'Classificacao'.Informe digitos entre 1 e 5. Exemplo: 1,1,1,2,3."},
      {[&] { classif.setFormato("11"); }, "Formato de 'Classificacao' inv\u00e1lido.Exemplo:1,1,1,2,3."},
      {[&] { classif.setFormato("1,1,1,1,1,1,1,1"); }, "'Classifica\u00e7\u00e3o'. No m\u00e1ximo 7 niveis."},
      {[&] { classif.setFormato("1,5,5,5"); }, "'Classifica\u00e7\u00e3o'. No m\u00e1ximo 15 digitos."},
      {[&] {
         // The list starts with the kind of control, followed by pairs of stored code and shown
         // text. Five lines are thus the kind and two pairs; the cases below break this shape,
         // then the codes, the kind and the text length.
         codigo.setOpcoes({"Check", "1", "Sim", "0", "N\u00e3o"});
       },
       "Informe 'Opcoes' somente para campo tipo 'Caractere'."},
      {[&] {
         opcao.setOpcoes({"Check", "1", "Sim"});
       },
       "'Opcoes' com no m\u00ednimo cinco configura\u00e7\u00f5es."},
      {[&] {
         // An even number of lines means a code without its text: here "3" has none.
         opcao.setOpcoes({"Combo", "1", "A", "2", "B", "3"});
       },
       "N\u00famero de configura\u00e7\u00f5es inv\u00e1lido."},
      {[&] {
         opcao.setOpcoes({"Check", "1", "Sim", "2", "N\u00e3o"});
       },
       "C\u00f3digo de Armazenamento para 'Check' deve ser '0' ou '1'."},
      {[&] {
         opcao.setOpcoes({"Combo", "1", "A", "251", "B"});
       },
       "C\u00f3digo de Armazenamento Inv\u00e1lido. (Use de 0 a 250)."},
      {[&] {
         opcao.setOpcoes({"Lista", "1", "A", "2", "B"});
       },
       "'Opcoes' identificador inv\u00e1lido. Use 'Check','Combo' ou 'Radio'."},
      {[&] {
         // Three pairs are well formed, but "Check" has just two states and takes exactly two
         // pairs.
         opcao.setOpcoes({"Check", "1", "A", "0", "B", "1", "C"});
       },
       "'Opcoes' tipo 'Check' deve ter cinco linhas de configura\u00e7\u00f5es."},
      {[&] {
         opcao.setOpcoes({"Combo", "1", std::string(51, 'x'), "2", "B"});
       },
       "'Opcoes' com configura\u00e7\u00e3o acima de 50 caracteres."},
      {[&] { codigo.setElementos(1); }, "Informe no minimo 2 Elementos."},
      {[&] { codigo.setElementos(1001); }, "No m\u00e1ximo 1000 Elementos."},
      {[&] { auto_.setElementos(2); },
       "N\u00e3o informe 'Elementos' para campos tipo 'HiperTexto', 'CodigoAutoInc' ou 'CodigoAutoIncLong'."},
      {[&] { texto.setMaxVal(1); }, "N\u00e3o informe 'MaxVal' para este tipo de campo"},
      {[&] { codigo.setMaxVal(-1); }, "'MaxVal' n\u00e3o pode ser menor que 'MinVal'"},
      {[&] { codigo.setMinVal(1); }, "'MinVal' n\u00e3o pode ser maior que 'MaxVal'"},
      {[&] { texto.setMinVal(1); }, "N\u00e3o informe 'MinVal' para este tipo de campo"},
      {[&] { auto_.setLimpaInsert(false); },
       "Tipos 'CodigoAutoInc' e 'CodigoAutoIncLong' n\u00e3o permitem c\u00f3pia na Inser\u00e7\u00e3o."},
      {[&] { auto_.setAlteracao(true); },
       "Tipos 'CodigoAutoInc' e 'CodigoAutoIncLong' n\u00e3o permitem altera\u00e7\u00e3o."},
      {[&] { codigo.setDigitos(tdDigitos); }, "Informe 'Digitos' somente para campos tipo 'qwTexto'"},
      {[&] { codigo.setDataLimBloqueio(true); }, "N\u00e3o informe 'DataLimBloqueio' para este tipo de campo."},
      {[&] { codigo.setDataLimPeriodo(true); }, "N\u00e3o informe 'DataLimPeriodo' para este tipo de campo."},
      {[&] { codigo.setDataLimTabela(true); }, "N\u00e3o informe 'DataLimTabela' para este tipo de campo."},
  };
  int i = 0;
  for (const auto& c : casos) EXPECT_EQ(erroDe(c.f), c.msg) << "case " << i++;
}

TEST(FieldSetters, AcceptedValues) {
  QWTable t("TB");
  auto& classif = campo(t, "Conta", qwClassificacao);
  // Once a pattern is set, the size belongs to it, and setTamanho is refused even with a value
  // that would otherwise be valid.
  classif.setFormato("1,1,1,2,3");
  EXPECT_EQ(classif.getFormato(), "1,1,1,2,3");
  EXPECT_EQ(erroDe([&] { classif.setTamanho(10); }), "'Classificacao' com formato. Tamanho n\u00e3o pode ser alterado");
  // This global switch raises the limit from 7 to 8 levels for all tables. It has to be turned off
  // again below, since another test expects the message with 7.
  vg.ClassificacaoOitoNiveis = true;
  EXPECT_EQ(erroDe([&] { classif.setFormato("1,1,1,1,1,1,1,1"); }), "");
  EXPECT_EQ(erroDe([&] { classif.setFormato("1,1,1,1,1,1,1,1,1"); }),
            "'Classifica\u00e7\u00e3o'. No m\u00e1ximo 8 niveis.");
  vg.ClassificacaoOitoNiveis = false;

  auto& opcao = campo(t, "Opcao", qwCaractere);
  std::vector<std::string> combo{"Combo"};
  // Codes 0 to 249 make 250 pairs, or 501 lines with the kind, which is the most allowed. Adding
  // code 250 is refused for the number of pairs; the code itself is within range.
  for (int i = 0; i < 250; ++i) {
    combo.push_back(std::to_string(i));
    combo.push_back("T");
  }
  EXPECT_EQ(erroDe([&] { opcao.setOpcoes(combo); }), "");
  combo.push_back("250");
  combo.push_back("T");
  EXPECT_EQ(erroDe([&] { opcao.setOpcoes(combo); }), "'Opcoes' com no m\u00e1ximo 250 configura\u00e7\u00f5es.");

  auto& texto = campo(t, "Texto", qwTexto).setTamanho(1000);
  EXPECT_EQ(texto.getTamanho(), 1000);
  texto.setElementos(0).setElementos(2);
  // "NUMMESES" is a keyword: it is stored expanded, as the twelve month numbers separated by
  // semicolons.
  texto.setTitulo("NUMMESES");
  EXPECT_EQ(texto.getTitulo(), "01;02;03;04;05;06;07;08;09;10;11;12");
  // A text of 41 holds at most 40 typed characters, so an entry width of 50 reads back as 40 and
  // raises no error. A narrower width is kept, and the report width follows it.
  texto.setTamanho(41).setTamanhoEntrada(50);
  EXPECT_EQ(texto.getTamanhoEntrada(), 40);
  texto.setTamanhoEntrada(20);
  EXPECT_EQ(texto.getTamanhoEntrada(), 20);
  EXPECT_EQ(texto.getTamanhoNoRelatorio(), 20);

  // Without a name the field is shown as "Campo" and its ID. It is the fourth in the table, so its
  // list order starts at 3, and the path ends with that same position.
  auto& sem = t.CamposDef.Add();
  EXPECT_EQ(sem.getDisplayName(), "Campo" + std::to_string(sem.ID()));
  EXPECT_EQ(sem.getConsOrdem().Ordem, 3);
  EXPECT_EQ(sem.GetNamePath(), "TB.Campo3[3]");
}

// Withdrawing the permission also turns the option off, and turning it on without permission is
// ignored without an error. The permission must come first in the chain, as in the accepted call
// below.
TEST(FieldSetters, ConsultaNeedsItsPermission) {
  QWTable t("T");
  auto& f = campo(t, "F", qwCodigo);
  f.setConsultaPermite(false);
  EXPECT_FALSE(f.getConsulta());
  f.setConsulta(true);
  EXPECT_FALSE(f.getConsulta());
  f.setConsultaPermite(true).setConsulta(true);
  EXPECT_TRUE(f.getConsulta());
  t.Loaded();
  // The table has a single field, so orders 1 and 2 both point outside it.
  EXPECT_EQ(erroDe([&] { f.setConsOrdem({1}); }), "'ConsOrdem=1' inv\u00e1lido em 'F'");
  EXPECT_EQ(erroDe([&] { f.setRelOrdem({2}); }), "'RelOrdem=2' inv\u00e1lido em 'F'");
}

// The duplicate check on names is sensitive to case, so both fields are accepted, but lookup is
// not: either spelling finds position 1 and the first field can no longer be reached by name.
TEST(FieldSetters, NameLookupIgnoresCaseAndTheLaterWins) {
  QWTable t("T");
  campo(t, "Valor", qwValor);
  campo(t, "VALOR", qwValor);
  EXPECT_EQ(t.CodCampoTabela("valor"), 1);
  EXPECT_EQ(t.CodCampoTabela("Nada"), -1);
}

// A link goes through an index of the linked table, so lk needs its fields, key and index before t
// points to it. setLKTabela comes before the other link setters, which look up their names in that
// table.
TEST(LookupLinks, KeyIndexesAndKeyField) {
  QWTable lk("TBCli");
  campo(lk, "Numero", qwCodigoAutoIncLong);
  campo(lk, "Codigo", qwCodigoLong);
  campo(lk, "Nome", qwTexto).setTamanho(41);
  campo(lk, "Obs", qwHiperTexto);
  lk.setCampoChave("Numero");
  lk.IndicesDef.Add().setNome("PorCodigo").setCampos("Codigo");
  lk.Loaded();

  QWTable t("TBMov");
  auto& cod = campo(t, "Cliente", qwCodigo);
  auto& nome = campo(t, "NomeCli", qwTexto).setTamanho(10);
  t.Loaded();
  EXPECT_EQ(erroDe([&] { cod.setLKTabela(&t); }), "N\u00e4o \u00e9 permitida mesma tabela para Link");
  cod.setLKTabela(&lk);
  // The setter finds the index made of this field and keeps its name as the link key. "Numero" is
  // refused below because no index of lk is made of it, even though it is the key field.
  cod.setLKCampo("Codigo");
  EXPECT_EQ(cod.getChaveLK(), "PorCodigo");
  EXPECT_EQ(erroDe([&] { cod.setLKCampo("Numero"); }), "LKCampo='Numero' n\u00e3o encontrado em 'TBCli'");
  EXPECT_EQ(cod.getLKCampo(), "");
  EXPECT_EQ(erroDe([&] { cod.setElementos(2); }), "'Elementos' deve ser 0(zero) para campos com Link.");

  nome.setLKTabela(&lk);
  // One unknown name is enough to refuse the whole list.
  EXPECT_EQ(erroDe([&] { nome.setLKCamposRetorno("Obs;Nada"); }),
            "LKCamposRetorno='Obs;Nada' n\u00e3o encontrado(s) em 'TBCli'");
  nome.setLKCamposRetorno("Obs;Nome");
  EXPECT_EQ(nome.getLKCamposRetorno(), "Obs;Nome");
  // Both an index name and the name of the key field are accepted here, unlike in setLKCampo;
  // "Numero" is no index of lk.
  nome.setLKIndiceConsulta("Numero");
  nome.setLKIndiceConsulta("PorCodigo");
  EXPECT_EQ(erroDe([&] { nome.setLKIndiceConsulta("X"); }), "LKIndiceConsulta='X' n\u00e3o encontrado(s) em 'TBCli'");
  EXPECT_EQ(nome.getLKIndiceConsulta(), "");
  // Setting the linked table is not enough to find the index at run time: the field also needs its
  // DSLKs, and without it the call throws.
  EXPECT_EQ(erroDe([&] { nome.getIndiceLK(); }), "Faltou definir DSLKs para o campo: NomeCli");

  auto& memo = campo(t, "Memo", qwHiperTexto);
  EXPECT_EQ(erroDe([&] { memo.setLKTabela(&lk); }), "Tipo de Campo n\u00e3o permite Link");
  // Repetition and links exclude each other in both directions: here the repeated field refuses
  // the link, above the linked field refused the elements.
  auto& rep = campo(t, "Rep", qwCodigo).setElementos(3);
  EXPECT_EQ(erroDe([&] { rep.setLKTabela(&lk); }),
            "N\u00e4o \u00e9 permitido Link para 'Elementos' diferente de 0(zero)");
}

// New indexes are numbered 1, 2 and so on, and that number becomes the file extension, which is
// why it must be unique and lie between 1 and 99. A refused number leaves the old one in place.
TEST(Indexes, NumbersNamesAndRebuild) {
  QWTable t("TBIdx");
  campo(t, "Codigo", qwCodigo);
  campo(t, "Nome", qwTexto).setTamanho(20);
  auto& a = t.IndicesDef.Add().setNome("Codigo").setCampos("Codigo");
  auto& b = t.IndicesDef.Add().setNome("NomeCodigo").setCampos("Nome;Codigo");
  EXPECT_EQ(a.getIDIndice(), 1);
  EXPECT_EQ(b.getIDIndice(), 2);
  EXPECT_EQ(erroDe([&] { b.setIDIndice(1); }), "IDIndice Duplicado.");
  EXPECT_EQ(b.getIDIndice(), 2);
  EXPECT_EQ(erroDe([&] { b.setIDIndice(0); }), "IDIndice no minimo='1' e m\u00e1ximo = '99'");
  EXPECT_EQ(erroDe([&] { b.setIDIndice(100); }), "IDIndice no minimo='1' e m\u00e1ximo = '99'");
  b.setIDIndice(99);
  EXPECT_EQ(b.getExtensaoIndice(), ".Q99");
  EXPECT_EQ(erroDe([&] { b.setNome("Codigo"); }),
            "Nome de \u00edndice duplicado: 'Codigo'. Na Tabela TBIdx.NomeCodigo[1]");
  EXPECT_EQ(erroDe([&] { b.setNome("Nome_Codigo"); }), "Utilize apenas caracteres normais para nome de \u00edndice.");
  t.Loaded();
  // Turns the field names of each index into positions in CamposDef, in the order of the index:
  // "Nome;Codigo" gives 1 and then 0.
  t.IndicesDef.atualizarIndices();
  EXPECT_EQ(b.QuantidadeCampos, 2);
  EXPECT_EQ(b.PosicaoCampos[0], 1);
  EXPECT_EQ(b.PosicaoCampos[1], 0);
  EXPECT_EQ(t.CodIndiceTabela("nomecodigo"), 1);

  auto& c = t.IndicesDef.Add().setNome("Falta").setCampos("Nada");
  t.IndicesDef.setAtualizarIndices(true);
  const std::string msg = "QWErroFinalCampo 'Nada' indicado em indice e n\u00e3o encontrado em 'TBIdx'";
  EXPECT_EQ(erroDe([&] { t.IndicesDef.atualizarIndices(); }), msg);
  // A failed rebuild stays pending, and a lookup by name triggers it again. So even "Codigo", a
  // good index, cannot be found until the bad definition is mended.
  EXPECT_EQ(erroDe([&] { t.CodIndiceTabela("Codigo"); }), msg);  // still dirty
  // An index that is not permanent may name a missing field: the rebuild passes and marks its
  // position with -1, which code reading PosicaoCampos has to expect.
  c.setPermanente(false);
  t.IndicesDef.atualizarIndices();
  EXPECT_EQ(c.PosicaoCampos[0], -1);
  c.setPermanente(true).setCampos("");
  t.IndicesDef.setAtualizarIndices(true);
  EXPECT_EQ(erroDe([&] { t.IndicesDef.atualizarIndices(); }),
            "QWErroFinalCampo '' indicado em indice e n\u00e3o encontrado em 'TBIdx'");
}

TEST(Indexes, NamesDifferingInCaseLookUpTheLater) {
  QWTable t("T");
  campo(t, "A", qwCodigo);
  t.IndicesDef.Add().setNome("Codigo").setCampos("A");
  t.IndicesDef.Add().setNome("CODIGO").setCampos("A");
  EXPECT_EQ(t.CodIndiceTabela("codigo"), 1);
}

// The group is the last folder of the main path, in capitals, with either kind of slash. A drive
// root has no folder to take, so the path comes back whole.
TEST(GlobalState, GrupoAtual) {
  VARIAVEISGLOBAIS::ContextoPastas guarda;
  vg.DiretorioPrincipal = "C:\\DADOS\\Grupo01\\";
  EXPECT_EQ(VARIAVEISGLOBAIS::GrupoAtual(), "GRUPO01");
  vg.DiretorioPrincipal = "C:\\";
  EXPECT_EQ(VARIAVEISGLOBAIS::GrupoAtual(), "C:\\");
  vg.DiretorioPrincipal = "/srv/qw/DPQW/grupo1/";
  EXPECT_EQ(VARIAVEISGLOBAIS::GrupoAtual(), "GRUPO1");
}

TEST(Layout, ByteExampleOfTheFormatNotes) {
  QWTable t("TBDist");
  campo(t, "Nome", qwTexto).setTamanho(41);
  campo(t, "Data", qwData);
  campo(t, "Valores", qwValor).setElementos(12);
  campo(t, "Codigo", qwCodigoAutoIncLong);
  // The size is requested before any Offset is read, the same order as in the other layout tests.
  std::vector<uint8_t> r(static_cast<std::size_t>(t.getTamanhoRegistro()), 0);
  r.front() = r.back() = '*';
  std::memcpy(&r[static_cast<std::size_t>(t.CamposDef[0].Offset)], "ANA", 3);
  // Dates are plain integers in year, month, day order: 20240315 is hex 0134d7bb, stored with the
  // lowest byte first as "bb d7 34 01". The memcpy calls write in the machine's own byte order, so
  // the expected bytes hold on a little-endian machine.
  int32_t data = 20240315;
  std::memcpy(&r[static_cast<std::size_t>(t.CamposDef[1].Offset)], &data, 4);
  for (int e = 0; e < 12; ++e) {
    double v = 1234.5;
    std::memcpy(&r[static_cast<std::size_t>(t.CamposDef[2].Offset + e * 8)], &v, 8);
  }
  uint32_t codigo = 7;
  std::memcpy(&r[static_cast<std::size_t>(t.CamposDef[3].Offset)], &codigo, 4);
  auto hex = [&](std::size_t de, std::size_t n) {
    std::string s;
    for (std::size_t i = de; i < de + n; ++i) s += plat::strprintf("%02x ", r[i]);
    // Drops the space after the last byte; n must be above 0, as there would be nothing to remove.
    s.pop_back();
    return s;
  };
  EXPECT_EQ(hex(0, 5), "2a 00 41 4e 41");
  EXPECT_EQ(hex(43, 4), "bb d7 34 01");
  EXPECT_EQ(hex(47, 8), "00 00 00 00 00 4a 93 40");
  // Start of the last of the twelve values: 47 + 11 x 8 = 135.
  EXPECT_EQ(hex(135, 8), "00 00 00 00 00 4a 93 40");
  EXPECT_EQ(hex(143, 5), "07 00 00 00 2a");
}

// From A, C the steps give A B C, then Z A B C, and finally Z A B C D, since a position equal to
// Count() appends. Lookup by name has to follow the shift: C moves from 1 to 3.
TEST(FieldCollection, InsertPutsTheNewFieldBeforeThePosition) {
  QWTable t("TBIns");
  campo(t, "A", qwCodigo);
  campo(t, "C", qwCodigo);
  t.Loaded();
  t.CamposDef.Insert(1).setNome("B");
  t.CamposDef.Insert(0).setNome("Z");
  t.CamposDef.Insert(t.CamposDef.Count()).setNome("D");
  std::string nomes;
  for (int i = 0; i < t.CamposDef.Count(); ++i) nomes += t.CamposDef[i].getNome();
  EXPECT_EQ(nomes, "ZABCD");
  // Names are found at their new places.
  EXPECT_EQ(t.CamposDef.getPosicaoCampo("c"), 3);
  EXPECT_EQ(t.CamposDef.getPosicaoCampo("Z"), 0);
}

TEST(TableRegistry, OwnedTablesInCreationOrderWhileTheyLive) {
  // The list covers the whole process, so it is narrowed to the tables of this test while its
  // order is kept. The comparison is by address only, which lets foi be passed after its table is
  // destroyed.
  auto listadas = [](std::initializer_list<const QWTable*> nossas) {
    std::vector<const QWTable*> v;
    for (QWTable* t : QWTable::TabelasComDono())
      if (std::find(nossas.begin(), nossas.end(), t) != nossas.end()) v.push_back(t);
    return v;
  };
  QWTable semDono("TBSolta");
  auto a = std::make_unique<QWTable>("TBRegA", "DMReg");
  QWTable b("TBRegB", "DMOutro");
  QWTable c("TBRegC", "DMReg");
  // The order is that of creation and tables are not grouped by owner: b stands between two tables
  // of "DMReg". The one without an owner is left out.
  EXPECT_EQ(listadas({&semDono, a.get(), &b, &c}), (std::vector<const QWTable*>{a.get(), &b, &c}));
  const QWTable* foi = a.get();
  a.reset();
  EXPECT_EQ(listadas({&semDono, foi, &b, &c}), (std::vector<const QWTable*>{&b, &c}));
}

TEST(TableRegistry, AbreEdicaoCallsTheInstalledOpenerOnly) {
  QWTable t("TBEdit");
  t.AbreEdicao();  // nothing installed: nothing happens
  std::vector<QWTable*> abertas;
  QWTable::setAbridorEdicao([&](QWTable& x) { abertas.push_back(&x); });
  t.AbreEdicao();
  // The opener is shared by all tables and holds a reference to the local abertas, so it must be
  // removed before the test ends. The call after it shows that an empty function counts as nothing
  // installed.
  QWTable::setAbridorEdicao({});
  t.AbreEdicao();
  EXPECT_EQ(abertas, std::vector<QWTable*>{&t});
}
