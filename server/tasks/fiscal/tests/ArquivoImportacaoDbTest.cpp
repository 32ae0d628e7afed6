// The import file's frame: records 0000 and 0150, the integrity stamp over
// the Windows-1252 bytes and the publication under a name that never
// replaces a file.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/testing/Files.h"
#include "server/model/SHA1.h"
#include "server/tasks/fiscal/tests/ImportacaoNfeTeste.h"

using namespace importacao_teste;

namespace {

// An exit of the company to a party; `dest` is the party's content.
std::string notaPara(const std::string& dest, const std::string& ide = "<tpNF>1</tpNF>"
                                                                       "<dhEmi>2024-05-10T10:00:00-03:00</dhEmi>") {
  // The emitter is fixed, and its name, CNPJ, cMun, UF and IE are the values the tests below
  // expect back. `ide` replaces the whole content of the ide element, so a caller that passes its
  // own dates drops the default tpNF unless it repeats it.
  return R"(<nfeProc xmlns="http://www.portalfiscal.inf.br/nfe"><NFe><infNFe Id="NFe1"><ide>)" + ide +
         "</ide><emit><CNPJ>99888777000166</CNPJ><xNome>EMITENTE</xNome><enderEmit><cMun>3550308</cMun><UF>SP</UF>"
         "</enderEmit><IE>123456789</IE></emit><dest>" +
         dest + "</dest></infNFe></NFe></nfeProc>";
}

}  // namespace

// The stem is the packed DOS date and time in decimal: (year - 1980) << 25, month << 21, day <<
// 16, hour << 11, minute << 5, seconds / 2. For 2024-03-15 09:05:04 that is 1476395008 + 6291456 +
// 983040 + 18432 + 160 + 2 = 1483688098, and the sequence is appended as plain digits.
TEST(NomeArquivoImportacao, DataHoraDosEmDecimalSeguidaDaSequencia) {
  const double momento = plat::encodeDateTime({2024, 3, 15, 9, 5, 4, 0});
  EXPECT_EQ(TTarefaImportacaoNfe::nomeArquivoImportacao(momento, 0), "14836880980.spedqw");
  // One second later 5 / 2 is still 2, so the stem does not change and only the sequence tells the
  // two names apart.
  EXPECT_EQ(TTarefaImportacaoNfe::nomeArquivoImportacao(momento + 1.0 / 86400, 1), "14836880981.spedqw");
  // The sequence is neither padded nor separated: 1483688098 followed by 12 gives a name one digit
  // longer.
  EXPECT_EQ(TTarefaImportacaoNfe::nomeArquivoImportacao(momento, 12), "148368809812.spedqw");
}

// Saving does not create the folder, and the failed attempt uses up no sequence number: the first
// save that succeeds still gets 0.
TEST_F(ArquivoImportacaoDb, SalvaSemNuncaSubstituirUmArquivo) {
  // No folder: nothing written, and the caller hears of it.
  doc.Arquivo = "|9999|1|\r\n";
  EXPECT_THROW(tarefa.salvarArquivoImportacao(doc.textoArquivoImportacao()), plat::Exception);

  std::filesystem::create_directories(pastaImportar());
  // Someone else's file holds sequence 1. The first save takes 0, and the second must step over 1
  // to 2 and leave the other file's content as it was.
  std::ofstream(pastaImportar() / "14836880981.spedqw") << "de outro";
  EXPECT_EQ(tarefa.salvarArquivoImportacao(doc.textoArquivoImportacao()), "14836880980.spedqw");
  doc.Arquivo = "|9999|2|\r\n";
  EXPECT_EQ(tarefa.salvarArquivoImportacao(doc.textoArquivoImportacao()), "14836880982.spedqw");
  EXPECT_EQ(arquivosDaPasta(),
            (std::vector<std::string>{"14836880980.spedqw", "14836880981.spedqw", "14836880982.spedqw"}));
  EXPECT_EQ(vorn_test::readText(pastaImportar() / "14836880981.spedqw"), "de outro");
  const std::string salvo = vorn_test::readText(pastaImportar() / "14836880982.spedqw");
  EXPECT_EQ(salvo, doc.textoArquivoImportacao());
  // The record with its line end is exactly ten characters; what follows it in the file is the
  // stamp.
  EXPECT_EQ(salvo.substr(0, 10), "|9999|2|\r\n");
}

