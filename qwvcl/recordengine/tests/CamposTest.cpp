// Field access beyond the plain stores: memo reads, the checks a post runs,
// lookups through the links, date completion, ranges and lock dates.
#include "platform/base/Secrets.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "qwvcl/recordengine/QWSenhas.h"
#include "qwvcl/recordengine/tests/CursorTestSupport.h"
#include "qwvcl/recordengine/tests/EdicaoTabela.h"

using cursorteste::erroDe;
using cursorteste::gravarBytes;
using cursorteste::lerBytes;

namespace {

class Campos : public cursorteste::CursorTeste {
 protected:
  void SetUp() override {
    CursorTeste::SetUp();
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      mensagens.push_back(r.text);
      return r.defaultButton;
    });
  }
  void TearDown() override {
    plat::ui::setMessageHandler(nullptr);
    plat::ui::setInputHandler(nullptr);
    CursorTeste::TearDown();
  }
  std::vector<std::string> mensagens;
};

// A client record whose Obs points at `offset` of a memo file we write.
TEST_F(Campos, MemoReadsStopAtTheZeroAfterAHashEvenAcrossReads) {
  QWTable t("TBCliente");
  edicaoteste::montarCliente(t);
  std::vector<uint8_t> reg(40, 0);
  reg[0] = reg[39] = '*';
  reg[27] = 1;
  struct Caso {
    int32_t offset;
    std::string esperado;
    std::size_t mensagens;
  };
  // The first read starts at 3, so the closing '#' of a 2046-byte text is the
  // last byte of that read and its zero the first of the next.
  std::string longo(2046, 'a');
  longo[100] = '#';
  longo[500] = '#';
  std::string memo = std::string("##\0", 3) + "#" + longo + "#" + std::string(1, '\0') + "#x#" + std::string(1, '\0');
  const auto tamanho = static_cast<int32_t>(memo.size());
  const std::vector<Caso> casos = {
      {3, plat::cp1252::toUtf8(longo), 0},
      {tamanho - 4, "x", 0},
      {tamanho + 10, "", 0},  // past the end: empty, nothing shown
      {-1, "", 0},
      {4, "", 1},  // not the start of an entry
  };
  gravarBytes(arquivo("CLIENTE.QM"), std::vector<uint8_t>(memo.begin(), memo.end()));
  for (const auto& c : casos) {
    SCOPED_TRACE(c.offset);
    std::memcpy(reg.data() + 31, &c.offset, 4);
    gravarBytes(arquivo("CLIENTE.QD"), reg);
    QWDataSource ds("DS");
    ds.SetTabela(&t);
    mensagens.clear();
    ds.Open(true);
    EXPECT_EQ(ds.GV("Obs").texto(), c.esperado);
    EXPECT_EQ(mensagens.size(), c.mensagens);
    ds.Close();
  }
  EXPECT_EQ(mensagens.at(0), "Erro 'QWHiperTexto' na leitura de '" + arquivo("CLIENTE.QM") + "'");
}

// An entry whose closing '#' and zero never come before the file ends is
// refused with the message, whatever it holds up to there.
TEST_F(Campos, MemoWithoutItsEndBeforeTheFileEndsIsRefused) {
  QWTable t("TBCliente");
  edicaoteste::montarCliente(t);
  std::vector<uint8_t> reg(40, 0);
  reg[0] = reg[39] = '*';
  reg[27] = 1;
  const int32_t offset = 3;
  std::memcpy(reg.data() + 31, &offset, 4);
  gravarBytes(arquivo("CLIENTE.QD"), reg);
  for (const std::string& entrada : {std::string("#abc#"), "#" + std::string(20000, 'a') + "#"}) {
    SCOPED_TRACE(entrada.size());
    const std::string memo = std::string("##\0", 3) + entrada;
    gravarBytes(arquivo("CLIENTE.QM"), std::vector<uint8_t>(memo.begin(), memo.end()));
    QWDataSource ds("DS");
    ds.SetTabela(&t);
    mensagens.clear();
    ds.Open(true);
    EXPECT_EQ(ds.GV("Obs").texto(), "");
    EXPECT_EQ(mensagens, std::vector<std::string>{"Erro 'QWHiperTexto' na leitura de '" + arquivo("CLIENTE.QM") + "'"});
    ds.Close();
  }
}

