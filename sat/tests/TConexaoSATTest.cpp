#include "sat/TConexaoSAT.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/Exception.h"
#include "sat/tests/DistribuicaoTeste.h"

namespace {

const std::string kCaminhoCte = "/cte/ws/distribuicao/DistribuicaoCteDownload.asmx";

class ConexaoSatDb : public DistribuicaoDb {
 protected:
  std::unique_ptr<TConexaoSAT> conexao(Plataforma p) {
    auto c = std::make_unique<TConexaoSAT>(programa_, relogio_);
    c->setConfiguracoesSoap(p);
    return c;
  }
  int avisos(const std::string& trecho) {
    return inteiro("SELECT count(*) FROM tb_log WHERE mensagem LIKE $1", {"%" + trecho + "%"});
  }
};

TEST_F(ConexaoSatDb, PostsTheEnvelopeOnOneLineWithTheSoap11HeadersOfTheKind) {
  servidor_->answer("POST", kCaminhoCte, 200, "<retDistDFeInt>\r\n\tJOS\xc3\x89</retDistDFeInt>");
  auto c = conexao(pCte);
  c->setInscricaoRequerente(kCnpjEscritorio);
  EXPECT_EQ(c->enviarConsulta("<a>\r\n\t<b>x y</b>\n</a>\r", "X:\\EFQW\\G\\5\\"),
            "<retDistDFeInt>\r\n\tJOS\xc3\x89</retDistDFeInt>");

  const auto pedidos = servidor_->requests();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].method, "POST");
  EXPECT_EQ(pedidos[0].target, kCaminhoCte);
  EXPECT_EQ(pedidos[0].body, "<a><b>x y</b></a>");
  EXPECT_EQ(pedidos[0].header("Content-Type"), "text/xml; charset=utf-8");
  EXPECT_EQ(pedidos[0].header("SOAPAction"), "\"" + std::string(kNsCte) + "/cteDownloadContab\"");
  EXPECT_EQ(pedidos[0].clientCertificates, 1);
  EXPECT_NE(pedidos[0].clientSubject.find("ESCRITORIO TESTE"), std::string::npos);
  EXPECT_TRUE(erros().empty());
}

TEST_F(ConexaoSatDb, EachKindHasItsEndpointOperationAndAction) {
  const struct {
    Plataforma p;
    const char* caminho;
    const char* operacao;
    std::string acao;
  } casos[] = {
      {pNfe, "/ws/distribuicao/nfedownloadV2.asmx", "Nfe_Download_v2_0", std::string(kNsNfe) + "/NfeDownloadContab"},
      {pCte, "/cte/ws/distribuicao/DistribuicaoCteDownload.asmx", "CteDownload",
       std::string(kNsCte) + "/cteDownloadContab"},
      {pNfce, "/nfce/ws/distribuicao/DistribuicaoNfceDownload.asmx", "NfceDownload", "/nfceDownloadContab"},
      {pNfcom, "/nfcom/ws/distribuicao/DistribuicaoNfcomDownload.asmx", "NfcomDownload", "/nfcomDownloadContab"},
      {static_cast<Plataforma>(7), "/nfce/ws/distribuicao/DistribuicaoNfceDownload.asmx", "NfceDownload",
       "/nfceDownloadContab"},
  };
  auto c = conexao(pNfe);
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.operacao);
    c->setConfiguracoesSoap(caso.p);
    EXPECT_EQ(c->getUrl(), servidor_->base() + caso.caminho);
    EXPECT_EQ(c->getNomeOperacao(), caso.operacao);
    EXPECT_EQ(c->getSoapAction(), caso.acao);
  }
}

TEST_F(ConexaoSatDb, AServerCertificateForAnotherNameGivesNothingAndOneMessage) {
  plat::testcerts::ParPem outro;
  ASSERT_TRUE(plat::testcerts::gerarPem(raiz_.path() / "outro", "outro",
                                        plat::testcerts::pedidoServidor("outro.exemplo", &ac_), outro));
  servidor_ = std::make_unique<plat::http::test::TlsServer>(configuracaoServidor(outro));
  servidor_->answer("POST", kCaminhoCte, 200, "<nao/>");
  escreverConf();
  auto c = conexao(pCte);
  c->setInscricaoRequerente(kCnpjEscritorio);
  EXPECT_EQ(c->enviarConsulta("<a/>", "X:\\EFQW\\G\\5\\"), "");
  const auto mensagens = erros();
  ASSERT_EQ(mensagens.size(), 1u);
  const std::string inicio = "Erro baixando DF-es|X:\\EFQW\\G\\5\\\r\nEnviarConsulta: ";
  EXPECT_EQ(mensagens[0].substr(0, inicio.size()), inicio);
  EXPECT_GT(mensagens[0].size(), inicio.size() + std::string("\r\nRetorno: ").size());
  EXPECT_EQ(mensagens[0].substr(mensagens[0].size() - 11), "\r\nRetorno: ");
  EXPECT_TRUE(servidor_->requests().empty());
}

