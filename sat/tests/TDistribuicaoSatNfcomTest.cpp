/*
 * Runs TDistribuicaoSatNfcom against a scripted server and checks what a run leaves behind. Small
 * builders write the XML items, pagina() joins them into an answer that goes from one NSU to
 * another, and executar() plays the answers. The tests then look at the requests sent, the files
 * in the cache and import folders, the closing rows, the messages and the stored NSU. State
 * carries over between runs of one test, so later pages go on from the NSU where the earlier ones
 * ended.
 */
#include "sat/TDistribuicaoSatNfcom.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "sat/tests/TipoSatTeste.h"

namespace fs = std::filesystem;

namespace {

using sat_teste::chave;
using sat_teste::kCpf;

const std::string kCaminhoNfcom = "/nfcom/ws/distribuicao/DistribuicaoNfcomDownload.asmx";
// Reaches the class only through the configuration written by the fixture, so finding it in a
// request shows that the setting was read.
const std::string kNsNfcom = "http://ns.teste/nfcom/ws/distribuicao-v1";
const std::string& kOperadora = sat_teste::kCnpjOutro;

// Filled by position, so the order of the members matters: {21, dh_} sets the NSU and the date and
// leaves the rest at their defaults. Those defaults give a row of type E that names the issuer,
// and 80.5 is expected there as 80.50.
struct Documento {
  int nsu;
  std::string dhEmi;
  std::string chave = {};  // the NSU's own key when empty; "-" for no attribute
  std::string emit = "<emit><CNPJ>" + kOperadora + "</CNPJ><xNome>OPERADORA</xNome></emit>";
  std::string dest = "<dest><xNome>ESCRITORIO</xNome><CNPJ>11222333000181</CNPJ></dest>";
  std::string vNF = "80.5";
};

// A document item: an NFComProc below the item's two attributes.
std::string documento(const Documento& d) {
  // With "-" only the chAcesso attribute is dropped; the Id inside the document still gets the
  // text, as "NFCom-". nNF takes the NSU's value, so both numbers of a row change together.
  const std::string k = d.chave.empty() ? chave(d.nsu) : d.chave;
  return "<distNFComSC NSU=\"" + std::to_string(d.nsu) + "\"" + (k == "-" ? "" : " chAcesso=\"" + k + "\"") +
         "><NFComProc versao=\"1.00\"><NFCom><infNFCom Id=\"NFCom" + k + "\"><ide><serie>2</serie><nNF>" +
         std::to_string(d.nsu) + "</nNF><dhEmi>" + d.dhEmi + "</dhEmi></ide>" + d.emit + d.dest + "<total><vNF>" +
         d.vNF +
         "</vNF></total></infNFCom></NFCom><protNFCom><infProt><cStat>100</cStat>"
         "</infProt></protNFCom></NFComProc></distNFComSC>";
}

// An event item; `chAcesso` empty leaves the attribute out.
std::string eventoNfcom(int nsu, const std::string& chNFCom, int tpEvento, const std::string& dhEvento,
                        const std::string& chAcesso = {}) {
  // The event carries two keys, chNFCom inside it and chAcesso on the item. They are separate
  // parameters so that a test can leave out or spoil one and keep the other.
  return "<distNFComSC NSU=\"" + std::to_string(nsu) + "\"" +
         (chAcesso.empty() ? "" : " chAcesso=\"" + chAcesso + "\"") +
         "><procEventoNFCom versao=\"1.00\">"
         "<eventoNFCom><infEvento Id=\"ID" +
         std::to_string(tpEvento) + chNFCom + "\"><chNFCom>" + chNFCom + "</chNFCom><dhEvento>" + dhEvento +
         "</dhEvento><tpEvento>" + std::to_string(tpEvento) +
         "</tpEvento></infEvento></eventoNFCom></procEventoNFCom></distNFComSC>";
}

// An item that is neither document nor event: it files nothing, yet its NSU is taken in and
// counted.
std::string semDocumento(int nsu) {
  return "<distNFComSC NSU=\"" + std::to_string(nsu) + "\"><resNFCom/></distNFComSC>";
}

class NfcomSatDb : public sat_teste::TipoSatDb<TDistribuicaoSatNfcom> {
 protected:
  NfcomSatDb() : TipoSatDb(kCaminhoNfcom, "NFCOM", "loteDistNFComSC", "retDistNFComSC") {
    tipo_ = "NFCOM";
    escreverConf("NamespaceNfcom=" + kNsNfcom + "\r\n");
    // Today's date keeps the documents inside the import period and puts their rows where
    // dataHoje_ finds them.
    dh_ = hoje_ + "T09:00:00-03:00";
  }
  std::string dh_;
};

TEST_F(NfcomSatDb, TheRequestHasNoHeaderActorNineAndItsOwnApplication) {
  auto d = nfe();
  d->inscricaoEmpresa = kCnpjEscritorio;
  d->ultimoNSU = 0;
  d->gerarConsulta();
  // The whole request is compared with the stored text, so a change in spacing or element order
  // fails here too.
  EXPECT_EQ(d->ssAuxiliar, vorn_test::readText(fs::path(VORN_SAT_DADOS) / "consulta_nfcom.xml"));
  d->inscricaoEmpresa = kCpf;
  d->ultimoNSU = 1234;
  d->gerarConsulta();
  EXPECT_NE(d->ssAuxiliar.find("<cUF>42</cUF><CPF>" + kCpf + "</CPF><solRel>"), std::string::npos);
  EXPECT_EQ(ultNuNSU(d->ssAuxiliar), "1234");
  EXPECT_EQ(d->ssAuxiliar.find("soap:Header"), std::string::npos);
  std::size_t vezes = 0;
  // Each search starts one character after the last match; starting at the match itself would find
  // it again for ever.
  for (std::size_t p = d->ssAuxiliar.find(kNsNfcom); p != std::string::npos; p = d->ssAuxiliar.find(kNsNfcom, p + 1))
    ++vezes;
  EXPECT_EQ(vezes, 2u);
  // Six getters are joined in call order into one string, so a failure shows the joined text and
  // not which getter changed.
  EXPECT_EQ(d->getNomeOperacao() + d->getNomeConsulta() + d->getTipoDocumento() + d->getPrefixoServico() +
                d->getVersaoServico() + d->getNomeRetorno(),
            "nfcomDownloadContabdistNFComSCNFCOMsatnfcomv1retDistNFComSC");
}

TEST_F(NfcomSatDb, TheListOfNsusToDownloadAgainIsLeftToTheOtherKinds) {
  linhaEstado("NFCOM", 20);
  fs::create_directories(naEmpresa("SAT"));
  // NSU 5 is listed for download while the state row stands at 20. The one request must ask from
  // 20, and the list must still hold its line afterwards.
  std::ofstream(naEmpresa("SAT/controleCanceladas.txt"), std::ios::binary) << "5\r\n";
  EXPECT_EQ(executar({pagina(20, 21, documento({21, dh_}))}), 1);
  const auto pedidos = servidor_->requests();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(ultNuNSU(pedidos[0].body), "20");
  EXPECT_EQ(vorn_test::readText(naEmpresa("SAT/controleCanceladas.txt")), "5\r\n");
  EXPECT_EQ(sql("SELECT ultimo_nsu FROM tb_distribuicao_sc")[0][0].asInt64(), 21);
}

TEST_F(NfcomSatDb, ItemsAreToldApartByTheirElementAndAFullPageAsksAgain) {
  linhaEstado("NFCOM", 0);
  std::string primeira;
  // 48 documents, one event and one empty item make 50 items, a full page, so a second request
  // follows at once from NSU 50. The second page holds 49 items and ends the run. All 99 are
  // counted, but only the 48 documents and the event give rows.
  for (int nsu = 1; nsu <= 48; ++nsu) primeira += documento({nsu, dh_});
  primeira += eventoNfcom(49, chave(1), 110110, dh_) + semDocumento(50);
  std::string segunda;
  for (int nsu = 51; nsu <= 99; ++nsu) segunda += semDocumento(nsu);
  EXPECT_EQ(executar({pagina(0, 50, primeira), pagina(50, 99, segunda)}), 99);

  const auto pedidos = servidor_->requests();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(ultNuNSU(pedidos[0].body), "0");
  EXPECT_EQ(ultNuNSU(pedidos[1].body), "50");
  EXPECT_EQ(sql("SELECT ultimo_nsu FROM tb_distribuicao_sc")[0][0].asInt64(), 99);
  const auto rows = textos(dataHoje_);
  ASSERT_EQ(rows.size(), 49u);
  EXPECT_EQ(rows[0], "E|" + chave(1) + "|1|" + std::to_string(dataHoje_) + "|1|" + kOperadora +
                         "|OPERADORA|NFCom|Autorizada|80.50|0.00|0");
  EXPECT_EQ(rows[48], "X||49|" + std::to_string(dataHoje_) + "|||" + chave(1) + "|NFCom||0.00|0.00|110110");
  // 48 documents and the event in the cache, nothing for the import.
  EXPECT_EQ(arquivos(cache_).size(), 49u);
  // The event's NSU is part of the file name, so several events of one document do not overwrite
  // each other.
  EXPECT_TRUE(fs::exists(cache_ / ("Evento_" + chave(1) + "_49.xml")));
  EXPECT_TRUE(arquivos(importar_).empty());
  // The filed document stands alone, with its header line.
  esperarDocumentoSozinho(chave(1), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NFComProc "
                                    "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">");
}

TEST_F(NfcomSatDb, ItemsWithoutKeyOrDateAreNotCountedAndTheRunGoesOn) {
  // The key with a path is "../" plus the key without its first three characters, so its length is
  // right and a length check alone would let it pass. The event with the short key has a good
  // chAcesso and is still not filed: the item's key replaces an empty chNFCom, not a malformed
  // one.
  const struct {
    const char* nome;
    std::string item;
    // Stays 0 for the documents, whose NSU is not taken in when they are skipped, and becomes 7
    // for the events.
    int32_t nsu;      // ultimoNSU after the item alone
    bool copiaCache;  // a file in the cache
  } casos[] = {
      {"documento sem chAcesso", documento({7, dh_, "-"}), 0, false},
      {"chave com caminho", documento({7, dh_, "../" + chave(7).substr(3)}), 0, false},
      {"documento sem dhEmi", documento({7, ""}), 0, false},
      {"dhEmi que não é data", documento({7, "20-01-2024T10:00:00"}), 0, true},
      {"evento sem chave", eventoNfcom(7, "", 110110, dh_), 7, false},
      {"evento de chave curta", eventoNfcom(7, "4224", 110110, dh_, chave(7)), 7, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(cache_);
    sql("DELETE FROM tb_mensagens");
    {
      // Alone, the item is not counted; an event's NSU is taken in all the same.
      auto d = nfe();
      // The pages are set on the object itself so that its counter and last NSU can be read after
      // the run.
      d->paginas = {pagina(0, 7, c.item)};
      executar(*d);
      EXPECT_EQ(d->contadorDFEs, 0);
      EXPECT_EQ(d->ultimoNSU, c.nsu);
    }
    fs::remove_all(cache_);
    auto d = nfe();
    // Before a valid document: the run goes on.
    d->paginas = {pagina(0, 8, c.item + documento({8, dh_}))};
    executar(*d);
    EXPECT_EQ(d->contadorDFEs, 1) << ::testing::PrintToString(erros());
    EXPECT_EQ(d->ultimoNSU, 8);
    d.reset();
    std::vector<std::string> esperados{chave(8) + ".xml"};
    // The lists are compared in order, so key 7 goes in front of key 8. This is the unreadable
    // date, which leaves a cache copy although the document is not counted.
    if (c.copiaCache) esperados.insert(esperados.begin(), chave(7) + ".xml");
    EXPECT_EQ(arquivos(cache_), esperados);
    // The one row is the valid document's, written again by every case.
    EXPECT_EQ(linhas(dataHoje_).size(), 1u);
    EXPECT_TRUE(erros().empty());
  }
  // NSU taken in without a document: only counted.
  {
    auto d = nfe();
    d->paginas = {pagina(0, 9, semDocumento(9))};
    executar(*d);
    EXPECT_EQ(d->contadorDFEs, 1);
    EXPECT_EQ(d->ultimoNSU, 9);
  }
  // An event whose chNFCom is empty is filed under the item's key.
  fs::remove_all(cache_);
  EXPECT_EQ(executar({pagina(0, 10, eventoNfcom(10, "", 110110, dh_, chave(3)))}), 1);
  EXPECT_EQ(arquivos(cache_), std::vector<std::string>{"Evento_" + chave(3) + "_10.xml"});
}

TEST_F(NfcomSatDb, ACancellationMarksTheRowAndTheDocumentArrivingAgainIsAuthorised) {
  const std::string d = std::to_string(dataHoje_);
  // Document and cancellation come in one batch: the row turns to Cancelada and its value drops
  // from 80.50 to 0.00.
  executar({pagina(0, 2, documento({1, dh_}) + eventoNfcom(2, chave(1), 110111, dh_))});
  EXPECT_EQ(textos(dataHoje_), (std::vector<std::string>{"E|" + chave(1) + "|1|" + d + "|1|" + kOperadora +
                                                             "|OPERADORA|NFCom|Cancelada|0.00|0.00|0",
                                                         "X||2|" + d + "|||" + chave(1) + "|NFCom||0.00|0.00|110111"}));
  // The same key under NSU 3 rewrites the first row as Autorizada with the new value. For NF-e the
  // row stays cancelled in this situation, so the two kinds must not be made to share this step.
  // The default parties are spelled out only to reach vNF, the last member.
  executar({pagina(2, 3, documento({3, dh_, chave(1), Documento{}.emit, Documento{}.dest, "91.25"}))});
  EXPECT_EQ(textos(dataHoje_)[0],
            "E|" + chave(1) + "|3|" + d + "|3|" + kOperadora + "|OPERADORA|NFCom|Autorizada|91.25|0.00|0");
  executar({pagina(3, 4, eventoNfcom(4, chave(1), 110111, dh_))});
  const auto rows = linhas(dataHoje_);
  // One row for the document and one for each cancellation, NSU 2 and NSU 4.
  ASSERT_EQ(rows.size(), 3u) << ::testing::PrintToString(erros());
  EXPECT_EQ(rows[0].texto, "E|" + chave(1) + "|3|" + d + "|3|" + kOperadora + "|OPERADORA|NFCom|Cancelada|0.00|0.00|0");
  EXPECT_EQ(rows[2].texto, "X||4|" + d + "|||" + chave(1) + "|NFCom||0.00|0.00|110111");
  EXPECT_EQ(arquivos(cache_), (std::vector<std::string>{chave(1) + ".xml", "Evento_" + chave(1) + "_2.xml",
                                                        "Evento_" + chave(1) + "_4.xml"}));
  EXPECT_TRUE(arquivos(importar_).empty());
}

TEST_F(NfcomSatDb, TheRowNamesTheOtherPartyAndAnInvalidOneIsAMessage) {
  // The company is the issuer in the first two documents, so the other party comes from dest: a
  // CPF in the first, no registration at all in the second. The third has an issuer whose CNPJ is
  // invalid.
  const int contados = executar({pagina(
      0, 3,
      documento({1,
                 "2024-03-05T10:00:00-03:00",
                 {},
                 "<emit><CNPJ>" + std::string(kCnpjEscritorio) + "</CNPJ><xNome>ESCRITORIO</xNome></emit>",
                 "<dest><xNome>PESSOA</xNome><CPF>" + kCpf + "</CPF></dest>"}) +
          documento({2,
                     "2024-03-06T10:00:00-03:00",
                     {},
                     "<emit><CNPJ>" + std::string(kCnpjEscritorio) + "</CNPJ><xNome>ESCRITORIO</xNome></emit>",
                     "<dest><xNome>SEM INSCRICAO</xNome></dest>"}) +
          documento(
              {3, "2024-03-07T10:00:00-03:00", {}, "<emit><CNPJ>11111111111112</CNPJ><xNome>X</xNome></emit>"}))});
  EXPECT_EQ(contados, 3);
  // All three dates fall in March 2024 and textos() returns the rows of the month, so a single row
  // shows that the two invalid documents wrote none. They are still counted and kept in the cache.
  EXPECT_EQ(textos(20240305), (std::vector<std::string>{"S|" + chave(1) + "|1|20240305|1|" + kCpf +
                                                        "|PESSOA|NFCom|Autorizada|80.50|0.00|0"}));
  const auto e = erros();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].rfind("Distribuicao SAT|", 0), 0u) << e[0];
  EXPECT_TRUE(e[0].ends_with("Distribuição SAT-SC  NFCom com chave \"" + chave(2) +
                             "\" possui inscricao federal invalida \"\"."))
      << e[0];
  EXPECT_TRUE(
      e[1].ends_with("NFCom com chave \"" + chave(3) + "\" possui inscricao federal invalida \"11111111111112\"."))
      << e[1];
  EXPECT_EQ(arquivos(cache_).size(), 3u);
}

TEST_F(NfcomSatDb, TheImportCopyNeedsTheNfcomTaskAndThePeriod) {
  const struct {
    const char* nome;
    int tarefa;
    bool recente;
    bool copia;
  } casos[] = {{"tarefa e período", 10027, true, true},
               {"fora do período", 10027, false, false},
               {"tarefa de NF-e", 10015, true, false}};
  int nsu = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Removes the task of the case before, which would otherwise still allow the copy.
    sql("DELETE FROM tb_cod_empresas");
    fs::remove_all(importar_);
    fs::remove_all(cache_);
    tarefaImportacao(c.tarefa);
    const std::string dhEmi = c.recente ? dh_ : "2020-01-15T10:00:00-03:00";
    const int32_t data = c.recente ? dataHoje_ : 20200115;
    // The first and third cases both write to today's rows, so the check is relative: the third
    // starts at 2 and ends at 4.
    const std::size_t antes = linhas(data).size();
    // Each case uses two new NSUs, 1 and 2, then 3 and 4, then 5 and 6. The keys are therefore new
    // as well, and every case adds rows instead of rewriting old ones.
    nsu += 2;
    executar({pagina(nsu - 2, nsu, documento({nsu - 1, dhEmi}) + eventoNfcom(nsu, chave(nsu - 1), 110111, dhEmi))});
    // Events go to the cache only.
    EXPECT_EQ(arquivos(cache_), (std::vector<std::string>{chave(nsu - 1) + ".xml", "Evento_" + chave(nsu - 1) + "_" +
                                                                                       std::to_string(nsu) + ".xml"}));
    // The cancellation in the same batch neither removes nor renames the import copy.
    EXPECT_EQ(arquivos(importar_),
              c.copia ? std::vector<std::string>{chave(nsu - 1) + ".xml"} : std::vector<std::string>{});
    EXPECT_EQ(linhas(data).size(), antes + 2);
  }
}

}  // namespace
