// Key texts, index files, the rebuild and key search.
#include "platform/files/FileNames.h"
#include "qwvcl/recordengine/tests/CursorTestSupport.h"
#include "qwvcl/recordengine/tests/SondaDataSource.h"

using namespace cursorteste;

namespace {

// One field of each kind whose key text has its own rule.
struct TabelaTipos {
  QWTable t{"TBTipos"};
  // Fields are added in order and Loaded closes the definition. The tests look fields up by name
  // through CodCampoTabela, so a new kind can be added anywhere in the list without renumbering
  // anything.
  TabelaTipos() {
    auto& c = t.CamposDef;
    c.Add().setNome("Texto").setTipo(qwTexto).setTamanho(20);
    // The same kind and size as Texto; the exact comparison is the one difference, so the two key
    // texts show what it changes: Exato keeps accents, blanks and hyphens that Texto loses.
    c.Add().setNome("Exato").setTipo(qwTexto).setTamanho(20).setComparacaoExata(true);
    c.Add().setNome("Long").setTipo(qwCodigoLong);
    c.Add().setNome("Cod").setTipo(qwCodigo);
    c.Add().setNome("Ch").setTipo(qwCodigoChar);
    c.Add().setNome("Valor").setTipo(qwValor);
    c.Add().setNome("Down").setTipo(qwValorDown);
    c.Add().setNome("Data").setTipo(qwData);
    c.Add().setNome("UF").setTipo(qwUF);
    c.Add().setNome("CNPJ").setTipo(qwCNPJ);
    // The first entry names the kind of control; after it come pairs of stored code and label. The
    // codes need not be consecutive: here 0 is Normal and 2 is Coligada, and 1 belongs to no
    // option.
    c.Add().setNome("Opcao").setTipo(qwCaractere).setOpcoes({"Combo", "0", "Normal", "2", "Coligada"});
    c.Add().setNome("Memo").setTipo(qwHiperTexto);
    c.Add().setNome("Tel").setTipo(qwTelefone);
    c.Add().setNome("Mista").setTipo(qwInscricaoMista);
    c.Add().setNome("IE").setTipo(qwInscricaoEstadual);
    t.setArquivo("TIPOS");
    t.Loaded();
  }
};

// A record image of a table as another program would have written it: the
// marks at both ends, the values at their fields' offsets.
struct Imagem {
  QWTable& t;
  std::vector<uint8_t> r;
  // The image starts as zeros, so a field no test writes reads as zero or as an empty text.
  explicit Imagem(QWTable& tabela) : t(tabela), r(static_cast<std::size_t>(tabela.getTamanhoRegistro()), 0) {
    r.front() = r.back() = '*';
  }
  // The address is worked out from this image's own bytes at each call. That lets an Imagem be
  // copied and changed without touching the one it came from; both still refer to the same table.
  uint8_t* em(const char* campo) { return r.data() + t.CamposDef[t.CodCampoTabela(campo)].Offset; }
  template <typename T>
  void por(const char* campo, T valor) {
    // The width written is that of T, not of the field, so callers name the type the field stores:
    // int32_t for Long, uint16_t for Cod, uint8_t for Ch and Opcao, double for Valor, float for
    // Down.
    plat::writeLE(em(campo), valor);
  }
  void porTexto(const char* campo, const std::string& utf8) {
    // Records hold one byte per character: the c with cedilla, two bytes in the UTF-8 source,
    // becomes one here. Offsets and key widths count these bytes.
    std::string b = plat::cp1252::fromUtf8(utf8);
    // The copy takes its length from the text and adds no terminator, so the text must fit its
    // field. Bytes after it keep what they had, zeros in a fresh image.
    std::memcpy(em(campo), b.data(), b.size());
  }
};

// Key texts have a fixed width for their kind, and the expected values below spell out the padding
// with this.
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

}  // namespace

