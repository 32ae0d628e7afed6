/*
 * Tests how eSocial events are gathered into a batch, signed, sent and queried. The first suite
 * works on local files and tables alone; the second sends to a loopback service and compares the
 * received request with a text built here. The caller asks enviar before each insertion: it
 * answers trwsNaoEnviado while the batch has room, and sends once the batch is full or sending is
 * forced. inserirArquivo and inserirXML then sign the event and add it. A clock set to kInicio
 * keeps the names of the saved batches predictable.
 */
#include "webservice/core/TLoteESocial.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/process/ChildProcess.h"
#include "platform/testing/Files.h"
#include "platform/xml/Signature.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/cadastro/TabelasCadastroEmpresas.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/tasks/government/TAssinadorXML.h"
#include "webservice/core/tests/LogESocialTeste.h"
#include "webservice/core/tests/ServidorESocialTeste.h"
#include "webservice/core/tests/ServidorWSTeste.h"

namespace {

namespace fs = std::filesystem;
using esocial_teste::Registro;

// This instant appears in the names of saved batches as day, month, year and time:
// "lote15122026_103000.xml".
const plat::TDateTime kInicio = plat::encodeDate(2026, 12, 15) + plat::encodeTime(10, 30, 0, 0);
const std::string kCaminhoEnvio = "/servicos/empregador/enviarloteeventos/WsEnviarLoteEventos.svc";
const std::string kRaiz = "http://www.esocial.gov.br";
const std::string kCpfTransmissor = "12345678909";
// These are the program's own event codes, not the layout numbers in the names: code 11 falls in
// group 3 and code 29 in group 2.
const int kS1200 = 11;
const int kS2230 = 29;
const int kS1299 = 20;

// Binary mode keeps CR LF and the bytes of each encoding as given. The temporary stream closes at
// the end of its statement, so the file can be read right after the call.
void escrever(const fs::path& arquivo, const std::string& bytes) {
  fs::create_directories(arquivo.parent_path());
  std::ofstream(arquivo, std::ios::binary) << bytes;
}

// An event as the payroll program writes it; `empregador` is its ideEmpregador
// inscription, `texto` lands in a field of its own.
std::string evento(const std::string& raiz, const std::string& id, const std::string& empregador,
                   const std::string& texto = "x") {
  // The line breaks and tabs are deliberate input: the request that is sent has lost them, and
  // assinado strips them from the expected text as well.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<eSocial xmlns=\"http://www.esocial.gov.br/schema/evt/" + raiz +
         "/v_S_01_02_00\">\r\n\t<" + raiz + " Id=\"" + id +
         "\"><ideEvento><perApur>2026-11</perApur></ideEvento><ideEmpregador><tpInsc>1</tpInsc><nrInsc>" + empregador +
         "</nrInsc></ideEmpregador><obs>" + texto + "</obs></" + raiz + ">\r\n</eSocial>\r\n";
}

// Pads the number to five digits, so id(51) ends in "00051". The number must not have more than
// five, because the unsigned subtraction would wrap to a huge count.
std::string id(int n) {
  std::string s = std::to_string(n);
  return "ID1123456780000002026121510300" + std::string(5 - s.size(), '0') + s;
}

// The batch with its request text and counters in view.
class LoteTeste : public TLoteESocial {
 public:
  using TLoteESocial::TLoteESocial;
  // Joins the pieces of the request with nothing between them. Before sending, this is the header
  // and the events so far, without the closing tags in kFecho.
  std::string texto() const {
    std::string t;
    for (const auto& l : LoteCompleto) t += l;
    return t;
  }
  int arquivos() const { return ArquivosNoLote; }
  const std::string& diretorio() const { return DiretorioDoArquivo; }
  // Assigns the fields directly, so a test can give any inscription and type without a certificate
  // being selected for it.
  void transmissor(const std::string& inscricao, int tipo) {
    InscricaoTransmissor = inscricao;
    TipoInscricaoTransmissor = tipo;
  }
};

// The second argument carries more than the employer: it also holds the transmitter block and the
// opening "<eventos>" tag that kFecho closes. The envelope uses schema v1_1_0 and the inner
// eSocial element v1_1_1.
std::string cabecalho(int grupo, const std::string& empregador) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
         "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:v1=\"" +
         kRaiz +
         "/schema/lote/eventos/envio/v1_1_0\"><soapenv:Header/><soapenv:Body><v1:EnviarLoteEventos>"
         "<v1:loteEventos><eSocial xmlns=\"" +
         kRaiz + "/schema/lote/eventos/envio/v1_1_1\"><envioLoteEventos grupo=\"" + std::to_string(grupo) + "\">" +
         empregador;
}