// A memo text is bounded: an entry of a longer one, ended or not, is
// refused as a damaged one without reading past the bound (one of 300 MB was
// read and copied whole three times, costing gigabytes).
TEST_F(Campos, MemoTextLongerThanTheLimitIsRefusedAndOneAtTheLimitRead) {
  QWTable t("TBCliente");
  edicaoteste::montarCliente(t);
  std::vector<uint8_t> reg(40, 0);
  reg[0] = reg[39] = '*';
  reg[27] = 1;
  const int32_t offset = 3;
  std::memcpy(reg.data() + 31, &offset, 4);
  gravarBytes(arquivo("CLIENTE.QD"), reg);
  const std::size_t limite = QWDataSource::kMaximoTextoMemo;
  for (const std::size_t tamanho : {limite, limite + 1}) {
    SCOPED_TRACE(tamanho);
    std::string memo = std::string("##\0", 3) + "#" + std::string(tamanho, 'a') + "#";
    memo += '\0';
    gravarBytes(arquivo("CLIENTE.QM"), std::vector<uint8_t>(memo.begin(), memo.end()));
    QWDataSource ds("DS");
    ds.SetTabela(&t);
    mensagens.clear();
    ds.Open(true);
    const std::string lido = ds.GV("Obs").texto();
    if (tamanho <= limite) {
      EXPECT_EQ(lido.size(), tamanho);
      EXPECT_EQ(lido.find_first_not_of('a'), std::string::npos);
      EXPECT_TRUE(mensagens.empty());
    } else {
      EXPECT_EQ(lido.size(), 0u);
      EXPECT_EQ(mensagens,
                std::vector<std::string>{"Erro 'QWHiperTexto' na leitura de '" + arquivo("CLIENTE.QM") + "'"});
    }
    ds.Close();
  }
}

// A memo text longer than a read accepts is refused when stored, also by the
// program's own stores without the checks (which bound a typed text far
// lower), so a post never writes an entry that every read after would refuse
// as damaged: the record and the memo file stay as they were. One at the
// limit is written and read back whole.
TEST_F(Campos, MemoTextLongerThanTheLimitIsRefusedBeforeAnythingIsWritten) {
  QWTable t("TBCliente");
  edicaoteste::montarCliente(t);
  const std::size_t limite = QWDataSource::kMaximoTextoMemo;
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.SetValidarCampos(false);
  ds.Open(false);
  ds.Insert();
  ds.SV("Nome", "Primeiro");
  ds.SV("Numero", 1);
  ds.Post();
  const std::vector<uint8_t> dadosAntes = lerBytes(arquivo("CLIENTE.QD"));
  const std::vector<uint8_t> memoAntes = lerBytes(arquivo("CLIENTE.QM"));
  for (const bool incluindo : {true, false}) {
    SCOPED_TRACE(incluindo);
    if (incluindo) {
      ds.Insert();
      ds.SV("Nome", "Segundo");
      ds.SV("Numero", 2);
    } else {
      ds.First();
      ds.Edit();
    }
    EXPECT_EQ(erroDe([&] { ds.SV("Obs", std::string(limite + 1, 'a')); }),
              "Erro no SV - Tabela: TBCliente - 'Obs' excede o tamanho m\u00e1ximo de 16 MB em 'Clientes' ");
    EXPECT_EQ(ds.GV("Obs").texto(), "");
    ds.Post();
    EXPECT_EQ(ds.GV("Obs").texto(), "");
    EXPECT_TRUE(mensagens.empty());
  }
  EXPECT_EQ(ds.CountReg(), 2);
  // Nothing of the long text reached the files: the insert wrote its two
  // empty entries, the edit none.
  std::vector<uint8_t> memoDepois = memoAntes;
  for (int k = 0; k < 2; ++k) memoDepois.insert(memoDepois.end(), {'#', '#', 0});
  EXPECT_EQ(lerBytes(arquivo("CLIENTE.QM")), memoDepois);
  EXPECT_EQ(lerBytes(arquivo("CLIENTE.QD")).size(), 2 * dadosAntes.size());
  ds.First();
  ds.Edit();
  ds.SV("Obs", std::string(limite, 'b') + "   ");  // trailing blanks are not kept
  ds.Post();
  ds.Close();
  QWDataSource leitor("Leitor");
  leitor.SetTabela(&t);
  leitor.Open(true);
  const std::string lido = leitor.GV("Obs").texto();
  EXPECT_EQ(lido.size(), limite);
  EXPECT_EQ(lido.find_first_not_of('b'), std::string::npos);
  EXPECT_TRUE(mensagens.empty());
}

