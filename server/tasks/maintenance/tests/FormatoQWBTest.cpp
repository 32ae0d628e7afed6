/*
 * Checks the byte layout of QWB archives and the messages with which damaged ones are refused.
 * ArquivoTeste builds a consistent archive in memory, the fixture's abrir puts the bytes into a
 * file and opens it, and the qwb readers work on that open file; mensagemDe turns a refusal into
 * text to compare. The damage tests start from sound bytes and overwrite fields at literal
 * offsets, so a change to a field's size or order moves those offsets too. Header and footer are
 * two copies of one record, which is why some damages are written twice.
 */
#include "server/tasks/maintenance/FormatoQWB.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/files/File.h"
#include "platform/testing/TempDir.h"
#include "server/tasks/maintenance/tests/PastasTeste.h"

namespace {

// Reads the bytes as unsigned char so that values from 80 up, such as E3, shift and mask to 0 to
// 15; a negative char would index before the digit table. One space parts the bytes, and empty
// input gives an empty text.
std::string hex(std::string_view bytes) {
  static const char* digitos = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += digitos[b >> 4];
    out += digitos[b & 15];
  }
  return out;
}

// A whole archive without entries: header, groups, identifiers, footer, the
// header's positions and sizes made consistent.
struct ArquivoTeste {
  qwb::TCabecalhoQWB cabecalho;
  std::vector<std::string> grupos{"A"};
  std::vector<qwb::TIdentificadorQWB> identificadores{{0, 0, "0", 0.0}};

  // Overwrites the header's positions, sizes and counts from the other members, so a test need not
  // set them. Each position is the end of the block before it, and the header is serialized last,
  // once its numbers are known. With the defaults in version 8 the header takes 79 bytes, the
  // groups 6 and the one identifier 19, so identifiers start at 85, entries at 104, and the size
  // is 104 + 79 = 183.
  std::string bytes() {
    const std::size_t h = qwb::tamanhoCabecalho(cabecalho.versao);
    const std::string tabela = qwb::gravarGrupos(grupos);
    std::string ids;
    for (const auto& id : identificadores) ids += qwb::gravarIdentificador(id, cabecalho.versao);
    cabecalho.posicaoGrupos = static_cast<int64_t>(h);
    cabecalho.totalGrupos = static_cast<int16_t>(grupos.size());
    cabecalho.tamanhoGrupos = static_cast<int32_t>(tabela.size());
    cabecalho.posicaoIdentificadores = cabecalho.posicaoGrupos + cabecalho.tamanhoGrupos;
    cabecalho.tamanhoIdentificadores = static_cast<int32_t>(ids.size());
    cabecalho.totalIdentificadores = static_cast<int32_t>(identificadores.size());
    cabecalho.posicaoArquivos = cabecalho.posicaoIdentificadores + cabecalho.tamanhoIdentificadores;
    cabecalho.tamanhoArquivo = cabecalho.posicaoArquivos + static_cast<int64_t>(h);
    const std::string c = qwb::gravarCabecalho(cabecalho);
    // The footer is the header's bytes again; with no entries it starts right at posicaoArquivos.
    return c + tabela + ids + c;
  }
};

class FormatoQWB : public ::testing::Test {
 protected:
  // Writes the bytes into a file of the test's folder and opens it for reading.
  plat::File& abrir(const std::string& bytes) {
    const std::string caminho = pasta / "COPIA.QWB";
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the file is opened for reading.
    std::ofstream(caminho, std::ios::binary | std::ios::trunc) << bytes;
    // One File member serves every call, so a test can open several archives in turn; a reference
    // handed out earlier then reads the newest one.
    arquivo.close();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
    // return a reference.
    EXPECT_EQ(arquivo.open(caminho, plat::FileAccess::Read, plat::FileShare::DenyNone), plat::OpenStatus::Ok);
    return arquivo;
  }
  vorn_test::TempDir pasta{"qwb"};
  plat::File arquivo;
};