TEST_F(ConexaoSatDb, AnAnswerOverTheCapOrAnErrorStatusIsAFailedPost) {
  escreverConf("LimiteBytes=64\r\n");
  servidor_->answer("POST", kCaminhoCte, 200, std::string(65, 'x'));
  servidor_->answer("POST", "/nfce/ws/distribuicao/DistribuicaoNfceDownload.asmx", 500, "<falha/>");
  auto c = conexao(pCte);
  c->setInscricaoRequerente(kCnpjEscritorio);
  EXPECT_EQ(c->enviarConsulta("<a/>", "D\\"), "");
  c->setConfiguracoesSoap(pNfce);
  EXPECT_EQ(c->enviarConsulta("<a/>", "D\\"), "");
  EXPECT_EQ(erros(),
            (std::vector<std::string>{
                "Erro baixando DF-es|D\\\r\nEnviarConsulta: Resposta acima do limite de 64 bytes.\r\nRetorno: ",
                "Erro baixando DF-es|D\\\r\nEnviarConsulta: HTTP 500\r\nRetorno: "}));
}

TEST_F(ConexaoSatDb, AnEmptyHostSendsNothingAndSaysSoOncePerProcess) {
  escreverConf({}, false);
  auto c = conexao(pNfe);
  c->setInscricaoRequerente(kCnpjEscritorio);
  EXPECT_EQ(c->enviarConsulta("<a/>", "D\\"), "");
  EXPECT_EQ(conexao(pNfe)->enviarConsulta("<a/>", "D\\"), "");
  EXPECT_EQ(avisos("[SAT] HostNfe"), 1);
  EXPECT_TRUE(erros().empty());
  EXPECT_TRUE(servidor_->requests().empty());
}

TEST_F(ConexaoSatDb, TheRequesterCertificateIsTheFirstStillValidOneOfItsOwnNumber) {
  // Store order is file-name order: an expired one first, then two valid ones.
  const std::string cnpj = "33444555000172";
  certificado("c1-vencido.pfx", "EMPRESA VENCIDA:" + cnpj, cnpj, -1);
  certificado("c2-valido.pfx", "EMPRESA VALIDA:" + cnpj, cnpj, 30);
  certificado("c3-outro.pfx", "EMPRESA SEGUNDA:" + cnpj, cnpj, 30);
  // A number found only inside a longer number or in a friendly name.
  certificado("d-contem.pfx", "CONTEM:00" + std::string("52998224725") + "1", "00529982247251", 30, "52998224725");
  servidor_->answer("POST", kCaminhoCte, 200, "ok");
  auto c = conexao(pCte);
  c->setInscricaoRequerente(cnpj);
  EXPECT_EQ(c->enviarConsulta("<a/>", "D\\"), "ok");
  const auto pedidos = servidor_->requests();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_NE(pedidos[0].clientSubject.find("EMPRESA VALIDA"), std::string::npos) << pedidos[0].clientSubject;

  const struct {
    std::string inscricao;
    std::string mensagem;
  } recusas[] = {
      {"", "Inscrição do Requerente não foi informada."},
      {"52998224725", "Não foi encontrado um certificado para a Inscrição fornecida '52998224725'."},
      {"99888777000166", "Não foi encontrado um certificado para a Inscrição fornecida '99888777000166'."},
  };
  for (const auto& r : recusas) {
    SCOPED_TRACE(r.inscricao);
    try {
      c->setInscricaoRequerente(r.inscricao);
      ADD_FAILURE() << "aceitou";
    } catch (const plat::Exception& e) {
      EXPECT_EQ(std::string(e.what()), r.mensagem);
    }
  }
}

}  // namespace
