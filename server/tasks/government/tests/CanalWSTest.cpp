/*
 * Pins how a TListaTextoWS splits text at CR, LF or CRLF, joins it with CRLF but puts none after
 * the last line, and writes files that do end in CRLF and hold accents as Windows-1252 bytes.
 */
#include "server/tasks/government/CanalWS.h"

#include <gtest/gtest.h>

#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"

namespace {

TEST(TListaTextoWS, LinesSplitAtEveryLineEndAndJoinWithCrLf) {
  struct Caso {
    std::string_view texto;
    std::vector<std::string> linhas;
    std::string_view juntas;
  };
  // Two line ends make two empty lines, which join with a single CRLF between them.
  const Caso casos[] = {
      {"", {}, ""},
      {"a", {"a"}, "a"},
      {"a\n", {"a"}, "a"},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}, "a\r\nb\r\nc\r\nd"},
      {"\n\n", {"", ""}, "\r\n"},
      {"WS_ERRO_WSabc\r\n", {"WS_ERRO_WSabc"}, "WS_ERRO_WSabc"},
  };
  for (const auto& c : casos) {
    TListaTextoWS lista;
    lista.setText(c.texto);
    EXPECT_EQ(lista.linhas(), c.linhas) << c.texto;
    EXPECT_EQ(lista.getText(), c.juntas) << c.texto;
  }
}

TEST(TListaTextoWS, FilesAreWindows1252WithCrLfAfterEveryLine) {
  vorn_test::TempDir tmp("canalws");
  const auto arquivo = tmp.path() / "envio.ws.tmp";
  TListaTextoWS lista;
  lista.setText(kComandoFecharWS);
  lista.saveToFile(arquivo);
  EXPECT_EQ(vorn_test::readText(arquivo), "FECHAR\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");

  lista.setText("Código\nação");
  lista.saveToFile(arquivo);
  // The literal is cut after \xF3 because the next letter, d, is a hex digit and would be read
  // into the escape.
  EXPECT_EQ(vorn_test::readText(arquivo), "C\xF3"
                                          "digo\r\na\xE7\xE3o\r\n");
  TListaTextoWS lida;
  lida.loadFromFile(arquivo);
  EXPECT_EQ(lida.getText(), "Código\r\nação");
  EXPECT_THROW(lida.loadFromFile(tmp.path() / "nada.txt"), std::exception);
}

}  // namespace