// Stores known values, reads them back through a data source and compares the key text of each
// field. The widths matter as much as the content: keys are compared as text, so numbers need
// their leading zeros to sort by value.
TEST_F(CursorTeste, KeyTextsOfTheRecord) {
  TabelaTipos tt;
  QWTable& t = tt.t;
  // Three records: one value of each kind, then the same with an option
  // code no option has, then with a text followed by zeros.
  Imagem valores(t);
  valores.porTexto("Texto", "A\u00e7\u00e3o 12-B");
  valores.porTexto("Exato", "S\u00e3o Jos\u00e9-SP");
  valores.por<int32_t>("Long", -5);
  valores.por<uint16_t>("Cod", 0xFFFF);
  valores.por<uint8_t>("Ch", 7);
  valores.por<double>("Valor", 12.5);
  valores.por<float>("Down", -0.5f);
  valores.por<int32_t>("Data", 20240105);
  valores.porTexto("UF", "sp");
  valores.porTexto("CNPJ", "12345678000195");
  valores.por<uint8_t>("Opcao", 2);
  valores.por<int32_t>("Memo", 3);
  // The second record differs from the first in Opcao alone, holding a 9 that is in no option
  // pair.
  Imagem semOpcao = valores;
  semOpcao.por<uint8_t>("Opcao", 9);
  Imagem comZeros = semOpcao;
  // The two zeros are added as characters because a literal holding them would be cut at the first
  // one when turned into a std::string. The new text is longer than the one it replaces, so
  // nothing of that one remains.
  comZeros.porTexto("Texto", std::string("S\u00e3o Jos\u00e9-SP") + '\0' + '\0');
  comZeros.por<int32_t>("Long", 123);
  std::vector<uint8_t> tudo = valores.r;
  tudo.insert(tudo.end(), semOpcao.r.begin(), semOpcao.r.end());
  tudo.insert(tudo.end(), comZeros.r.begin(), comZeros.r.end());
  // Three images of equal size end to end form a whole data file; a record's number is its place
  // in it, counted from zero.
  gravarBytes(arquivo("TIPOS.QD"), tudo);

  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.Open(true);
  ds.First();
  // Builds the key from the record the cursor has read, into an empty string, so the result is
  // that one field's key. Moving the cursor changes what the later calls return.
  auto chave = [&](const char* campo) {
    std::string k;
    ChavesTabela(&t).anexarChaveBD(t.CodCampoTabela(campo), ds.BufferRegistro(), k);
    return k;
  };
  // The accents go, letters become capitals, and the blank and the hyphen are dropped: seven
  // characters remain and thirteen blanks fill the field's size of 20.
  EXPECT_EQ(chave("Texto"), "ACAO12B" + blanks(13));
  // With exact comparison only the case changes. The eleven characters keep accents, blank and
  // hyphen, and nine blanks complete the 20.
  EXPECT_EQ(chave("Exato"), plat::cp1252::fromUtf8("S\u00c3O JOS\u00c9-SP") + blanks(9));
  // The sign stands next to the digits, after the filling zeros, within a width of 11.
  EXPECT_EQ(chave("Long"), "000000000-5");
  // All sixteen bits set read as 65535, not as -1: this kind is unsigned.
  EXPECT_EQ(chave("Cod"), "065535");
  EXPECT_EQ(chave("Ch"), "07");
  // Thirteen characters, a comma and six decimals make 20. The decimal mark is a comma, the same
  // one the search text uses.
  EXPECT_EQ(chave("Valor"), "0000000000012,500000");
  EXPECT_EQ(chave("Down"), "00000000000-0,500000");
  // Dates are stored as year, month, day in one number, so 20240105 padded to 11 sorts in calendar
  // order.
  EXPECT_EQ(chave("Data"), "00020240105");
  EXPECT_EQ(chave("UF"), "SP   ");
  EXPECT_EQ(chave("CNPJ"), "12345678000195" + blanks(6));
  EXPECT_EQ(chave("Opcao"), "002");
  // A memo field gives no key text at all, not even blanks.
  EXPECT_EQ(chave("Memo"), "");
  ds.Next();
  EXPECT_EQ(chave("Opcao"), "000");  // no option has it: the first option's code
  ds.Next();
  // Confirms that the two steps reached the third record before its keys are compared.
  EXPECT_EQ(ds.PosReg(), 2);
  // The zeros stored after the text do not reach the key: nine characters are followed by eleven
  // blanks.
  EXPECT_EQ(chave("Texto"), "SAOJOSESP" + blanks(11));
  EXPECT_EQ(chave("Long"), "00000000123");
}

