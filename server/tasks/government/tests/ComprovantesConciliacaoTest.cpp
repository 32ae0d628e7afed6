// The payment-receipt task's matching of receipts to open guides, and whole
// runs in API mode with the helper's answers laid out beforehand.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "platform/testing/Files.h"
#include "qwvcl/util/Datas.h"
#include "server/tasks/government/tests/ComprovantesTeste.h"

using namespace comprovantes_teste;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A guide to be stored, its dates as yyyymmdd numbers. A pagamento of 0 means open, and the two
// codes are the ones a later payment may take over.
struct Guia {
  int imposto;
  int codigo;      // CodRecolhimento
  int vencimento;  // yyyymmdd
  double principal;
  int pagamento = 0;
  int cdPrincipal = 0;
  int cdMulta = 0;
};

// What a guide holds after the run, in the same number form, so that an unpaid guide reads back as
// 0.
struct Lida {
  int pagamento;
  std::string arquivo;
  double multa, juros;
  int cdPrincipal, cdMulta, ccAcFin;
};

// Writes guides and receipts for the matching and reads the guides back. Portal mode is the
// default here; tests of API mode set the switch to TRUE themselves.
class ComprovantesConciliacaoDb : public ComprovantesDb {
 protected:
  ComprovantesConciliacaoDb() { campo("checkProcessoSerpro", {"FALSE"}); }

  // Any name other than EFQW selects the DPQW table.
  QWTable& tabela(const std::string& sigla) { return sigla == "EFQW" ? dm_.TBGuiasEFQW : dm_.TBGuiasDPQW; }

  void guias(const std::string& sigla, const std::vector<Guia>& lista, int ano = 2024) {
    std::vector<std::function<void(QWDataSource&)>> registros;
    for (const auto& g : lista) {
      // The guide is captured by value, so the stored function does not depend on the loop
      // variable when inserir runs it later.
      registros.push_back(guia([g](QWDataSource& ds) {
        ds.SV("Imposto", g.imposto);
        ds.SV("CodRecolhimento", g.codigo);
        ds.SV("Vencimento", DataStr(g.vencimento));
        ds.SV("DataEmissao", DataStr(20240301));
        ds.SV("ValorPrincipal", g.principal);
        // An open guide gets no Pagamento value at all, rather than a zero date.
        if (g.pagamento != 0) ds.SV("Pagamento", DataStr(g.pagamento));
        ds.SV("CDPrincipal", g.cdPrincipal);
        ds.SV("CDMulta", g.cdMulta);
        // Keeps CCAcFin equal to the sum of the two codes, as the matching must leave it: codes 31
        // and 32 give 63.
        ds.SV("CCAcFin", g.cdPrincipal + g.cdMulta);
      }));
    }
    inserir(sigla, tabela(sigla), ano, registros);
  }
  // The guides of company 7 in record order.
  std::vector<Lida> lidas(const std::string& sigla, int ano = 2024, const std::string& indice = {}) {
    // The data source finds its files through this global folder, so it has to point at the right
    // group before Open.
    vg.DiretorioPrincipal = grupo(sigla).string() + "/";
    QWDataSource ds("DSLer");
    ds.SetTabela(&tabela(sigla));
    ds.SetAnoNomeArq(ano);
    // With no index named the guides come in the order they were written, which lets a test
    // compare them with its own list by position.
    if (!indice.empty()) ds.SetIndiceNome(indice);
    ds.Open(true);
    std::vector<Lida> r;
    // Nothing filters by company: in the whole runs company 4's guide is returned too, after the
    // two of company 7.
    for (ds.First(); !ds.Eof(); ds.Next()) {
      r.push_back({static_cast<int>(ds.GV("Pagamento").inteiro()), ds.GV("ArquivoGuiaEcac").texto(),
                   ds.GV("ValorMulta").real(), ds.GV("ValorJuros").real(),
                   static_cast<int>(ds.GV("CDPrincipal").inteiro()), static_cast<int>(ds.GV("CDMulta").inteiro()),
                   static_cast<int>(ds.GV("CCAcFin").inteiro())});
    }
    ds.Close();
    return r;
  }
  // A receipt JSON (values by position, the first not used) with its PDF.
  void comprovante(const std::string& nome, const std::vector<std::string>& valores, const std::string& sigla = "EFQW",
                   bool comPdf = true) {
    // Only the position of a value counts, so the keys are just v0, v1 and so on. There is one
    // pair per line and no comma after the last.
    std::string texto = "{\r\n";
    for (std::size_t i = 0; i < valores.size(); ++i)
      texto +=
          "\t\"v" + std::to_string(i) + "\": \"" + valores[i] + "\"" + (i + 1 < valores.size() ? "," : "") + "\r\n";
    gravar(processo(sigla) / "PDF" / (nome + ".json"), texto + "}\r\n");
    // In API mode the PDF comes from the emission instead, so those tests leave it out.
    if (comPdf) gravar(processo(sigla) / "PDF" / (nome + ".pdf"), "%PDF " + nome);
  }
  std::vector<std::string> arquivos(const fs::path& pasta) {
    std::vector<std::string> r;
    // A missing folder counts as empty, so a test can expect no files without caring whether the
    // folder was made.
    if (!fs::exists(pasta)) return r;
    for (const auto& e : fs::directory_iterator(pasta))
      if (e.is_regular_file()) r.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before a test compares them.
    std::sort(r.begin(), r.end());
    return r;
  }
  fs::path comprovantesEmpresa(const std::string& sigla = "EFQW") const {
    return grupo(sigla) / "7" / "COMPROVANTES_ECAC";
  }
};

