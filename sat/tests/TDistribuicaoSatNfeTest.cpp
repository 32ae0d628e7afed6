#include "sat/TDistribuicaoSatNfe.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "sat/tests/TipoSatTeste.h"
#include "server/model/FuncoesGerais.h"

namespace fs = std::filesystem;

namespace {

std::string plat_upper(std::string t) {
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

using sat_teste::chave;
using sat_teste::kCnpjOutro;
using sat_teste::kCpf;

const std::string kCaminhoNfe = "/ws/distribuicao/nfedownloadV2.asmx";

struct Nota {
  int nsu;
  std::string dhEmi;
  std::string tpNF = "0";
  std::string emitCnpj = kCnpjOutro;
  std::string dest = "<dest><CNPJ>11222333000181</CNPJ><xNome>ESCRITORIO</xNome><UF>SC</UF></dest>";
  std::string dhSaiEnt = {};
  std::string vNF = "100.25";
  std::string vICMS = "10.5";
  std::string xMotivo = "Autorizado o uso da NF-e";
  std::string chave = {};
};

// A document item of the batch: an nfeProc under the two attributes.
std::string nota(const Nota& n) {
  const std::string k = n.chave.empty() ? chave(n.nsu) : n.chave;
  return "<distNFeSC NSU=\"" + std::to_string(n.nsu) + "\" chAcesso=\"" + k +
         "\"><nfeProc versao=\"4.00\"><NFe><infNFe Id=\"NFe" + k + "\"><ide><serie>1</serie><nNF>" +
         std::to_string(n.nsu) + "</nNF><dhEmi>" + n.dhEmi + "</dhEmi>" +
         (n.dhSaiEnt.empty() ? "" : "<dhSaiEnt>" + n.dhSaiEnt + "</dhSaiEnt>") +
         (n.tpNF.empty() ? "" : "<tpNF>" + n.tpNF + "</tpNF>") + "</ide><emit><CNPJ>" + n.emitCnpj +
         "</CNPJ><xNome>EMITENTE " + std::to_string(n.nsu) + "</xNome></emit>" + n.dest + "<total><ICMSTot><vICMS>" +
         n.vICMS + "</vICMS><vNF>" + n.vNF +
         "</vNF></ICMSTot></total></infNFe></NFe>"
         "<protNFe><infProt><xMotivo>" +
         n.xMotivo + "</xMotivo></infProt></protNFe></nfeProc></distNFeSC>";
}

class NfeSatDb : public sat_teste::TipoSatDb<TDistribuicaoSatNfe> {
 protected:
  NfeSatDb() : TipoSatDb(kCaminhoNfe, "NFE", "loteDistNFeSC", "retDistNFeSC") {}
};

TEST_F(NfeSatDb, TheRequestIsWrittenPieceByPiece) {
  auto d = nfe();
  d->inscricaoEmpresa = kCnpjEscritorio;
  d->ultimoNSU = 0;
  d->gerarConsulta();
  EXPECT_EQ(d->ssAuxiliar, vorn_test::readText(fs::path(VORN_SAT_DADOS) / "consulta_nfe.xml"));

  const struct {
    std::string inscricao;
    int32_t nsu;
    std::string parte;
  } casos[] = {
      {kCpf, 7, "<dis:CPF>" + kCpf + "</dis:CPF>"},
      {"1122233300018", 2147483647, "<dis:CPF>1122233300018</dis:CPF>"},
      {"112223330001811", 12, "<dis:CPF>112223330001811</dis:CPF>"},
  };
  for (const auto& c : casos) {
    d->inscricaoEmpresa = c.inscricao;
    d->ultimoNSU = c.nsu;
    d->gerarConsulta();
    EXPECT_NE(d->ssAuxiliar.find("<dis:cUF>42</dis:cUF>" + c.parte + "<dis:solRel>"), std::string::npos) << c.inscricao;
    EXPECT_EQ(ultNuNSU(d->ssAuxiliar), std::to_string(c.nsu));
    EXPECT_EQ(d->ssAuxiliar.find("CNPJ"), std::string::npos);
  }
  EXPECT_EQ(d->getNomeConsulta() + d->getTipoDocumento() + d->getPrefixoServico() + d->getVersaoServico() +
                d->getNomeRetorno() + d->getTpAmb(),
            "distNFeSCNFEsatnfev2retDistNFeSC1");
}

TEST_F(NfeSatDb, AnAnswerIsTheExpectedElementOrAnErrorPage) {
  const struct {
    const char* texto;
    bool valido;
    std::string mensagem;
  } casos[] = {
      {"<soap:Envelope><retDistNFeSC><cStat>117</cStat></retDistNFeSC></soap:Envelope>", true, ""},
      {"<HTML><BODY><h2>Erro 500</h2><hr><p>Falha</p></BODY></HTML>", false, "Retorno da Sefaz:Erro 500 - Falha - "},
      {"<HTML>\r\n<BODY>\r\n\t<h2>Erro</h2>\r\n<P>x</P></BODY></HTML>", false, "Retorno da Sefaz:Erro - <P>x</P>"},
      {"<HTML><body><h2>Erro 500</h2><hr><p>Falha</p></body></HTML>", false, ""},
      {"<retDistDFeInt/>", false, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    sql("DELETE FROM tb_mensagens");
    mensagens_.setDiretorioAtual({});
    auto d = nfe();
    d->ssAuxiliar = c.texto;
    EXPECT_EQ(d->validarXML(), c.valido);
    const auto e = erros();
    if (c.mensagem.empty()) {
      EXPECT_TRUE(e.empty());
    } else {
      ASSERT_EQ(e.size(), 1u);
      EXPECT_EQ(e[0].rfind("Distribuição SAT|", 0), 0u) << e[0];
      EXPECT_TRUE(e[0].ends_with("\n" + c.mensagem)) << e[0];
    }
  }
}

TEST_F(NfeSatDb, AFullPageAsksForTheNextAtOnceAndItemsAreDocumentsOrEventsByTheirAttributes) {
  linhaEstado("NFE", 0);
  std::string primeira;
  for (int nsu = 1; nsu <= 49; ++nsu) primeira += nota({nsu, hoje_});
  primeira += itemEvento(50, chave(1), 110110, hoje_ + "T10:00:00-03:00");
  std::string segunda;
  for (int nsu = 51; nsu <= 99; ++nsu) segunda += nota({nsu, hoje_});
  // The schedule is checked against the time between the run's start and the
  // check, however slowly the run went.
  const std::string inicio = sql("SELECT CAST(localtimestamp AS text)")[0][0].asString();
  EXPECT_EQ(executar({pagina(0, 50, primeira), pagina(50, 99, segunda)}), 99);

  const auto pedidos = servidor_->requests();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(ultNuNSU(pedidos[0].body), "0");
  EXPECT_EQ(ultNuNSU(pedidos[1].body), "50");
  EXPECT_EQ(sql("SELECT ultimo_nsu FROM tb_distribuicao_sc")[0][0].asInt64(), 99);
  EXPECT_TRUE(sql("SELECT ultimo_timestamp BETWEEN CAST($1 AS timestamp) + interval '12 hours 59 seconds'"
                  " AND localtimestamp + interval '12 hours 1 minute 1 second' FROM tb_distribuicao_sc",
                  {inicio})[0][0]
                  .asBool());
  // 98 documents in the cache, the event's item not among them.
  EXPECT_EQ(arquivos(cache_).size(), 98u);
  EXPECT_FALSE(fs::exists(cache_ / (chave(50) + ".xml")));
  const auto rows = textos(dataHoje_);
  ASSERT_EQ(rows.size(), 99u);
  EXPECT_EQ(rows[49], "X||50|" + dataTexto(dataHoje_) + "|||" + chave(1) + "|NFe||0.00|0.00|110110");
  EXPECT_EQ(rows[0], "E|" + chave(1) + "|1|" + dataTexto(dataHoje_) + "|1|" + kCnpjOutro +
                         "|EMITENTE 1|NFE|Autorizada|100.25|10.50|0");
}

TEST_F(NfeSatDb, TheClosingRowNamesTheOtherPartyAndItsSituation) {
  const int contados = executar({pagina(
      0, 9,
      nota({1, "2024-01-20T10:00:00-03:00", "1", kCnpjEscritorio,
            "<dest><xNome>FOREIGN LTD</xNome><UF>ex</UF></dest>"}) +
          nota({2, "2024-01-31T10:00:00-03:00", "1", kCnpjOutro, "<dest/>", "2024-02-01T08:00:00-03:00"}) +
          nota({3, "2024-01-21T10:00:00-03:00", "0", kCnpjOutro, "", "", "5,5", "1.005", "Rejeicao: Uso Denegado"}) +
          nota({4, "2024-01-22T10:00:00-03:00", "1", kCnpjEscritorio,
                "<dest><CPF>" + kCpf + "</CPF><xNome>PESSOA</xNome><UF>SC</UF></dest>"}) +
          nota({5, "2024-01-23T10:00:00-03:00", "0", kCnpjEscritorio,
                "<dest><CNPJ>" + kCnpjOutro + "</CNPJ><xNome>CLIENTE</xNome><UF>SC</UF></dest>"}) +
          nota({6, "2024-01-24T10:00:00-03:00", "0", "11111111111112"}))});
  EXPECT_EQ(textos(20240120),
            (std::vector<std::string>{
                "S|" + chave(1) + "|1|20240120|1||FOREIGN LTD|NFE|Autorizada|100.25|10.50|0",
                "E|" + chave(3) + "|3|20240121|3|" + kCnpjOutro + "|EMITENTE 3|NFE|Uso Denegado|5.50|1.00|0",
                "S|" + chave(4) + "|4|20240122|4|" + kCpf + "|PESSOA|NFE|Autorizada|100.25|10.50|0",
                "E|" + chave(5) + "|5|20240123|5|" + kCnpjOutro + "|CLIENTE|NFE|Autorizada|100.25|10.50|0",
            }));
  EXPECT_EQ(textos(20240201), (std::vector<std::string>{"E|" + chave(2) + "|2|20240201|2|" + kCnpjOutro +
                                                        "|EMITENTE 2|NFE|Autorizada|100.25|10.50|0"}));
  // The invalid issuer: a message and no row, but the document is kept and counted.
  const auto e = erros();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_TRUE(e[0].ends_with("Distribuição SAT-SC  Documento com chave \"" + chave(6) +
                             "\", possui uma Inscrição Federal \"11111111111112\" inválida e não será considerada"
                             " no fechamento."))
      << e[0];
  EXPECT_TRUE(fs::exists(cache_ / (chave(6) + ".xml")));
  EXPECT_EQ(contados, 6);
  // Without the import task only the cache copy and the row are written.
  EXPECT_TRUE(arquivos(importar_).empty());

  // The same key again keeps its row and Codigo.
  const int codigo = linhas(20240120)[1].codigo;
  executar({pagina(9, 10, nota({3, "2024-01-21T10:00:00-03:00", "0", kCnpjOutro, "", "", "7.25"}))});
  const auto depois = linhas(20240120);
  ASSERT_EQ(depois.size(), 4u);
  EXPECT_EQ(depois[1].codigo, codigo);
  EXPECT_EQ(depois[1].texto,
            "E|" + chave(3) + "|3|20240121|3|" + kCnpjOutro + "|EMITENTE 3|NFE|Autorizada|7.25|10.50|0");
}

TEST_F(NfeSatDb, TheImportCopyNeedsTheTaskAndThePeriod) {
  const struct {
    const char* nome;
    bool tarefa;
    bool recente;
    bool copia;
  } casos[] = {{"tarefa e período", true, true, true},
               {"fora do período", true, false, false},
               {"sem tarefa", false, true, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // A task without the company is no task of the company.
    sql("DELETE FROM tb_cod_empresas");
    fs::remove_all(importar_);
    fs::remove_all(cache_);
    if (c.tarefa) tarefaImportacao(10015);
    executar({pagina(0, 1, nota({1, c.recente ? hoje_ + "T10:00:00-03:00" : "2020-01-15T10:00:00-03:00"}))});
    EXPECT_EQ(arquivos(cache_), std::vector<std::string>{chave(1) + ".xml"});
    EXPECT_EQ(arquivos(importar_), c.copia ? std::vector<std::string>{chave(1) + ".xml"} : std::vector<std::string>{});
    EXPECT_EQ(linhas(c.recente ? dataHoje_ : 20200115).size(), 1u);
  }
  // The filed document stands alone in UTF-8 with the one namespace it uses.
  esperarDocumentoSozinho(
      chave(1), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">");
}

TEST_F(NfeSatDb, ItemsThatCannotBeFiledAreSkipped) {
  const struct {
    const char* nome;
    std::string item;
  } ignorados[] = {
      {"sem NFe", "<distNFeSC NSU=\"1\" chAcesso=\"" + chave(1) + "\"><resNFe/></distNFeSC>"},
      {"sem dhEmi", nota({1, ""})},
      {"chave curta", nota({1, hoje_, "0", kCnpjOutro, "", "", "1", "1", "x", "4224"})},
      {"chave com caminho", nota({1, hoje_, "0", kCnpjOutro, "", "", "1", "1", "x", "../" + chave(1).substr(3)})},
  };
  for (const auto& c : ignorados) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(cache_);
    auto d = nfe();
    d->paginas = {pagina(0, 1, c.item)};
    executar(*d);
    EXPECT_EQ(d->contadorDFEs, 0);
    EXPECT_EQ(d->ultimoNSU, 0);
    d.reset();
    EXPECT_TRUE(arquivos(cache_).empty());
    EXPECT_TRUE(linhas(dataHoje_).empty());
  }
}

// One document whose value does not read is kept aside under its NSU with an
// error naming the company; the documents after it are filed and the NSU is
// stored, so the next pass does not ask for the same batch again.
TEST_F(NfeSatDb, ADocumentThatDoesNotReadDoesNotHoldBackTheBatch) {
  linhaEstado("NFE", 0);
  tarefaImportacao(10015);
  const std::string dh = hoje_ + "T10:00:00-03:00";
  const struct {
    const char* nome;
    Nota ruim;
  } casos[] = {
      {"data inexistente", {2, "2024-13-45T10:00:00-03:00"}},
      {"data que nao e data", {2, "ontem"}},
      {"saida inexistente", {2, dh, "0", kCnpjOutro, "", "2024-02-30T08:00:00-03:00"}},
      {"tpNF vazio", {2, dh, ""}},
      {"tpNF nao numerico", {2, dh, "x"}},
  };
  int base = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    sql("DELETE FROM tb_mensagens");
    fs::remove_all(cache_);
    fs::remove_all(importar_);
    Nota ruim = c.ruim;
    ruim.nsu = base + 2;
    ruim.chave = chave(base + 2);
    auto d = nfe();
    d->paginas = {pagina(base, base + 3, nota({base + 1, dh}) + nota(ruim) + nota({base + 3, dh}))};
    ASSERT_NO_THROW(executar(*d));
    EXPECT_EQ(d->contadorDFEs, 2);
    d.reset();
    EXPECT_EQ(sql("SELECT ultimo_nsu FROM tb_distribuicao_sc")[0][0].asInt64(), base + 3);
    EXPECT_TRUE(fs::exists(cache_ / (chave(base + 1) + ".xml")));
    EXPECT_TRUE(fs::exists(cache_ / (chave(base + 3) + ".xml")));
    EXPECT_TRUE(fs::exists(importar_ / (chave(base + 3) + ".xml")));
    EXPECT_FALSE(fs::exists(importar_ / (chave(base + 2) + ".xml")));
    const fs::path guardado = cache_ / ("Erro_" + std::to_string(base + 2) + ".xml");
    ASSERT_TRUE(fs::exists(guardado));
    EXPECT_NE(vorn_test::readText(guardado).find("chAcesso=\"" + chave(base + 2) + "\""), std::string::npos);
    const auto e = erros();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_NE(e[0].find("DF-e não processado. Empresa:5 Grupo:G NSU:" + std::to_string(base + 2) + " Erro:"),
              std::string::npos)
        << e[0];
    // The next run asks from the NSU after the batch.
    auto seguinte = nfe();
    seguinte->paginas = {pagina(base + 3, base + 3, "")};
    executar(*seguinte);
    EXPECT_EQ(ultNuNSU(servidor_->requests().back().body), std::to_string(base + 3));
    base += 3;
  }
}

// A write that fails (the disk full from that write on, each write of a run
// in turn) is no document's fault: none is set aside and none is lost.
TEST_F(NfeSatDb, AWriteThatFailsSetsNoDocumentAsideAndLosesNone) {
  linhaEstado("NFE", 0);
  tarefaImportacao(10015);
  const std::string dh = hoje_ + "T10:00:00-03:00";
  conferirEscritasQueFalham(pagina(0, 3, nota({1, dh}) + nota({2, dh}) + nota({3, dh})), 3);
}

// What one answer may expand to is bounded: a page holds 50 items, a
// document at most 1 MiB, a batch one page; only what is filed counts.
TEST_F(NfeSatDb, AnAnswerExpandsToOnePageAtMost) {
  linhaEstado("NFE", 0);
  const std::string dh = hoje_ + "T10:00:00-03:00";
  std::string cheia;
  for (int nsu = 1; nsu <= 51; ++nsu) cheia += nota({nsu, dh});
  {
    auto d = nfe();
    d->paginas = {pagina(0, 51, cheia), pagina(50, 50, "")};
    executar(*d);
    EXPECT_EQ(d->contadorDFEs, 50);
  }
  ASSERT_EQ(servidor_->requests().size(), 2u);
  EXPECT_EQ(ultNuNSU(servidor_->requests()[1].body), "50");
  EXPECT_EQ(arquivos(cache_).size(), 50u);

  // A small answer of a hundred thousand items that file nothing.
  std::string bomba;
  for (int i = 0; i < 100000; ++i) bomba += "<distNFeSC NSU=\"60\"><x/></distNFeSC>";
  {
    auto d = nfe();
    d->paginas = {pagina(50, 60, bomba), pagina(60, 60, "")};
    executar(*d);
    EXPECT_EQ(d->contadorDFEs, 0);
    EXPECT_EQ(d->ultimoNSU, 60);
  }
  EXPECT_EQ(servidor_->requests().size(), 4u);

  // A document above the bound is not filed; the one after it is.
  Nota grande{61, dh};
  grande.xMotivo = std::string(std::size_t{1} << 20, 'A');
  sql("DELETE FROM tb_mensagens");
  executar({pagina(60, 62, nota(grande) + nota({62, dh}))});
  EXPECT_FALSE(fs::exists(cache_ / (chave(61) + ".xml")));
  EXPECT_TRUE(fs::exists(cache_ / (chave(62) + ".xml")));
  EXPECT_EQ(sql("SELECT ultimo_nsu FROM tb_distribuicao_sc")[0][0].asInt64(), 62);
  auto e = erros();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_NE(e[0].find("NSU:61 Erro:DF-e acima de 1048576 bytes"), std::string::npos) << e[0];

  // A batch that unpacks beyond one page is refused whole.
  sql("DELETE FROM tb_mensagens");
  executar({pagina(62, 63, std::string(std::size_t{60} << 20, ' ') + nota({63, dh}))});
  EXPECT_FALSE(fs::exists(cache_ / (chave(63) + ".xml")));
  e = erros();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_NE(e[0].find("Erro descompactando Stream: Conte\u00fado descompactado acima do limite"), std::string::npos)
      << e[0];
}

// An item's NSU beyond the last one the answer announces is not taken in: it
// would pin the company past documents it never received.
TEST_F(NfeSatDb, AnNsuBeyondTheAnswersLastIsNotTakenIn) {
  linhaEstado("NFE", 0);
  const std::string dh = hoje_ + "T10:00:00-03:00";
  executar({pagina(0, 3, nota({1, dh}) + nota({2147483647, dh}) + nota({3, dh}))});
  EXPECT_EQ(sql("SELECT ultimo_nsu FROM tb_distribuicao_sc")[0][0].asInt64(), 3);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_log WHERE mensagem LIKE '%NSU 2147483647 acima%'"), 1);
  // Nor does an answer whose NSUs contradict each other move anything.
  executar({pagina(9, 4, nota({5, dh}))});
  EXPECT_EQ(sql("SELECT ultimo_nsu FROM tb_distribuicao_sc")[0][0].asInt64(), 3);
  EXPECT_FALSE(fs::exists(cache_ / (chave(5) + ".xml")));
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_log WHERE mensagem LIKE '%NSUs inconsistentes%'"), 1);
}

// A run that writes no row leaves no closing table behind.
TEST_F(NfeSatDb, ARunWithoutRowsLeavesNoClosingTable) {
  linhaEstado("NFE", 0);
  tarefaImportacao(10015);
  const std::string dh = hoje_ + "T10:00:00-03:00";
  executar({pagina(0, 1, "")});
  executar({pagina(1, 2, itemEvento(2, chave(1), 110111, dh))});
  // A document whose issuer is invalid: its closing table is looked into, no
  // row is written.
  executar({pagina(2, 3, nota({3, dh, "0", "11111111111112"}))});
  std::vector<std::string> vazios;
  for (const auto& e : fs::recursive_directory_iterator(naEmpresa("")))
    if (e.is_regular_file() && e.file_size() == 0) vazios.push_back(e.path().filename().string());
  EXPECT_EQ(vazios, std::vector<std::string>{}) << "vazios";
  for (const auto& e : fs::directory_iterator(naEmpresa("")))
    EXPECT_NE(plat_upper(e.path().filename().string()).rfind("DIST", 0), 0u) << e.path();
}

TEST_F(NfeSatDb, ACancelledDocumentStaysCancelledAndOtherEventsDoNotCancel) {
  tarefaImportacao(10015);
  const std::string dh = hoje_ + "T10:00:00-03:00";
  // A correction letter before its document: the document is filed as valid.
  executar({pagina(0, 1, itemEvento(1, chave(2), 110110, dh))});
  executar({pagina(1, 2, nota({2, dh}))});
  EXPECT_EQ(arquivos(importar_), std::vector<std::string>{chave(2) + ".xml"});
  EXPECT_EQ(textos(dataHoje_)[1].substr(0, 2), "E|");
  EXPECT_NE(textos(dataHoje_)[1].find("|Autorizada|100.25|"), std::string::npos);

  // A cancellation after its document marks the row; the document arriving
  // again keeps it cancelled and takes the cancelled name.
  fs::remove_all(importar_);
  executar({pagina(2, 3, nota({3, dh}))});
  executar({pagina(3, 4, itemEvento(4, chave(3), 110111, dh))});
  fs::remove_all(importar_);
  executar({pagina(4, 5, nota({3, dh, "0", kCnpjOutro, "", "", "55.5"}))});
  EXPECT_EQ(arquivos(importar_), std::vector<std::string>{chave(3) + "_CANCELADA.XML"});
  const auto rows = textos(dataHoje_);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2], "E|" + chave(3) + "|3|" + dataTexto(dataHoje_) + "|3|" + kCnpjOutro +
                         "|EMITENTE 3|NFE|Cancelada|0.00|10.50|0");
}

}  // namespace