// A typed text must become exactly the key the record's own value gives, or a search would miss
// it. Several expected values here are the same strings as in the record test.
TEST_F(CursorTeste, SearchKeysAndTheirChecks) {
  TabelaTipos tt;
  QWTable& t = tt.t;
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  SondaDataSource::OpenInterno(ds);
  // The typed text is converted to the records' code page first. The leading 0 picks the part of
  // the text to use when several are joined by semicolons.
  auto busca = [&](const char* campo, const std::string& texto) {
    return ChavesTabela(&t).formatarChaveBuscaBD(0, t.CodCampoTabela(campo), plat::cp1252::fromUtf8(texto));
  };
  EXPECT_EQ(busca("Data", "05012024"), "00020240105");
  // Seven digits are taken as a day without its leading zero: 5012024 is read as 05012024 and
  // gives the same key.
  EXPECT_EQ(busca("Data", "5012024"), "00020240105");
  EXPECT_EQ(busca("Long", "-5"), "000000000-5");
  // An empty text is accepted for a number and stands for zero.
  EXPECT_EQ(busca("Cod", ""), "000000");
  EXPECT_EQ(busca("Texto", "a\u00e7\u00e3o 12-b"), "ACAO12B" + blanks(13));
  EXPECT_EQ(busca("Valor", "12,5"), "0000000000012,500000");
  EXPECT_EQ(busca("Memo", "qualquer"), "");
  // Part 1 is the second one, counted from zero: of "x;05012024" the date is used, and the x, no
  // valid date, raises no error.
  EXPECT_EQ(ChavesTabela(&t).formatarChaveBuscaBD(1, t.CodCampoTabela("Data"), "x;05012024"), "00020240105");
  // This text has both a wrong character and too many characters; the message is the one about
  // characters, so that check comes first.
  EXPECT_EQ(erroDe([&] { busca("Data", "05/01/2024"); }),
            "'05/01/2024' cont\u00e9m caractere(s) inv\u00e1lido(s) para 'Tipo' de campo informado:'Data'");
  // Nine digits pass the character check and fail on length, which has its own message.
  EXPECT_EQ(erroDe([&] { busca("Data", "050120241"); }),
            "'050120241' t\u00eam tamanho de entrada inv\u00e1lido para 'Tipo' de campo informado:'Data'");
  // 65536 is one more than sixteen bits hold, so it is refused instead of wrapping round to 0.
  EXPECT_NE(erroDe([&] { busca("Cod", "65536"); }), "");
}

// ValidaTamanho answers -1 for too short, 0 for a fit and 1 for too long. ValidaDigitos looks at
// the characters alone and needs no table.
TEST_F(CursorTeste, LengthAndCharacterRulesOfTypedValues) {
  TabelaTipos tt;
  QWTable& t = tt.t;
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  struct Caso {
    const char* campo;
    const char* valor;
    int tamanho;
  };
  // For the small numeric kinds the value decides, not the digit count: 65535 and 65536 have five
  // digits each and give 0 and 1. A text field of size 20 takes 19 characters. Seven digits are
  // not enough for a date by themselves: 0501202 is too short although 5012024 is a valid search
  // text.
  for (const Caso& c : std::vector<Caso>{{"Mista", "1234567890123", 1},
                                         {"Mista", "1234567890", -1},
                                         {"Mista", "12345678901", 0},
                                         {"Tel", "123456789", -1},
                                         {"Tel", "1234567890", 0},
                                         {"Tel", "1234567890123", 1},
                                         {"Cod", "65536", 1},
                                         {"Cod", "65535", 0},
                                         {"Ch", "256", 1},
                                         {"Data", "0501202", -1},
                                         {"Texto", "1234567890123456789", 0},
                                         {"Texto", "12345678901234567890", 1},
                                         {"UF", "SP", 0}}) {
    // Names the field and value in a failure, since all the cases share one assertion.
    SCOPED_TRACE(std::string(c.campo) + " " + c.valor);
    int campo = t.CodCampoTabela(c.campo);
    EXPECT_EQ(ChavesTabela(&t).ValidaTamanho(c.valor, t.CamposDef[campo].getTipo(), campo), c.tamanho);
  }
  // The letter P is accepted at the front of this kind of number and refused further in.
  EXPECT_TRUE(ChavesTabela::ValidaDigitos("P123", qwInscricaoEstadual));
  EXPECT_FALSE(ChavesTabela::ValidaDigitos("1P23", qwInscricaoEstadual));
  // Letters may stand among the first twelve characters, while the last two must be digits: the
  // text ending in 35 passes, the one ending in 3A does not.
  EXPECT_TRUE(ChavesTabela::ValidaDigitos("12ABC34501DE35", qwCNPJ));
  EXPECT_FALSE(ChavesTabela::ValidaDigitos("1234567890123A", qwCNPJ));
  // A decimal value takes a sign and a comma. Of the two code kinds below, the sign is accepted
  // for the long one only.
  EXPECT_TRUE(ChavesTabela::ValidaDigitos("-1,5", qwValor));
  EXPECT_FALSE(ChavesTabela::ValidaDigitos("-15", qwCodigo));
  EXPECT_TRUE(ChavesTabela::ValidaDigitos("-15", qwCodigoLong));
  EXPECT_TRUE(ChavesTabela::ValidaDigitos("qualquer coisa", qwTexto));
}