// Portal mode, one receipt against a few open guides: which guide is paid.
TEST_F(ComprovantesConciliacaoDb, WhichGuideAReceiptPays) {
  // Each case stores its guides, lays out one receipt and checks every guide afterwards, so a
  // payment booked on the wrong guide fails as surely as a missing one.
  struct Caso {
    const char* nome;
    std::string sigla;
    std::vector<Guia> guias;
    std::vector<std::string> recibo;             // D0 ... D8 of the portal helper
    int paga;                                    // index of the guide paid, -1 none
    std::optional<Lida> codigos = std::nullopt;  // the codes expected on the paid guide
    int avisos = 0;
  };
  // By position: 1 document type, 2 issue date, 3 due date, 4 payment date, 5 collection code, 6
  // total, 7 fine, 8 interest. The code 0561 has to match the number 561, and the fine has a
  // decimal comma while the interest has a point.
  const std::vector<std::string> r100 = {"x",    "DARF",   "01/03/2024", "20/04/2024", "18/04/2024",
                                         "0561", "100.05", "1,50",       "2.25"};
  // Changes single positions of the base receipt, so a case shows just what sets it apart.
  auto recibo = [&](std::initializer_list<std::pair<int, std::string>> trocas) {
    auto v = r100;
    for (const auto& [i, t] : trocas) v[static_cast<std::size_t>(i)] = t;
    return v;
  };
  // Guides of 100 set the tolerance: 100.05 still matches, 100.10 does not. In the DAS case the
  // collection codes 9 and 1 differ, yet the tax 6 guide is paid. Its codes come from the 3333
  // guide due 20/03/2024, which is later than the one of January; the open one due 20/04/2024 has
  // no codes and is passed over.
  const Caso casos[] = {
      {"amount 0.05 apart", "EFQW", {{1, 561, 20240420, 100}}, r100, 0},
      {"amount 0.10 apart", "EFQW", {{1, 561, 20240420, 100}}, recibo({{6, "100.10"}}), -1},
      {"other collection code", "EFQW", {{1, 562, 20240420, 100}}, r100, -1},
      {"a DARF never pays the Simples guide", "EFQW", {{6, 561, 20240420, 100}}, r100, -1},
      {"a DAS pays only the Simples guide, codes of the latest 3333 guide",
       "EFQW",
       {{1, 3333, 20240420, 100, 0, 0, 0},
        {6, 1, 20240420, 100},
        {1, 3333, 20240120, 80, 20240118, 21, 22},
        {1, 3333, 20240320, 80, 20240318, 31, 32}},
       recibo({{1, "DAS"}, {2, "03/2024"}, {5, "9"}}),
       1,
       Lida{20240418, "", 1.5, 2.25, 31, 32, 63}},
      {"a different due date warns and the scan goes on",
       "EFQW",
       {{1, 561, 20240415, 100}, {1, 561, 20240420, 100}},
       r100,
       1,
       std::nullopt,
       1},
      {"no earlier codes: the guide keeps its own",
       "EFQW",
       {{1, 561, 20240420, 100, 0, 0, 7}},
       r100,
       0,
       Lida{20240418, "", 1.5, 2.25, 0, 7, 7}},
      {"DPQW: collection code 1410 takes any", "DPQW", {{11, 1410, 20240420, 100}}, r100, 0},
      {"DPQW: another code does not", "DPQW", {{11, 1409, 20240420, 100}}, r100, -1},
      {"DPQW: a DAS never pays", "DPQW", {{11, 561, 20240420, 100}}, recibo({{1, "DAS"}}), -1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Removes the guides, receipts and copies of the case before, which would otherwise be matched
    // again or counted among this case's files.
    fs::remove_all(unidadeC() / "QWSFTW");
    sql("DELETE FROM tb_log");
    guias(c.sigla, c.guias);
    pastasEmpresa7(c.sigla);
    comprovante("recibo", c.recibo, c.sigla);
    // Both fields live in the task, which the cases share, so they have to start over for each
    // receipt.
    tarefa_->dataPreenchida = false;
    tarefa_->ComprovantesEncontrados = 0;
    // True means that the receipts were read, even in the cases where none of them pays a guide.
    ASSERT_TRUE(tarefa_->processarComprovantes());
    const auto depois = lidas(c.sigla);
    // The name is built from the receipt's index and the clock. There is one receipt, so the index
    // is 0, and the clock still stands at its start of 10:00:00.
    const std::string copia =
        "C:\\QWSFTW\\" + c.sigla + "\\G1\\7\\COMPROVANTES_ECAC\\Comprovante_0_15_03_2024_10_00_00.pdf";
    for (std::size_t i = 0; i < depois.size(); ++i) {
      SCOPED_TRACE(i);
      const bool paga = static_cast<int>(i) == c.paga;
      // A guide that is not paid must keep the payment it had, including the earlier 3333 guides
      // that were paid from the start.
      EXPECT_EQ(depois[i].pagamento, paga ? 20240418 : c.guias[i].pagamento);
      EXPECT_EQ(depois[i].arquivo, paga ? copia : "");
      if (paga) {
        EXPECT_DOUBLE_EQ(depois[i].multa, 1.5);
        EXPECT_DOUBLE_EQ(depois[i].juros, 2.25);
      }
      if (paga && c.codigos) {
        EXPECT_EQ(depois[i].cdPrincipal, c.codigos->cdPrincipal);
        EXPECT_EQ(depois[i].cdMulta, c.codigos->cdMulta);
        EXPECT_EQ(depois[i].ccAcFin, c.codigos->ccAcFin);
      }
    }
    // The flag and the counter follow payments, not receipts read: a receipt that fits no guide
    // leaves both untouched.
    EXPECT_EQ(tarefa_->dataPreenchida, c.paga >= 0);
    EXPECT_EQ(tarefa_->ComprovantesEncontrados, c.paga >= 0 ? 1 : 0);
    // Every receipt's PDF is kept; one that paid nothing is also filed.
    EXPECT_EQ(vorn_test::readText(comprovantesEmpresa(c.sigla) / "Comprovante_0_15_03_2024_10_00_00.pdf"),
              "%PDF recibo");
    EXPECT_EQ(
        arquivos(comprovantesEmpresa(c.sigla) / "BAIXADOS"),
        c.paga >= 0 ? std::vector<std::string>{} : std::vector<std::string>{"15_03_2024_10_00_00_Comprovante.pdf"});
    const auto avisos = logs(10002);
    EXPECT_EQ(static_cast<int>(avisos.size()), c.avisos);
    if (c.avisos > 0) {
      // Just one case expects a warning. Its guide is due on 15/04 and the receipt on 20/04, while
      // the totals 100 and 100,05 count as equal; the text quotes both sides with a decimal comma.
      EXPECT_EQ(avisos[0],
                "Encontrado guia no EFQW com valor igual ao do comprovante, mas com data de vencimento diferente.\r\n"
                "\r\nEFQW - C\u00f3digo Recolhimento: 561  |  E-Cac - C\u00f3digo Recolhimento: 0561\r\n"
                "EFQW - Valor Total: 100  |  E-Cac - Valor Total: 100,05\r\n"
                "EFQW - Data Emiss\u00e3o: 01/03/2024  |  E-Cac - Data Emiss\u00e3o: 01/03/2024\r\n"
                "EFQW - Data Vencimento: 15/04/2024  |  E-Cac - Data Vencimento: 20/04/2024");
    }
  }
}

// Of two equal open guides the one the due-date order lists first is paid;
// the other stays open.
TEST_F(ComprovantesConciliacaoDb, OfTwoEqualGuidesTheFirstInDueDateOrderIsPaid) {
  // The third guide is due ten days earlier, so it heads the due-date order though it was written
  // last. Its amount of 300 keeps it from matching.
  guias("EFQW", {{1, 561, 20240420, 100}, {1, 561, 20240420, 100}, {1, 561, 20240410, 300}});
  pastasEmpresa7();
  comprovante("recibo", {"x", "DARF", "01/03/2024", "20/04/2024", "18/04/2024", "0561", "100.00", "0", "0"});
  ASSERT_TRUE(tarefa_->processarComprovantes());
  std::vector<int> pagamentos;
  // Read through the due-date index: the 300 guide comes first, then the two equal ones, hence 0,
  // paid, 0.
  for (const auto& g : lidas("EFQW", 2024, "Vencimento")) pagamentos.push_back(g.pagamento);
  EXPECT_EQ(pagamentos, (std::vector<int>{0, 20240418, 0}));
}

TEST_F(ComprovantesConciliacaoDb, ReceiptFilesAndTheirCopies) {
  guias("EFQW", {{1, 561, 20240420, 100}});
  // The guides and folders exist but no receipt does, so the false below comes from the missing
  // files alone.
  pastasEmpresa7();
  // None: the company's reading fails with its text.
  EXPECT_FALSE(tarefa_->processarComprovantes());
  EXPECT_EQ(tarefa_->MensagemErro,
            "Devido alguma inconsist\u00eancia o download n\u00e3o pode ser conclu\u00eddo, por favor tente novamente "
            "mais tarde.");
  // Two receipts that pay nothing, filed within one second: both PDFs stay.
  comprovante("a", {"x", "DARF", "01/03/2024", "20/04/2024", "18/04/2024", "0999", "100.00", "0", "0"});
  comprovante("b", {"x", "DARF", "01/03/2024", "20/04/2024", "18/04/2024", "0998", "100.00", "0", "0"});
  // A folder with a receipt's ending must not be taken for a receipt; the file lists below show
  // two copies, not three.
  fs::create_directories(processo() / "PDF" / "pasta.json");
  ASSERT_TRUE(tarefa_->processarComprovantes());
  // The clock stands still between the two filings, so both want the same name. The second gets
  // _2; without it one PDF would replace the other.
  EXPECT_EQ(arquivos(comprovantesEmpresa() / "BAIXADOS"),
            (std::vector<std::string>{"15_03_2024_10_00_00_Comprovante.pdf", "15_03_2024_10_00_00_Comprovante_2.pdf"}));
  // The copies in the company's folder need no such suffix, as the receipt's index already tells
  // them apart.
  EXPECT_EQ(arquivos(comprovantesEmpresa()), (std::vector<std::string>{"Comprovante_0_15_03_2024_10_00_00.pdf",
                                                                       "Comprovante_1_15_03_2024_10_00_00.pdf"}));
  // A file of too few values, and one named ".JSON", which gives none.
  fs::remove_all(processo() / "PDF");
  // Three values reach only the issue date, while the matching needs positions up to the interest,
  // so the reading throws instead of paying with blanks.
  comprovante("curto", {"x", "DARF", "01/03/2024"});
  EXPECT_THROW(tarefa_->processarComprovantes(), plat::Exception);
  // The short file has to go first, or it would cause the exception expected of the next one.
  fs::remove_all(processo() / "PDF");
  gravar(processo() / "PDF" / ".JSON", "{\r\n\"a\": \"b\"\r\n}\r\n");
  EXPECT_THROW(tarefa_->processarComprovantes(), plat::Exception);
}

// API mode: the matched receipt's PDF is asked of the communicator and
// copied; an unmatched one leaves no PDF anywhere.
TEST_F(ComprovantesConciliacaoDb, ApiModeAsksForThePdfOfAMatchedReceipt) {
  // Set after the fixture's constructor, so it replaces the FALSE written there.
  campo("checkProcessoSerpro", {"TRUE"});
  guias("EFQW", {{1, 561, 20240420, 100}, {1, 562, 20240420, 100}});
  pastasEmpresa7();
  tarefa_->DataIni = "20240214";
  tarefa_->DataFim = "20240613";
  // API receipts carry their number at position 7, here 0712, which moves the fine to 8 and the
  // interest to 9.
  comprovante("a", {"x", "DARF", "01/03/2024", "20/04/2024", "18/04/2024", "0561", "100.00", "0712", "1.5", "2"},
              "EFQW", false);
  // Code 0999 belongs to neither guide, so this receipt stays unmatched in both passes.
  comprovante("b", {"x", "DARF", "01/03/2024", "20/04/2024", "18/04/2024", "0999", "100.00", "0713", "0", "0"}, "EFQW",
              false);
  // The first ask finds no PDF: the guide stays open and the next is tried.
  ASSERT_TRUE(tarefa_->processarComprovantes());
  EXPECT_EQ(lidas("EFQW")[0].pagamento, 0);
  // Puts the PDF where the emission says it will be, under the receipt's number, as the
  // communicator would have done.
  gravar(processo() / "EmitirComprovante" / "PDF" / "comprovante_emitido_0712.pdf", "%PDF 0712");
  // The receipt files are still there after the first pass, so a second one can pay what was left
  // open.
  ASSERT_TRUE(tarefa_->processarComprovantes());
  const auto depois = lidas("EFQW");
  EXPECT_EQ(depois[0].pagamento, 20240418);
  ASSERT_EQ(arquivos(comprovantesEmpresa()).size(), 1u);
  const std::string copia = arquivos(comprovantesEmpresa())[0];
  // The front of the name depends on the clock, which the emission waits have moved on, so just
  // the end is compared.
  EXPECT_EQ(copia.substr(copia.size() - std::string("_comprovante_emitido_0712.pdf").size()),
            "_comprovante_emitido_0712.pdf");
  EXPECT_EQ(depois[0].arquivo, "C:\\QWSFTW\\EFQW\\G1\\7\\COMPROVANTES_ECAC\\" + copia);
  // The 2 comes from position 9; read as a portal receipt, position 8 would have given 1.5.
  EXPECT_DOUBLE_EQ(depois[0].juros, 2);
  EXPECT_EQ(depois[1].pagamento, 0);
  // Without a PDF there is nothing to file, so even the folder for unmatched receipts is not
  // created.
  EXPECT_FALSE(fs::exists(comprovantesEmpresa() / "BAIXADOS"));
}

}  // namespace