const std::string kFecho =
    "</eventos></envioLoteEventos></eSocial></v1:loteEventos></v1:EnviarLoteEventos></soapenv:Body>"
    "</soapenv:Envelope>";

using esocial_teste::gravarInfeSoc;

class LoteESocial : public ::testing::Test {
 protected:
  void SetUp() override {
    esocial_teste::carregarEstruturas(dir.path());
    lote = std::make_unique<LoteTeste>(relogio, dir.path());
  }
  // The batch is declared after the folder and the clock it is built from, and so is destroyed
  // before them.
  vorn_test::TempDir dir{"loteesocial"};
  RelogioTeste relogio{kInicio};
  std::unique_ptr<LoteTeste> lote;
};

// The codes sit at the edges of the ranges: 10 is still group 1, 11 and 21 are group 3, and 22 is
// group 2. Code 45 is group 3 although its neighbours 44 and 46 are group 2.
TEST_F(LoteESocial, GrupoDoEventoPeloCodigo) {
  const std::pair<int, int> casos[] = {{0, 1},  {10, 1}, {11, 3}, {21, 3}, {45, 3},
                                       {22, 2}, {29, 2}, {44, 2}, {46, 2}, {53, 2}};
  for (const auto& [codigo, grupo] : casos) EXPECT_EQ(lote->retornarGrupoDoEvento(codigo), grupo) << codigo;
  // These are the first values beyond either end, 53 being the highest valid code and 0 the
  // lowest. The message must name the rejected code.
  for (const int invalido : {54, -1}) {
    try {
      lote->retornarGrupoDoEvento(invalido);
      ADD_FAILURE() << invalido;
    } catch (const plat::Exception& e) {
      EXPECT_EQ(std::string(e.what()), "Código de Evento inválido. " + std::to_string(invalido));
    }
  }
}

// The first element wins when a tag repeats. A missing opening or closing tag, or a closing tag
// that comes first, gives an empty string, so a caller cannot tell these from an element that is
// present but empty.
TEST_F(LoteESocial, ConteudoDeUmaTag) {
  const std::tuple<const char*, const char*, const char*> casos[] = {
      {"<a><nrInsc>123</nrInsc></a>", "nrInsc", "123"},
      {"<nrInsc>1</nrInsc><nrInsc>2</nrInsc>", "nrInsc", "1"},
      {"<nrInsc>123", "nrInsc", ""},
      {"123</nrInsc>", "nrInsc", ""},
      {"</nrInsc><nrInsc>1", "nrInsc", ""},
      {"<nrInsc></nrInsc>", "nrInsc", ""},
  };
  for (const auto& [texto, tag, conteudo] : casos) EXPECT_EQ(extrairConteudoTag(texto, tag), conteudo) << texto;
}

// Latin-1 bytes as UTF-16LE code units.
std::string utf16le(const std::string& latin1) {
  // Latin-1 values equal the first 256 Unicode code points, so a zero high byte after each byte is
  // enough: E7 becomes E7 00. Windows-1252 characters from 80 to 9F would come out wrong, so the
  // input must avoid them.
  std::string bytes;
  for (const char c : latin1) bytes += std::string{c, '\0'};
  return bytes;
}

TEST_F(LoteESocial, UmArquivoDeEventoELidoNaSuaCodificacao) {
  const std::string utf8 = "<a>Ação</a>\r\n<b/>";
  const std::pair<const char*, std::string> casos[] = {
      {"utf8.xml", utf8},
      {"bom.xml", "\xEF\xBB\xBF" + utf8},
      {"cp1252.xml", plat::cp1252::fromUtf8(utf8)},
      {"utf16.xml", "\xFF\xFE" + utf16le(plat::cp1252::fromUtf8(utf8))},
  };
  for (const auto& [nome, bytes] : casos) {
    escrever(dir.path() / nome, bytes);
    // The four encodings must give the same UTF-8 text with the byte order mark removed. The input
    // ends at "<b/>", so the final CR LF is added by the reading.
    EXPECT_EQ(lerArquivoEvento((dir.path() / nome).string()), "<a>Ação</a>\r\n<b/>\r\n") << nome;
  }
  EXPECT_THROW(lerArquivoEvento((dir.path() / "falta.xml").string()), plat::Exception);
}

