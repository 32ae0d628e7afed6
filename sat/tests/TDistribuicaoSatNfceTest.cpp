#include "sat/TDistribuicaoSatNfce.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sat/tests/TipoSatTeste.h"

namespace fs = std::filesystem;

namespace {

using sat_teste::chave;

const std::string kCaminhoNfce = "/nfce/ws/distribuicao/DistribuicaoNfceDownload.asmx";
const std::string kCaminhoNfe = "/ws/distribuicao/nfedownloadV2.asmx";
const std::string kNsNfce = "http://ns.teste/nfce/ws/distribuicao-v1";

// A consumer invoice (the NF-e layout) under the item element of the kind.
std::string documento(const std::string& item, int nsu, const std::string& dhEmi) {
  return "<" + item + " NSU=\"" + std::to_string(nsu) + "\" chAcesso=\"" + chave(nsu) +
         "\"><nfeProc><NFe><infNFe><ide><serie>3</serie><nNF>" + std::to_string(nsu) + "</nNF><dhEmi>" + dhEmi +
         "</dhEmi><tpNF>1</tpNF></ide><emit><CNPJ>11444777000161</CNPJ><xNome>LOJA</xNome></emit><total><ICMSTot>"
         "<vICMS>1.5</vICMS><vNF>20</vNF></ICMSTot></total></infNFe></NFe></nfeProc></" +
         item + ">";
}

class NfceSatDb : public sat_teste::TipoSatDb<TDistribuicaoSatNfce> {
 protected:
  NfceSatDb() : TipoSatDb(kCaminhoNfce, "NFE", "loteDistNFCeSC", "retDistNFCeSC") {
    tipo_ = "NFCE";
    escreverConf("NamespaceNfce=" + kNsNfce + "\r\n");
  }
};

TEST_F(NfceSatDb, TheRequestDeclaresTheNamespaceThreeTimesWithoutPrefixes) {
  auto d = nfe();
  d->inscricaoEmpresa = kCnpjEscritorio;
  d->ultimoNSU = 0;
  d->gerarConsulta();
  EXPECT_EQ(d->ssAuxiliar, vorn_test::readText(fs::path(VORN_SAT_DADOS) / "consulta_nfce.xml"));
  d->inscricaoEmpresa = "52998224725";
  d->ultimoNSU = 31;
  d->gerarConsulta();
  EXPECT_NE(d->ssAuxiliar.find("<cUF>42</cUF><CPF>52998224725</CPF><solRel>"), std::string::npos);
  EXPECT_NE(d->ssAuxiliar.find("<ultNuNSU>31</ultNuNSU>"), std::string::npos);
  std::size_t vezes = 0;
  for (std::size_t p = d->ssAuxiliar.find(kNsNfce); p != std::string::npos; p = d->ssAuxiliar.find(kNsNfce, p + 1))
    ++vezes;
  EXPECT_EQ(vezes, 3u);
  EXPECT_EQ(d->getNomeOperacao() + d->getNomeConsulta() + d->getTipoDocumento() + d->getPrefixoServico() +
                d->getVersaoServico() + d->getNomeRetorno(),
            "nfceDownloadContabdistNFCeSCNFCEsatnfcev1retDistNFCeSC");
}

TEST_F(NfceSatDb, NfceAndNfeShareTheMonthsTableAndTheNfeImportTask) {
  const std::string dh = hoje_ + "T09:00:00-03:00";
  linhaEstado("NFCE", 0);
  tarefaImportacao(10023);  // the CT-e import task files no NFC-e
  {
    // The NF-e kind's batch has its own names.
    auto n = std::make_unique<sat_teste::TipoTeste<TDistribuicaoSatNfe>>(&tarefa_, programa_, *servidor_, kCaminhoNfe);
    lote_ = "loteDistNFeSC";
    retorno_ = "retDistNFeSC";
    n->paginas = {pagina(0, 1, documento("distNFeSC", 1, dh))};
    n->processarConsultas(kCnpjEscritorio, kCnpjEscritorio, "NFE");
    lote_ = "loteDistNFCeSC";
    retorno_ = "retDistNFCeSC";
  }
  EXPECT_EQ(executar({pagina(0, 3,
                             documento("distNFCeSC", 2, dh) + "<distNFCeSC NSU=\"3\">" +
                                 evento(3, chave(2), 110110, dh) + "</distNFCeSC>")}),
            2);
  const auto rows = textos(dataHoje_);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[0].find("|NFE|Autorizada|20.00|1.50|"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("|NFCE|Autorizada|20.00|1.50|"), std::string::npos) << rows[1];
  EXPECT_EQ(rows[2].substr(0, 2), "X|");
  EXPECT_NE(rows[2].find("|NFe|"), std::string::npos) << rows[2];
  EXPECT_EQ(arquivos(cache_), (std::vector<std::string>{chave(1) + ".xml", chave(2) + ".xml"}));
  EXPECT_TRUE(arquivos(importar_).empty());
  EXPECT_EQ(sql("SELECT ultimo_nsu FROM tb_distribuicao_sc WHERE tipo_documento = 'NFCE'")[0][0].asInt64(), 3);
}

}  // namespace