namespace {

// Whole runs in API mode: company 7 has two open guides, company 4 is a CEI
// company (sent with its responsible person's CPF) and company 8 has none.
class ComprovantesExecucaoDb : public ComprovantesConciliacaoDb {
 protected:
  ComprovantesExecucaoDb() {
    campo("checkProcessoSerpro", {"TRUE"});
    // The id shows up in the start and end lines of the log, where the tests expect task 40.
    tarefa_->setId(40);
    serpconf("11222333000181", "senha", "chave", "segredo", "C:\\certs\\escritorio.pfx");
    gravar(unidadeC() / "certs" / "escritorio.pfx", "pfx");
    // Company 4 has a 12-digit number in the CNPJ field, so its query must use CPFResponsavel. All
    // three permit the charge, so company 8 is left out of the queries for its lack of open
    // guides, not for want of permission.
    inserir("EFQW", dm_.TBEmpresasEFQW, 0,
            {[](QWDataSource& ds) {
               ds.SV("Codigo", 7);
               ds.SV("CNPJ", "99888777000166");
               ds.SV("PermiteCobrancaSerpro", 1);
             },
             [](QWDataSource& ds) {
               ds.SV("Codigo", 4);
               ds.SV("CNPJ", "123456789012");
               ds.SV("CPFResponsavel", "52998224725");
               ds.SV("PermiteCobrancaSerpro", 1);
             },
             [](QWDataSource& ds) {
               ds.SV("Codigo", 8);
               ds.SV("CNPJ", "11444777000161");
               ds.SV("PermiteCobrancaSerpro", 1);
             }});
    guias("EFQW", {{1, 561, 20240420, 100}, {1, 562, 20240420, 100}});
    inserir("EFQW", dm_.TBGuiasEFQW, 2024, {[](QWDataSource& ds) {
              ds.SV("CodEmpresa", 4);
              ds.SV("Vencimento", DataStr(20240420));
              ds.SV("DataEmissao", DataStr(20240301));
            }});
    // What the communicator would leave: the receipts and, for the
    // emissions, their PDFs.
    for (const auto& [nome, numero] : {std::pair{"a", "0712"}, std::pair{"b", "0713"}})
      gravar(processo() / "EmitirComprovante" / "PDF" / (std::string("comprovante_emitido_") + numero + ".pdf"),
             "%PDF");
    // The contributor each query was made for.
    relogio_.aoDormir = [this] {
      const fs::path parametros = caminhoLocalDesktop(tarefa_->PastaProcessamento) / "Parametros.json";
      // The folder is empty as long as the task has not chosen a company, and the file is missing
      // between two queries.
      if (tarefa_->PastaProcessamento.empty() || !fs::exists(parametros)) return;
      const std::string texto = vorn_test::readText(parametros);
      const auto p = texto.find("\"inscricao_contribuinte\": \"");
      if (p == std::string::npos) return;
      // The text searched for is 27 characters long, counting its quotes, the colon and the space,
      // so the value starts right after it and runs to the next quote.
      const std::size_t inicio = p + 27;
      contribuintes.insert(texto.substr(inicio, texto.find('"', inicio) - inicio));
    };
  }
  // The two receipts differ in code and number alone, so the codes given here decide which guides
  // they fit. The numbers are those of the PDFs already laid out.
  void recibos(const char* codigoA, const char* codigoB) {
    comprovante("a", {"x", "DARF", "01/03/2024", "20/04/2024", "18/04/2024", codigoA, "100.00", "0712", "0", "0"},
                "EFQW", false);
    comprovante("b", {"x", "DARF", "01/03/2024", "20/04/2024", "18/04/2024", codigoB, "100.00", "0713", "0", "0"},
                "EFQW", false);
  }
  // A set, because the same file is seen at many sleeps and by the emissions too.
  std::set<std::string> contribuintes;
};

// Codes 561 and 562 fit one guide each, so company 7 ends with two payments, two copies and a
// single message to the user. Its working folder is removed at the end.
TEST_F(ComprovantesExecucaoDb, TwoReceiptsPayTwoGuides) {
  recibos("561", "562");
  tarefa_->Executar();
  EXPECT_EQ(mensagens(), std::vector<std::string>{
                             "Diret\u00f3rio: C:\\QWSFTW\\EFQW\\G1\\7\\\nDownload conclu\u00eddo com sucesso e data do "
                             "pagamento da Guia foi preenchida no Sistema. 2 comprovantes encontrados"});
  std::vector<int> pagamentos;
  for (const auto& g : lidas("EFQW")) pagamentos.push_back(g.pagamento);
  EXPECT_EQ(pagamentos, (std::vector<int>{20240418, 20240418, 0}));  // company 4's guide stays open
  EXPECT_EQ(arquivos(comprovantesEmpresa()).size(), 2u);
  EXPECT_FALSE(fs::exists(processo()));
  // Company 4 appears with the CPF and not its 12-digit number, and company 8 is absent because no
  // query was made for it.
  EXPECT_EQ(contribuintes, (std::set<std::string>{"52998224725", "99888777000166"}));
  const auto avisos = logs(10002);
  ASSERT_GE(avisos.size(), 4u);
  EXPECT_EQ(avisos.front(), "A tarefa 40 - Comprovantes de arrecada\u00e7\u00e3o foi iniciada.");
  EXPECT_EQ(avisos.back(), "A tarefa 40 - Comprovantes de arrecada\u00e7\u00e3o foi finalizada.");
  // This is company 8's line. The run notes it as a warning and goes on, so it adds no row to the
  // errors checked below.
  EXPECT_NE(std::find(avisos.begin(), avisos.end(),
                      "N\u00e3o foi localizado nenhuma Guia em aberto no EFQW, referente aos \u00faltimos 3 meses."),
            avisos.end());
  // Company 4 left no receipt: its reading fails with the text of none.
  EXPECT_EQ(logs(10001), std::vector<std::string>{
                             "Devido alguma inconsist\u00eancia o download n\u00e3o pode ser conclu\u00eddo, por favor "
                             "tente novamente mais tarde."});
}

// Codes 999 and 998 fit neither guide. The user is told so in one message, and as no emission is
// asked for in API mode, the PDFs laid out beforehand are not copied anywhere.
TEST_F(ComprovantesExecucaoDb, NoReceiptFitsAGuide) {
  recibos("999", "998");
  tarefa_->Executar();
  EXPECT_EQ(mensagens(), std::vector<std::string>{
                             "Diret\u00f3rio: C:\\QWSFTW\\EFQW\\G1\\7\\\nNenhum dos comprovantes processados \u00e9 "
                             "compat\u00edvel com as guias no Sistema."});
  EXPECT_TRUE(arquivos(comprovantesEmpresa()).empty());
  EXPECT_FALSE(fs::exists(comprovantesEmpresa() / "BAIXADOS"));
}

}  // namespace