// Offsets in the 79-byte form: marker QWB with its NUL at 0, version at 4, five bytes of sigla
// with its NUL at 6, dataGeracao at 11, tamanhoArquivo at 57, two flag bytes at 73 and the closing
// marker at 75. contemCacheNfe is the second flag, so byte 74 is 01.
TEST_F(FormatoQWB, HeaderOfVersion8StartsWithMarkerVersionAndSystem) {
  qwb::TCabecalhoQWB c;
  c.sigla = "EFQW";
  c.dataGeracao = 20260305;
  // Needs more than 32 bits, so a size cut to int32_t on the way would show.
  c.tamanhoArquivo = 1234567890123;
  c.contemCacheNfe = 1;
  const std::string b = qwb::gravarCabecalho(c);
  ASSERT_EQ(b.size(), 79u);
  EXPECT_EQ(hex(b.substr(0, 11)), "51 57 42 00 08 00 45 46 51 57 00");
  EXPECT_EQ(plat::readLE<int32_t>(b.data() + 11), 20260305);
  EXPECT_EQ(plat::readLE<int64_t>(b.data() + 57), 1234567890123);
  EXPECT_EQ(hex(b.substr(73)), "00 01 51 57 42 00");

  const qwb::TCabecalhoQWB lido = qwb::lerCabecalho(b);
  EXPECT_EQ(lido.sigla, "EFQW");
  EXPECT_EQ(lido.versao, 8);
  EXPECT_EQ(lido.tamanhoArquivo, 1234567890123);
  EXPECT_EQ(lido.contemCacheNfe, 1);
  EXPECT_EQ(lido.marcadorFinal, "QWB");
}

// Without the two flag bytes the closing marker moves from 75 to 73, and the flag set here reads
// back as 0.
TEST_F(FormatoQWB, HeadersOfVersions1To5Have77BytesAndNoFlags) {
  qwb::TCabecalhoQWB c;
  c.versao = 5;
  c.sigla = "DPQW";
  c.contemMIQW = 1;  // not stored in this form
  const std::string b = qwb::gravarCabecalho(c);
  ASSERT_EQ(b.size(), 77u);
  EXPECT_EQ(hex(b.substr(73)), "51 57 42 00");
  const qwb::TCabecalhoQWB lido = qwb::lerCabecalho(b);
  EXPECT_EQ(lido.marcadorFinal, "QWB");
  EXPECT_EQ(lido.contemMIQW, 0);
}

TEST_F(FormatoQWB, GroupsTableOfOneGroupOfOneLetter) {
  // A name is stored in UTF-16LE and ended by CR and LF, so one letter takes 2 + 4 = 6 bytes.
  EXPECT_EQ(hex(qwb::gravarGrupos({"A"})), "41 00 0D 00 0A 00");
  ArquivoTeste a;
  a.cabecalho.sigla = "EFQW";
  const std::string bytes = a.bytes();
  EXPECT_EQ(a.cabecalho.tamanhoGrupos, 6);
  EXPECT_EQ(a.cabecalho.totalGrupos, 1);
  EXPECT_EQ(qwb::lerGrupos(abrir(bytes)), std::vector<std::string>{"A"});
}

TEST_F(FormatoQWB, GroupNamesTravelAsUtf16) {
  ArquivoTeste a;
  a.cabecalho.sigla = "EFQW";
  a.grupos = {"Matriz São Paulo", "FILIAL"};
  EXPECT_EQ(qwb::lerGrupos(abrir(a.bytes())), a.grupos);
  EXPECT_EQ(hex(qwb::paraUtf16LE("ã")), "E3 00");
}

TEST_F(FormatoQWB, GroupCountMustMatchTheHeader) {
  ArquivoTeste a;
  a.cabecalho.sigla = "EFQW";
  a.grupos = {"A", "B"};
  std::string bytes = a.bytes();
  // Offset 23 holds the group count. Patching the header alone is enough, as lerGrupos does not
  // compare it with the footer.
  plat::writeLE<int16_t>(bytes.data() + 23, 3);
  EXPECT_EQ(mensagemDe([&] { qwb::lerGrupos(abrir(bytes)); }), "Diferença no Total de Grupos do arquivo. 2<>3");
  // Offset 25 holds the table's size. The wrong count of 3 is still in place, so the read error
  // shows that the size fails before the names are counted.
  plat::writeLE<int32_t>(bytes.data() + 25, 1 << 30);  // a table bigger than the file
  EXPECT_EQ(mensagemDe([&] { qwb::lerGrupos(abrir(bytes)); }), "Erro lendo Grupos do arquivo.");
  EXPECT_EQ(mensagemDe([&] { qwb::lerGrupos(abrir(bytes.substr(0, 40))); }), "Erro lendo cabeçalho do arquivo.");
}

