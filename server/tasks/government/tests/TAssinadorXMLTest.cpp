// The event signer: signatures checked by xmlsec's own command-line verifier
// against the test authority, after the sender's removal of every CR, LF and
// TAB; the certificate choice; and the reported failures with their messages.
#include "server/tasks/government/TAssinadorXML.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <memory>

#include "platform/base/Secrets.h"
#include "platform/certs/testing/CertificadosTeste.h"
#include "platform/process/ChildProcess.h"
#include "platform/testing/TempDir.h"
#include "platform/xml/Signature.h"
#include "platform/xml/Xml.h"
#include "server/tasks/government/tests/BancoGovernoTeste.h"

namespace fs = std::filesystem;
using plat::testcerts::Pedido;

namespace {

// Bare digits, while the first signing test asks for the same holder as 11.222.333/0001-81, so the
// certificate choice must accept both spellings.
const std::string kCnpj = "11222333000181";

// The input carries what the sender's clean-up removes: CRLF line ends, leading tabs, and a break
// inside a text value. The obs value "a\r\n\tb" must come out of signing as "ab", and the accented
// name must survive unchanged. The event's identifier attribute is spelled "Id" here, with a
// capital.
const std::string kESocial = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                             "<eSocial xmlns=\"http://www.esocial.gov.br/schema/evt/evtRemun/v_S_01_02_00\">\r\n"
                             "\t<evtRemun Id=\"ID1112223330000002024010112345600001\">\r\n"
                             "\t\t<ideEvento><perApur>2024-01</perApur><obs>a\r\n\tb</obs><nome>Jos\u00e9 "
                             "Concei\u00e7\u00e3o</nome></ideEvento>\r\n"
                             "\t</evtRemun>\r\n"
                             "</eSocial>\r\n";

// The identifier attribute is spelled "id" in lower case here, unlike the eSocial sample. The
// reference in the signature and the verifier's extra option both depend on that spelling.
const std::string kReinf =
    "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/evt2010TomadorServicos/v2_01_02\">"
    "<evtServTom id=\"ID1112223330000002024010112345600001\"><ideEvento><perApur>2024-01</perApur>"
    "</ideEvento></evtServTom></Reinf>";

// Spaces are kept, so attributes stay separated; "a\r\n\tb" becomes "ab". It serves both the
// signed text before verification and the base64 bodies before they are compared.
std::string semQuebras(std::string texto) {
  texto.erase(std::remove_if(texto.begin(), texto.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }),
              texto.end());
  return texto;
}

// The search resumes one character after the start of each match, so overlapping matches count
// too: "aa" is found twice in "aaa".
int ocorrencias(const std::string& texto, const std::string& parte) {
  int n = 0;
  for (auto p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1)) ++n;
  return n;
}

// The store of each test, with the passwords in its own secrets file.
class Loja {
 public:
  // The secrets path is set through a free function and not on the store object, so it has to be
  // in place before adicionar saves the first password.
  Loja() {
    fs::create_directories(pasta);
    plat::secrets::setPath(tmp.path() / "secrets.conf");
  }
  // A failed ASSERT in this helper returns from the helper alone; the calling test is marked as
  // failed but keeps running, without the password having been stored.
  void adicionar(const std::string& arquivo, Pedido pedido) {
    ASSERT_TRUE(plat::testcerts::gerarPkcs12(pasta / arquivo, pedido));
    // The password is filed under a key derived from the file name, so a later put with the same
    // name replaces it. The last test of this file uses that to make a key stop opening.
    plat::secrets::put(plat::CertStore::passwordSecret(arquivo), pedido.senha);
  }
  // A certificate of the test authority for the company, valid today, in a
  // file that also carries the authority's certificate.
  void adicionarValido(const std::string& arquivo, const std::string& cnpj) {
    // The validity window runs one day (86400 seconds) to each side of the time taken when the
    // store was built, so the certificate stays valid for the whole test. An RSA key is requested
    // because the signatures are expected to name rsa-sha256.
    adicionar(arquivo, {.commonName = "EMPRESA TESTE LTDA:" + cnpj,
                        .cnpj = cnpj,
                        .inicio = agora - 86400,
                        .fim = agora + 86400,
                        .emissor = &autoridade(),
                        .comCadeia = true,
                        .rsa = true});
  }
  // The authority is generated at the first call and then reused, an empty certificate path
  // meaning that it does not exist yet. Issuer and verifier must share this one instance: a second
  // authority would make xmlsec1 reject the chain.
  const plat::testcerts::Autoridade& autoridade() {
    if (ac_.certificado.empty()) {
      EXPECT_TRUE(plat::testcerts::gerarAutoridade(tmp.path() / "ac", ac_));
    }
    return ac_;
  }
  // Each call builds a new CertStore over the same folder, so certificates have to be added before
  // the signer that should see them uses it.
  plat::CertStore loja() const { return plat::CertStore(pasta); }

