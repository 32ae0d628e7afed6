#include "sat/TDistribuicaoSatCte.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sat/tests/TipoSatTeste.h"

namespace fs = std::filesystem;

namespace {

using sat_teste::chave;

const std::string kCaminhoCte = "/cte/ws/distribuicao/DistribuicaoCteDownload.asmx";
const std::string kEmpresa = kCnpjEscritorio;
const std::string& kOutro = sat_teste::kCnpjOutro;
const std::string& kTerceiro = sat_teste::kCpf;

struct Cte {
  int nsu;
  std::string dhEmi;
  std::string emit = kOutro;
  std::string rem = kEmpresa;
  std::string dest = kTerceiro;
  std::string tomador = "<toma3><toma>0</toma></toma3>";
  std::string tpCTe = "0";
  std::string icms = "<vICMS>30</vICMS>";
  std::string mais = {};
  std::string atributos = {};
};

// A document item: a cteProc under NSU and chAcesso.
std::string cte(const Cte& c) {
  const std::string k = chave(c.nsu);
  return "<distCTeSC NSU=\"" + std::to_string(c.nsu) + "\" chAcesso=\"" + k + "\"" + c.atributos +
         "><cteProc><CTe xmlns=\"http://www.portalfiscal.inf.br/cte\"><infCte Id=\"CTe" + k +
         "\"><ide><serie>2</serie>"
         "<nCT>" +
         std::to_string(c.nsu) + "</nCT><dhEmi>" + c.dhEmi + "</dhEmi><tpCTe>" + c.tpCTe + "</tpCTe>" + c.tomador +
         "</ide><emit><CNPJ>" + c.emit + "</CNPJ><xNome>EMIT</xNome></emit><rem><CNPJ>" + c.rem +
         "</CNPJ><xNome>REM</xNome></rem><dest><CPF>" + c.dest +
         "</CPF><xNome>DEST</xNome></dest><vPrest>"
         "<vTPrest>250.75</vTPrest></vPrest><imp>" +
         c.icms + "</imp>" + c.mais + "</infCte></CTe></cteProc></distCTeSC>";
}

std::string eventoCte(int nsu, const std::string& chaveCte, int tpEvento, const std::string& dhEvento) {
  return "<distCTeSC NSU=\"" + std::to_string(nsu) + "\"><procEventoCTe><eventoCTe><infEvento><chCTe>" + chaveCte +
         "</chCTe><dhEvento>" + dhEvento + "</dhEvento><tpEvento>" + std::to_string(tpEvento) +
         "</tpEvento><detEvento><descEvento>Cancelamento</descEvento><xJust>motivo</xJust></detEvento></infEvento>"
         "</eventoCTe></procEventoCTe></distCTeSC>";
}

class CteSatDb : public sat_teste::TipoSatDb<TDistribuicaoSatCte> {
 protected:
  CteSatDb() : TipoSatDb(kCaminhoCte, "CTE", "loteDistCTeSC", "retDistCTeSC") { tipo_ = "CTE"; }
};

TEST_F(CteSatDb, TheRequestAndTheAnswerCheck) {
  auto d = nfe();
  d->inscricaoEmpresa = kEmpresa;
  d->ultimoNSU = 0;
  d->gerarConsulta();
  EXPECT_EQ(d->ssAuxiliar, vorn_test::readText(fs::path(VORN_SAT_DADOS) / "consulta_cte.xml"));
  d->inscricaoEmpresa = kTerceiro;
  d->ultimoNSU = 15;
  d->gerarConsulta();
  EXPECT_NE(d->ssAuxiliar.find("<dis:CPF>" + kTerceiro + "</dis:CPF><dis:solRel>"), std::string::npos);
  EXPECT_NE(d->ssAuxiliar.find("<dis:ultNuNSU>15</dis:ultNuNSU>"), std::string::npos);

  d->ssAuxiliar = "texto retDistCTeSC texto";
  EXPECT_TRUE(d->validarXML());
  d->ssAuxiliar = "<HTML><BODY><h2>Erro 500</h2><hr><p>Falha</p></BODY></HTML>";
  EXPECT_FALSE(d->validarXML());
  d->ssAuxiliar = "<HTML><body><h2>Erro 500</h2></body></HTML>";
  EXPECT_FALSE(d->validarXML());
  const auto e = erros();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_TRUE(e[0].ends_with("Retorno da Sefaz:Erro 500 - Falha - ")) << e[0];
}

TEST_F(CteSatDb, TheClosingRowFollowsTheTakerTheMarksAndTheIcms) {
  const std::string dh = "2024-01-10T10:00:00-03:00";
  const std::string itens =
      cte({1, dh}) +                                                                     // taker 0 = company
      cte({2, dh, kEmpresa, kOutro, kOutro}) +                                           // company issued it
      cte({3, dh, kOutro, kOutro, kOutro}) +                                             // neither
      cte({4, dh, kOutro, kEmpresa, kTerceiro, "<toma3><toma>0</toma></toma3>", "1"}) +  // complement
      cte({5, dh, kOutro, kEmpresa, kTerceiro, "<toma3><toma>0</toma></toma3>", "0",
           "<vICMSOutraUF>12.5</vICMSOutraUF>"}) +
      cte({6, dh, kOutro, kEmpresa, kTerceiro, "<toma3><toma>0</toma></toma3>", "0", ""}) +
      cte({7, dh, kOutro, kOutro, kEmpresa, "<toma03><toma></toma></toma03>"}) +  // empty toma: dest
      cte({8, dh, kOutro, kEmpresa, kTerceiro, ""}) +                             // no taker group: no row
      cte({9, dh, kOutro, kEmpresa, kTerceiro, "<toma3><toma>0</toma></toma3>", "0", "<vICMS>1</vICMS>",
           "<descEvento>Cancelamento</descEvento>"}) +
      cte({10, dh, kOutro, kEmpresa, kTerceiro, "<toma3><toma>0</toma></toma3>", "0", "<vICMS>1</vICMS>", "",
           " versao=\"3.00\""});  // three attributes: the event path
  // Every item is taken in, the three-attribute one as an event; that one
  // has no event key, files nothing and so does not count.
  EXPECT_EQ(executar({pagina(0, 10, itens)}), 9);
  const std::string d = "|20240110|";
  EXPECT_EQ(textos(20240110),
            (std::vector<std::string>{
                "E|" + chave(1) + "|1" + d + "1|" + kOutro + "|EMIT|CTe|Autorizada|250.75|30.00|0",
                "S|" + chave(2) + "|2" + d + "2|" + kOutro + "|DEST|CTe|Autorizada|250.75|30.00|0",
                "|" + chave(3) + "|3" + d + "3|" + kOutro + "|EMIT|CTe|Autorizada|250.75|30.00|0",
                "E|" + chave(4) + "|4" + d + "4|" + kOutro + "|EMIT|CTe|Doc.Fiscal Complementar|250.75|30.00|0",
                "E|" + chave(5) + "|5" + d + "5|" + kOutro + "|EMIT|CTe|Autorizada|250.75|12.50|0",
                "E|" + chave(6) + "|6" + d + "6|" + kOutro + "|EMIT|CTe|Autorizada|250.75|0.00|0",
                "E|" + chave(7) + "|7" + d + "7|" + kOutro + "|EMIT|CTe|Autorizada|250.75|30.00|0",
                "E|" + chave(9) + "|9" + d + "9|" + kOutro + "|EMIT|CTe|Cancelada|0.00|1.00|0",
            }));
  // The item without a taker is kept and counted; the three-attribute one is no document.
  EXPECT_TRUE(fs::exists(cache_ / (chave(8) + ".xml")));
  EXPECT_FALSE(fs::exists(cache_ / (chave(10) + ".xml")));
  EXPECT_EQ(sql("SELECT count(*) FROM tb_distribuicao_sc")[0][0].asInt64(), 0);

  // The same key again keeps the row's own fields and rewrites its values.
  executar({pagina(10, 11,
                   cte({2, dh, kEmpresa, kOutro, kOutro, "<toma3><toma>0</toma></toma3>", "1", "<vICMS>4</vICMS>"}))});
  EXPECT_EQ(textos(20240110)[1],
            "S|" + chave(2) + "|2" + d + "2|" + kOutro + "|DEST|CTe|Doc.Fiscal Complementar|250.75|4.00|0");
}

TEST_F(CteSatDb, OnlyTheCteImportTaskFilesForImportAndACancelledDocumentStaysCancelled) {
  const std::string dh = hoje_ + "T10:00:00-03:00";
  tarefaImportacao(10015);
  executar({pagina(0, 1, cte({1, dh}))});
  EXPECT_EQ(arquivos(cache_), std::vector<std::string>{chave(1) + ".xml"});
  EXPECT_TRUE(arquivos(importar_).empty());

  tarefaImportacao(10023);
  executar({pagina(1, 2, cte({2, dh}))});
  EXPECT_EQ(arquivos(importar_), std::vector<std::string>{chave(2) + ".xml"});
  const std::string texto = vorn_test::readText(cache_ / (chave(2) + ".xml"));
  EXPECT_EQ(
      texto.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CTe xmlns=\"http://www.portalfiscal.inf.br/cte\">", 0),
      0u);

  executar({pagina(2, 3, eventoCte(3, chave(2), 110111, dh))});
  fs::remove_all(importar_);
  executar({pagina(3, 4, cte({2, dh}))});
  EXPECT_EQ(arquivos(importar_), std::vector<std::string>{chave(2) + "_CANCELADA.XML"});
  const auto rows = textos(dataHoje_);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[1].find("|Cancelada|0.00|"), std::string::npos) << rows[1];
}

// A write that fails (the disk full from that write on, each write of a run
// in turn) is no document's fault: none is skipped for good.
TEST_F(CteSatDb, AWriteThatFailsSkipsNoDocument) {
  linhaEstado("CTE", 0);
  tarefaImportacao(10023);
  const std::string dh = hoje_ + "T10:00:00-03:00";
  conferirEscritasQueFalham(pagina(0, 3, cte({1, dh}) + cte({2, dh}) + cte({3, dh})), 3);
}

}  // namespace