TEST_F(LoteESocial, IdentificacaoDoEmpregadorEDoTransmissor) {
  const auto arquivo = dir.path() / "ev.xml";
  escrever(arquivo, evento("evtRemun", id(1), "12345678000195"));
  struct Caso {
    std::string empregador;  // learnt from the file when empty
    std::string transmissor;
    int tipoTransmissor;
    std::string esperado;
  };
  // A 14-digit employer is type 1 and is cut to its first eight digits, 12345678, while an
  // 11-digit one is type 2 and stays whole. The transmitter's inscription is not cut in either
  // case.
  const Caso casos[] = {
      // Without a transmitter the employer transmits, whole.
      {"", "", 0,
       "<ideEmpregador><tpInsc>1</tpInsc><nrInsc>12345678</nrInsc></ideEmpregador><ideTransmissor><tpInsc>1</tpInsc>"
       "<nrInsc>12345678000195</nrInsc></ideTransmissor><eventos>"},
      {"98765432100", "", 0,
       "<ideEmpregador><tpInsc>2</tpInsc><nrInsc>98765432100</nrInsc></ideEmpregador><ideTransmissor><tpInsc>2</tpInsc>"
       "<nrInsc>98765432100</nrInsc></ideTransmissor><eventos>"},
      {"98765432100", kCpfTransmissor, 2,
       "<ideEmpregador><tpInsc>2</tpInsc><nrInsc>98765432100</nrInsc></ideEmpregador><ideTransmissor><tpInsc>2</tpInsc>"
       "<nrInsc>12345678909</nrInsc></ideTransmissor><eventos>"},
  };
  for (const auto& caso : casos) {
    // Each case needs a new batch, because an employer once learnt or set is kept. In the later
    // cases the one set beforehand wins over the 12345678000195 in the file.
    LoteTeste l(relogio, dir.path());
    if (!caso.empregador.empty()) l.setInscricaoEmpregador(caso.empregador);
    if (!caso.transmissor.empty()) l.transmissor(caso.transmissor, caso.tipoTransmissor);
    l.iniciar(1, arquivo.string());
    EXPECT_EQ(l.texto(), cabecalho(1, caso.esperado)) << caso.empregador;
    // Learnt once: a later batch keeps it.
    l.iniciar(3, "");
    EXPECT_EQ(l.texto(), cabecalho(3, caso.esperado));
  }
  // A missing file and a file without the block leave the employer unknown.
  escrever(dir.path() / "sem.xml", "<eSocial/>");
  // Here a missing file raises nothing, although lerArquivoEvento throws for one. The header is
  // still built, with type 1 and an empty inscription.
  for (const auto& nome : {"falta.xml", "sem.xml"}) {
    LoteTeste l(relogio, dir.path());
    l.iniciar(1, (dir.path() / nome).string());
    EXPECT_NE(l.texto().find("<ideEmpregador><tpInsc>1</tpInsc><nrInsc></nrInsc></ideEmpregador>"), std::string::npos);
  }
}