// Within the same two seconds the search goes on after the last name the
// task took: a name freed meanwhile is not taken again, and the names taken
// before are not tried again.
TEST_F(ArquivoImportacaoDb, NomeSegueDepoisDoUltimoTomado) {
  std::filesystem::create_directories(pastaImportar());
  doc.Arquivo = "|9999|1|\r\n";
  EXPECT_EQ(tarefa.salvarArquivoImportacao(doc.textoArquivoImportacao()), "14836880980.spedqw");
  EXPECT_EQ(tarefa.salvarArquivoImportacao(doc.textoArquivoImportacao()), "14836880981.spedqw");
  // Frees the name with sequence 0. A search that began again from 0 would take it, while the task
  // goes on to 2.
  std::filesystem::remove(pastaImportar() / "14836880980.spedqw");
  EXPECT_EQ(tarefa.salvarArquivoImportacao(doc.textoArquivoImportacao()), "14836880982.spedqw");
  // Another moment starts from 0.
  relogio.sleep(std::chrono::seconds(2));
  // Two seconds is the smallest step the stem can show: 4 / 2 = 2 becomes 6 / 2 = 3, so 1483688098
  // turns into 1483688099 and the sequence restarts.
  EXPECT_EQ(tarefa.salvarArquivoImportacao(doc.textoArquivoImportacao()), "14836880990.spedqw");
  EXPECT_EQ(arquivosDaPasta(),
            (std::vector<std::string>{"14836880981.spedqw", "14836880982.spedqw", "14836880990.spedqw"}));
}

// Arquivo is held in UTF-8 and converted on output: U+00E7 and U+00E3 become the single bytes E7
// and E3, and U+0101, which Windows-1252 lacks, becomes '?'. The stamp is computed after the
// conversion, so hashing the UTF-8 text would give another value.
TEST_F(ArquivoImportacaoDb, CarimboSobreOsBytesWindows1252) {
  doc.Arquivo = "|0000|Importa\u00e7\u00e3o \u0101|\r\n|9999|2|\r\n";
  const std::string texto = doc.textoArquivoImportacao();
  const std::string corpo = "|0000|Importa\xe7\xe3o ?|\r\n|9999|2|\r\n";
  // The 40 extra bytes are a SHA-1 digest in hexadecimal, with no line end after it.
  ASSERT_EQ(texto.size(), corpo.size() + 40);
  EXPECT_EQ(texto.substr(0, corpo.size()), corpo);
  const std::string carimbo = texto.substr(corpo.size());
  const std::string h = gerarSha1Texto(corpo);
  // The body is hashed first, then its hex digest, written twice between the two fixed texts, is
  // hashed again. Changing the order or the letter case of the inner digest changes the stamp.
  EXPECT_EQ(carimbo, gerarSha1Texto(std::string(kPrefixo) + h + h + kSufixo));
  EXPECT_EQ(carimbo.find_first_not_of("0123456789ABCDEF"), std::string::npos);

  // One byte is changed near the start, within the text and near the end. Arquivo is three bytes
  // longer than corpo because of its three two-byte letters, so the last index falls on the '2' of
  // record 9999, not on the line feed.
  for (std::size_t i : {std::size_t{0}, std::size_t{7}, corpo.size() - 1}) {
    doc.Arquivo = "|0000|Importa\u00e7\u00e3o \u0101|\r\n|9999|2|\r\n";
    // Writing 'y' where an 'x' already stands guarantees that the byte really differs.
    doc.Arquivo[i] = doc.Arquivo[i] == 'x' ? 'y' : 'x';
    EXPECT_NE(doc.textoArquivoImportacao().substr(doc.textoArquivoImportacao().size() - 40), carimbo) << i;
  }
}