  // This must stay declared before pasta, whose initialiser reads its path; members are
  // initialised in declaration order. It is also destroyed after pasta for the same reason.
  vorn_test::TempDir tmp{"assinador"};
  const fs::path pasta = tmp.path() / "certificados";
  const std::time_t agora = std::time(nullptr);

 private:
  plat::testcerts::Autoridade ac_;
};

// Fixture for signatures that have to verify. The library object is shared by the whole suite,
// while googletest builds a new fixture for each test, so certificates and passwords do not carry
// over from one test to the next.
class TAssinadorXMLProc : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { biblioteca = std::make_unique<plat::xml::SignatureLibrary>(); }
  // The library is released when the suite ends instead of being left to static destruction at
  // program exit.
  static void TearDownTestSuite() { biblioteca.reset(); }

  // xmlsec1's verdict on the signed text once every CR, LF and TAB is gone.
  bool verifica(const std::string& assinado, std::vector<std::string> extras = {}) {
    // The stripped text is what gets verified, because a signature computed over text with line
    // breaks would no longer match after the sender removes them. Binary mode keeps the bytes
    // exactly as signed.
    const fs::path arquivo = loja.tmp.path() / "assinado.xml";
    std::ofstream(arquivo, std::ios::binary) << semQuebras(assinado);
    plat::SpawnOptions opcoes;
    // The test authority is given as the trust anchor, so a good digest is not enough: the
    // signer's certificate must also chain to it.
    opcoes.argv = {"xmlsec1", "--verify", "--trusted-pem", loja.autoridade().certificado.string()};
    // Extra options go before the file name. The EFD-Reinf tests use them to declare which
    // attribute is an ID; without a DTD, xmlsec1 cannot otherwise resolve a reference such as
    // "#ID111...".
    opcoes.argv.insert(opcoes.argv.end(), extras.begin(), extras.end());
    opcoes.argv.push_back(arquivo.string());
    opcoes.output = plat::ChildOutput::Capture;
    auto filho = plat::ChildProcess::spawn(opcoes);
    filho.waitForever();
    // The verifier's own output is attached to the failure, since the returned bool alone would
    // not tell why the signature was rejected.
    if (filho.exitCode() != 0) ADD_FAILURE() << filho.output();
    return filho.exitCode() == 0 && filho.output().find("OK") != std::string::npos;
  }

  static inline std::unique_ptr<plat::xml::SignatureLibrary> biblioteca;
  Loja loja;
};

// The base64 body of the holder's certificate in a PKCS#12 file of the test
// password, as openssl prints it (the authority's left out).
std::string certificadoDoTitular(const fs::path& arquivo) {
  plat::SpawnOptions opcoes;
  // The options leave out the private key and the authority's certificates, so the first PEM block
  // printed is the holder's. The password is fixed here and must equal the one the file was
  // generated with.
  opcoes.argv = {"openssl", "pkcs12", "-in", arquivo.string(), "-nokeys", "-clcerts", "-passin", "pass:senha-teste"};
  opcoes.output = plat::ChildOutput::Capture;
  auto filho = plat::ChildProcess::spawn(opcoes);
  filho.waitForever();
  EXPECT_EQ(filho.exitCode(), 0) << filho.output();
  const std::string& saida = filho.output();
  const std::string inicio = "-----BEGIN CERTIFICATE-----", fim = "-----END CERTIFICATE-----";
  const auto a = saida.find(inicio), b = saida.find(fim);
  // With a marker missing the result is empty, which cannot equal a real certificate body, so the
  // caller's comparison fails.
  if (a == std::string::npos || b == std::string::npos) return {};
  // The PEM line breaks are dropped because the caller compares with a KeyInfo text that has gone
  // through semQuebras as well.
  return semQuebras(saida.substr(a + inicio.size(), b - a - inicio.size()));
}

// A missing Algorithm attribute reads as "?", so the comparison fails with a visible value instead
// of dereferencing an empty optional.
std::string algoritmo(const plat::xml::Node& pai, const std::string& elemento) {
  return pai.findFirst(elemento).attribute("Algorithm").value_or("?");
}

}  // namespace

