/*
 * Checks a small JSON writer built from a tree of typed nodes and a simple line-based reader of
 * key and value pairs. The writer tests build a root, add children and compare the whole text,
 * including its fixed line breaks, tabs and commas. The reader tests write files into a temporary
 * folder and look at the resulting list. The reader is no full JSON parser, and its limits are
 * pinned down here as expected results.
 */
#include "server/model/TJson.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<TJson> no(const char* nome, const char* valor, int tipo) {
  return std::make_unique<TJson>(nome, valor, tipo);
}

TEST(TJson, RootWithTwoStrings) {
  TJson raiz("", "", TJson::tjObjeto);
  // Marks the root as the last node, which suppresses the comma after its closing brace. The
  // children are not marked by hand: the comma between them follows from their order.
  raiz.setUltimo(true);
  raiz.adicionar(no("download_link", "L", TJson::tjTexto));
  raiz.adicionar(no("download_path", "P", TJson::tjTexto));
  EXPECT_EQ(raiz.gerarTexto(), "{\r\n\t\"download_link\": \"L\",\r\n\t\"download_path\": \"P\"\r\n\t}");
}

TEST(TJson, EmptyRootsAndEmptyStrings) {
  TJson raiz("", "", TJson::tjObjeto);
  raiz.setUltimo(true);
  EXPECT_EQ(raiz.gerarTexto(), "{\r\n\t}");
  raiz.setUltimo(false);
  EXPECT_EQ(raiz.gerarTexto(), "{\r\n\t},");
  raiz.setUltimo(true);
  raiz.adicionar(no("a", "", TJson::tjTexto));
  raiz.adicionar(no("b", "", TJson::tjTexto));
  EXPECT_EQ(raiz.gerarTexto(), "{\r\n\t\"a\": \"\",\r\n\t\"b\": \"\"\r\n\t}");
}

TEST(TJson, ValueKinds) {
  struct Case {
    int tipo;
    const char* valor;
    // Decimals are padded to two places, but three digits or a bare trailing point stay as given.
    // Plain numbers only have their comma turned into a point. Among these logical values only "0"
    // gives false; the empty text and even "false" give true.
    const char* escrito;
  } cases[] = {
      {TJson::tjDecimal, "12", "12.00"},  {TJson::tjDecimal, "12,5", "12.50"}, {TJson::tjDecimal, "12.345", "12.345"},
      {TJson::tjDecimal, "12.", "12."},   {TJson::tjNumero, "1,5", "1.5"},     {TJson::tjNumero, "10", "10"},
      {TJson::tjLogico, "0", "false"},    {TJson::tjLogico, "1", "true"},      {TJson::tjLogico, "", "true"},
      {TJson::tjLogico, "false", "true"},
  };
  for (const auto& c : cases) {
    TJson n("v", c.valor, c.tipo);
    n.setUltimo(true);
    EXPECT_EQ(n.gerarTexto(), std::string("\"v\": ") + c.escrito + "\r\n\t") << c.valor;
  }
}

TEST(TJson, NestedArraysAndObjects) {
  TJson raiz("", "", TJson::tjObjeto);
  raiz.setUltimo(true);
  // The parent takes the node and hands back a plain pointer to it, through which further children
  // are added.
  TJson* lista = raiz.adicionar(no("empresas", "", TJson::tjLista));
  TJson* item = lista->adicionar(no("", "", TJson::tjObjeto));
  item->adicionar(no("codigo", "1", TJson::tjNumero));
  lista->adicionar(no("", "x", TJson::tjTexto));
  raiz.adicionar(no("fim", "1", TJson::tjLogico));
  // The list's name is followed by a line break before its bracket, and its elements are separated
  // by a comma alone. An element without a name writes just its value.
  EXPECT_EQ(raiz.gerarTexto(), "{\r\n\t"
                               "\"empresas\": \r\n\t[{\r\n\t\"codigo\": 1\r\n\t},\"x\"\r\n\t],\r\n\t"
                               "\"fim\": true\r\n\t"
                               "}");
}

TEST(TJson, ValuesCannotChangeTheStructure) {
  TJson raiz("", "", TJson::tjObjeto);
  raiz.setUltimo(true);
  raiz.adicionar(no("caminho", "C:\\DADOS\\ação", TJson::tjTexto));
  raiz.adicionar(no("senha", "a\", \"admin\": \"1\n\x01", TJson::tjTexto));
  EXPECT_EQ(raiz.gerarTexto(), "{\r\n\t\"caminho\": \"C:\\\\DADOS\\\\ação\",\r\n\t"
                               "\"senha\": \"a\\\", \\\"admin\\\": \\\"1\\n\\u0001\"\r\n\t}");
}

class LerArquivoJson : public ::testing::Test {
 protected:
  std::string write(const char* name, const std::string& bytes) {
    // Binary mode keeps line ends and encoded bytes exactly as the test gives them.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  vorn_test::TempDir tmp_{"vorn-json"};
  const fs::path dir_ = tmp_.path();
};

TEST_F(LerArquivoJson, OnePairPerLineWithAColon) {
  // Lines end in CRLF, LF or a lone CR, and the accented byte E3 is Windows-1252, the encoding
  // assumed without a byte order mark.
  const auto path = write("retorno.json", "{\r\n"
                                          "\t\"nome\": \"Maria\",\r\n"
                                          "\t\"idade\": 30\n"
                                          "\"hora\": \"10:30\",\r"
                                          "\"aspas\": \"a\\\"b\",\r\n"
                                          "\"espaco\" : \"x\"\r\n"
                                          "\"cidade\": \"S\xE3o Paulo\"\r\n"
                                          "}\r\n");
  // The old entry must be gone afterwards: a successful read replaces the list.
  std::vector<TDadosJson> lista{{"velho", "velho"}};
  lerArquivoJson(path, lista);
  // Lines without a colon, such as the braces, give no entry. An unquoted value reads as empty,
  // "10:30" keeps its own colon, an escaped quote ends the value early, and a space before the
  // colon leaves the quote in the key.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"nome", "Maria"}, {"idade", ""}, {"hora", "10:30"}, {"aspas", "a\\"}, {"espaco\"", "x"}, {"cidade", "São Paulo"},
  };
  ASSERT_EQ(lista.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lista[i].chave, expected[i].first) << i;
    EXPECT_EQ(lista[i].valor, expected[i].second) << i;
  }
}

TEST_F(LerArquivoJson, ByteOrderMarkChoosesUtf8) {
  // With the mark the bytes are taken as UTF-8. The pair is found even though the braces share its
  // line.
  const auto path = write("a.json", "\xEF\xBB\xBF{\"cidade\": \"São Paulo\"}");
  std::vector<TDadosJson> lista;
  lerArquivoJson(path, lista);
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].chave, "cidade");
  EXPECT_EQ(lista[0].valor, "São Paulo");
}

TEST_F(LerArquivoJson, OtherExtensionOrNoFileLeavesTheListAlone) {
  std::vector<TDadosJson> lista{{"k", "v"}};
  // The extension must be lower-case .json, so "A.JSON" is not read. None of the three calls
  // throws or empties the list.
  lerArquivoJson(write("A.JSON", "\"a\": \"b\"\r\n"), lista);
  lerArquivoJson(write("a.txt", "\"a\": \"b\"\r\n"), lista);
  lerArquivoJson((dir_ / "falta.json").string(), lista);
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].chave, "k");
}

}  // namespace
