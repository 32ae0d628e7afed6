// The write path: insert, edit, post, delete and cancel with their files, the
// checks of a post, record locks between programs and the settings store.
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <future>
#include <set>

#include "platform/base/UiHooks.h"
#include "platform/files/FileNames.h"
#include "platform/testing/HelperProcess.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/tests/CursorTestSupport.h"
#include "qwvcl/recordengine/tests/EdicaoTabela.h"
#include "qwvcl/recordengine/tests/ReconstrucaoTeste.h"

using cursorteste::erroDe;
using cursorteste::lerBytes;

namespace {

class Edicao : public cursorteste::CursorTeste {
 protected:
  void SetUp() override {
    CursorTeste::SetUp();
    edicaoteste::montarCliente(tabela, comMemos);
    ds.SetTabela(&tabela);
  }

  void incluir(const std::string& nome, int numero, const std::string& obs = {}) {
    ds.Insert();
    ds.SV("Nome", nome);
    ds.SV("Numero", numero);
    if (!obs.empty()) ds.SV("Obs", obs);
    ds.Post();
  }

  // Whether each index file holds what a full rebuild writes.
  void esperarIndicesReconstruidos() {
    ds.Close();
    edicaoteste::esperarIndicesComoReconstrucao(dir.pathWithSlash(), comMemos);
  }

  // The data source set as a registration form of user 7 edits, in
  // controls mode or not.
  void comoCadastroDoUsuario7(bool controles) {
    vg.DiretorioPrincipal = dir.pathWithSlash();
    vg.NumeroUsuario = 7;
    vg.NomeUsuario = "MARIA";
    ds.SetControles(controles);
    ds.SetClasseDono("TCadPad1");
  }
  // Only the records of Numero 1 to 2 in the view.
  void vistaDosNumeros1e2() {
    ds.SetRangeIndice("Numero");
    ds.SetRangeStart("1");
    ds.SetRangeEnd("2");
    ds.SetRange(true);
  }
  // Record "ANA" stored, then the data source closed and set as a
  // registration form of user 7 edits: in controls mode.
  void comUmRegistroEmModoControles() {
    ds.Open(false);
    incluir("ANA", 1);
    ds.Close();
    comoCadastroDoUsuario7(true);
  }
  // The entries of the edit registry.
  long linhasRegistroEdicao() {
    const auto b = lerBytes(arquivo("QWDB.QDB"));
    return std::count(b.begin(), b.end(), '\n');
  }
  void TearDown() override {
    vg.NumeroUsuario = 0;
    vg.NomeUsuario.clear();
    CursorTeste::TearDown();
  }

