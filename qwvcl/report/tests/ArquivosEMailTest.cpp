// The e-mail form's settings files and the rules of group sending.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/Exception.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/report/ArquivosEMail.h"
#include "qwvcl/report/GruposEMail.h"

// Each byte, taken as signed, is multiplied by its position plus one, written after the number of
// characters that product takes, and the whole text is then reversed. For "abc" the products are
// 97 × 2 = 194, 98 × 3 = 294 and 99 × 4 = 396, which give 3194 3294 3396 and, back to front,
// 693349234913. The sixtieth z gives 122 × 61 = 7442, hence a length of four.
TEST(SenhaEMail, EncodesAsTheDesktopProgramsAndReadsItBack) {
  EXPECT_EQ(CodificaSenhaEMail("abc"), "693349234913");
  EXPECT_EQ(DecodificaSenhaEMail("693349234913"), "abc");
  // Characters above 127 are negative bytes; long passwords need more digits.
  for (const std::string& senha :
       std::vector<std::string>{"", "a", "S\u00e9nha \u00e7!", std::string(60, 'z') + "\u00ff"}) {
    EXPECT_EQ(DecodificaSenhaEMail(CodificaSenhaEMail(senha)), senha) << senha;
  }
  // The minus sign counts in the length: -46 takes three characters, so 3-46 is reversed.
  EXPECT_EQ(CodificaSenhaEMail("\u00e9"), "64-3");  // 0xE9 = -23, times 2
}

// Read from the end, these lines have no length digit ("3x"), a length of zero ("0"), fewer
// characters than announced ("9") or a product that is not a number ("a1"). The result is empty,
// not an exception.
TEST(SenhaEMail, ALineNotInTheEncodedFormIsAnEmptyPassword) {
  for (const char* linha : {"senhasimples", "9", "0", "a1", "3x", "41-"}) {
    EXPECT_EQ(DecodificaSenhaEMail(linha), "") << linha;
  }
}

TEST(MensagemUsuarioEMail, KeptPerUserAndKeyWithItsLineBreaks) {
  vorn_test::TempDir pasta("dfnmus");
  const std::string arquivo = pasta / "DFNMUS.QD";
  // Nothing is written while the file does not exist; reading makes it.
  GravaMensagemUsuarioEMail(arquivo, 3, "Folha", "x");
  EXPECT_FALSE(std::filesystem::exists(arquivo));
  EXPECT_EQ(LeMensagemUsuarioEMail(arquivo, 3, "Folha"), "");
  ASSERT_TRUE(std::filesystem::exists(arquivo));

  GravaMensagemUsuarioEMail(arquivo, 3, "Folha", "Linha um\r\nLinha dois \u00e7");
  GravaMensagemUsuarioEMail(arquivo, 4, "Folha", "do usu\u00e1rio 4");
  GravaMensagemUsuarioEMail(arquivo, 3, "Recibo", "outra chave");
  // One record of fixed size per pair of user and key. Creating the file by reading added no
  // record, and the write made before it existed left nothing behind.
  EXPECT_EQ(std::filesystem::file_size(arquivo), 3u * kTamanhoRegistroDFNMUS);
  // The key is matched without regard to case or surrounding spaces.
  EXPECT_EQ(LeMensagemUsuarioEMail(arquivo, 3, " folha "), "Linha um\r\nLinha dois \u00e7");
  EXPECT_EQ(LeMensagemUsuarioEMail(arquivo, 4, "FOLHA"), "do usu\u00e1rio 4");
  EXPECT_EQ(LeMensagemUsuarioEMail(arquivo, 5, "Folha"), "");

  // Overwritten in place; the stored bytes as the desktop reads them.
  GravaMensagemUsuarioEMail(arquivo, 3, "folha", "nova\r\n" + std::string(3000, 'm'));
  EXPECT_EQ(std::filesystem::file_size(arquivo), 3u * kTamanhoRegistroDFNMUS);
  std::ifstream in(arquivo, std::ios::binary);
  std::string r(kTamanhoRegistroDFNMUS, '\0');
  in.read(r.data(), kTamanhoRegistroDFNMUS);
  // The record of user 3 was written first, so it starts the file. The user number is at byte 1,
  // the key at 3 and the message at 259.
  EXPECT_EQ(r[0], '\0');
  EXPECT_EQ(r[1], '\3');
  EXPECT_EQ(r[2], '\0');
  EXPECT_EQ(r.substr(3, 6), std::string("folha\0", 6));
  EXPECT_EQ(r.substr(259, 10), "nova<br>mm");
  // The message field has 2048 bytes and keeps its last one for the NUL: "nova<br>" takes 8, so
  // 2039 of the 3000 letters fit. From 259 + 2048 = 2307 on the record is zeros.
  EXPECT_EQ(r[259 + 2047], '\0');
  EXPECT_EQ(r.find_first_not_of('\0', 2307), std::string::npos);
}