// Two bytes of group, two of company, then a 15-byte text field for 14 characters and a NUL: 19
// bytes in all.
TEST_F(FormatoQWB, Version8IdentifierOfCompany0CarriesTheText0) {
  qwb::TIdentificadorQWB id{3, 0, "0", 0.0};
  const std::string b = qwb::gravarIdentificador(id, 8);
  EXPECT_EQ(hex(b), "03 00 00 00 30 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  // A CNPJ text is cut to 14 characters so its NUL always fits.
  EXPECT_EQ(qwb::gravarIdentificador({0, 7, "123456789012345678", 0.0}, 8).substr(4),
            std::string("12345678901234") + '\0');
}

TEST_F(FormatoQWB, IdentifiersOfOneGroupAreCollected) {
  for (int16_t versao : {6, 7, 8}) {
    SCOPED_TRACE(versao);
    ArquivoTeste a;
    a.cabecalho.sigla = "EFQW";
    a.cabecalho.versao = versao;
    a.grupos = {"A", "B"};
    // Text and number carry the same CNPJ because the forms differ in what they store: the 12-byte
    // record of versions 6 and 7 has no room for a 14-digit text. The collected texts must still
    // come out alike in the three versions.
    a.identificadores = {{0, 0, "0", 0.0},
                         {1, 0, "0", 0.0},
                         {1, 4, "12345678000195", 12345678000195.0},
                         {1, 9, "98765432000110", 98765432000110.0}};
    const std::string bytes = a.bytes();
    ASSERT_EQ(a.cabecalho.tamanhoIdentificadores, versao == 8 ? 4 * 19 : 4 * 12);
    std::vector<std::string> codigos, cnpjs;
    qwb::lerIdentificadores(abrir(bytes), a.cabecalho, 1, codigos, cnpjs);
    EXPECT_EQ(codigos, (std::vector<std::string>{"0", "4", "9"}));
    EXPECT_EQ(cnpjs, (std::vector<std::string>{"0", "12345678000195", "98765432000110"}));
    // Group -1 collects nothing, and the lists filled by the call before must come back empty.
    qwb::lerIdentificadores(abrir(bytes), a.cabecalho, -1, codigos, cnpjs);
    EXPECT_TRUE(codigos.empty());
    EXPECT_TRUE(cnpjs.empty());
  }
}

// Two groups allow the codes 0 and 1, and companies run from 0 to 999. The bad record comes
// second, after a sound one, and group -1 still has the records checked. In the last case the
// records are sound but none belongs to the wanted group 1, which is refused as well.
TEST_F(FormatoQWB, IdentifierRecordsAreChecked) {
  struct Caso {
    const char* nome;
    int16_t versao;
    qwb::TIdentificadorQWB registro;
    int grupo;
    const char* mensagem;
  };
  const Caso casos[] = {
      {"group code equal to the group count",
       8,
       {2, 0, "0", 0},
       -1,
       "Código do Grupo inválido nos Identificadores das Empresas."},
      {"negative group code", 8, {-1, 0, "0", 0}, -1, "Código do Grupo inválido nos Identificadores das Empresas."},
      {"company 1000", 8, {1, 1000, "1", 0}, -1, "Código da Empresa inválido nos Identificadores das Empresas."},
      {"negative company", 7, {1, -1, "", 1}, -1, "Código da Empresa inválido nos Identificadores das Empresas."},
      {"negative CNPJ", 6, {1, 3, "", -5}, -1, "CNPJ inválido nos Identificadores das Empresas."},
      {"group without records", 8, {0, 3, "1", 0}, 1, "Nenhum Identificador de Empresa encontrado no Grupo informado."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    ArquivoTeste a;
    a.cabecalho.sigla = "EFQW";
    a.cabecalho.versao = caso.versao;
    a.grupos = {"A", "B"};
    a.identificadores = {{0, 0, "0", 0.0}, caso.registro};
    const std::string bytes = a.bytes();
    std::vector<std::string> codigos, cnpjs;
    EXPECT_EQ(mensagemDe([&] { qwb::lerIdentificadores(abrir(bytes), a.cabecalho, caso.grupo, codigos, cnpjs); }),
              caso.mensagem);
  }
}

// Records of one group must lie together: with group 0 wanted, the first record is taken and the
// record of group 1 ends the search.
TEST_F(FormatoQWB, CollectingStopsAtTheNextGroupAndAShortBlockIsRefused) {
  ArquivoTeste a;
  a.cabecalho.sigla = "EFQW";
  a.grupos = {"A", "B"};
  // The damaged record after group 0's own is never reached when group 0 is wanted.
  a.identificadores = {{0, 0, "0", 0.0}, {1, 0, "0", 0.0}, {0, 1000, "0", 0.0}};
  std::string bytes = a.bytes();
  std::vector<std::string> codigos, cnpjs;
  qwb::lerIdentificadores(abrir(bytes), a.cabecalho, 0, codigos, cnpjs);
  EXPECT_EQ(codigos, std::vector<std::string>{"0"});

  // The reader takes the position from the header passed to it, not from the one in the file, so
  // changing a copy is enough.
  qwb::TCabecalhoQWB c = a.cabecalho;
  c.totalIdentificadores = 100;  // more records than the file holds
  // With no group wanted the third record is reached, and its company 1000 is refused before the
  // missing records matter.
  EXPECT_EQ(mensagemDe([&] { qwb::lerIdentificadores(abrir(bytes), c, -1, codigos, cnpjs); }),
            "Código da Empresa inválido nos Identificadores das Empresas.");
  // Five bytes are left from here to the end of the file, fewer than one 19-byte record.
  c.posicaoIdentificadores = static_cast<int64_t>(bytes.size()) - 5;
  EXPECT_EQ(mensagemDe([&] { qwb::lerIdentificadores(abrir(bytes), c, -1, codigos, cnpjs); }),
            "Erro lendo Identificadores das Empresas.");
}

TEST_F(FormatoQWB, SoundArchivesOfEveryVersionPassTheChecks) {
  for (int16_t versao = 1; versao <= 8; ++versao) {
    SCOPED_TRACE(versao);
    ArquivoTeste a;
    a.cabecalho.sigla = "EFQW";
    a.cabecalho.versao = versao;
    const std::string bytes = a.bytes();
    const qwb::TCabecalhoQWB c = qwb::validarArquivo(abrir(bytes), "EFQW");
    EXPECT_EQ(c.versao, versao);
    EXPECT_EQ(c.tamanhoArquivo, static_cast<int64_t>(bytes.size()));
    // Reads the groups from the file that validation has just been through, without opening it
    // again.
    EXPECT_EQ(qwb::lerGrupos(arquivo), std::vector<std::string>{"A"});
  }
}

TEST_F(FormatoQWB, EachDamageGivesItsMessage) {
  ArquivoTeste a;
  a.cabecalho.sigla = "EFQW";
  const std::string bom = a.bytes();
  // Start of the footer, which is the last 79 bytes: 183 - 79 = 104 here.
  const std::size_t fim = bom.size() - 79;
  // Overwrites bytes without changing the length. By default header and footer get the same
  // change, since a difference between them is itself refused and would hide the check meant; with
  // ambos false the footer stays as it was, to raise just that refusal.
  auto alterado = [&](std::size_t posicao, std::string_view novo, bool ambos = true) {
    std::string b = bom;
    b.replace(posicao, novo.size(), novo);
    if (ambos) b.replace(fim + posicao, novo.size(), novo);
    return b;
  };
  std::string versao9 = bom;
  plat::writeLE<int16_t>(versao9.data() + 4, 9);
  plat::writeLE<int16_t>(versao9.data() + fim + 4, 9);
  std::string maior = bom;
  // One byte put before the footer leaves both copies equal but makes the file 184 bytes long
  // where the header says 183.
  maior.insert(fim, "x");
  ArquivoTeste antigo;
  antigo.cabecalho.sigla = "EFQW";
  antigo.cabecalho.versao = 5;
  const std::string versao5 = antigo.bytes();
  std::string versao6Curta = versao5;  // a 77-byte header claiming a version with 79
  plat::writeLE<int16_t>(versao6Curta.data() + 4, 6);
  std::string versao0 = versao5;
  plat::writeLE<int16_t>(versao0.data() + 4, 0);
  // The old form's footer starts 77 bytes from the end, and the version lies 4 bytes into it.
  plat::writeLE<int16_t>(versao0.data() + versao0.size() - 77 + 4, 0);

  struct Caso {
    const char* nome;
    std::string bytes;
    const char* mensagem;
  };
  // The cuts sit one byte short of what is needed: 78 of 79, 76 of 77, and 5 bytes where the
  // version field ends with the sixth.
  const Caso casos[] = {
      {"short header", bom.substr(0, 78), "Erro lendo Header do arquivo."},
      {"short header of an old version", versao5.substr(0, 76), "Erro lendo Header do arquivo."},
      {"no version field", bom.substr(0, 5), "Erro lendo Header do arquivo."},
      {"header of version 6 in 77 bytes", versao6Curta.substr(0, 77), "Erro lendo Header do arquivo."},
      {"footer not written", bom.substr(0, fim), "Marcadores iniciais e finais estão incorretos."},
      {"header and footer differ", alterado(20, "\x7f", false), "Marcadores iniciais e finais estão incorretos."},
      {"bad first marker", alterado(0, "QWA"), "Marcador do Header do Arquivo está incorreto."},
      {"bad last marker", alterado(75, "XWB"), "Marcador do Header do Arquivo está incorreto."},
      {"other system", alterado(6, "DPQW"), "Backup não é do sistema atual."},
      {"version 9", versao9, "'Arquivo' contém indicador de versão inválido.: 9"},
      {"version 0 in the old form", versao0, "'Arquivo' contém indicador de versão inválido.: 0"},
      {"wrong size", maior, "Tamanho compactado, indicado no Header do arquivo é incorreto."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    EXPECT_EQ(mensagemDe([&] { qwb::validarArquivo(abrir(caso.bytes), "EFQW"); }), caso.mensagem);
  }
}

TEST_F(FormatoQWB, EntryHeaderRoundTripsAndEachFieldIsChecked) {
  qwb::TCabecalhoArquivoQWB c;
  c.codigoGrupo = qwb::GRUPO_CACHE_NFE;
  c.codigoEmpresa = 999;
  c.tamanhoNome = 22;
  c.dataHora = 0x5C654A21;
  c.atributos = 0x21;
  c.compactado = 1;
  c.PosicaoInicial = 200;
  // 271 is 200 plus the 49-byte entry header plus a name of 22 bytes.
  c.PosicaoInicialDados = 271;
  c.TamanhoCompactado = 10;
  c.TamanhoDescompactado = 70000;
  const std::string b = qwb::gravarCabecalhoArquivo(c);
  ASSERT_EQ(b.size(), 49u);
  // In order: the opening asterisk, the group, company 999 as E7 03, name length 22 as 16 00,
  // dataHora, four bytes of atributos and the compactado byte.
  EXPECT_EQ(hex(b.substr(0, 16)), "2A FE 7F E7 03 16 00 21 4A 65 5C 21 00 00 00 01");
  EXPECT_EQ(b[48], '*');
  const qwb::TCabecalhoArquivoQWB lido = qwb::lerCabecalhoArquivo(b);
  EXPECT_EQ(lido.codigoGrupo, c.codigoGrupo);
  EXPECT_EQ(lido.dataHora, c.dataHora);
  EXPECT_EQ(lido.TamanhoDescompactado, 70000);

  struct Caso {
    std::size_t posicao;
    std::string bytes;
    const char* mensagem;
  };
  // Each case replaces one field of the sound header and keeps its length. The explicit string
  // lengths matter for the zero bytes, which would otherwise end the text. E8 03 is company 1000,
  // one past the 999 accepted above, and fields full of FF read as -1. Positions are refused at
  // zero; the sizes are tried with -1.
  const Caso casos[] = {
      {0, "-", "Marcador inicial do cabeçalho de arquivo inválido."},
      {48, "-", "Marcador final do cabeçalho de arquivo inválido."},
      {1, std::string("\xff\xff", 2), "Código de Grupo inválido."},
      {3, std::string("\xe8\x03", 2), "Código de Empresa inválido."},
      {3, std::string("\xff\xff", 2), "Código de Empresa inválido."},
      {5, std::string("\x00\x00", 2), "Tamanho do Nome inválido."},
      {16, std::string(8, '\0'), "PosicaoInicial inválida."},
      {24, std::string(8, '\0'), "PosicaoInicialDados inválida."},
      {32, std::string(8, '\xff'), "TamanhoCompactado inválido."},
      {40, std::string(8, '\xff'), "TamanhoDescompactado inválido."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.mensagem);
    std::string d = b;
    d.replace(caso.posicao, caso.bytes.size(), caso.bytes);
    EXPECT_EQ(mensagemDe([&] { qwb::lerCabecalhoArquivo(d); }), caso.mensagem);
  }
}

}  // namespace

namespace {

// On a file a whole header implies a whole footer; a source whose size is not
// known (a device) reads a header and then no footer.
TEST(FormatoQWBDispositivo, ASourceWithoutSizeHasNoFooter) {
  // /dev/zero delivers as many bytes as are asked for but has no size. Its zeros hold no marker
  // and make version 0, so getting the footer's message shows that the footer is read before those
  // are judged.
  plat::File zeros;
  ASSERT_EQ(zeros.open("/dev/zero", plat::FileAccess::Read, plat::FileShare::DenyNone), plat::OpenStatus::Ok);
  try {
    qwb::validarArquivo(zeros, "EFQW");
    // Reached when nothing was thrown; FAIL records the failure and returns from the test.
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Erro lendo Footer do arquivo.");
  }
}

}  // namespace