  bool comMemos = true;
  QWTable tabela{"TBCliente"};
  QWDataSource ds{"DSCliente"};
};

std::vector<uint8_t> bytesRegistro(const std::vector<uint8_t>& arquivo, int n) {
  return {arquivo.begin() + n * 40, arquivo.begin() + (n + 1) * 40};
}

TEST_F(Edicao, FirstInsertWritesRecordMemoEntriesAndIndexes) {
  ds.Open(false);
  ds.Insert();
  ds.SV("Nome", "ANA");
  ds.SV("Numero", 5);
  ds.SV("Obs", "abc");
  ds.SV("Nota", "");
  ds.Post();
  EXPECT_EQ(lerBytes(arquivo("CLIENTE.QM")),
            (std::vector<uint8_t>{0x23, 0x23, 0x00, 0x23, 0x61, 0x62, 0x63, 0x23, 0x00, 0x23, 0x23, 0x00}));
  std::vector<uint8_t> esperado(40, 0);
  esperado[0] = esperado[39] = '*';
  std::memcpy(esperado.data() + 2, "ANA", 3);
  esperado[23] = 5;  // Numero
  esperado[27] = 1;  // Codigo: record 0 + 1
  esperado[31] = 3;  // Obs at offset 3
  esperado[35] = 9;  // Nota at offset 9
  EXPECT_EQ(lerBytes(arquivo("CLIENTE.QD")), esperado);
  EXPECT_EQ(ds.estado(), qwBrowse);
  EXPECT_EQ(ds.GV("Obs").texto(), "abc");
  EXPECT_EQ(ds.GT("Codigo"), "1");
  esperarIndicesReconstruidos();
}

TEST_F(Edicao, AnotherRowReadWhileEditingIsPutBackAndThePostWritesTheEditedRecord) {
  ds.Open(false);
  incluir("ANA", 1, "nota A");
  incluir("BIA", 2, "nota B");
  incluir("CAIO", 3, "nota C");
  ds.First();
  ds.Next();
  ds.SetCongelarEmEdicao(true);
  ds.Edit();
  ds.SV("Nome", "BETA");
  ds.SV("Obs", "nova B");
  const QWDataSource::LeituraGuardada guardada = ds.GuardarLeitura();
  // A grid paints the third row meanwhile.
  ds.SetCongelarEmEdicao(false);
  ds.SetLeituraSilenciosa(true);
  ds.SetDesenhandoOutraLinha(true);
  ds.SetPosicaoAtual(2);
  ds.Refresh(false);
  EXPECT_EQ(ds.GT("Nome"), "CAIO");
  EXPECT_EQ(ds.GT("Obs"), "nota C");  // from the memo file, not the edited texts
  ds.SetDesenhandoOutraLinha(false);
  ds.SetLeituraSilenciosa(false);
  ds.SetCongelarEmEdicao(true);
  ds.RestaurarLeitura(guardada);
  EXPECT_EQ(ds.PosicaoAtual(), 1);
  EXPECT_EQ(ds.GT("Nome"), "BETA");
  EXPECT_EQ(ds.GT("Obs"), "nova B");
  ds.Post();
  std::vector<std::string> nomes;
  for (ds.First(); !nomes.empty() ? !ds.Eof() : true; ds.Next()) {
    nomes.push_back(ds.GT("Nome") + "/" + ds.GT("Obs"));
    if (nomes.size() == 3) break;
  }
  EXPECT_EQ(nomes, (std::vector<std::string>{"ANA/nota A", "BETA/nova B", "CAIO/nota C"}));
}

TEST_F(Edicao, EditsKeepIndexesEqualToARebuildAndAppendOnlyChangedMemos) {
  ds.Open(false);
  for (auto [nome, numero] :
       std::vector<std::pair<std::string, int>>{{"MARIA", 30}, {"ANA", 10}, {"JO\u00c3O", 20}, {"BIA", 40}})
    incluir(nome, numero, "nota de " + nome);
  const auto memoAntes = lerBytes(arquivo("CLIENTE.QM"));
  ASSERT_TRUE(ds.BuscaKeyBD("Nome", "ANA", true, false));
  ds.Edit();
  ds.SV("Nome", "ZECA");
  ds.SV("Obs", "nota de ANA  \r\n");  // the same text with trailing blanks
  ds.Post();
  EXPECT_EQ(lerBytes(arquivo("CLIENTE.QM")), memoAntes);
  ASSERT_TRUE(ds.BuscaKeyBD("Nome", "ZECA", true, false));
  EXPECT_EQ(ds.GV("Codigo").inteiro(), 2) << "an edit keeps the number it got when inserted";
  ds.Edit();
  ds.SV("Obs", "outra");
  ds.Post();
  EXPECT_GT(lerBytes(arquivo("CLIENTE.QM")).size(), memoAntes.size());
  EXPECT_EQ(ds.GV("Obs").texto(), "outra");
  EXPECT_EQ(ds.GV("Nota").texto(), "");
  esperarIndicesReconstruidos();
  ds.SetIndiceNome("Nome");
  ds.First();
  std::vector<std::string> nomes;
  for (int i = 0; i < 4; ++i, ds.Next()) nomes.push_back(ds.GV("Nome").texto());
  EXPECT_EQ(nomes, (std::vector<std::string>{"BIA", "JO\u00c3O", "MARIA", "ZECA"}));
}

TEST_F(Edicao, DeletedRecordKeepsNothingAndLeavesEveryIndex) {
  ds.Open(false);
  incluir("ANA", 1, "texto");
  incluir("BIA", 2, "outro");
  ds.First();
  ASSERT_EQ(ds.GV("Nome").texto(), "ANA");
  EXPECT_TRUE(ds.Delete(false));
  std::vector<uint8_t> esperado(40, 0);
  esperado[0] = esperado[39] = '*';
  esperado[1] = 1;
  std::fill(esperado.begin() + 31, esperado.begin() + 39, 0xFF);
  EXPECT_EQ(bytesRegistro(lerBytes(arquivo("CLIENTE.QD")), 0), esperado);
  EXPECT_EQ(lerBytes(arquivo("CLIENTE.QE")),
            (std::vector<uint8_t>{'*', 0xFF, 0xFF, 0xFF, 0xFF, '*', '*', 0, 0, 0, 0, '*'}));
  EXPECT_EQ(lerBytes(arquivo("CLIENTE.Q01")), cursorteste::inteiros({1}));
  EXPECT_EQ(ds.CountReg(), 1);
  EXPECT_EQ(ds.GV("Nome").texto(), "BIA");
  esperarIndicesReconstruidos();
}

TEST_F(Edicao, DuplicateUniqueKeyIsRefusedAndTheHolderMayBeEdited) {
  ds.Open(false);
  incluir("ANA", 1);
  ds.Insert();
  EXPECT_EQ(erroDe([&] { ds.SV("Nome", "ANA"); }),
            "Erro no SV - Tabela: TBCliente - Campo Chave 'Nome' j\u00e1 existe");
  // A value let through unchecked is caught when posting.
  ds.SetValidarCampos(false);
  ds.SV("Nome", "ANA");
  ds.SV("Numero", 2);
  ds.SetValidarCampos(true);
  EXPECT_NE(erroDe([&] { ds.Post(); }).find("Campo Chave 'Nome' j\u00e1 existe."), std::string::npos);
  EXPECT_EQ(ds.estado(), qwInsert);
  ds.Cancel();
  EXPECT_EQ(ds.CountRegTotal(), 1);
  ds.First();
  ds.Edit();
  ds.SV("Nome", "ANA");
  ds.Post();
  EXPECT_EQ(ds.CountRegTotal(), 1);
}

TEST_F(Edicao, StoresFollowTheFieldTypes) {
  QWTable t("TBTipos");
  t.CamposDef.Add().setNome("Texto").setTipo(qwTexto).setTamanho(3).setRequerido(false);
  t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigo).setRequerido(false);
  t.CamposDef.Add().setNome("Valor").setTipo(qwValor).setDecimais(2).setRequerido(false);
  t.CamposDef.Add().setNome("Data").setTipo(qwData).setRequerido(false);
  t.CamposDef.Add().setNome("Car").setTipo(qwCodigoChar).setRequerido(false);
  t.CamposDef.Add()
      .setNome("Tipo")
      .setTipo(qwCaractere)
      .setOpcoes({"Combo", "0", "Normal", "2", "Coligada"})
      .setRequerido(false);
  t.setArquivo("TIPOS");
  t.Loaded();
  QWDataSource d("DSTipos");
  d.SetTabela(&t);
  d.SetValidarCampos(false);
  d.Open(false);
  d.Insert();
  d.SV("Texto", "12AB");
  EXPECT_EQ(d.GV("Texto").texto(), "12A");
  EXPECT_FALSE(erroDe([&] { d.SV("Codigo", "12AB"); }).empty());
  d.SV("Valor", "1,5");
  EXPECT_EQ(d.GV("Valor").real(), 1.5);
  d.SV("Car", true);
  EXPECT_EQ(d.GV("Car").inteiro(), 1);
  d.SV("Data", "");
  EXPECT_EQ(d.GV("Data").inteiro(), 0);
  d.SV("Data", "31122024");
  EXPECT_EQ(d.GV("Data").inteiro(), 20241231);
  EXPECT_EQ(d.GT("Data"), "31/12/2024");
  d.SV("Tipo", "2");
  EXPECT_EQ(d.GV("Tipo").inteiro(), 2);
  EXPECT_EQ(d.GT("Tipo"), "Coligada");
  d.SV("Tipo", "9");
  EXPECT_EQ(d.GV("Tipo").inteiro(), 0);
  EXPECT_EQ(d.GT("Tipo"), "Normal");
  d.SetValidarCampos(true);
  EXPECT_EQ(erroDe([&] { d.SV("Data", "32012024"); }),
            "Erro no SV - Tabela: TBTipos - '32012024' n\u00e3o \u00e9 conte\u00fado v\u00e1lido para o campo 'Data'");
  EXPECT_EQ(erroDe([&] { d.SV("Codigo", "65536"); }),
            "Erro no SV - Tabela: TBTipos - '65536' t\u00eam tamanho inv\u00e1lido para o campo 'Codigo'");
  d.Cancel();
  EXPECT_EQ(erroDe([&] { d.SV("Texto", "x"); }),
            "Erro no SV - Tabela: TBTipos - QWErroFinalOpera\u00e7\u00e3o inv\u00e1lida para Arquivo "
            "fechado. 'DSTipos'");
}