TEST_F(TAssinadorXMLProc, AnESocialEventSignsTheWholeDocumentIntoESocial) {
  loja.adicionarValido("empresa.pfx", kCnpj);
  TAssinadorXML assinador(loja.loja());
  ASSERT_TRUE(assinador.selecionarCertificadoPeloCNPJ("11.222.333/0001-81"));
  const std::string assinado = assinador.assinar(kESocial, "evtRemun");
  ASSERT_FALSE(assinado.empty());
  // Finding the text at position 0 with rfind(..., 0) is a starts-with test: the XML declaration
  // must remain the very first thing in the result.
  EXPECT_EQ(assinado.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  EXPECT_TRUE(verifica(assinado));
  EXPECT_EQ(assinador.getIDEvento(), "ID1112223330000002024010112345600001");

  const auto doc = plat::xml::Document::parse(assinado);
  const auto raiz = doc.root();
  const auto filhos = raiz.children();
  // Exactly the event and the signature, in that order; the signature is a sibling of the event,
  // not nested in it.
  ASSERT_EQ(filhos.size(), 2u);
  const auto assinatura = filhos.back();
  EXPECT_EQ(assinatura.name(), "Signature");
  EXPECT_NE(assinado.find("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"), std::string::npos);
  EXPECT_EQ(ocorrencias(assinado, "ds:"), 0);
  // An empty URI refers to the whole document, which includes the signature itself. That is why
  // the enveloped-signature transform checked below is needed: without it the digest would cover
  // the element that holds it.
  EXPECT_EQ(assinatura.findFirst("Reference").attribute("URI"), "");
  EXPECT_EQ(algoritmo(assinatura, "CanonicalizationMethod"), "http://www.w3.org/TR/2001/REC-xml-c14n-20010315");
  EXPECT_EQ(algoritmo(assinatura, "SignatureMethod"), "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256");
  EXPECT_EQ(algoritmo(assinatura, "DigestMethod"), "http://www.w3.org/2001/04/xmlenc#sha256");
  // The order matters as much as the contents: the signature is taken out first and the remainder
  // is then canonicalised, each transform working on the output of the one before.
  const auto transformacoes = assinatura.findFirst("Transforms").children();
  ASSERT_EQ(transformacoes.size(), 2u);
  EXPECT_EQ(transformacoes[0].attribute("Algorithm"), "http://www.w3.org/2000/09/xmldsig#enveloped-signature");
  EXPECT_EQ(transformacoes[1].attribute("Algorithm"), "http://www.w3.org/TR/2001/REC-xml-c14n-20010315");
  // The file carries the authority's certificate too; KeyInfo names the signer alone.
  const auto keyInfo = assinatura.child("KeyInfo");
  ASSERT_EQ(keyInfo.children().size(), 1u);
  ASSERT_EQ(keyInfo.children()[0].name(), "X509Data");
  const auto certificados = keyInfo.children()[0].children();
  ASSERT_EQ(certificados.size(), 1u);
  EXPECT_EQ(certificados[0].name(), "X509Certificate");
  EXPECT_EQ(semQuebras(certificados[0].text()), certificadoDoTitular(loja.pasta / "empresa.pfx"));

  // Line breaks and tabs of the text are gone; accents stay UTF-8.
  EXPECT_EQ(raiz.findFirst("obs").text(), "ab");
  EXPECT_EQ(raiz.findFirst("nome").text(), "Jos\u00e9 Concei\u00e7\u00e3o");
  EXPECT_EQ(assinado.find('\t'), std::string::npos);
}

TEST_F(TAssinadorXMLProc, AnEfdReinfEventIsReferencedByItsIdAndSignedIntoReinf) {
  loja.adicionarValido("empresa.pfx", kCnpj);
  TAssinadorXML assinador(loja.loja());
  // The mode has to be switched before signing; the tests for eSocial leave it untouched and so
  // rely on it being the initial one.
  assinador.setAssinandoeSocial(false);
  ASSERT_TRUE(assinador.selecionarCertificadoPeloCNPJ(kCnpj));
  const std::string assinado = assinador.assinar(kReinf, "evtServTom");
  ASSERT_FALSE(assinado.empty());
  // The option declares "id" of evtServTom as an ID attribute, so that xmlsec1 can follow the
  // fragment reference checked at the end.
  EXPECT_TRUE(verifica(assinado, {"--id-attr:id", "evtServTom"}));
  EXPECT_EQ(assinador.getIDEvento(), "ID1112223330000002024010112345600001");
  const auto doc = plat::xml::Document::parse(assinado);
  ASSERT_EQ(doc.root().name(), "Reinf");
  const auto filhos = doc.root().children();
  ASSERT_EQ(filhos.size(), 2u);
  EXPECT_EQ(filhos[0].name(), "evtServTom");
  EXPECT_EQ(filhos[1].name(), "Signature");
  // The reference is "#" followed by the event's own id, so the digest covers evtServTom and not
  // the Reinf element around it, in contrast to the empty URI of eSocial.
  EXPECT_EQ(filhos[1].findFirst("Reference").attribute("URI"), "#ID1112223330000002024010112345600001");
}

TEST_F(TAssinadorXMLProc, SigningASignedDocumentAgainLeavesOneSignature) {
  // An older Windows export (RC2-40/3DES) without the chain.
  loja.adicionar("empresa.pfx", {.commonName = "EMPRESA TESTE LTDA:" + kCnpj,
                                 .cnpj = kCnpj,
                                 .inicio = loja.agora - 86400,
                                 .fim = loja.agora + 86400,
                                 .legado = true,
                                 .emissor = &loja.autoridade(),
                                 .rsa = true});
  // Both modes are tried because they place the old signature differently towards the signed
  // content: inside it for the whole-document reference, beside it for the reference by id.
  for (bool eSocial : {true, false}) {
    SCOPED_TRACE(eSocial ? "eSocial" : "EFD-Reinf");
    TAssinadorXML assinador(loja.loja());
    assinador.setAssinandoeSocial(eSocial);
    ASSERT_TRUE(assinador.selecionarCertificadoPeloCNPJ(kCnpj));
    const std::string evento = eSocial ? "evtRemun" : "evtServTom";
    const std::string umaVez = assinador.assinar(eSocial ? kESocial : kReinf, evento);
    // The second pass takes the already signed text as input; the old signature has to be dropped,
    // not kept next to the new one.
    const std::string duasVezes = assinador.assinar(umaVez, evento);
    ASSERT_FALSE(duasVezes.empty());
    // The trailing space in the pattern matters: it keeps SignatureValue and SignatureMethod from
    // being counted.
    EXPECT_EQ(ocorrencias(duasVezes, "<Signature "), 1);
    EXPECT_TRUE(verifica(
        duasVezes, eSocial ? std::vector<std::string>{} : std::vector<std::string>{"--id-attr:id", "evtServTom"}));
  }
}

// Three files compete. The first matches the CNPJ but ended a day ago, the second matches and is
// valid, and the third mentions the CNPJ in its friendly name while being registered to
// 99888777000166. The choice must therefore look at registration and dates, not at names.
TEST_F(TAssinadorXMLProc, TheFirstStillValidCertificateOfTheHolderIsChosen) {
  const auto& ac = loja.autoridade();
  const std::time_t agora = loja.agora;
  // Listed in file-name order: the expired one first.
  loja.adicionar("a-vencido.pfx", {.commonName = "EMPRESA TESTE LTDA:" + kCnpj,
                                   .cnpj = kCnpj,
                                   .inicio = agora - 10 * 86400,
                                   .fim = agora - 86400,
                                   .emissor = &ac,
                                   .rsa = true});
  loja.adicionarValido("b-renovado.pfx", kCnpj);
  // The CPF 12345678909 appears in this holder's names but is not its registration.
  loja.adicionar("c-outro.pfx", {.commonName = "FULANO 12345678909 LTDA:99888777000166",
                                 .friendlyName = "12345678909 " + kCnpj,
                                 .cnpj = "99888777000166",
                                 .inicio = agora - 86400,
                                 .fim = agora + 86400,
                                 .emissor = &ac,
                                 .rsa = true});

  TAssinadorXML assinador(loja.loja());
  ASSERT_TRUE(assinador.selecionarCertificadoPeloCNPJ(kCnpj));
  ASSERT_TRUE(assinador.getCertificado());
  EXPECT_EQ(assinador.getCertificado()->file.filename(), "b-renovado.pfx");
  EXPECT_FALSE(assinador.assinar(kESocial, "evtRemun").empty());

  // A failed choice keeps the one before.
  EXPECT_FALSE(assinador.selecionarCertificadoPeloCNPJ("12345678909"));
  EXPECT_FALSE(assinador.selecionarCertificadoPeloCNPJ("55666777000188"));
  ASSERT_TRUE(assinador.getCertificado());
  EXPECT_EQ(assinador.getCertificado()->file.filename(), "b-renovado.pfx");

  // The third certificate is reachable through its own registration, which shows that the refusals
  // above came from the number asked for and not from an unusable file.
  ASSERT_TRUE(assinador.selecionarCertificadoPeloCNPJ("99888777000166"));
  EXPECT_EQ(assinador.getCertificado()->file.filename(), "c-outro.pfx");
}

namespace {

// Fixture for failures, which are observed through the database: the signer returns an empty text
// and the reason is read back from the message table and the log.
class TAssinadorXMLDb : public BancoGovernoTeste {
 protected:
  std::vector<std::string> titulos() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT titulo FROM tb_mensagens ORDER BY id_mensagem")) r.push_back(l[0].asString());
    return r;
  }
  Loja loja;
};

}  // namespace