// The company's inscription decides which party fills the record. A CNPJ goes to field 6 and a CPF
// to field 7, the other staying empty; a party without IE gets nine zeros. Dates are written
// ddmmyyyy, from dhEmi in field 3 and dhSaiEnt in field 4.
TEST_F(ArquivoImportacaoDb, Registro0000DaParteDaEmpresa) {
  struct Caso {
    std::string cnpjEmpresa, esperado;
  };
  // The company is the emitter (emit), or the recipient (dest, without IE).
  documento(notaPara("<CPF>12345678901</CPF><xNome>PESSOA</xNome><enderDest><cMun>4106902</cMun><UF>PR</UF>"
                     "</enderDest>",
                     "<dhEmi>2024-05-10T10:00:00-03:00</dhEmi><dhSaiEnt>2024-05-12T08:00:00-03:00</dhSaiEnt>"));
  for (const Caso& c : {
           Caso{"99888777000166", "0000|012|0|10052024|12052024|EMITENTE|99888777000166||SP|123456789|3550308|||B|0|"
                                  "_SPED_QW_|Imp_Nfe"},
           Caso{"12345678901", "0000|012|0|10052024|12052024|PESSOA||12345678901|PR|000000000|4106902|||B|0|"
                               "_SPED_QW_|Imp_Nfe"},
       }) {
    // The inscription is 14 bytes wide, so the 11-digit CPF is filled up with three NUL bytes and
    // must still match the one in the document.
    empresa("SP", false, false, c.cnpjEmpresa + std::string(14 - c.cnpjEmpresa.size(), '\0'));
    const auto campos0000 = registro(&TDocumentoImportacaoNfeRegistros::gerarRegistro0000);
    std::string juntos;
    for (std::size_t i = 0; i < campos0000.size(); ++i) juntos += (i ? "|" : "") + campos0000[i];
    EXPECT_EQ(juntos, c.esperado) << c.cnpjEmpresa;
    // Fifteen standard fields before the extension marker.
    EXPECT_EQ(campos0000[15], "_SPED_QW_");
    // The count is 1 in both rounds, so it does not build up from one generated record to the
    // next.
    EXPECT_EQ(doc.getQuantidadeRegistros(), 1);
  }
  // Without dhSaiEnt the closing date is the emission date.
  empresa("SP");
  documento(notaPara("<CNPJ>11222333000181</CNPJ>"));
  EXPECT_EQ(registro(&TDocumentoImportacaoNfeRegistros::gerarRegistro0000)[4], "10052024");
}