// Typing errors that read as valid numbers when a letter or a blank counts as
// its code minus 48 are refused; an alphanumeric CNPJ in small letters is not.
TEST_F(Edicao, DocumentFieldsRefuseCharactersTypedForDigits) {
  QWTable t("TBDocs");
  t.CamposDef.Add().setNome("CPF").setTipo(qwCPF).setRequerido(false);
  t.CamposDef.Add().setNome("CNPJ").setTipo(qwCNPJ).setRequerido(false);
  t.CamposDef.Add().setNome("Insc").setTipo(qwInscricaoMista).setRequerido(false);
  t.setArquivo("DOCS");
  t.Loaded();
  QWDataSource d("DSDocs");
  d.SetTabela(&t);
  d.Open(false);
  d.Insert();
  struct {
    const char* campo;
    const char* valor;
    bool aceito;
  } casos[] = {
      {"CPF", "5558Z037085", false},     {"CPF", " 5952994539", false},    {"CPF", "65952994539", true},
      {"CNPJ", "64829089i04261", false}, {"CNPJ", "12abc34501de35", true}, {"CNPJ", "12ABC34501DE35", true},
      {"Insc", "64829089i04261", false}, {"Insc", "12abc34501de35", true},
  };
  for (const auto& c : casos)
    EXPECT_EQ(erroDe([&] { d.SV(c.campo, c.valor); }).empty(), c.aceito) << c.campo << " " << c.valor;
  d.Cancel();
}

TEST(ConverteTextosDOS, LettersGoToTheirDosCodesAndBack) {
  const std::string windows = plat::cp1252::fromUtf8("A\u00e7\u00e3o \u00cb\u00ba\u00aa");
  std::string t = windows + std::string(1, '\0') + "\xE9";
  QWDataSource::Converte_Textos_DOS(t, 1);
  EXPECT_EQ(t, std::string("A\x87\xC6o \x7F\xA7\xA6") + std::string(1, '\0') + "\xE9") << "bytes after the zero stay";
  QWDataSource::Converte_Textos_DOS(t, 0);
  EXPECT_EQ(t.substr(0, windows.size()), windows);
}

TEST_F(Edicao, AccessSettingsRefuseChanges) {
  ds.Open(false);
  incluir("ANA", 1);
  tabela.PermiteInclusao = false;
  tabela.PermiteAlteracao = false;
  tabela.PermiteEliminacao = false;
  EXPECT_EQ(erroDe([&] { ds.Insert(); }),
            "Configura\u00e7\u00e3o de acesso n\u00e3o permite inclus\u00e3o em 'Clientes'");
  EXPECT_EQ(erroDe([&] { ds.Edit(); }),
            "Configura\u00e7\u00e3o de acesso n\u00e3o permite altera\u00e7\u00e3o em 'Clientes'");
  EXPECT_EQ(erroDe([&] { ds.Delete(false); }),
            "Configura\u00e7\u00e3o de acesso n\u00e3o permite elimina\u00e7\u00e3o em 'Clientes'");
}

