/*
 * Checks how form fields travel to and from the [CAMPOS] section of an INI text, one line per
 * field with JSON after the equals sign. The stored form carries definition and values, goes out
 * as Windows-1252 and is read back from several encodings; the run form carries the values array
 * alone. Reading fills fields that already exist in the list, found by name, so each test builds
 * its fields first.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/base/Cp1252.h"
#include "platform/base/Utf8.h"
#include "platform/ini/IniFile.h"
#include "server/model/TCampoFormulario.h"
#include "server/model/TTarefa.h"
#include "server/model/tests/TesteJson.h"

namespace {

std::unique_ptr<TCampoFormulario> novoCampo(const std::string& nome, const std::string& titulo = "") {
  auto campo = std::make_unique<TCampoFormulario>();
  campo->getDefinicao().setNome(nome);
  campo->getDefinicao().setTitulo(titulo);
  return campo;
}

// The definition part of a field named NOME with the given title, as the
// stored form writes it.
std::string definicao(const std::string& nome, const std::string& titulo) {
  // The text stops right after "valores": so that the caller adds the array and the closing brace.
  // Name and title go in unescaped, so they must need no JSON escaping and already be in the
  // target encoding.
  return R"({"definicao":{"nome":")" + nome + R"(","titulo":")" + titulo +
         R"(","tamanho":0,"tamanhoEntrada":0,"MaxVal":0,"minVal":0,"tabela":"","estrutura":"","tipo":0,)"
         R"("requerido":false,"opcoes":[]},"valores":)";
}

TEST(CamposColuna, StoredFormByteForByte) {
  TListaGenerica<TCampoFormulario> campos;
  campos.add(novoCampo("PASTA", "Pasta de destino"));
  campos.get(0)->getValores().push_back("C:\\DADOS\\");
  campos.add(novoCampo("OPCAO", "Opção"));
  // One backslash of the value takes four in the stored line: JSON escaping makes two, and the
  // stored form doubles those. The title's accents are single Windows-1252 bytes, E7 and E3.
  const std::string esperado = "[CAMPOS]\r\n"
                               "PASTA=" +
                               definicao("PASTA", "Pasta de destino") +
                               R"(["C:\\\\DADOS\\\\"]})"
                               "\r\n"
                               "OPCAO=" +
                               definicao("OPCAO", "Op\xE7\xE3o") + "[]}\r\n";
  EXPECT_EQ(camposParaColuna(campos), esperado);
}

TEST(CamposColuna, ReadsBothBackslashFormsAndEveryEncoding) {
  struct Caso {
    const char* nome;
    std::string bytes;
  };
  // The older line has two backslashes for each one in the value, the newer has four. Both must
  // read back as C:\DADOS\.
  const std::string linhaAntiga = definicao("PASTA", "T\xEDtulo") + R"(["C:\\DADOS\\"]})";
  const std::string linhaNova = definicao("PASTA", "T\xEDtulo") + R"(["C:\\\\DADOS\\\\"]})";
  const std::string utf8 = definicao("PASTA", "Título") + R"(["C:\\DADOS\\"]})";
  // UTF-16 LE: every character here is below U+0100, so each Windows-1252
  // byte is one code unit.
  std::string utf16 = "\xFF\xFE";
  // The unsigned loop variable keeps bytes from 0x80 up positive. Each one is followed by a zero
  // high byte, so ED becomes ED 00.
  for (unsigned char c : "[CAMPOS]\r\nPASTA=" + linhaNova + "\r\n") {
    utf16 += static_cast<char>(c);
    utf16 += '\0';
  }
  const Caso casos[] = {
      {"Windows-1252, written with single escapes", "[CAMPOS]\r\nPASTA=" + linhaAntiga + "\r\n"},
      {"Windows-1252, written with doubled escapes", "[CAMPOS]\r\nPASTA=" + linhaNova + "\r\n"},
      {"UTF-8 without a mark", "[CAMPOS]\nPASTA=" + utf8 + "\n"},
      {"UTF-8 with a mark", "\xEF\xBB\xBF[CAMPOS]\r\nPASTA=" + utf8 + "\r\n"},
      {"UTF-16 with a mark", utf16},
      {"lower-case names", "[campos]\r\npasta=" + linhaNova + "\r\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TListaGenerica<TCampoFormulario> campos;
    // The old title differs from the stored one, so the check below proves that the definition was
    // replaced.
    campos.add(novoCampo("PASTA", "velho"));
    camposDaColuna(c.bytes, campos);
    EXPECT_EQ(campos.get(0)->getValores(), std::vector<std::string>{"C:\\DADOS\\"});
    EXPECT_EQ(campos.get(0)->getDefinicao().getTitulo(), "Título");
  }
}

TEST(CamposColuna, RoundTripKeepsEveryValue) {
  TListaGenerica<TCampoFormulario> campos;
  campos.add(novoCampo("A", "Área → destino"));
  // The values cover what could break a line: leading and trailing backslashes, quotes, INI
  // punctuation, and a character outside the code page.
  campos.get(0)->getValores() = {"\\\\servidor\\pasta\\", "aspas \" e ; = [x]", "emoji 😀", "ção"};
  campos.get(0)->getDefinicao().getOpcoes().add(std::make_unique<TOpcoesCampo>("Não", 2));
  campos.add(novoCampo("B"));
  const std::string bytes = camposParaColuna(campos);
  // Windows-1252 bytes, with \u escapes for what the code page lacks.
  EXPECT_NE(bytes.find("\"\xE7\xE3o\""), std::string::npos);
  EXPECT_NE(bytes.find("\\u2192"), std::string::npos);
  // U+1F600 lies above U+FFFF, so JSON needs the surrogate pair D83D DE00.
  EXPECT_NE(bytes.find("\\ud83d\\ude00"), std::string::npos);

  TListaGenerica<TCampoFormulario> lidos;
  // The order differs from the written one, and C has no line at all, so a match by position would
  // fail.
  lidos.add(novoCampo("B"));
  lidos.add(novoCampo("A"));
  lidos.add(novoCampo("C", "sem linha"));
  camposDaColuna(bytes, lidos);
  EXPECT_EQ(jsonDe(*lidos.get(1)), jsonDe(*campos.get(0)));
  EXPECT_EQ(lidos.get(1)->getValores(), campos.get(0)->getValores());
  EXPECT_TRUE(lidos.get(0)->getValores().empty());
  // No line: the field reads its own JSON, so its definition stays.
  EXPECT_EQ(lidos.get(2)->getDefinicao().getTitulo(), "sem linha");
}

TEST(CamposColuna, AbsentKeyAppendsTheFieldsOwnValuesAndBadJsonChangesNothing) {
  TCampoFormulario campo;
  campo.getDefinicao().setNome("X");
  campo.getValores().push_back("v");
  campo.fromIniFile(plat::IniFile::fromBytes("[CAMPOS]\r\nY=[]\r\n"));
  // With no X line the field reads its own JSON, and reading appends to the values: one "v"
  // becomes two.
  EXPECT_EQ(campo.getValores(), (std::vector<std::string>{"v", "v"}));
  // The array and the object are never closed. The parse fails before anything is appended, so the
  // count stays at two.
  campo.fromIniFile(plat::IniFile::fromBytes("[CAMPOS]\r\nX={\"valores\":[\r\n"));
  EXPECT_EQ(campo.getValores().size(), 2u);
}

TEST(CamposColuna, RunFormWritesTheValuesArray) {
  plat::IniFile ini;
  TCampoFormulario com;
  com.getDefinicao().setNome("NOME");
  com.getValores().push_back("C:\\DADOS\\");
  TCampoFormulario sem;
  sem.getDefinicao().setNome("VAZIO");
  com.toIniExecucao(ini);
  sem.toIniExecucao(ini);
  // Here a backslash takes only two characters, the plain JSON escape, unlike the four of the
  // stored form. A field without values still gets its line, with an empty array.
  EXPECT_EQ(ini.toBytes(), "[CAMPOS]\r\nNOME=[\"C:\\\\DADOS\\\\\"]\r\nVAZIO=[]\r\n");
}

}  // namespace
