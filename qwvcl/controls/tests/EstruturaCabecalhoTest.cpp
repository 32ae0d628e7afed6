// The record-layout header: the lines of a structure block and their place
// in the file, byte for byte (Windows-1252, CR LF).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/controls/EstruturaCabecalho.h"
#include "qwvcl/recordengine/QWTable.h"

namespace {

// The customer table: CODIGO, NOME (40), TIPO (Combo 1 Física, 2 Jurídica),
// VALOR (12 elements).
void montarCliente(QWTable& t, bool definesTipo, const std::string& estrutura = "STCLI") {
  // The structure name varies by caller while the file name stays STCLI, which is how the
  // mixed-case test gets a struct name that differs from the file's guard.
  t.setNomeEstrutura(estrutura);
  t.setNomeArquivoEstrutura("STCLI");
  t.CamposDef.Add().setNome("CODIGO").setTipo(qwCodigo);
  t.CamposDef.Add().setNome("NOME").setTipo(qwTexto).setTamanho(40);
  auto& tipo = t.CamposDef.Add().setNome("TIPO").setTipo(qwCaractere);
  tipo.setOpcoes({"Combo", "1", "F\u00edsica", "2", "Jur\u00eddica"});
  // Order matters: the table-wide switch comes first and the TIPO setting then overrides it.
  // Swapped, TIPO would be switched on again in the case that wants it off.
  t.SetGerarDefines(true);  // every field's too
  tipo.SetGerarDefines(definesTipo);
  t.CamposDef.Add().setNome("VALOR").setTipo(qwValor).setElementos(12);
  t.Loaded();
}

// Expected file when TIPO generates its options. Option names are the labels in upper case without
// accents (Física gives FISICA), while the _TXT values keep the accent. Tests pick lines by
// position, so inserting one here shifts the ranges passed to linhas.
const std::vector<std::string> kCliente = {
    "#ifndef STCLIH",
    "#define STCLIH",
    "#pragma pack(1)",
    "struct STCLI",
    "{",
    "char imarca;",
    "char excluido;",
    "unsigned short int CODIGO;",
    "char NOME[40];",
    "unsigned char TIPO;",
    "double VALOR[12];",
    "char fmarca;",
    "#define STCLI_CODIGO \"CODIGO\"",
    "#define STCLI_NOME \"NOME\"",
    "#define STCLI_TIPO \"TIPO\"",
    "  #define STCLI_TIPO_FISICA 1",
    "  #define STCLI_TIPO_FISICA_TXT \"F\u00edsica\"",
    "  #define STCLI_TIPO_JURIDICA 2",
    "  #define STCLI_TIPO_JURIDICA_TXT \"Jur\u00eddica\"",
    "#define STCLI_VALOR \"VALOR\"",
    "};",
    "class STCLI__OPCOES",
    "{",
    "public:",
    "  int TIPO_FISICA(void){return(1);}",
    "  int TIPO_JURIDICA(void){return(2);}",
    "  AnsiString TXT_TIPO_FISICA(void){return(STCLI_TIPO_FISICA_TXT);}",
    "  AnsiString TXT_TIPO_JURIDICA(void){return(STCLI_TIPO_JURIDICA_TXT);}",
    "};",
    "#pragma pack()",
    "#endif",
};

// Lines 1 to n of the expected file (1-based, as numbered above).
std::vector<std::string> linhas(std::initializer_list<std::pair<int, int>> faixas) {
  std::vector<std::string> v;
  // Both ends of a range are included: {20, 21} yields the VALOR define and the closing brace.
  // Ranges must stay within 1 to 31, as the index is not checked.
  for (auto [de, ate] : faixas)
    for (int i = de; i <= ate; ++i) v.push_back(kCliente[static_cast<std::size_t>(i - 1)]);
  return v;
}

// Expected text is UTF-8 here but Windows-1252 on disk, so í becomes a single byte. Every line
// gets CR LF, the last one too.
std::string bytesDe(const std::vector<std::string>& l) {
  std::string b;
  for (const auto& s : l) b += plat::cp1252::fromUtf8(s) + "\r\n";
  return b;
}

void gravarBytes(const std::string& arquivo, const std::string& bytes) {
  // Binary mode keeps CR LF from being translated again on Windows. The temporary stream closes at
  // the end of the statement, so the file is complete on return.
  std::ofstream(arquivo, std::ios::binary) << bytes;
}

// Stands in for the user: each message is recorded in perguntas and answered with resposta. The
// answer is read when the question comes, so a test can change it between saves.
class EstruturaCabecalho : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      perguntas.push_back(r.text);
      return resposta;
    });
  }
  // The handler captures this fixture, so it is taken out before the fixture is destroyed.
  void TearDown() override { plat::ui::setMessageHandler({}); }

  vorn_test::TempDir dir;
  std::vector<std::string> perguntas;
  plat::ui::Button resposta = plat::ui::Yes;
};