TEST_F(Edicao, AutoIncrementWithCheckDigits) {
  struct Caso {
    int digitos;
    std::function<void(std::string&)> evento;
    std::string esperado;  // number stored, or the message
  };
  const std::vector<Caso> casos = {
      {0, nullptr, "1"},
      {1, nullptr, "Falta evento 'OnCalcDigChave' para tabela TBCliente"},
      {1, [](std::string& v) { v += "7"; }, "17"},
      {1, [](std::string& v) { v += "70"; },
       "Erro no c\u00e1lculo de digitos no evento 'OnCalcDigChave' tabela TBCliente"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.esperado);
    plat::removeFile(arquivo("CLIENTE.QD"));
    ds.Close();
    tabela.setCampoChaveDigitos(c.digitos);
    tabela.OnCalcDigChave = c.evento;
    ds.Open(false);
    ds.Insert();
    ds.SV("Nome", "ANA");
    std::string r = erroDe([&] { ds.Post(); });
    if (r.empty()) {
      EXPECT_EQ(ds.GV("Codigo").texto(), c.esperado);
    } else {
      EXPECT_NE(r.find(c.esperado), std::string::npos) << r;
      ds.Cancel();
    }
  }
}

// A data file that cannot grow by a whole record: the post fails and leaves
// every file as it was, and the same record posts once there is room.
TEST_F(Edicao, FailedWriteOfANewRecordLosesNothing) {
  ds.Open(false);
  incluir("ANA", 1);
  incluir("BIA", 2);
  const auto dados = lerBytes(arquivo("CLIENTE.QD"));
  const auto q01 = lerBytes(arquivo("CLIENTE.Q01"));
  signal(SIGXFSZ, SIG_IGN);
  rlimit antes{};
  getrlimit(RLIMIT_FSIZE, &antes);
  rlimit limite = antes;
  limite.rlim_cur = dados.size() + 20;  // half a record
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limite), 0);
  ds.Insert();
  ds.SV("Nome", "CARLA");
  ds.SV("Numero", 3);
  const std::string erro = erroDe([&] { ds.Post(); });
  setrlimit(RLIMIT_FSIZE, &antes);
  EXPECT_NE(erro.find("Erro de Grava\u00e7\u00e3o em Disco"), std::string::npos) << erro;
  EXPECT_EQ(ds.estado(), qwInsert);
  EXPECT_EQ(lerBytes(arquivo("CLIENTE.QD")), dados);
  EXPECT_EQ(lerBytes(arquivo("CLIENTE.Q01")), q01);
  ds.Post();
  EXPECT_EQ(ds.CountReg(), 3);
  esperarIndicesReconstruidos();
}

// An index file whose write fails takes the post back: the record is cut
// off again, and the index, which the same limit keeps from being written
// back, is removed, so the next open rebuilds it from the data file instead
// of trusting half of it. One-byte records without marks make the index
// file the larger one.
TEST_F(Edicao, FailedIndexWriteLeavesNoIndexToTrust) {
  QWTable t("TBMini");
  t.CamposDef.Add().setNome("N").setTipo(qwCodigoChar).setRequerido(false);
  t.PossuiMarcas = false;
  t.PossuiExcluido = false;
  t.setArquivo("MINI");
  t.IndicesDef.Add().setNome("N").setCampos("N").setIDIndice(1).setChave(false);
  t.Loaded();
  QWDataSource d("DSMini");
  d.SetTabela(&t);
  d.SetValidarCampos(false);
  d.Open(false);
  for (int i = 1; i <= 10; ++i) {
    d.Insert();
    d.SV("N", i);
    d.Post();
  }
  ASSERT_EQ(lerBytes(arquivo("MINI.Q01")).size(), 40u);
  signal(SIGXFSZ, SIG_IGN);
  rlimit antes{};
  getrlimit(RLIMIT_FSIZE, &antes);
  rlimit limite = antes;
  limite.rlim_cur = 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limite), 0);
  d.Insert();
  d.SV("N", 0);
  const std::string erro = erroDe([&] { d.Post(); });
  setrlimit(RLIMIT_FSIZE, &antes);
  EXPECT_NE(erro.find("Erro on Post."), std::string::npos) << erro;
  EXPECT_FALSE(plat::fileExists(arquivo("MINI.Q01")));
  d.Cancel();
  d.Close();
  d.SetIndiceNome("N");
  d.Open(true);
  EXPECT_EQ(d.CountReg(), 10);
  EXPECT_EQ(d.GV("N").inteiro(), 1) << "the record whose index failed is not taken back";
  EXPECT_EQ(lerBytes(arquivo("MINI.QD")).size(), 10u);
  EXPECT_EQ(lerBytes(arquivo("MINI.Q01")).size(), 40u);
}

// A registration form in controls mode registers the record it edits and
// releases it when the edit ends, whichever way.
TEST_F(Edicao, EditRegistryEntryLivesFromEditToPostOrCancel) {
  comUmRegistroEmModoControles();
  ds.Open(false);
  ds.First();
  ds.Edit();
  EXPECT_EQ(linhasRegistroEdicao(), 1);
  ds.Cancel();
  EXPECT_EQ(linhasRegistroEdicao(), 0);
  ds.Edit();
  ds.SV("Nome", "ANABELA");
  EXPECT_EQ(linhasRegistroEdicao(), 1);
  ds.Post();
  EXPECT_EQ(linhasRegistroEdicao(), 0);
  EXPECT_TRUE(ds.Delete(false));
  EXPECT_EQ(linhasRegistroEdicao(), 0);
}