namespace {

// A document signed by xmlsec's command-line tool still verifies once filed
// out of a batch whose root declares its namespace and a prefix it does not use.
TEST_F(NfeSatDb, AFiledSignedDocumentStillVerifies) {
  const fs::path pasta = raiz_.path() / "assinatura";
  fs::create_directories(pasta);
  const std::string p = pasta.string() + "/";
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + p + "k.pem' -out '" + p +
                         "c.pem' -subj /CN=assinante -days 2 2>/dev/null")
                            .c_str()),
            0);
  const std::string item = nota({1, hoje_ + "T10:00:00-03:00"});
  const std::size_t inicio = item.find("<NFe>");
  const std::size_t fim = item.find("</NFe>");
  const std::string ns = "http://www.portalfiscal.inf.br/nfe";
  const std::string modelo =
      "<NFe xmlns=\"" + ns + "\">" + item.substr(inicio + 5, fim - inicio - 5) +
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
      "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
      "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
      "<Reference URI=\"#NFe" +
      chave(1) +
      "\"><Transforms>"
      "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
      "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
      "<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><DigestValue/></Reference>"
      "</SignedInfo><SignatureValue/></Signature></NFe>";
  std::ofstream(pasta / "modelo.xml", std::ios::binary) << modelo;
  const std::string idAttr = " --id-attr:Id '" + ns + ":infNFe' ";
  ASSERT_EQ(std::system(("xmlsec1 --sign --privkey-pem '" + p + "k.pem'" + idAttr + "--output '" + p +
                         "assinado.xml' '" + p + "modelo.xml' 2>/dev/null")
                            .c_str()),
            0);
  std::string assinado = vorn_test::readText(pasta / "assinado.xml");
  assinado = assinado.substr(assinado.find("<NFe"));
  // In the batch the document inherits its namespace from the batch's root.
  assinado.replace(0, assinado.find('>') + 1, "<NFe>");
  while (!assinado.empty() && (assinado.back() == '\n' || assinado.back() == '\r')) assinado.pop_back();
  executar({pagina(0, 1, item.substr(0, inicio) + assinado + item.substr(fim + 6))});

  const fs::path copia = cache_ / (chave(1) + ".xml");
  ASSERT_TRUE(fs::exists(copia));
  EXPECT_EQ(vorn_test::readText(copia).find("xmlns:xsi"), std::string::npos);
  EXPECT_EQ(std::system(("xmlsec1 --verify --pubkey-cert-pem '" + p + "c.pem'" + idAttr + "'" + copia.string() +
                         "' >/dev/null 2>&1")
                            .c_str()),
            0);
  // The check can fail: the same document with a changed value does not verify.
  std::string alterado = vorn_test::readText(copia);
  alterado.replace(alterado.find("<vNF>100.25"), 11, "<vNF>900.25");
  std::ofstream(pasta / "alterado.xml", std::ios::binary) << alterado;
  EXPECT_NE(std::system(("xmlsec1 --verify --pubkey-cert-pem '" + p + "c.pem'" + idAttr + "'" + p +
                         "alterado.xml' >/dev/null 2>&1")
                            .c_str()),
            0);
}

}  // namespace