// The operation and the inner eSocial element share a namespace prefix but not a version: v1_1_0
// for the first, v1_0_0 for the second.
TEST_F(LoteESocial, ConsultaDoLote) {
  const std::string r = kRaiz + "/schema/lote/eventos/envio/consulta/retornoProcessamento/";
  EXPECT_EQ(lote->gerarConsultaDeLote("1.2.3"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
            "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:v1=\"" +
                r + "v1_1_0\"><soapenv:Header/><soapenv:Body><v1:ConsultarLoteEventos><v1:consulta><eSocial xmlns=\"" +
                r +
                "v1_0_0\"><consultaLoteEventos><protocoloEnvio>1.2.3</protocoloEnvio></consultaLoteEventos>"
                "</eSocial></v1:consulta></v1:ConsultarLoteEventos></soapenv:Body></soapenv:Envelope>");
}

TEST_F(LoteESocial, OTransmissorEODoUltimoRegistroDeInformacoesESocial) {
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  // With no records this still creates the table and makes EMP the current company folder, so the
  // lookup finds an empty table and returns an empty string.
  gravarInfeSoc(dir.path() / "EMP", {});
  EXPECT_EQ(lote->getInscricaoTransmissor(), "");
  // Written out of date order: the index decides.
  gravarInfeSoc(dir.path() / "EMP",
                {{20250101, "22222222222"}, {20260101, "33333333000133"}, {20240101, "11111111111"}});
  // The latest date, 20260101, was written second of three, so neither the first nor the last
  // record in writing order would give this answer.
  EXPECT_EQ(lote->getInscricaoTransmissor(), "33333333000133");
}

TEST_F(LoteESocial, OS1299DeUmaFilialEFechadoSemEnvio) {
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  VARIAVEISGLOBAIS::DiretorioPrincipal = dir.pathWithSlash();
  // The folder is made beforehand for the answer file that closing the event writes.
  fs::create_directories(dir.path() / "12" / "ESOCIAL" / "S-1299");
  esocial_teste::LogESocial log(dir.path());
  lote->setDSLog(&log.ds);

  // Each of these records meets one of the two conditions: the first belongs to a branch but is an
  // S-1200, the second is an S-1299 but not of a branch. Both must be refused and keep status 0.
  const std::string outro = log.novo({{"Evento", kS1200}, {"FilialIndividual", 1}, {"Empresa", 12}, {"Ambiente", 1}});
  const std::string matriz = log.novo({{"Evento", kS1299}, {"FilialIndividual", 0}, {"Empresa", 12}, {"Ambiente", 1}});
  for (const auto& codReg : {outro, matriz}) {
    // fecharEvento1299Filial takes no record argument and works on the current one of the log, so
    // the record is selected before the call.
    log.registro(codReg);
    EXPECT_FALSE(lote->fecharEvento1299Filial()) << codReg;
    EXPECT_EQ(log.registro(codReg).GV("StatusIDX").inteiro(), 0);
  }

  const std::string filial = log.novo(
      {{"Evento", kS1299}, {"FilialIndividual", 1}, {"Empresa", 12}, {"Ambiente", 1}, {"PeriodoApuracao", 202611}});
  EXPECT_TRUE(lote->fecharEvento1299Filial());
  auto& r = log.registro(filial);
  EXPECT_EQ(r.GV("StatusIDX").inteiro(), 3);
  EXPECT_EQ(r.GT("Resposta"), "Evento S-1299 processado apenas localmente.");
  // The file name holds CodReg padded with zeros to 15 digits, so a CodReg of "3" would follow
  // fourteen zeros.
  const auto retorno =
      dir.path() / "12" / "ESOCIAL" / "S-1299" / ("Retorno" + std::string(15 - filial.size(), '0') + filial + ".XML");
  // The file ends the message with CR LF, while the Resposta field above holds it without a line
  // break.
  EXPECT_EQ(vorn_test::readText(retorno), "Evento S-1299 processado apenas localmente.\r\n");
}

// ---- Against the loopback service --------------------------------------------

const std::string kRespostaEnvio =
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><EnviarLoteEventosResponse>"
    "<EnviarLoteEventosResult><eSocial "
    "xmlns=\"http://www.esocial.gov.br/schema/lote/eventos/envio/retornoEnvio/"
    "v1_1_0\"><retornoEnvioLoteEventos><status><cdResposta>201</cdResposta>"
    "<descResposta>Lote Recebido com Sucesso.</descResposta></status><dadosRecepcaoLote>"
    "<protocoloEnvio>1.2.202612.0000000000000000123</protocoloEnvio></dadosRecepcaoLote></retornoEnvioLoteEventos>"
    "</eSocial></EnviarLoteEventosResult></EnviarLoteEventosResponse></s:Body></s:Envelope>";

// Adds to the two servers a transmitter identified by CPF, whose certificate both signs the events
// and authenticates the connection. The signature library is created once for the suite and
// released after its last test.
class LoteESocialNet : public ws_teste::ServidorWSTeste {
 protected:
  static void SetUpTestSuite() { biblioteca = std::make_unique<plat::xml::SignatureLibrary>(); }
  static void TearDownTestSuite() { biblioteca.reset(); }

  void SetUp() override {
    // The base must run first: it creates the certificate folder and the test authority that
    // cliente and guardar use below.
    ServidorWSTeste::SetUp();
    auto pedido = cliente("FULANO DE TAL:" + kCpfTransmissor, "", kCpfTransmissor, 1);
    pedido.rsa = true;
    ASSERT_TRUE(guardar("c_cpf.pfx", pedido));
    esocial_teste::carregarEstruturas(dir.path());
    restrita->answer("POST", kCaminhoEnvio, 200, kRespostaEnvio);
    lote = std::make_unique<LoteTeste>(relogio, dir.path());
    lote->setAmbienteDeTeste(true);
    // Selects the transmitter's certificate from the store, so c_cpf.pfx has to be saved before
    // this point.
    ASSERT_TRUE(lote->setInscricaoTransmissor(kCpfTransmissor));
  }

  // The text the batch puts inside "evento": the event signed by a signer of
  // its own (the signature is deterministic), from its eSocial root on.
  std::string assinado(const std::string& xml, const std::string& raiz) {
    TAssinadorXML assinador{plat::CertStore(certificados)};
    EXPECT_TRUE(assinador.selecionarCertificadoPeloCNPJ(kCpfTransmissor));
    std::string texto;
    // The transport sends the request without line breaks and tabs.
    for (const char c : assinador.assinar(xml, raiz))
      if (c != '\r' && c != '\n' && c != '\t') texto += c;
    // The Id is read after assinar, from the event just signed. Cutting at the eSocial root drops
    // the XML declaration, which could not stand inside the batch; if that root were missing,
    // substr would throw.
    return "<evento Id=\"" + assinador.getIDEvento() + "\">" + texto.substr(texto.find("<eSocial ")) + "</evento>";
  }

  // Takes the body of every request to the restricted host without looking at its path, so a query
  // sent there would be counted as a batch.
  std::vector<std::string> lotesEnviados() const {
    std::vector<std::string> corpos;
    for (const auto& r : restrita->requests()) corpos.push_back(r.body);
    return corpos;
  }

  static long contarEventos(const std::string& corpo) {
    long n = 0;
    for (auto p = corpo.find("<evento Id="); p != std::string::npos; p = corpo.find("<evento Id=", p + 1)) ++n;
    return n;
  }

  // Runs the external xmllint tool, which must be installed, and takes exit code 0 as well-formed
  // XML. On failure its output goes into the test report.
  bool xmllintAceita(const fs::path& arquivo) {
    plat::SpawnOptions opcoes;
    opcoes.argv = {"xmllint", "--noout", arquivo.string()};
    opcoes.output = plat::ChildOutput::Capture;
    auto filho = plat::ChildProcess::spawn(opcoes);
    filho.waitForever();
    if (filho.exitCode() != 0) ADD_FAILURE() << filho.output();
    return filho.exitCode() == 0;
  }

  static inline std::unique_ptr<plat::xml::SignatureLibrary> biblioteca;
  RelogioTeste relogio{kInicio};
  std::unique_ptr<LoteTeste> lote;
  Registro registro;
};

// The batch is started with group 1, but the request must say group 3, the group of the S-1200
// events put into it. The employer, 12345678, is learnt from the first file.
TEST_F(LoteESocialNet, OLoteDeDoisS1200EOTextoDeReferencia) {
  const auto primeiro = arquivo("ev1.xml");
  const auto segundo = arquivo("ev2.xml");
  escrever(primeiro, evento("evtRemun", id(1), "12345678000195"));
  // The second in Windows-1252, as older desktop versions wrote them.
  escrever(segundo, plat::cp1252::fromUtf8(evento("evtRemun", id(2), "12345678000195", "Ação")));

  lote->iniciar(1, primeiro.string());
  // An empty batch has nothing to send, so the usual call before an insertion is harmless at the
  // very start.
  EXPECT_EQ(lote->enviar(kS1200, false), trwsNaoEnviado);
  EXPECT_TRUE(lote->inserirArquivo(primeiro.string(), kS1200));
  EXPECT_EQ(lote->enviar(kS1200, false), trwsNaoEnviado);
  EXPECT_TRUE(lote->inserirArquivo(segundo.string(), kS1200));
  EXPECT_EQ(registro.contar("Adicionado arquivo no lote: " + segundo.string()), 1);
  // Two events do not fill the batch; the true argument is what forces it out.
  EXPECT_EQ(lote->enviar(kS1200, true), trwsSucesso);

  // The second event is signed here from its UTF-8 text though its file is in Windows-1252, so the
  // comparison also proves that the content was converted before signing.
  const std::string esperado =
      cabecalho(3, "<ideEmpregador><tpInsc>1</tpInsc><nrInsc>12345678</nrInsc></ideEmpregador><ideTransmissor>"
                   "<tpInsc>2</tpInsc><nrInsc>12345678909</nrInsc></ideTransmissor><eventos>") +
      assinado(vorn_test::readText(primeiro), "evtRemun") +
      assinado(evento("evtRemun", id(2), "12345678000195", "Ação"), "evtRemun") + kFecho;
  ASSERT_EQ(lotesEnviados().size(), 1u);
  EXPECT_TRUE(lotesEnviados()[0] == esperado) << lotesEnviados()[0];
  // Saved beside the event files, as sent.
  const auto salvo = arquivo("lote15122026_103000.xml");
  EXPECT_TRUE(vorn_test::readText(salvo) == esperado);
  EXPECT_TRUE(xmllintAceita(salvo));
  // The protocol comes from protocoloEnvio in the scripted answer and is what a later query would
  // use.
  EXPECT_EQ(lote->getNumeroProtocolo(), "1.2.202612.0000000000000000123");
}

TEST_F(LoteESocialNet, CinquentaEventosEnchemOLoteEUmS2230ViajaSozinho) {
  // The events of this test are given as text, so there is no file to learn the employer from.
  lote->setInscricaoEmpregador("12345678000195");
  for (int n = 1; n <= 50; ++n) {
    // Asking before each insertion is the order a caller follows: the fiftieth call still finds 49
    // events and sends nothing.
    EXPECT_EQ(lote->enviar(kS1200, false), trwsNaoEnviado) << n;
    ASSERT_TRUE(lote->inserirXML(evento("evtRemun", id(n), "12345678000195"), kS1200, true));
  }
  // Reaching fifty only marks the batch as full. Nothing leaves until enviar is called again.
  EXPECT_TRUE(lote->loteCheio());
  EXPECT_TRUE(lotesEnviados().empty());
  // The 51st sends the fifty.
  EXPECT_EQ(lote->enviar(kS1200, false), trwsSucesso);
  ASSERT_EQ(lotesEnviados().size(), 1u);
  EXPECT_EQ(contarEventos(lotesEnviados()[0]), 50);
  // Events given as text are filed in the program's folder.
  EXPECT_TRUE(fs::exists(dir.path() / "eSocial" / "lote15122026_103000.xml"));

  // The batch was emptied by the sending above, so the change to an event of group 2 starts a new
  // one and sends nothing.
  EXPECT_EQ(lote->enviar(kS2230, false), trwsNaoEnviado);
  ASSERT_TRUE(lote->inserirXML(evento("evtAfastTemp", id(51), "12345678000195"), kS2230, true));
  // One S-2230 fills a batch, so the next call sends it without being forced.
  EXPECT_TRUE(lote->loteCheio());
  EXPECT_EQ(lote->enviar(kS2230, false), trwsSucesso);
  ASSERT_EQ(lotesEnviados().size(), 2u);
  EXPECT_EQ(contarEventos(lotesEnviados()[1]), 1);
  EXPECT_NE(lotesEnviados()[1].find("<envioLoteEventos grupo=\"2\">"), std::string::npos);
}

TEST_F(LoteESocialNet, OTransmissorVemDasInformacoesESocialDaEmpresa) {
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  gravarInfeSoc(dir.path() / "EMP", {});

  // No transmitter: the connection's certificate error reaches the caller.
  LoteTeste semTransmissor(relogio, dir.path());
  try {
    semTransmissor.setInscricoes();
    ADD_FAILURE();
  } catch (const plat::Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Inscrição do Transmissor não foi informada.");
  }

  // The table was left empty above, so this is its only record. A new batch then reads it through
  // the current company folder.
  gravarInfeSoc(dir.path() / "EMP", {{20260101, kCpfTransmissor}});
  LoteTeste comTransmissor(relogio, dir.path());
  comTransmissor.setInscricoes();
  comTransmissor.setInscricaoEmpregador("12345678000195");
  comTransmissor.iniciar(1, "");
  // Only the inscription was stored; type 2 follows from its being an 11-digit CPF.
  EXPECT_NE(comTransmissor.texto().find("<ideTransmissor><tpInsc>2</tpInsc><nrInsc>12345678909</nrInsc>"),
            std::string::npos);
}

TEST_F(LoteESocialNet, UmEventoQueNaoSeAssinaContaNoLoteSemEntrarNele) {
  const auto errado = arquivo("errado.xml");
  // An S-1200 file holding another event: the signer finds no evtRemun.
  escrever(errado, evento("evtAdmissao", id(9), "12345678000195"));
  // The file is read but its signing fails, which comes back as false and not as an exception.
  EXPECT_FALSE(lote->inserirArquivo(errado.string(), kS1200));
  // The counter goes up even though the text gained no event, so it counts the files tried, not
  // the events that will travel.
  EXPECT_EQ(lote->arquivos(), 1);
  EXPECT_EQ(lote->texto().find("<evento "), std::string::npos);
  // The folder is taken from the file's path even when signing fails, and it ends in a backslash
  // whatever separator the path itself uses.
  EXPECT_EQ(lote->diretorio(), (dir.path() / "eventos").string() + "\\");
}

}  // namespace