TEST_F(EstruturaCabecalho, NovoArquivoRecebeOBlocoEntreOsPragmas) {
  struct Caso {
    bool definesTipo;
    std::vector<std::string> esperado;
  } casos[] = {
      {true, kCliente},
      {false, linhas({{1, 15}, {20, 21}, {30, 31}})},
  };
  for (const Caso& c : casos) {
    QWTable t("TBCli");
    montarCliente(t, c.definesTipo);
    const std::string arquivo = dir / "STCLI.H";
    // Each case must start without a file; otherwise the second would find the first one's block
    // and be asked about replacing it.
    std::remove(arquivo.c_str());
    perguntas.clear();
    ASSERT_TRUE(GravaEstrutura(t, arquivo));
    EXPECT_EQ(vorn_test::readText(arquivo), bytesDe(c.esperado)) << c.definesTipo;
    ASSERT_EQ(perguntas.size(), 1u);
    EXPECT_EQ(perguntas[0],
              "ATEN\u00c7\u00c3O:Nome de estrutura 'STCLI' n\u00e3o encontrado.Confirma a cria\u00e7\u00e3o no "
              "arquivo 'STCLI.H'?");
  }
}

// A second save replaces the block where it was, the old option class
// included, and leaves the other blocks alone.
TEST_F(EstruturaCabecalho, SalvarDeNovoSubstituiOBlocoNoMesmoLugar) {
  const std::string arquivo = dir / "STCLI.H";
  QWTable cli("TBCli");
  montarCliente(cli, true);
  ASSERT_TRUE(GravaEstrutura(cli, arquivo));
  QWTable outra("TBOutra");
  outra.setNomeEstrutura("STOUT");
  outra.CamposDef.Add().setNome("ID").setTipo(qwCodigoLong);
  outra.Loaded();
  ASSERT_TRUE(GravaEstrutura(outra, arquivo));

  // Index 2 is TIPO, counted from 0. The new block is shorter than the saved one, so leftovers of
  // the old block would show in the comparison.
  cli.CamposDef[2].SetGerarDefines(false);
  perguntas.clear();
  ASSERT_TRUE(GravaEstrutura(cli, arquivo));
  ASSERT_EQ(perguntas.size(), 1u);
  EXPECT_EQ(perguntas[0], "Nome de estrutura 'STCLI' j\u00e1 existe.Confirma?");
  std::vector<std::string> esperado = linhas({{1, 15}, {20, 21}});
  for (const char* l : {"struct STOUT", "{", "char imarca;", "char excluido;", "unsigned long ID;", "char fmarca;",
                        "#define STOUT_ID \"ID\"", "};"})
    esperado.push_back(l);
  esperado.push_back("#pragma pack()");
  esperado.push_back("#endif");
  EXPECT_EQ(vorn_test::readText(arquivo), bytesDe(esperado));
}

// A foreign guard raises an exception before any question is asked; a "no" from the user only
// returns false. The file's bytes must be the same after each.
TEST_F(EstruturaCabecalho, RecusasDeixamOArquivoIntacto) {
  const std::string arquivo = dir / "STCLI.H";
  QWTable cli("TBCli");
  montarCliente(cli, true);

  // Another header's guard.
  const std::string alheio = "#ifndef OUTROH\r\n#define OUTROH\r\n\r\n#endif\r\n";
  gravarBytes(arquivo, alheio);
  try {
    GravaEstrutura(cli, arquivo);
    ADD_FAILURE() << "aceitou um arquivo de outra estrutura";
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Arquivo inv\u00e1lido para estruturas");
  }
  EXPECT_EQ(vorn_test::readText(arquivo), alheio);
  EXPECT_TRUE(perguntas.empty());

  // Its own guard in other letters, and a "no" to the new block.
  const std::string proprio = "#IFNDEF stcliH\r\n#define STCLIH\r\n#pragma pack(1)\r\n#pragma pack()\r\n#endif\r\n";
  gravarBytes(arquivo, proprio);
  resposta = plat::ui::No;
  EXPECT_FALSE(GravaEstrutura(cli, arquivo));
  EXPECT_EQ(vorn_test::readText(arquivo), proprio);

  // A "no" to replacing an existing block.
  resposta = plat::ui::Yes;
  ASSERT_TRUE(GravaEstrutura(cli, arquivo));
  const std::string gravado = vorn_test::readText(arquivo);
  // Changing the size makes the new block differ from the one on disk (NOME[50] against NOME[40]),
  // so a write despite the "no" would be noticed.
  cli.CamposDef[1].setTamanho(50);
  resposta = plat::ui::No;
  EXPECT_FALSE(GravaEstrutura(cli, arquivo));
  EXPECT_EQ(vorn_test::readText(arquivo), gravado);
}

// The name is written as entered but searched in upper case: a mixed-case
// name is not found again and a second block is offered.
TEST_F(EstruturaCabecalho, NomeEmCaixaMistaNaoEReencontrado) {
  const std::string arquivo = dir / "STCLI.H";
  QWTable cli("TBCli");
  montarCliente(cli, false, "StCli");
  ASSERT_TRUE(GravaEstrutura(cli, arquivo));
  ASSERT_TRUE(GravaEstrutura(cli, arquivo));
  ASSERT_EQ(perguntas.size(), 2u);
  EXPECT_NE(perguntas[1].find("'STCLI' n\u00e3o encontrado"), std::string::npos);
  const std::string texto = vorn_test::readText(arquivo);
  int blocos = 0;
  // Stepping p by one past each hit keeps find from returning the same place again. The line end
  // in the pattern limits the count to whole struct lines.
  for (std::size_t p = 0; (p = texto.find("struct StCli\r\n", p)) != std::string::npos; ++p) ++blocos;
  EXPECT_EQ(blocos, 2);
}

}  // namespace
