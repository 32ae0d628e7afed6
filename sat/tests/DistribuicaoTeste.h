#pragma once
// The fixture of the download tests: SatTeste's database and systems folder,
// company 5 of work group G prepared by its controller, a program folder
// whose conf.ini points every kind at a loopback HTTPS server that requires
// a client certificate from a test authority, a certificate of the office in
// the store, and a download class standing for a kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Secrets.h"
#include "platform/certs/CertStore.h"
#include "platform/certs/testing/CertificadosTeste.h"
#include "platform/http/testing/TlsTestServer.h"
#include "platform/testing/Files.h"
#include "sat/TDistribuicaoSat.h"
#include "sat/TTarefaWSSatController.h"
#include "sat/tests/SatTeste.h"
#include "server/core/testing/RelogioTeste.h"

inline constexpr const char* kCnpjEscritorio = "11222333000181";
inline constexpr const char* kNsNfe = "http://ns.teste/ws/distribuicao-v2";
inline constexpr const char* kNsCte = "http://ns.teste/cte/ws/distribuicao-v1";

// A kind as the tests need one: the request carries the last NSU, the answer
// is the retDist element, the batch root is loteDistDFeInt, each item is an
// event filed by processarEvento, and every page counts as full.
class DistribuicaoTeste : public TDistribuicaoSat {
 public:
  DistribuicaoTeste(TTarefaWSSatController* tarefa, const std::filesystem::path& programa, Plataforma p = pNfe)
      : TDistribuicaoSat(tarefa) {
    ProcessandoCTE = p == pCte;
    if (p == pCte) definirPastas("Cte\\Arquivos_Importar\\", "DADOSGERAIS\\EFQW\\CTE\\CACHE\\");
    criarConexao(p, programa);
  }

  // Runs before each request is sent, with its number (from 1).
  std::function<void(int)> antesDeEnviar;
  std::vector<int32_t> nsusPedidos;
  bool paginaCheia = true;
  int lotesProcessados = 0;

 protected:
  void gerarConsulta() override {
    nsusPedidos.push_back(ultimoNSU);
    if (antesDeEnviar) antesDeEnviar(static_cast<int>(nsusPedidos.size()));
    ssAuxiliar =
        "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">\r\n\t<soap:Body>\r\n\t\t<consulta>"
        "<ultNSU>" +
        std::to_string(ultimoNSU) + "</ultNSU></consulta>\r\n\t</soap:Body>\r\n</soap:Envelope>";
  }
  bool validarXML() override { return ssAuxiliar.find("retDist") != std::string::npos; }
  std::string getNomeLote() override { return "loteDistDFeInt"; }
  std::string getNomeItemLote() override { return "procEventoNFe"; }
  bool processarLote() override {
    ++lotesProcessados;
    DFesRecebidosNoLote = 0;
    for (const auto& lido : itensLote) processarEvento(documentoDoItem(lido).root(), "chNFe");
    if (DFesRecebidosNoLote > 0) atualizarUltimoNsu(ultimoNSU, getTipoDocumentoProcessando());
    return paginaCheia;
  }
};

class DistribuicaoDb : public SatTeste {
 protected:
  DistribuicaoDb() {
    namespace fs = std::filesystem;
    // The thread's pending folder of messages starts empty in every test, also
    // when the tests run one after another in one process.
    mensagens_.setDiretorioAtual({});
    plat::secrets::setPath(raiz_.path() / "secrets.conf");
    plat::secrets::put("certificado", "senha-teste");
    fs::create_directories(certificados_);
    fs::create_directories(confianca_);
    fs::create_directories(programa_);
    if (!plat::testcerts::gerarAutoridade(raiz_.path() / "ac", ac_)) return;
    fs::copy_file(ac_.certificado, confianca_ / "ac.crt");
    if (!plat::testcerts::gerarPem(raiz_.path() / "srv", "servidor", plat::testcerts::pedidoServidor("127.0.0.1", &ac_),
                                   parServidor_))
      return;
    certificado("b-escritorio.pfx", "ESCRITORIO TESTE:" + std::string(kCnpjEscritorio), kCnpjEscritorio, 30);
    servidor_ = std::make_unique<plat::http::test::TlsServer>(configuracaoServidor(parServidor_));
    escreverConf();

    tarefa_.setGrupo("G");
    tarefa_.setCodigoEmpresa(5);
    tarefa_.setRelogio(relogio_);
    criarEmpresa("G", 5);
    bool existe = false;
    tarefa_.apontarPastasEmpresa(5, existe);
  }
  ~DistribuicaoDb() override { plat::secrets::setPath({}); }

  plat::http::test::TlsServerSettings configuracaoServidor(const plat::testcerts::ParPem& par) const {
    plat::http::test::TlsServerSettings s;
    s.certificate = par.certificado;
    s.key = par.chave;
    s.clientAuthority = ac_.certificado;
    s.requireClientCertificate = true;
    return s;
  }