// The first open builds the index files and the deleted list; a second data source then uses them
// as they are, until one of them is removed.
TEST_F(CursorTeste, MissingIndexFileCausesExactlyOneRebuild) {
  QWTable t("TBPessoa");
  montarTabela(t);
  gravarPessoas(arquivo("PESSOA.QD"), {{"CARLA", 1}, {"ANA", 2}, {"CARLA", 3}, {"BETO", 4, 0, 0, true}, {"ANA", 5}});
  {
    // The block destroys this data source before the next one opens, so the second open relies on
    // the files alone.
    QWDataSource ds("DS");
    ds.SetTabela(&t);
    ds.SetIndiceNome("Nome");
    ds.Open(true);
    EXPECT_EQ(ds.Reindexacoes(), 1);
    // Byte order of the keys; equal keys in descending record order.
    EXPECT_EQ(lerBytes(arquivo("PESSOA.Q01")), inteiros({4, 1, 2, 0}));
    EXPECT_EQ(SondaDataSource::RegistrosAtivos(ds), (std::vector<int32_t>{4, 1, 2, 0}));
    // Entries are six bytes: an asterisk, a little-endian record number, an asterisk. The first is
    // a header holding -1, and the second names record 3, the deleted BETO.
    EXPECT_EQ(lerBytes(arquivo("PESSOA.QE")),
              (std::vector<uint8_t>{0x2A, 0xFF, 0xFF, 0xFF, 0xFF, 0x2A, 0x2A, 3, 0, 0, 0, 0x2A}));
  }
  QWDataSource outro("DS2");
  outro.SetTabela(&t);
  outro.Open(true);
  EXPECT_EQ(outro.Reindexacoes(), 0);
  std::filesystem::remove(arquivo("PESSOA.Q02"));
  // The data file has not changed since the last open, so the view is marked for reloading; that
  // load is what meets the missing index file.
  outro.forcarAtualizacaoRegistros();
  outro.Open(true);
  EXPECT_EQ(outro.Reindexacoes(), 1);
}

// Insertion and rebuild order equal keys differently. A rebuild would give 4 3 2 1 0 for these
// five records, inserting them one by one gives 2 4 3 1 0. Both are valid indexes, so nothing may
// rely on one order among equal keys.
TEST_F(CursorTeste, EqualKeysInsertedInSequenceFollowTheProbeRule) {
  QWTable t("TBPessoa");
  montarTabela(t);
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  // Just Nome receives a value below; the remaining fields stay as Insert leaves them, and field
  // validation is off for the Post.
  ds.SetValidarCampos(false);
  ds.Open(false);
  auto incluir = [&](const char* nome) {
    ds.Insert();
    ds.SV("Nome", nome);
    ds.Post();
  };
  // The traced positions fit a probe at the middle rounded down. With entries 0 to 2 the probe is
  // 1, so record 3 lands second; with entries 0 to 3 it is again 1, so record 4 lands second too.
  for (int r = 0; r < 5; ++r) incluir("IGUAL");
  // [0] -> [1 0] -> [2 1 0] -> [2 3 1 0] -> [2 4 3 1 0]: the new record goes
  // before the equal key the probe meets.
  EXPECT_EQ(lerBytes(arquivo("PESSOA.Q01")), inteiros({2, 4, 3, 1, 0}));
  EXPECT_EQ(lerBytes(arquivo("PESSOA.Q02")), inteiros({2, 4, 3, 1, 0}));
  // ALFA sorts below the equal keys, so record 5 goes to the front and the order of the others
  // stays as it was.
  incluir("ALFA");
  EXPECT_EQ(lerBytes(arquivo("PESSOA.Q01")), inteiros({5, 2, 4, 3, 1, 0}));
  ds.SetIndiceNome("Nome");
  ds.First();
  EXPECT_EQ(ds.PosReg(), 5);
  EXPECT_EQ(ds.CountReg(), 6);
}