TEST_F(TAssinadorXMLDb, ReportedFailuresGiveAnEmptyTextAndOneMessageEach) {
  // Each row breaks one step. The EFD-Reinf row has "Id" where that mode looks for "id", so the
  // lookup is case-sensitive. The last row has a sound document and event, and fails because no
  // certificate was selected.
  const struct {
    const char* caso;
    bool eSocial;
    std::string xml;
    const char* evento;
    std::string mensagem;  // a prefix for the reader's own text
  } casos[] = {
      {"unreadable", true, "<eSocial><evtRemun Id=\"X\"></eSocial>", "evtRemun", "Erro carregando XML: "},
      {"no event element", true, kESocial, "evtAdmissao", "N\u00e3o foi poss\u00edvel encontrar a ID do evento."},
      {"EFD-Reinf event without id", false, "<Reinf><evtServTom Id=\"ID1\"><ideEvento/></evtServTom></Reinf>",
       "evtServTom", "N\u00e3o foi poss\u00edvel encontrar a ID do evento."},
      {"no certificate chosen", true, kESocial, "evtRemun",
       "Erro acessando chave do certificado. Verifique se o Token est\u00e1 inserido."},
  };
  // Messages accumulate over the rows since the database is not emptied between them, so after the
  // fourth row four are expected. A row that reported twice, or not at all, would break the count.
  std::size_t esperadas = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    TAssinadorXML assinador(loja.loja());
    assinador.setAssinandoeSocial(c.eSocial);
    EXPECT_EQ(assinador.assinar(c.xml, c.evento), "");
    const auto textos = mensagens();
    ASSERT_EQ(textos.size(), ++esperadas);
    EXPECT_EQ(textos.back().rfind(c.mensagem, 0), 0u) << textos.back();
    EXPECT_EQ(logs(10001).back(), textos.back());
  }
  // The first row was compared by prefix alone; this checks that the reader's own explanation
  // really follows the prefix.
  EXPECT_GT(mensagens()[0].size(), std::string("Erro carregando XML: ").size());
  for (const auto& titulo : titulos()) EXPECT_EQ(titulo, "Assinador");
}