namespace {

// With the test markers, the two questions are asked (and answered by
// whoever handles messages) and the guide comparisons are traced.
TEST_F(ComprovantesExecucaoDb, TheTestMarkersAskAndTrace) {
  gravar(marcadores() / "TESTANDO_ECAC.QD", "");
  // The same marker that switches on the trace in the test of the communicator's wait.
  gravar(marcadores() / "TESTAR_ECAC.txt", "");
  std::vector<std::string> perguntas;
  // Answers No to everything, which also shows that the answer does not stop the run.
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest& r) {
    perguntas.push_back(r.text);
    return plat::ui::No;
  });
  // Receipt a fits the guide with code 561 and b fits none, so a single emission adds its one
  // question to the four of the two companies.
  recibos("561", "999");
  tarefa_->Executar();
  const std::string processo7 = "C:\\QWSFTW\\EFQW\\G1\\7\\COMPROVANTES_ECAC\\PROCESSO\\";
  const std::string consulta = "realizarDownloadEcacSerpro - Testando Ecac, continuar processo download? \r\n";
  const std::string resultado = "arquivoFoiBaixado - Testando Ecac, arquivoFoiBaixado? \r\n";
  ASSERT_EQ(perguntas.size(), 5u);  // company 4: query, result; company 7: query, result, emission
  // Company 7's questions start at index 2: company 4 was handled first although it was stored
  // second.
  EXPECT_EQ(perguntas[2], consulta + processo7);
  EXPECT_EQ(perguntas[3], resultado + processo7);
  EXPECT_EQ(perguntas[4], consulta + processo7);  // the emission's start names the company's folder too
  const std::string trace = vorn_test::readText(servidor() / "arquivoTeste_ecac.txt");
  // The values compared are traced after conversion, so both totals read 100 although the receipt
  // says 100.00.
  EXPECT_NE(trace.find(" | Empresa: 7 -> \r\n\r\nEFQW imposto: 1 | e-Cac tipoDocumento: DARF\r\n"
                       "EFQW CodRecolhimento: 561 | e-Cac CodigoRecolhimento: 561\r\n"
                       "EFQW TotalEFQW: 100 | e-Cac TotalComprov: 100\r\n"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find(" | Empresa: 7 -> " + std::string(36, '-') + "\r\n"), std::string::npos);
  EXPECT_EQ(mensagens().size(), 1u);  // the run went on after every question
}

}  // namespace