TEST_F(Campos, RequiredFieldsAndFieldEventsStopThePost) {
  QWTable t("TBReq");
  t.CamposDef.Add().setNome("Valor").setTipo(qwValor).setDecimais(2).setTitulo("Valor Pago");
  t.CamposDef.Add().setNome("Texto").setTipo(qwTexto).setTamanho(5);
  t.CamposDef.Add().setNome("Data").setTipo(qwCodigo).setElementos(3).setTitulo("Dia;M\u00eas;Ano");
  t.setArquivo("REQ");
  t.NomeOpcao = "Requeridos";
  t.Loaded();
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.Open(false);
  ds.Insert();
  ds.SV("Texto", "0");
  ds.SV("Data", 0, 1);
  ds.SV("Data", 1, 2);
  auto erroPost = [&] {
    std::string e = erroDe([&] { ds.Post(); });
    return e;
  };
  EXPECT_EQ(erroPost(), "'Valor Pago' deve ter conte\u00fado em 'Requeridos' ");
  ds.SV("Valor", "12,5");
  EXPECT_EQ(erroPost(), "'Ano' deve ter conte\u00fado em 'Requeridos' ");
  ds.SV("Data", 2, 2024);
  bool chamado = false;
  t.CamposDef[1].OnValidate = [&](int, QWVariant& v, QWDataSource*) {
    chamado = true;
    if (v.texto() == "0") throw plat::Exception("Texto recusado");
  };
  EXPECT_EQ(erroPost(), "Texto recusado");
  EXPECT_TRUE(chamado);
  t.CamposDef[1].OnValidate = nullptr;
  ds.Post();
  EXPECT_EQ(ds.CountReg(), 1);
  // With the checks off, empty required fields are written.
  ds.SetValidarCampos(false);
  ds.Insert();
  ds.Post();
  EXPECT_EQ(ds.CountReg(), 2);
}

TEST_F(Campos, LookupsThroughTheLinkedTable) {
  QWTable cidade("TBCidade");
  cidade.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong);
  cidade.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false);
  cidade.setArquivo("CIDADE");
  cidade.setCampoChave("Codigo");
  cidade.Loaded();
  QWTable pessoa("TBPessoa");
  pessoa.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false);
  pessoa.CamposDef.Add()
      .setNome("Cidade")
      .setTipo(qwCodigoLong)
      .setTitulo("Cidade")
      .setRequerido(false)
      .setLKTabela(&cidade)
      .setLKCampo("Codigo");
  pessoa.setArquivo("PESSOA");
  pessoa.Loaded();
  {
    QWDataSource c("DSCidade");
    c.SetTabela(&cidade);
    c.Open(false);
    for (const char* nome : {"SANTOS", "S\u00c3O PAULO"}) {
      c.Insert();
      c.SV("Nome", nome);
      c.Post();
    }
    c.Close();
  }
  QWDataSource ds("DSPessoa");
  ds.SetTabela(&pessoa);
  ds.Open(false);
  ds.Insert();
  ds.SV("Nome", "ANA");
  EXPECT_EQ(erroDe([&] { ds.SV("Cidade", 9); }), "Erro no SV - Tabela: TBPessoa - 'Cidade=9' n\u00e3o encontrado.");
  ds.SV("Cidade", 2);
  EXPECT_EQ(ds.GVLK("Cidade", "Nome", 0).texto(), "S\u00c3O PAULO");
  EXPECT_EQ(ds.GTLK("Cidade", "Nome", 0), "S\u00c3O PAULO");
  ds.Post();
  ds.First();
  EXPECT_EQ(ds.GVLK("Cidade", "Nome", 0, 0, true, 1).texto(), "SANTOS");
  EXPECT_EQ(ds.GVLK("Cidade", "Nome", 0, 0, true, 0).inteiro(), 0) << "0 is no key";
  EXPECT_EQ(erroDe([&] { ds.GVLK("Cidade", "Nome", 0, 0, true, 7); }),
            "'Cidade=7' n\u00e3o encontrado em '" + arquivo("CIDADE.QD") + "'");
  // A value let through unchecked is caught when posting.
  ds.Edit();
  ds.SetValidarCampos(false);
  ds.SV("Cidade", 5);
  ds.SetValidarCampos(true);
  EXPECT_NE(erroDe([&] { ds.Post(); }).find("'Cidade=5' n\u00e3o encontrado."), std::string::npos);
  ds.Cancel();
}