// The scope guard of the server's walks: an edit or insert an exception left
// open is cancelled (nothing posted, the registry entry released) and the
// data source is closed.
TEST_F(Edicao, CloseGuardCancelsWhatIsOpenAndCloses) {
  comUmRegistroEmModoControles();
  for (const Estados aberto : {qwEdit, qwInsert}) {
    SCOPED_TRACE(aberto);
    {
      ds.Open(false);
      FecharAoSair fechar{ds};
      ds.First();
      if (aberto == qwEdit) {
        ds.Edit();
        ds.SV("Nome", "ANABELA");
        EXPECT_EQ(linhasRegistroEdicao(), 1);
      } else {
        ds.Insert();
        ds.SV("Nome", "BIA");
      }
      ASSERT_EQ(ds.estado(), aberto);
    }
    EXPECT_EQ(ds.estado(), qwInactive);
    EXPECT_EQ(linhasRegistroEdicao(), 0);
    ds.Open(false);
    EXPECT_EQ(ds.CountReg(), 1);
    ds.First();
    EXPECT_EQ(ds.GT("Nome"), "ANA");
    ds.Close();
  }
}

// A program stopped after writing a record and before its indexes: the next
// open finds the indexes short of a live record and rebuilds them.
TEST_F(Edicao, RecordWrittenWithoutItsIndexesIsIndexedAtTheNextOpen) {
  QWTable t("TBCliente");
  edicaoteste::montarCliente(t, false);
  QWDataSource d("DS");
  d.SetTabela(&t);
  d.Open(false);
  for (auto [nome, numero] : std::vector<std::pair<std::string, int>>{{"BIA", 2}, {"CARLA", 3}}) {
    d.Insert();
    d.SV("Nome", nome);
    d.SV("Numero", numero);
    d.Post();
  }
  d.Close();
  auto dados = lerBytes(arquivo("CLIENTE.QD"));
  std::vector<uint8_t> novo(32, 0);
  novo[0] = novo[31] = '*';
  std::memcpy(novo.data() + 2, "ANA", 3);
  novo[23] = 1;
  novo[27] = 3;
  dados.insert(dados.end(), novo.begin(), novo.end());
  cursorteste::gravarBytes(arquivo("CLIENTE.QD"), dados);
  d.SetIndiceNome("Nome");
  d.Open(true);
  EXPECT_EQ(d.CountReg(), 3);
  EXPECT_EQ(d.GV("Nome").texto(), "ANA");
  EXPECT_EQ(lerBytes(arquivo("CLIENTE.Q01")), cursorteste::inteiros({2, 0, 1}));
}

TEST_F(Edicao, SettingsStoreWritesOneRecord) {
  vg.SetDataBloqueio(20240131, tdsSecundario);
  auto bytes = lerBytes(arquivo("SVCDATAS.QD"));
  ASSERT_EQ(bytes.size(), 263u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8), (std::vector<uint8_t>{0x03, 0xD7, 0x34, 0x01}));
  EXPECT_EQ(bytes[0], '*');
  EXPECT_EQ(bytes[262], '*');
  EXPECT_EQ(vg.GetDataBloqueio(tdsSecundario), 20240131);
  vg.SetDataInicio(20240101, tdsSecundario);
  vg.SetDataBloqueio(20240229, tdsSecundario);
  EXPECT_EQ(lerBytes(arquivo("SVCDATAS.QD")).size(), 263u);
  EXPECT_EQ(vg.GetDataBloqueio(tdsSecundario), 20240229);
  EXPECT_EQ(vg.GetDataInicio(tdsSecundario), 20240101);
  vg.DiretorioPrincipal = dir.pathWithSlash();
  vg.SetLimRegIndArq(5000);
  EXPECT_EQ(vg.GetLimRegIndArq(), 5000);
  EXPECT_EQ(vg.GetDataFinal(tdsPrincipal), 0);
}

TEST_F(Edicao, LockDatesRefuseChangesInClosedPeriods) {
  QWTable t("TBLanc");
  t.CamposDef.Add().setNome("Data").setTipo(qwData).setDataLimBloqueio(true).setTitulo("Data Lan\u00e7amento");
  t.setArquivo("LANC");
  t.NomeOpcao = "Lan\u00e7amentos";
  t.Loaded();
  QWDataSource d("DSLanc");
  d.SetTabela(&t);
  d.Open(false);
  d.Insert();
  d.SV("Data", "31012024");
  d.Post();
  vg.SetDataBloqueio(20240131, tdsSecundario);
  std::vector<std::string> perguntas;
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest& r) {
    perguntas.push_back(r.text);
    return r.defaultButton;
  });
  d.First();
  EXPECT_EQ(erroDe([&] { d.Edit(); }), "Procedimento Abortado.");
  ASSERT_EQ(perguntas.size(), 1u);
  EXPECT_EQ(perguntas[0].substr(0, 80),
            std::string("'Data Lan\u00e7amento' na op\u00e7\u00e3o 'Lan\u00e7amentos' em per\u00edodo "
                        "j\u00e1 bloqueado: '31/01/2024'\r\n")
                .substr(0, 80));
  d.Insert();
  EXPECT_NE(erroDe([&] { d.SV("Data", "15012024"); }).find("Procedimento Abortado."), std::string::npos);
  d.SV("Data", "01022024");
  d.Post();
  plat::ui::setMessageHandler(nullptr);
}

TEST_F(Edicao, RecordLockChecksStateAndMode) {
  ds.Open(false);
  incluir("ANA", 1);
  ds.First();
  EXPECT_FALSE(ds.RegBloqueado());
  ds.Insert();
  EXPECT_EQ(erroDe([&] { ds.BloqRegistro(); }),
            "QWErroFinalBloqueio de Registro n\u00e3o \u00e9 poss\u00edvel para estado diferente de "
            "'Browse' em  'DSCliente'");
  ds.Cancel();
  ds.SetControles(true);
  EXPECT_EQ(erroDe([&] { ds.RegBloqueado(); }),
            "QWErroFinalTeste para Bloqueio de Registro n\u00e3o \u00e9 poss\u00edvel para "
            "'Controles' em  'DSCliente'");
}