TEST(LinhasEMail, WindowsTextReadAndWritten) {
  vorn_test::TempDir pasta("dfnsmtp");
  const std::string arquivo = pasta / "DFNSMTP.QD";
  // A missing file gives no value, which differs from an empty list of lines.
  EXPECT_FALSE(LeLinhasEMail(arquivo));
  GravaLinhasEMail(arquivo, {"smtp.exemplo", "jos\u00e9", "", "693349234913", "25"});
  // The é is two bytes in memory and one in the file. The last line ends in CR LF too, and reading
  // back makes no extra empty line of it.
  EXPECT_EQ(vorn_test::readText(arquivo), "smtp.exemplo\r\njos\xe9\r\n\r\n693349234913\r\n25\r\n");
  EXPECT_EQ(*LeLinhasEMail(arquivo), (std::vector<std::string>{"smtp.exemplo", "jos\u00e9", "", "693349234913", "25"}));
}

// The entries must equal pages divided by pages per message, rounded down: 13 / 3 is 4, so the odd
// page does not count. When one message takes all the pages the list is not compared, even if
// empty. Zero pages per message is refused whatever the list holds.
TEST(GrupoEMail, PagesMustMatchTheListUnlessOneMessageTakesThemAll) {
  struct Caso {
    int paginas, porEMail;
    std::size_t entradas;
    bool aceito;
  } casos[] = {{12, 3, 4, true},  {12, 3, 5, false},  {12, 12, 5, true}, {12, 12, 0, true},
               {12, 0, 4, false}, {12, 0, 12, false}, {13, 3, 4, true},  {6, 1, 6, true}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.paginas) + "/" + std::to_string(c.porEMail) + " " + std::to_string(c.entradas));
    if (c.aceito) {
      EXPECT_NO_THROW(ConfereGrupoEMail(c.paginas, c.porEMail, c.entradas));
    } else {
      try {
        ConfereGrupoEMail(c.paginas, c.porEMail, c.entradas);
        ADD_FAILURE();
      } catch (const plat::Exception& e) {
        EXPECT_STREQ(e.what(),
                     "QWErroFinalATEN\u00c7\u00c3O: Gera\u00e7\u00e3o para Enviar e-Mail\u00b4s em Grupo n\u00e3o foi "
                     "bem sucedida. Diferen\u00e7a nos Nomes para Quantidades de P\u00e1ginas Geradas.");
      }
    }
  }
}

// Only neighbouring equal entries form a run. The columns are the first and last entry counted
// from 1 and the index, from 0, of the run's last entry: the two empty ones give 4, 5 and 4.
TEST(GrupoEMail, RunsOfEqualEntriesAndTheirRecipients) {
  const auto g = GruposEMail({"a", "a", "b", "", "", "c"});
  ASSERT_EQ(g.size(), 4u);
  const int esperado[4][3] = {{1, 2, 1}, {3, 3, 2}, {4, 5, 4}, {6, 6, 5}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g[i].primeira, esperado[i][0]);
    EXPECT_EQ(g[i].ultima, esperado[i][1]);
    EXPECT_EQ(g[i].indice, static_cast<std::size_t>(esperado[i][2]));
    EXPECT_EQ(g[i].semEMail, i == 2);
  }
  EXPECT_EQ(SeparaDestinatarios("a@x.test;b@x.test"), (std::vector<std::string>{"a@x.test", "b@x.test"}));
  // Addresses are trimmed and blank pieces between semicolons are dropped.
  EXPECT_EQ(SeparaDestinatarios(" a@x.test ; ;"), (std::vector<std::string>{"a@x.test"}));
  // Nothing is cut: eight long addresses are eight recipients.
  std::string texto;
  std::vector<std::string> longos;
  for (int i = 0; i < 8; ++i) {
    longos.push_back("destinatario.com.nome.bem.comprido." + std::to_string(i) + "@escritorio.exemplo.test");
    texto += (i ? ";" : "") + longos.back();
  }
  EXPECT_EQ(SeparaDestinatarios(texto), longos);
}