TEST_F(Campos, InsertKeepsValuesOfFieldsNotClearedOnInsert) {
  QWTable t("TBCliente");
  edicaoteste::montarCliente(t);
  t.CamposDef[1].setLimpaInsert(false);  // Numero
  t.CamposDef[3].setLimpaInsert(false);  // Obs
  t.IndicesDef[1].setChave(false);
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.Open(false);
  ds.Insert();
  ds.SV("Nome", "ANA");
  ds.SV("Numero", 77);
  ds.SV("Obs", "vem junto");
  ds.SV("Nota", "fica");
  ds.Post();
  ds.Insert();
  EXPECT_EQ(ds.GV("Numero").inteiro(), 77);
  EXPECT_EQ(ds.GV("Nome").texto(), "");
  EXPECT_EQ(ds.GV("Codigo").inteiro(), 0);
  EXPECT_EQ(ds.GV("Obs").texto(), "vem junto");
  ds.SV("Nome", "BIA");
  ds.Post();
  EXPECT_EQ(ds.GV("Obs").texto(), "vem junto");
  EXPECT_EQ(ds.GV("Nota").texto(), "");
  EXPECT_EQ(ds.GV("Codigo").inteiro(), 2);
}

TEST_F(Campos, DatesAreCompletedAndRangesChecked) {
  QWTable t("TBDatas");
  t.setCompNomeArq(tcnaMesAno);
  t.CamposDef.Add().setNome("Dia").setTipo(qwData).setDataLimTabela(true).setRequerido(false);
  t.CamposDef.Add().setNome("Ano").setTipo(qwDataAno).setRequerido(false);
  t.CamposDef.Add()
      .setNome("Valor")
      .setTipo(qwValor)
      .setDecimais(6)
      .setMaxVal(100)
      .setMinVal(10)
      .setRequerido(false)
      .setTitulo("Valor");
  t.setArquivo("DT");
  t.Loaded();
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.SetMesNomeArq(3);
  ds.SetAnoNomeArq(2024);
  ds.Open(false);
  ds.Insert();
  ds.SV("Dia", "15");
  EXPECT_EQ(ds.GV("Dia").inteiro(), 20240315);
  EXPECT_EQ(erroDe([&] { ds.SV("Dia", "15042024"); }),
            "Erro no SV - Tabela: TBDatas - 'Dia' fora da configura\u00e7\u00e3o: '03/2024'");
  for (auto [dado, ano] : std::vector<std::pair<const char*, int>>{{"41", 1941}, {"40", 2040}, {"5", 2005}}) {
    ds.SV("Ano", dado);
    EXPECT_EQ(ds.GV("Ano").inteiro(), ano);
  }
  ds.SV("Valor", "100,00005");
  for (const char* fora : {"100,0001", "9,9999"})
    EXPECT_EQ(erroDe([&] { ds.SV("Valor", fora); }),
              std::string("Erro no SV - Tabela: TBDatas - '") + plat::replaceAll(fora, ",", ".") +
                  "' fora de limite para o campo 'Valor'. Informe entre 10 e 100");
}