// ---- A record a key search finds outside the view ---------------------------------------

class BuscaForaDaVista : public Edicao {
 protected:
  // ANA, BIA, CAIO and DORA: records 0 to 3, Numero 1 to 4.
  void povoar() {
    ds.Open(false);
    for (auto [nome, numero] :
         std::vector<std::pair<std::string, int>>{{"ANA", 1}, {"BIA", 2}, {"CAIO", 3}, {"DORA", 4}})
      incluir(nome, numero);
    ds.Close();
  }
  // Seen through Numero 1 to 2, CAIO and DORA lie outside the view. In
  // controls mode as a registration form of user 7 edits.
  void abrir(bool controles) {
    comoCadastroDoUsuario7(controles);
    vistaDosNumeros1e2();
    ds.Open(false);
  }
  // The numbers of the records whose bytes changed on disk since `antes`.
  std::vector<int> mudados(const std::vector<uint8_t>& antes) {
    const auto depois = lerBytes(arquivo("CLIENTE.QD"));
    std::vector<int> numeros;
    for (int n = 0; (n + 1) * 40 <= static_cast<int>(depois.size()); ++n)
      if ((n + 1) * 40 > static_cast<int>(antes.size()) || bytesRegistro(antes, n) != bytesRegistro(depois, n))
        numeros.push_back(n);
    return numeros;
  }
};

// The edit after a key search writes the record the search made current (a
// positioned find, in the view or outside it) and none other; a search that
// finds nothing or does not position leaves ANA current. In controls mode
// the edit first checks the record against the file.
TEST_F(BuscaForaDaVista, EditAfterAKeySearchWritesTheRecordItMadeCurrent) {
  struct Caso {
    const char* nome;
    bool posicionar, foraDaVista, achou;
    int editado;
  };
  const Caso casos[] = {
      {"BIA", true, true, true, 1},   {"BIA", true, false, true, 1},    {"BIA", false, true, true, 0},
      {"BIA", false, false, true, 0}, {"DORA", true, true, true, 3},    {"DORA", true, false, false, 0},
      {"DORA", false, true, true, 0}, {"DORA", false, false, false, 0},
  };
  povoar();
  int texto = 0;
  for (bool controles : {false, true}) {
    abrir(controles);
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(c.nome) + (c.posicionar ? " posicionar" : "") + (c.foraDaVista ? " foraDaVista" : "") +
                   (controles ? " controles" : ""));
      ds.First();
      ASSERT_EQ(ds.GV("Nome").texto(), "ANA");
      const auto antes = lerBytes(arquivo("CLIENTE.QD"));
      EXPECT_EQ(ds.BuscaKeyBD("Nome", c.nome, c.posicionar, c.foraDaVista), c.achou);
      EXPECT_EQ(ds.PosReg(), c.editado);
      const std::string obs = "nota " + std::to_string(++texto);
      ds.Edit();
      ds.SV("Obs", obs);
      ds.Post();
      EXPECT_EQ(mudados(antes), std::vector<int>{c.editado});
      EXPECT_EQ(ds.PosReg(), c.editado);
      EXPECT_EQ(ds.GV("Obs").texto(), obs);
      EXPECT_EQ(ds.CountReg(), 2);
    }
    ds.Close();
  }
}

// The record found outside the view stays current through every re-read
// (a cancel, a grid's row read put back) until a step through the view or
// its deletion; steps resume from the view's last position.
TEST_F(BuscaForaDaVista, FoundRecordStaysCurrentUntilAStepThroughTheView) {
  povoar();
  abrir(false);
  ds.First();
  ASSERT_TRUE(ds.BuscaKeyBD("Nome", "DORA", true, true));
  EXPECT_EQ(ds.PosicaoAtual(), 1);
  ds.Edit();
  ds.SV("Nome", "DORINHA");
  ds.Cancel();
  EXPECT_EQ(ds.GV("Nome").texto(), "DORA");
  const auto guardada = ds.GuardarLeitura();
  ds.SetPosicaoAtual(0);
  ds.Refresh(false);
  EXPECT_EQ(ds.GV("Nome").texto(), "ANA");
  ds.RestaurarLeitura(guardada);
  ds.Refresh(false);
  EXPECT_EQ(ds.GV("Nome").texto(), "DORA");
  ds.Prior();
  EXPECT_EQ(ds.GV("Nome").texto(), "ANA");

  ASSERT_TRUE(ds.BuscaKeyBD("Nome", "CAIO", true, true));
  ds.Next();
  EXPECT_EQ(ds.GV("Nome").texto(), "BIA");
  EXPECT_TRUE(ds.Eof());
  // A wider view takes it in: it is current at its place there.
  ASSERT_TRUE(ds.BuscaKeyBD("Nome", "CAIO", true, true));
  ds.SetRangeEnd("3");
  ds.Refresh(true);
  EXPECT_EQ(ds.PosReg(), 2);
  EXPECT_EQ(ds.PosicaoAtual(), 2);

  ASSERT_TRUE(ds.BuscaKeyBD("Nome", "DORA", true, true));
  const auto antes = lerBytes(arquivo("CLIENTE.QD"));
  EXPECT_TRUE(ds.Delete(false));
  EXPECT_EQ(mudados(antes), std::vector<int>{3});
  EXPECT_EQ(ds.GV("Nome").texto(), "CAIO");
  EXPECT_FALSE(ds.BuscaKeyBD("Nome", "DORA", true, true));
}

// ---- Two programs ----------------------------------------------------------------------