TEST_F(ArquivoImportacaoDb, Registro0150DoParticipante) {
  // `uf` is the task's parameter, separate from any UF inside `dest`; `campo` is the zero-based
  // index of the field to compare.
  struct Caso {
    std::string dest, uf, inscricao;
    std::size_t campo;
    std::string esperado;
  };
  // Without address, IE or country, so that the cases using it alone show the default of each
  // field.
  const std::string base = "<CNPJ>11222333000181</CNPJ><xNome>DESTINO</xNome>";
  // Phones are fitted to 11 digits from the right: 5541999998888 loses its leading 55, and
  // 4133334444 gains a zero. The IE is zero-filled to the state's width, 10 for RS and 13 for MG,
  // and "isento" in lower case counts as no IE. A foreign party has no inscription, so its trimmed
  // name becomes the code in field 1.
  for (const Caso& c : {
           Caso{base + "<enderDest><fone>5541999998888</fone></enderDest>", "PR", "11222333000181", 20, "41999998888"},
           Caso{base, "PR", "11222333000181", 20, "00000000000"},
           Caso{base + "<enderDest><fone>4133334444</fone></enderDest>", "PR", "11222333000181", 20, "04133334444"},
           Caso{base + "<IE>isento</IE>", "PR", "11222333000181", 6, ""},
           Caso{base + "<IE>12345678</IE>", "RS", "11222333000181", 6, "0012345678"},
           Caso{base + "<IE>12345678901</IE>", "MG", "11222333000181", 6, "0012345678901"},
           Caso{base, "PR", "11222333000181", 4, "11222333000181"},
           Caso{base, "PR", "11222333000181", 5, ""},
           Caso{"<CPF>12345678901</CPF>", "PR", "12345678901", 5, "12345678901"},
           Caso{"<CPF>12345678901</CPF>", "PR", "12345678901", 2, "N\u00e3o Informado"},
           Caso{base, "PR", "11222333000181", 3, "1058"},
           Caso{base, "PR", "11222333000181", 9, "Indefinido"},
           Caso{base + "<enderDest><nro>12345678901234</nro></enderDest>", "PR", "11222333000181", 10, "1234567890"},
           Caso{base, "PR", "11222333000181", 15, ""},
           Caso{base, "PR", "11222333000181", 16, "SP"},
           Caso{base + "<enderDest><UF>pr</UF></enderDest>", "PR", "11222333000181", 16, "PR"},
           Caso{"<xNome>  FOREIGN CO </xNome><enderDest><UF>EX</UF></enderDest>", "EX", "", 1, "FOREIGN CO"},
           Caso{"<xNome>  FOREIGN CO </xNome><enderDest><UF>EX</UF></enderDest>", "EX", "", 4, ""},
           Caso{"<xNome>  FOREIGN CO </xNome><enderDest><UF>EX</UF></enderDest>", "EX", "", 5, ""},
       }) {
    documento(notaPara(c.dest));
    tarefa.getParametros().setUf(c.uf);
    doc.setInscricaoEnvolvido(c.inscricao);
    const auto r = registro(&TDocumentoImportacaoNfeRegistros::gerarRegistro0150);
    // Must hold before the indexed reads below; the extension marker at 13 leaves nine fields
    // after it.
    ASSERT_EQ(r.size(), 23u) << c.dest;
    EXPECT_EQ(r[0], "0150");
    EXPECT_EQ(r[13], "_SPED_QW_");
    EXPECT_EQ(r[c.campo], c.esperado) << c.dest << " field " << c.campo;
    EXPECT_EQ(doc.getQuantidadeRegistros(), 1);
  }
  // A party without inscription that is not foreign: no record, not counted.
  documento(notaPara("<xNome>SEM</xNome><enderDest><UF>PR</UF></enderDest>"));
  // The empty inscription alone does not suppress the record: the EX cases above also have one and
  // still produce it.
  doc.setInscricaoEnvolvido("");
  EXPECT_TRUE(registro(&TDocumentoImportacaoNfeRegistros::gerarRegistro0150).empty());
  EXPECT_EQ(doc.getQuantidadeRegistros(), 0);
  // An entry from a third party: the emitter, with the supplier's account or "9999".
  documento(notaPara("<CNPJ>99888777000166</CNPJ>"), true);
  doc.setInscricaoEnvolvido("99888777000166");
  const auto entrada = registro(&TDocumentoImportacaoNfeRegistros::gerarRegistro0150);
  EXPECT_EQ(entrada[2], "EMITENTE");
  EXPECT_EQ(entrada[7], "3550308");
  EXPECT_EQ(entrada[15], "9999");
  // An account from the supplier's record replaces "9999". The bytes 39 30 00 00 are a
  // little-endian integer, 0x3039 = 12345; the explicit length 4 keeps the two NULs, at which a C
  // string would end.
  definirCampo(tarefa.DMFornecedores.TBFornecedores, doc.stFornecedor.emplace(), "CodContabil",
               std::string("\x39\x30\x00\x00", 4));
  EXPECT_EQ(registro(&TDocumentoImportacaoNfeRegistros::gerarRegistro0150)[15], "12345");
}