  // A holder's certificate issued by the test authority with `dias` of
  // validity left (negative: expired).
  void certificado(const std::string& arquivo, const std::string& cn, const std::string& cnpj, int dias,
                   const std::string& friendlyName = {}) {
    plat::testcerts::Pedido p;
    p.commonName = cn;
    p.cnpj = cnpj;
    p.friendlyName = friendlyName;
    p.inicio = std::time(nullptr) - 10 * 86400;
    p.fim = std::time(nullptr) + dias * 86400;
    p.emissor = &ac_;
    ASSERT_TRUE(plat::testcerts::gerarPkcs12(certificados_ / arquivo, p));
  }

  void escreverConf(const std::string& extra = {}, bool comHosts = true) {
    std::ofstream conf(programa_ / "conf.ini", std::ios::trunc | std::ios::binary);
    conf << "[CERTIFICADOS]\r\nPasta=" << certificados_.string() << "\r\nPastaConfianca=" << confianca_.string()
         << "\r\n[SAT]\r\n";
    if (comHosts) conf << "HostNfe=" << servidor_->base() << "\r\nHostCte=" << servidor_->base() << "/\r\n";
    conf << "NamespaceNfe=" << kNsNfe << "\r\nNamespaceCte=" << kNsCte << "\r\n" << extra;
  }

  // The company folder's local path of a name below it ("SAT/retorno.xml").
  std::filesystem::path naEmpresa(const std::string& relativo) const {
    return std::filesystem::path(VARIAVEISGLOBAIS::DiretorioSecundario) / relativo;
  }

  // An answer of the service with that status (none for -1) and more content.
  static std::string resposta(int cStat, const std::string& mais = {}) {
    std::string r = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                    "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
                    "<soap:Body><retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">";
    if (cStat != -1) r += "<cStat>" + std::to_string(cStat) + "</cStat>";
    return r + "<xMotivo>Rejei\xc3\xa7\xc3\xa3o de teste</xMotivo>" + mais +
           "</retDistDFeInt></soap:Body></soap:Envelope>";
  }

  // `gzip -c | base64` of a text, as the service packs a batch.
  std::string compactar(const std::string& texto, const std::string& nome = "lote") {
    const auto entrada = raiz_.path() / (nome + ".xml");
    const auto saida = raiz_.path() / (nome + ".b64");
    std::ofstream(entrada, std::ios::binary) << texto;
    const std::string comando = "gzip -c '" + entrada.string() + "' | base64 > '" + saida.string() + "'";
    EXPECT_EQ(std::system(comando.c_str()), 0);
    return vorn_test::readText(saida);
  }

  // Status 118 with a batch of `itens` (already XML) under the kind's root.
  std::string respostaComLote(int ultNSU, int ultNSURet, const std::string& itens) {
    const std::string lote =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<loteDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
        itens + "</loteDistDFeInt>\n";
    return resposta(118, "<ultNuNSU>" + std::to_string(ultNSU) + "</ultNuNSU><ultNuNSURet>" +
                             std::to_string(ultNSURet) + "</ultNuNSURet><loteDistComp>" + compactar(lote) +
                             "</loteDistComp>");
  }

  // An event item of the NF-e family.
  static std::string evento(int nsu, const std::string& chave, int tpEvento, const std::string& dhEvento,
                            const std::string& texto = "Corre\xc3\xa7\xc3\xa3o") {
    return "<procEventoNFe NSU=\"" + std::to_string(nsu) +
           "\" versao=\"1.00\"><evento versao=\"1.00\">"
           "<infEvento Id=\"ID" +
           std::to_string(tpEvento) + chave + "01\"><chNFe>" + chave + "</chNFe><dhEvento>" + dhEvento +
           "</dhEvento><tpEvento>" + std::to_string(tpEvento) + "</tpEvento><detEvento><xJust>" + texto +
           "</xJust></detEvento></infEvento></evento></procEventoNFe>";
  }

  void linhaEstado(const std::string& tipo, int nsu, bool nulo = false) {
    sql("INSERT INTO tb_distribuicao_sc (grupo, codigo_empresa, cnpj, tipo_documento, ultimo_nsu, ultimo_timestamp,"
        " data_inicio) VALUES ('G', 5, '', CASE WHEN CAST($1 AS boolean) THEN NULL ELSE $2 END, $3,"
        " now() - interval '1 hour', current_date)",
        {nulo, tipo, nsu});
  }

  // Notes when the run starts: the schedule it writes is checked against the
  // time between then and the check, however slowly the run went.
  std::unique_ptr<DistribuicaoTeste> distribuicao(Plataforma p = pNfe) {
    inicio_ = sql("SELECT CAST(localtimestamp AS text)")[0][0].asString();
    return std::make_unique<DistribuicaoTeste>(&tarefa_, programa_, p);
  }
  std::string inicio_;

  RelogioTeste relogio_;
  std::filesystem::path certificados_ = raiz_.path() / "certificados";
  std::filesystem::path confianca_ = raiz_.path() / "confianca";
  std::filesystem::path programa_ = raiz_.path() / "programa";
  plat::testcerts::Autoridade ac_;
  plat::testcerts::ParPem parServidor_;
  std::unique_ptr<plat::http::test::TlsServer> servidor_;
  TTarefaWSSatController tarefa_;
};