// The dates on either side of the one wanted make a near miss visible: records 0 and 2 would be
// the neighbours.
TEST_F(CursorTeste, DateTypedWithSevenDigitsFindsTheSameRecordAsWithEight) {
  QWTable t("TBPessoa");
  montarTabela(t);
  gravarPessoas(arquivo("PESSOA.QD"), {{"A", 1, 20231231}, {"B", 2, 20240105}, {"C", 3, 20240210}});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.Open(true);
  ASSERT_TRUE(ds.BuscaKeyBD("Data", "05012024", true, false));
  EXPECT_EQ(ds.PosReg(), 1);
  // Moves off the found record, so the second search has to do the positioning itself.
  ds.First();
  ASSERT_TRUE(ds.BuscaKeyBD("Data", "5012024", true, false));
  EXPECT_EQ(ds.PosReg(), 1);
  EXPECT_EQ(ds.RegistroEncontrado(), 1);
}

// In name order the live records are 3, 1, 2, 0: the two ANA keys are equal whatever their case,
// and the later record comes first.
TEST_F(CursorTeste, KeySearchByIndexAndByKeyField) {
  QWTable t("TBPessoa");
  montarTabela(t);
  gravarPessoas(arquivo("PESSOA.QD"), {{"CARLA", 1}, {"Ana", 2}, {"BETO", 3}, {"ANA", 4}, {"DORA", 5, 0, 0, true}});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.SetIndiceNome("Nome");
  ds.Open(true);
  ds.Last();
  // Last puts the cursor on CARLA, record 0, far from the record the next search finds.
  const int32_t antes = ds.PosReg();
  // Without positioning the cursor stays where it was.
  EXPECT_TRUE(ds.BuscaKeyBD("Nome", "ana", false, false));
  EXPECT_EQ(ds.PosReg(), antes);
  EXPECT_EQ(ds.RegistroEncontrado(), 3);  // the first of the equal keys in index order
  EXPECT_TRUE(ds.BuscaKeyBD("Nome", "Beto", true, false));
  EXPECT_EQ(ds.PosReg(), 2);
  EXPECT_FALSE(ds.BuscaKeyBD("Nome", "ZECA", true, false));
  EXPECT_FALSE(ds.BuscaKeyBD("Nome", "DORA", true, false));  // deleted
  // The record number passed is left out of the search. Record 2 is the only BETO, so nothing else
  // is found; ANA is found because records 1 and 3 hold it.
  EXPECT_FALSE(ds.BuscaKeyBDEdit("Nome", "BETO", false, 2, false));
  EXPECT_TRUE(ds.BuscaKeyBDEdit("Nome", "ANA", false, 2, false));
  // An empty index name searches the key field: code 3 belongs to record 2, since codes here are
  // one more than the record number.
  EXPECT_TRUE(ds.BuscaKeyBD("", "3", true, false));
  EXPECT_EQ(ds.PosReg(), 2);
  EXPECT_FALSE(ds.BuscaKeyBD("", "9", true, false));
  // The nearest search through a named index lands on the first name at or
  // after the text (BuscaProximaTest.cpp has the rest).
  ds.First();
  // False says that no name equals the text, and yet the cursor moves: B is followed by BETO,
  // record 2.
  EXPECT_FALSE(ds.BuscaProxBD("Nome", "B", false));
  EXPECT_EQ(ds.PosReg(), 2);
  EXPECT_EQ(erroDe([&] { ds.BuscaKeyBD("Nada", "1", true, false); }),
            "Erro on BuscaKeyBD. QWErroFinalIndice 'Nada' n\u00e3o encontrado em 'TBPessoa'.");
  // Only the start is compared: it shows that the refused text itself follows the prefix naming
  // the method.
  EXPECT_EQ(erroDe([&] { ds.BuscaKeyBD("Data", "1/1", true, false); }).substr(0, 22), "Erro on BuscaKeyBD. '1");
}