class EdicaoProc : public Edicao {
 protected:
  void SetUp() override {
    comMemos = false;
    Edicao::SetUp();
  }
};

TEST_F(EdicaoProc, RecordLockHeldByAnotherProgram) {
  ds.Open(false);
  incluir("ANA", 1);
  incluir("BIA", 2);
  ds.Close();
  vorn_test::HelperProcess outro(VORN_EDICAO_AJUDANTE);
  ASSERT_EQ(outro.send("pasta " + dir.pathWithSlash()), "ok");
  ASSERT_EQ(outro.send("bloquear 1"), "ok");  // BIA
  ds.Open(true);
  ds.First();
  EXPECT_FALSE(ds.RegBloqueado()) << "ANA is free";
  ds.Next();
  EXPECT_TRUE(ds.RegBloqueado());
  ds.BloqRegistro();  // not reported
  EXPECT_TRUE(ds.RegBloqueado());
  ASSERT_EQ(outro.send("liberar"), "ok");
  EXPECT_FALSE(ds.RegBloqueado());
  ds.BloqRegistro();
  ds.Close();
  ds.Open(true);
  ds.Last();
  EXPECT_FALSE(ds.RegBloqueado()) << "closing the file released the lock";
}

TEST_F(EdicaoProc, EditPostedAfterAnotherProgramDeletedTheRecordFails) {
  ds.Open(false);
  incluir("ANA", 1);
  incluir("BIA", 2);
  ds.Close();
  ds.SetControles(true);
  ds.Open(false);
  ds.First();
  ds.Edit();
  ds.SV("Nome", "ANABELA");
  vorn_test::HelperProcess outro(VORN_EDICAO_AJUDANTE);
  ASSERT_EQ(outro.send("pasta " + dir.pathWithSlash()), "ok");
  ASSERT_EQ(outro.send("excluir 0"), "ok");
  const std::string erro = erroDe([&] { ds.Post(); });
  EXPECT_NE(erro.find("Registro corrente foi exclu\u00eddo por outro procedimento/usu\u00e1rio."), std::string::npos)
      << erro;
  ds.Cancel();
  EXPECT_EQ(lerBytes(arquivo("CLIENTE.QD"))[1], 1) << "the record stays deleted";
  EXPECT_EQ(ds.CountReg(), 1);
  esperarIndicesReconstruidos();
}

// In controls mode an edit first looks at the file again: a record that moved
// in the view or went away is reported, and the position follows it.
TEST_F(EdicaoProc, EditInControlsModeNoticesChangesByAnotherProgram) {
  ds.Open(false);
  incluir("ANA", 1);
  incluir("BIA", 2);
  incluir("CARLA", 3);
  ds.Close();
  ds.SetControles(true);
  ds.SetIndiceNome("Nome");
  ds.Open(false);
  ds.First();
  ds.Next();
  ASSERT_EQ(ds.GV("Nome").texto(), "BIA");
  vorn_test::HelperProcess outro(VORN_EDICAO_AJUDANTE);
  ASSERT_EQ(outro.send("pasta " + dir.pathWithSlash()), "ok");
  ASSERT_EQ(outro.send("excluir 0"), "ok");  // ANA: BIA moves up
  EXPECT_EQ(erroDe([&] { ds.Edit(); }),
            "Registro corrente ser\u00e1 atualizado, pois foi alterado(ordem) por outro usu\u00e1rio.");
  EXPECT_EQ(ds.PosicaoAtual(), 0);
  ds.Refresh(false);
  ASSERT_EQ(ds.GV("Nome").texto(), "BIA");
  ASSERT_EQ(outro.send("excluir 0"), "ok");  // BIA itself
  EXPECT_EQ(erroDe([&] { ds.Edit(); }),
            "Elimina\u00e7\u00e3o efetuada por outro usu\u00e1rio. Registro corrente modificado.");
  EXPECT_EQ(ds.estado(), qwBrowse);
  EXPECT_EQ(ds.GV("Nome").texto(), "CARLA");
  ds.Edit();
  ds.SV("Nome", "CARLOTA");
  ds.Post();
  ds.Close();
  esperarIndicesReconstruidos();
}

// A record found outside the view and deleted by another program before the
// edit is noticed as any current record would be.
TEST_F(EdicaoProc, EditOfARecordFoundOutsideTheViewNoticesItsDeletion) {
  ds.Open(false);
  incluir("ANA", 1);
  incluir("BIA", 2);
  incluir("CARLA", 3);
  ds.Close();
  vg.DiretorioPrincipal = dir.pathWithSlash();
  ds.SetControles(true);
  vistaDosNumeros1e2();
  ds.Open(false);
  ASSERT_TRUE(ds.BuscaKeyBD("Nome", "CARLA", true, true));
  vorn_test::HelperProcess outro(VORN_EDICAO_AJUDANTE);
  ASSERT_EQ(outro.send("pasta " + dir.pathWithSlash()), "ok");
  ASSERT_EQ(outro.send("excluir 2"), "ok");
  EXPECT_EQ(erroDe([&] { ds.Edit(); }),
            "Elimina\u00e7\u00e3o efetuada por outro usu\u00e1rio. Registro corrente modificado.");
  EXPECT_EQ(ds.estado(), qwBrowse);
  EXPECT_EQ(ds.GV("Nome").texto(), "BIA");
}

