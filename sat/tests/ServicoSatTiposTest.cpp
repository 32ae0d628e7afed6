// Each document kind's due row run by the ServicoSat program itself (a second
// process) through its kind's controller, against the fake distribution
// service of the tests and a company folder with its registry.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sat/TDistribuicaoSatNfe.h"
#include "sat/tests/ProcessoSatTeste.h"
#include "sat/tests/TipoSatTeste.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using sat_teste::chave;

const std::string kEmitente = "11444777000161";
const std::string kEmpresa = "52998224725";  // a company registered by its owner's CPF

struct Tipo {
  std::string tipo;
  std::string caminho;
  std::string lote;
  std::string retorno;
  std::string item;
  std::string documento;
  std::string cache;  // the kind's cache folder below DADOSGERAIS\EFQW
};

const std::vector<Tipo>& tipos() {
  static const std::vector<Tipo> t = {
      {"NFE", "/ws/distribuicao/nfedownloadV2.asmx", "loteDistNFeSC", "retDistNFeSC", "distNFeSC", "NFe", "NFE"},
      {"CTE", "/cte/ws/distribuicao/DistribuicaoCteDownload.asmx", "loteDistCTeSC", "retDistCTeSC", "distCTeSC", "CTe",
       "CTE"},
      {"NFCE", "/nfce/ws/distribuicao/DistribuicaoNfceDownload.asmx", "loteDistNFCeSC", "retDistNFCeSC", "distNFCeSC",
       "NFe", "NFE"},
      {"NFCOM", "/nfcom/ws/distribuicao/DistribuicaoNfcomDownload.asmx", "loteDistNFComSC", "retDistNFComSC",
       "distNFComSC", "NFComProc", "NFCOM"},
  };
  return t;
}

class ServicoSatTiposDb : public sat_teste::TipoSatDb<TDistribuicaoSatNfe> {
 protected:
  ServicoSatTiposDb() : TipoSatDb("", "NFE", "", "") {
    escreverConf("NamespaceNfce=http://ns.teste/nfce\r\nNamespaceNfcom=http://ns.teste/nfcom\r\n"
                 "[VORN]\r\nPort=8211\r\nUnidades=" +
                 pastaSistemas_.substr(0, 1) + "=" + raiz_.path().string() + "\r\n" + secaoBanco());
  }

  // The company and its accountant, whose CNPJ is `cnpjContabilista`.
  void registrar(const std::string& cnpjContabilista = kCnpjEscritorio) {
    registrarContabilista("G", 1, "", cnpjContabilista);
    registrarEmpresa("G", 5, {"", kEmpresa, 1});
  }

  // A document of the kind, issued today by another party to the company
  // (the NF-e, CT-e and NFCom elements the kinds read, all in one).
  std::string documento(const Tipo& t, int nsu) const {
    return "<" + t.item + " NSU=\"" + std::to_string(nsu) + "\" chAcesso=\"" + chave(nsu) + "\"><" + t.documento +
           "><inf><ide><serie>1</serie><nNF>" + std::to_string(nsu) + "</nNF><nCT>" + std::to_string(nsu) +
           "</nCT><dhEmi>" + hoje_ +
           "T09:00:00-03:00</dhEmi><tpNF>0</tpNF><tpCTe>0</tpCTe><toma3><toma>0</toma>"
           "</toma3></ide><emit><CNPJ>" +
           kEmitente + "</CNPJ><xNome>EMITENTE</xNome></emit><rem><CPF>" + kEmpresa +
           "</CPF><xNome>EMPRESA</xNome></rem><vPrest><vTPrest>10</vTPrest></vPrest><total><vNF>10</vNF></total>"
           "</inf></" +
           t.documento + "></" + t.item + ">";
  }
  // The kind's answer: one page from `de` holding the document `nsu`.
  void responder(const Tipo& t, int de, int nsu) {
    lote_ = t.lote;
    retorno_ = t.retorno;
    servidor_->answer("POST", t.caminho, 200, pagina(de, nsu, documento(t, nsu)));
  }
  // Runs the program until its first pass has served the due rows, then
  // stops it by TERM.
  void executarPrograma() {
    servico_.iniciar();
    auto& p = servico_.processo();
    ASSERT_TRUE(servico_.aguardarDebug("Fim do receberNovosDfes.", 90s)) << p.output();
    ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
    ASSERT_TRUE(p.wait(30s)) << p.output();
    EXPECT_EQ(p.exitCode(), 0) << p.output();
  }
  // kind -> "NSU|due in about 12 h".
  std::map<std::string, std::string> estado() {
    std::map<std::string, std::string> r;
    for (const auto& l :
         sql("SELECT tipo_documento, ultimo_nsu, ultimo_timestamp > localtimestamp + interval '11 hours'"
             " FROM tb_distribuicao_sc WHERE grupo = 'G' AND codigo_empresa = 5"))
      r[l[0].asString()] = std::to_string(l[1].asInt64()) + "|" + (l[2].asBool() ? "12h" : "devido");
    return r;
  }
  // The paths of the requests the service received, in order.
  std::vector<std::string> caminhos() const {
    std::vector<std::string> r;
    for (const auto& p : servidor_->requests()) r.push_back(p.target);
    return r;
  }