// An index that still lists a deleted record is rebuilt at the open; either
// way no search finds the record, over the view or the whole table.
TEST_F(CursorTeste, KeySearchPassesOverADeletedRecordItsIndexStillLists) {
  QWTable t("TBPessoa");
  montarTabela(t);
  gravarPessoas(arquivo("PESSOA.QD"), {{"ANA", 1}, {"DORA", 2, 0, 0, true}});
  // Both index files list the deleted record 1, so neither agrees with the records' flags.
  gravarBytes(arquivo("PESSOA.Q01"), inteiros({0, 1}));
  gravarBytes(arquivo("PESSOA.Q02"), inteiros({0, 1}));
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.Open(true);
  ds.First();
  // The last argument chooses between the view and the whole table. A failed search leaves the
  // cursor on record 0 even though positioning was asked for.
  for (bool foraDaVista : {false, true}) {
    EXPECT_FALSE(ds.BuscaKeyBD("Nome", "DORA", true, foraDaVista));
    EXPECT_EQ(ds.PosReg(), 0);
  }
}

TEST_F(CursorTeste, RangeCutsTheViewToAKeySpan) {
  QWTable t("TBPessoa");
  montarTabela(t);
  // In name order these are ANA 2, BETO 3, BRUNO 1 and CARLA 0, so a range starting at B leaves
  // out the first.
  gravarPessoas(arquivo("PESSOA.QD"), {{"CARLA", 1}, {"BRUNO", 2}, {"ANA", 3}, {"BETO", 4}});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.SetIndiceNome("Nome");
  ds.SetRangeIndice("Nome");
  ds.SetRangeStart("B");
  ds.SetRangeEnd("C");
  ds.SetRange(true);
  ds.Open(true);
  // A key shorter than the ones it should cover leaves them out: "CARLA" is
  // above "C" padded with blanks.
  EXPECT_EQ(SondaDataSource::RegistrosAtivos(ds), (std::vector<int32_t>{3, 1}));
  // A span that holds no name gives an empty view, not an error.
  ds.SetRangeStart("X");
  ds.SetRangeEnd("Z");
  ds.forcarAtualizacaoRegistros();
  ds.Open(true);
  EXPECT_TRUE(SondaDataSource::RegistrosAtivos(ds).empty());
  // The reversed limits are accepted by the setters, which cannot know whether the other end is
  // still to be set; the open is what refuses them.
  ds.SetRangeStart("C");
  ds.SetRangeEnd("B");
  ds.forcarAtualizacaoRegistros();
  EXPECT_EQ(erroDe([&] { ds.Open(true); }), "QWErroFinalRange Inv\u00e1lido em  'DS'");
}

// Loaded accepts the 21 definitions; the limit is enforced when the indexes are to be built.
TEST_F(CursorTeste, TwentyOneIndexesAreRefused) {
  QWTable t("TBMuitos");
  t.CamposDef.Add().setNome("A").setTipo(qwCodigo);
  t.setArquivo("MUITOS");
  for (int i = 0; i < 21; ++i) t.IndicesDef.Add().setNome("I" + std::to_string(i)).setCampos("A");
  t.Loaded();
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  EXPECT_EQ(erroDe([&] { ds.ReindexaBD(false, false); }),
            "QWErroFinalExcedeu quantidade de \u00edndices permitidos: 'TBMuitos'");
}

TEST_F(CursorTeste, ReindexUnderExclusiveUseAndAConfirmationThatIsNotGiven) {
  QWTable t("TBPessoa");
  montarTabela(t);
  gravarPessoas(arquivo("PESSOA.QD"), {{"B", 1}, {"A", 2}});
  // The user number is global state that outlives the test, so it is put back to zero at the end.
  vg.NumeroUsuario = 5;
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.ReindexaBD(true, true);  // nobody can answer: No, nothing rebuilt
  EXPECT_FALSE(plat::fileExists(arquivo("PESSOA.Q01")));
  // The first argument asks for confirmation and the second for exclusive use; without the
  // question the rebuild goes ahead.
  ds.ReindexaBD(false, true);
  EXPECT_EQ(lerBytes(arquivo("PESSOA.Q01")), inteiros({1, 0}));
  // The table's own permission is checked as well, and the message shows its title, Pessoas, not
  // its name.
  t.PermiteAlteracao = false;
  EXPECT_EQ(erroDe([&] { ds.ReindexaBD(false, false); }),
            "Configura\u00e7\u00e3o de acesso n\u00e3o permite altera\u00e7\u00e3o em 'Pessoas'");
  vg.NumeroUsuario = 0;
}