// The file's date part against the lock date: a month after it passes, the
// month of the lock asks (headless: No) and is refused, for deletes of the
// whole table too.
TEST_F(Campos, FileNameDatesInsideALockedPeriodAreRefused) {
  vg.SetDataBloqueio(20240229, tdsSecundario);
  QWTable t("TBMov");
  t.setCompNomeArq(tcnaMesAno);
  t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(10).setRequerido(false);
  t.setArquivo("MOV");
  t.NomeOpcao = "Movimento";
  t.Loaded();
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.SetMesNomeArq(3);
  ds.SetAnoNomeArq(2024);
  ds.Open(false);
  ds.Insert();
  ds.Cancel();
  ds.Close();
  ds.SetMesNomeArq(2);
  ds.Open(false);
  mensagens.clear();
  EXPECT_EQ(erroDe([&] { ds.Insert(); }), "Procedimento Abortado.");
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_EQ(mensagens[0].rfind("'Movimento' na op\u00e7\u00e3o 'Movimento' em per\u00edodo j\u00e1 "
                               "bloqueado: '29/02/2024'\r\n",
                               0),
            0u)
      << mensagens[0];
  ds.Close();
  EXPECT_EQ(erroDe([&] { ds.EliminaTabela(); }), "Procedimento Abortado.");
  ds.SetSemVerificarDatas(true);
  ds.EliminaTabela();
}

// The "Master" user of a registered password table may move the lock date
// until the program ends; the override holds for the next check.
TEST_F(Campos, MasterUserMovesTheLockDateForTheRun) {
  plat::secrets::setPath(arquivo("segredos"));
  plat::secrets::put("senha_master_constante", "123456789");
  {
    // "Master" packed: 6 bits of length, then 8 bits a character.
    std::string bits = "000110";
    for (char c : std::string("Master")) bits += QWSenhas::MontaBits(static_cast<uint8_t>(c));
    bits.resize(320, '0');
    std::vector<uint8_t> reg(56, 0);
    reg[0] = reg[55] = '*';
    for (int i = 0; i < 40; ++i) reg[static_cast<std::size_t>(2 + i)] = QWSenhas::MontaByte(bits, i * 8u, 8);
    const std::string numero = "123455555";  // password 1234
    std::memcpy(reg.data() + 43, numero.data(), numero.size());
    gravarBytes(arquivo("SENHAS.QD"), reg);
  }
  QWSenhas::registrarDefinicao([](QWTable& senhas) {
    senhas.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(41).setRequerido(false);
    senhas.CamposDef.Add().setNome("Senha").setTipo(qwTexto).setTamanho(12).setRequerido(false);
    senhas.setArquivo("SENHAS");
    senhas.Loaded();
  });
  vg.NomeUsuario = "ANA";
  vg.SetDataBloqueio(20240131, tdsSecundario);
  QWTable t("TBLanc");
  t.CamposDef.Add().setNome("Data").setTipo(qwData).setDataLimBloqueio(true).setTitulo("Data");
  t.setArquivo("LANC");
  t.NomeOpcao = "Lan\u00e7amentos";
  t.Loaded();
  QWDataSource ds("DS");
  ds.SetTabela(&t);
  ds.Open(false);
  ds.Insert();
  plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
    mensagens.push_back(r.text);
    return plat::ui::Yes;
  });
  std::vector<std::string> pedidos;
  plat::ui::setInputHandler([&](const plat::ui::InputRequest& r) -> std::optional<std::string> {
    pedidos.push_back(r.prompt);
    return pedidos.size() == 1 ? "1234" : "10/01/2024";
  });
  ds.SV("Data", "15012024");
  EXPECT_EQ(pedidos, (std::vector<std::string>{"Informe Senha do usu\u00e1rio 'Master':",
                                               "Informe nova data limite para bloqueio: "}));
  mensagens.clear();
  ds.SV("Data", "20012024");
  EXPECT_TRUE(mensagens.empty()) << "the override is remembered";
  EXPECT_EQ(pedidos.size(), 2u);
  QWSenhas::registrarDefinicao(nullptr);
  vg.NomeUsuario.clear();
}

}  // namespace