// Another program writes a new data file beside the old one and renames it
// over it, with its indexes. A data source kept open saw the new file by its
// name but read the old one through its handle, and every refresh after was
// "Reindexe a tabela": it now opens the files again as a first open would,
// and reads, searches and writes the new file.
TEST_F(EdicaoProc, DataSourceKeptOpenFollowsAFileAnotherProgramReplacedByRename) {
  for (const bool leitura : {true, false}) {
    SCOPED_TRACE(leitura ? "read-only" : "for writing");
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(e);
    const std::string outra = dir.pathWithSlash() + "nova/";
    std::filesystem::create_directories(outra);
    ds.SetIndiceNome("Nome");
    ds.Open(false);
    incluir("ANA", 1);
    incluir("BIA", 2);
    ds.Close();
    ds.Open(leitura);
    ASSERT_EQ(ds.CountReg(), 2);
    {
      vorn_test::HelperProcess outro(VORN_EDICAO_AJUDANTE);
      ASSERT_EQ(outro.send("pasta " + dir.pathWithSlash()), "ok");
      ASSERT_EQ(outro.send("substituir " + outra + " 3 10"), "ok");
    }
    ASSERT_EQ(erroDe([&] { ds.Refresh(true); }), "");
    std::vector<std::string> nomes;
    for (ds.First(); !ds.Eof(); ds.Next()) nomes.push_back(ds.GT("Nome"));
    EXPECT_EQ(nomes, (std::vector<std::string>{"P10", "P11", "P12"}));
    EXPECT_EQ(ds.CountReg(), 3);
    EXPECT_TRUE(ds.BuscaKeyBD("Numero", "11", true, false));
    EXPECT_EQ(ds.GT("Nome"), "P11");
    EXPECT_FALSE(ds.BuscaKeyBD("Nome", "ANA", true, false));
    if (!leitura) {
      incluir("ZECA", 20);
      EXPECT_EQ(ds.CountReg(), 4);
    }
    ds.Close();
    EXPECT_EQ(lerBytes(arquivo("CLIENTE.QD")).size(), (leitura ? 3u : 4u) * 32);
    esperarIndicesReconstruidos();
  }
}

TEST_F(EdicaoProc, TwoProgramsInsertingAtOnceLoseNothing) {
  vorn_test::HelperProcess a(VORN_EDICAO_AJUDANTE), b(VORN_EDICAO_AJUDANTE);
  ASSERT_EQ(a.send("pasta " + dir.pathWithSlash()), "ok");
  ASSERT_EQ(b.send("pasta " + dir.pathWithSlash()), "ok");
  auto ra = std::async(std::launch::async, [&] { return a.send("incluir 1000 100000"); });
  auto rb = std::async(std::launch::async, [&] { return b.send("incluir 1000 200000"); });
  EXPECT_EQ(ra.get(), "ok");
  EXPECT_EQ(rb.get(), "ok");
  ds.Open(true);
  EXPECT_EQ(ds.CountReg(), 2000);
  std::set<std::string> nomes;
  ds.First();
  for (int i = 0; i < 2000; ++i, ds.Next()) {
    nomes.insert(ds.GV("Nome").texto());
    EXPECT_EQ(ds.GV("Codigo").inteiro(), ds.RegistroAtual() + 1);
  }
  EXPECT_EQ(nomes.size(), 2000u);
  EXPECT_TRUE(nomes.count("P100999") && nomes.count("P200000"));
  ds.Close();
  esperarIndicesReconstruidos();
}

}  // namespace

TEST_F(Edicao, ZeroedBytesOfAnEditedRecordAreWrittenAndOnlyThose) {
  ds.Open(false);
  incluir("ANA", 5);
  EXPECT_NE(erroDe([&] { ds.ZerarBytesRegistro(2, 4); }), "");  // browsing
  ds.First();
  ds.Edit();
  for (const auto& faixa : std::vector<std::pair<int, int>>{{0, 3}, {2, 39}, {5, 4}})
    EXPECT_NE(erroDe([&] { ds.ZerarBytesRegistro(faixa.first, faixa.second); }), "") << faixa.first;
  ds.ZerarBytesRegistro(3, 4);  // "NA" of "ANA"
  ds.Post();
  std::vector<uint8_t> esperado = bytesRegistro(lerBytes(arquivo("CLIENTE.QD")), 0);
  EXPECT_EQ(esperado[2], 'A');
  EXPECT_EQ(esperado[3], 0);
  EXPECT_EQ(esperado[4], 0);
  EXPECT_EQ(esperado[23], 5);
  EXPECT_EQ(ds.GV("Nome").texto(), "A");
  esperarIndicesReconstruidos();
}

TEST_F(Edicao, BytesCopiedIntoAnEditedRecordAreWrittenAsTheyAre) {
  ds.Open(false);
  incluir("ANA", 5);
  const uint8_t bytes[] = {'E', 'V', 0};
  EXPECT_NE(erroDe([&] { ds.GravarBytesRegistro(2, bytes); }), "");  // browsing
  ds.First();
  ds.Edit();
  // The lead mark, and a run that would reach the end mark, are refused.
  for (const int inicio : {0, 38}) EXPECT_NE(erroDe([&] { ds.GravarBytesRegistro(inicio, bytes); }), "") << inicio;
  ds.GravarBytesRegistro(3, bytes);  // "ANA" becomes "AEV"
  ds.Post();
  const std::vector<uint8_t> gravado = bytesRegistro(lerBytes(arquivo("CLIENTE.QD")), 0);
  EXPECT_EQ(std::string(gravado.begin() + 2, gravado.begin() + 6), std::string("AEV\0", 4));
  EXPECT_EQ(gravado[23], 5);
  EXPECT_EQ(ds.GV("Nome").texto(), "AEV");
  esperarIndicesReconstruidos();
}