TEST_F(TAssinadorXMLDb, AKeyThatNoLongerOpensIsReportedAsUnavailable) {
  plat::testcerts::Autoridade ac;
  ASSERT_TRUE(plat::testcerts::gerarAutoridade(loja.tmp.path() / "ac2", ac));
  loja.adicionar("empresa.pfx", {.commonName = "EMPRESA TESTE LTDA:" + kCnpj,
                                 .cnpj = kCnpj,
                                 .inicio = loja.agora - 86400,
                                 .fim = loja.agora + 86400,
                                 .emissor = &ac,
                                 .rsa = true});
  // This fixture has no suite-wide library object as the signing one has, so the test holds its
  // own while it signs.
  plat::xml::SignatureLibrary biblioteca;
  TAssinadorXML assinador(loja.loja());
  // The choice is made while the stored password is still right, so the failure that follows
  // belongs to signing and not to selection.
  ASSERT_TRUE(assinador.selecionarCertificadoPeloCNPJ(kCnpj));
  // The token is gone: the file's password no longer matches.
  plat::secrets::put(plat::CertStore::passwordSecret("empresa.pfx"), "outra-senha");
  EXPECT_EQ(assinador.assinar(kESocial, "evtRemun"), "");
  EXPECT_EQ(mensagens(),
            std::vector<std::string>{"Erro acessando chave do certificado. Verifique se o Token est\u00e1 inserido."});
  // The event's ID is available even though signing failed, so it is read before the key is
  // opened.
  EXPECT_EQ(assinador.getIDEvento(), "ID1112223330000002024010112345600001");
}