  ProcessoSat servico_{programa_, "certificado=senha-teste\n"};
};

TEST_F(ServicoSatTiposDb, EachKindsDueRowRunsItsControllerAndDistribution) {
  registrar();
  int nsu = 10;
  for (const auto& t : tipos()) {
    linhaEstado(t.tipo, nsu);
    responder(t, nsu, nsu + 1);
    nsu += 10;
  }
  executarPrograma();

  EXPECT_EQ(estado(), (std::map<std::string, std::string>{
                          {"NFE", "11|12h"}, {"CTE", "21|12h"}, {"NFCE", "31|12h"}, {"NFCOM", "41|12h"}}));
  // One request per kind, each at its own service.
  std::vector<std::string> pedidos = caminhos();
  std::sort(pedidos.begin(), pedidos.end());
  std::vector<std::string> esperados;
  for (const auto& t : tipos()) esperados.push_back(t.caminho);
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(pedidos, esperados);
  // Each document in its kind's cache, and its closing row.
  nsu = 11;
  for (const auto& t : tipos()) {
    SCOPED_TRACE(t.tipo);
    EXPECT_TRUE(fs::exists(local("DADOSGERAIS\\EFQW\\" + t.cache + "\\CACHE") / (chave(nsu) + ".xml")));
    nsu += 10;
  }
  std::set<std::string> modelos;
  for (const auto& l : textos(dataHoje_)) modelos.insert(l.substr(0, 2) + l.substr(l.find("|EMITENTE|") + 10, 5));
  EXPECT_EQ(modelos, (std::set<std::string>{"E|NFE|A", "E|CTe|A", "E|NFCE|", "E|NFCom"}));
  EXPECT_TRUE(erros().empty()) << servico_.debug();
}

TEST_F(ServicoSatTiposDb, ALowerCaseNfeRowRunsTheNfeControllerWithTheKindNFE) {
  registrar();
  linhaEstado("nfe", 0);
  sql("INSERT INTO tb_distribuicao_sc (grupo, codigo_empresa, cnpj, tipo_documento, ultimo_nsu, ultimo_timestamp,"
      " data_inicio) VALUES ('G', 5, '', 'NFE', 40, now() + interval '1 hour', current_date)");
  responder(tipos()[0], 40, 41);
  executarPrograma();

  // The NF-e service asked from the "NFE" row's NSU, which takes the new one.
  EXPECT_EQ(caminhos(), std::vector<std::string>{tipos()[0].caminho});
  const auto pedidos = servidor_->requests();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_NE(pedidos[0].body.find("<dis:ultNuNSU>40</dis:ultNuNSU>"), std::string::npos);
  EXPECT_EQ(estado(), (std::map<std::string, std::string>{{"NFE", "41|12h"}, {"nfe", "0|devido"}}));
  EXPECT_TRUE(fs::exists(cache_ / (chave(41) + ".xml")));
  EXPECT_TRUE(erros().empty()) << servico_.debug();
}

TEST_F(ServicoSatTiposDb, WithoutACertificateOrACompanyFolderTheRunEndsWithTheKindsError) {
  // The accountant holds no certificate of the store.
  registrar(kEmitente);
  linhaEstado("NFE", 0);
  sql("INSERT INTO tb_distribuicao_sc (grupo, codigo_empresa, cnpj, tipo_documento, ultimo_nsu, ultimo_timestamp,"
      " data_inicio) VALUES ('G', 6, '', 'CTE', 0, now() - interval '1 hour', current_date)");
  executarPrograma();

  EXPECT_TRUE(servidor_->requests().empty());
  const auto mensagens = erros();
  const std::string semRequerente = "Inscrição do Requerente não foi informada.";
  ASSERT_EQ(mensagens.size(), 4u) << servico_.debug();
  std::vector<std::string> finais;
  for (const auto& m : mensagens) {
    EXPECT_EQ(m.rfind("Distribuição Sat|", 0), 0u) << m;
    finais.push_back(m.substr(m.rfind('\n') == std::string::npos ? m.find('|') + 1 : m.rfind('\n') + 1));
  }
  std::sort(finais.begin(), finais.end());
  EXPECT_EQ(finais[0], "Distribuição Sat - Não foi encontrado um certificado válido para o contador desta empresa: '" +
                           pastaSistemas_ + "EFQW\\G\\5\\'");
  EXPECT_EQ(finais[1], "Distribuição Sat - Não foi possível encontrar o diretório da empresa: '" + pastaSistemas_ +
                           "EFQW\\G\\6\\'");
  EXPECT_EQ(finais[2], "Erro em ServicoSat Cte:" + semRequerente);
  EXPECT_EQ(finais[3], "Erro em ServicoSat Nfe:" + semRequerente);
  // No folder is made for the company that is not there.
  EXPECT_FALSE(fs::exists(local("EFQW\\G\\6")));
}

}  // namespace