// Both users are played by one process, by changing the user number before each request.
TEST_F(CursorTeste, ReindexRefusedWhileAnotherUserWorksInTheFolder) {
  QWTable t("TBPessoa");
  montarTabela(t);
  gravarPessoas(arquivo("PESSOA.QD"), {{"B", 1}, {"A", 2}});
  vg.NumeroUsuario = 6;
  // The returned number identifies this hold on the folder and is needed to release it; -1 means
  // that it was not granted.
  int outro = vg.RequerExclusividade(tdsSecundario, true, false);
  ASSERT_NE(outro, -1);
  vg.NumeroUsuario = 5;
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  EXPECT_EQ(erroDe([&] { ds.ReindexaBD(false, true); }), "Arquivo n\u00e3o pode ser aberto com Exclusividade");
  // The refusal comes before any index file is written, so the folder is left as it was.
  EXPECT_FALSE(plat::fileExists(arquivo("PESSOA.Q01")));
  vg.LimpaExclusividade(outro);
  ds.ReindexaBD(false, true);
  EXPECT_TRUE(plat::fileExists(arquivo("PESSOA.Q01")));
  vg.NumeroUsuario = 0;
}

TEST_F(CursorTeste, SearchOnAClosedDataSourceLeavesItReadyToWalk) {
  QWTable t("TBPessoa");
  montarTabela(t);
  gravarPessoas(arquivo("PESSOA.QD"), {{"CARLA", 1}, {"ANA", 2}, {"BETO", 3}});
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.SetIndiceNome("Nome");
  // The data source has not been opened: the search opens the table, builds the missing indexes
  // and positions the cursor by itself.
  ASSERT_TRUE(ds.BuscaKeyBD("Nome", "BETO", true, false));
  EXPECT_TRUE(livreParaGravar(arquivo("PESSOA.QD")));
  EXPECT_EQ(ds.PosReg(), 2);
  // The step goes on from the found record in name order, from BETO to CARLA, which is record 0.
  ds.Next();
  EXPECT_EQ(ds.PosReg(), 0);
  // One rebuild serves both the search and the step after it; a second would mean that the step
  // had loaded the table from nothing.
  EXPECT_EQ(ds.Reindexacoes(), 1);
}

TEST_F(CursorTeste, RangeSettersCheckTheIndexAndRebuildTheView) {
  QWTable t("TBPessoa");
  montarTabela(t);
  gravarPessoas(arquivo("PESSOA.QD"), {{"CARLA", 1}, {"BRUNO", 2}, {"ANA", 3}, {"BETO", 4}});
  QWDataSource ds("DS", "Form1");
  ds.SetTabela(&t);
  ds.SetIndiceNome("Nome");
  ds.SetRangeIndice("Nome");
  // Index names are matched with their case. The refused name does not replace the one in use.
  EXPECT_EQ(erroDe([&] { ds.SetRangeIndice("nome"); }),
            "QWErroFinalRangeIndice='nome' n\u00e3o encontrado em  'DS' : 'Form1'");
  EXPECT_EQ(ds.getRangeIndice(), "Nome");
  ds.SetRangeStart("B");
  // BZ pads to a key above BRUNO and below CARLA, so the span takes in both names starting with B.
  ds.SetRangeEnd("BZ");
  ds.SetRange(true);
  ds.Open(true);
  EXPECT_EQ(SondaDataSource::RegistrosAtivos(ds), (std::vector<int32_t>{3, 1}));
  ds.SetRange(false);
  ds.Open(true);
  EXPECT_EQ(SondaDataSource::RegistrosAtivos(ds).size(), 4u);
  // The empty name is accepted and clears the index, unlike a name the table does not have.
  ds.SetRangeIndice("");
  EXPECT_EQ(ds.getRangeIndice(), "");
}
