/*
 * Checks a Reinf batch from the text it builds to the answers it stores. The tests on LoteReinf
 * need only a temporary folder, where they write conf.ini or database tables and read back names,
 * headers and limits. Those on LoteReinfNet also sign events and query a loopback server. Expected
 * batch texts are put together from cabecalho, the signed events and kFecho, then compared with
 * LoteCompleto stripped of its line breaks. The signer and contributor are set before the first
 * event goes in, because the signature and the header depend on them.
 */
#include "webservice/core/TLoteReinfRest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "platform/base/Exception.h"
#include "platform/testing/Files.h"
#include "platform/xml/Signature.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/cadastro/TabelasCadastroEmpresas.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/tasks/government/TAssinadorXML.h"
#include "webservice/core/tests/LogESocialTeste.h"
#include "webservice/core/tests/ServidorWSTeste.h"

namespace {

namespace fs = std::filesystem;
using Campos = std::vector<std::pair<std::string, QWVariant>>;

const plat::TDateTime kInicio = plat::encodeDate(2026, 12, 15) + plat::encodeTime(10, 30, 0, 0);
const std::string kRaiz = "http://www.reinf.esocial.gov.br";
// Event code 3 is the evtTomadorServicos / evtServTom row of the names test, so it must agree with
// the element eventoR2010 writes.
const int kR2010 = 3;
// The signer's inscription; its certificate has an RSA key, which signing needs.
const std::string kAssinante = "12345678000195";

// The batch with its request text and counters in view.
class LoteTeste : public TLoteReinfRest {
 public:
  using TLoteReinfRest::TLoteReinfRest;
  // As the transport sends it: without carriage returns, line feeds and tabs.
  std::string texto() const {
    // LoteCompleto holds the batch in pieces. They are joined with no separator, so an expected
    // text must not count on where one piece ends.
    std::string t;
    for (const auto& l : LoteCompleto)
      for (const char c : l)
        if (c != '\r' && c != '\n' && c != '\t') t += c;
    return t;
  }
  int maximo() const { return maximoDeEventosNoLote; }
  int arquivos() const { return ArquivosNoLote; }
  // Sets the counter directly, so that loteCheio can be tested at its limit without inserting or
  // signing any event.
  void arquivos(int n) { ArquivosNoLote = n; }
  const std::string& diretorio() const { return DiretorioDoArquivo; }
};

// Leaves Reinf, envioLoteEventos and eventos open; events are appended right after it and kFecho
// closes the three in reverse order. For example, type 1 with number 12345678 gives
// <tpInsc>1</tpInsc><nrInsc>12345678</nrInsc>.
std::string cabecalho(int tipo, const std::string& numero) {
  return "<Reinf xmlns=\"" + kRaiz +
         "/schemas/envioLoteEventosAssincrono/v1_00_00\"><envioLoteEventos>"
         "<ideContribuinte><tpInsc>" +
         std::to_string(tipo) + "</tpInsc><nrInsc>" + numero + "</nrInsc></ideContribuinte><eventos>";
}

const std::string kFecho = "</eventos></envioLoteEventos></Reinf>";

// Appends records to a table of the thread's company folder, `pasta`.
void gravar(QWTable& tabela, const fs::path& pasta, const std::vector<Campos>& registros) {
  // This global stays set after the call, so whatever the batch later reads from the company
  // folder comes from the last `pasta` written.
  VARIAVEISGLOBAIS::DiretorioSecundario = pasta.string() + "/";
  fs::create_directories(pasta);
  QWDataSource ds("DSGravar");
  ds.SetTabela(&tabela);
  ds.SetDiretorioTipo(tdsSecundario);
  ds.SetValidarCampos(false);
  // A failed ASSERT leaves only this function; the calling test goes on and fails later on the
  // missing records.
  ASSERT_TRUE(ds.Open(false));
  for (const auto& campos : registros) {
    ds.Insert();
    for (const auto& [nome, valor] : campos) ds.SV(nome, valor);
    ds.Post();
  }
  ds.Close();
}

// GoogleTest builds a new fixture for each test, so folder, clock and batch are never shared
// between tests. The batch is declared last and is therefore destroyed before the clock and the
// folder it was given.
class LoteReinf : public ::testing::Test {
 protected:
  void SetUp() override {
    esocial_teste::carregarEstruturas(dir.path());
    lote = std::make_unique<LoteTeste>(relogio, dir.path());
  }
  vorn_test::TempDir dir{"lotereinf"};
  RelogioTeste relogio{kInicio};
  std::unique_ptr<LoteTeste> lote;
};

TEST_F(LoteReinf, NomesDosEventosPeloCodigo) {
  const std::tuple<int, const char*, const char*> casos[] = {
      {1, "evtInfoContribuinte", "evtInfoContri"},    {3, "evtTomadorServicos", "evtServTom"},
      {11, "evtFechamento", "evtFechaEvPer"},         {15, "evtExclusao", "evtExclusao"},
      {16, "evt2055AquisicaoProdRural", "evtAqProd"}, {18, "evt4010PagtoBeneficiarioPF", "evtRetPF"},
      {20, "evt4099FechamentoDirf", "evtFech"},       {21, "evt4080RetencaoRecebimento", "evtRetRec"},
  };
  esocial_teste::Registro registro;
  for (const auto& [codigo, nameSpace, tag] : casos) {
    EXPECT_EQ(lote->getNameSpaceEvento(codigo), nameSpace) << codigo;
    EXPECT_EQ(lote->getTagEventoReinf(codigo), tag) << codigo;
  }
  // Checked before the unknown codes below, because the recorder goes on accumulating and their
  // errors would mix with those of the table.
  EXPECT_TRUE(registro.erros.empty());

  // The totalisers are never sent: they have an element but no schema.
  EXPECT_EQ(lote->getNameSpaceEvento(13), "");
  EXPECT_EQ(lote->getTagEventoReinf(14), "evtTotalContrib");
  EXPECT_EQ(lote->getNameSpaceEvento(0), "");
  EXPECT_EQ(lote->getTagEventoReinf(22), "");
  // Four lookups leave three errors, in the order of the calls: code 14 has an element name and so
  // logs nothing. An unknown code returns an empty text and does not throw.
  EXPECT_EQ(registro.erros, (std::vector<std::string>{"Lote Reinf: Faltando getNameSpaceEvento() para Evento = 13",
                                                      "Lote Reinf: Faltando getNameSpaceEvento() para Evento = 0",
                                                      "Lote Reinf: Faltando getTagEventoReinf() para Evento = 22"}));
}

// The limit is read when a batch is constructed, and the value really used is written back to
// conf.ini. A missing key or 0 becomes 5 and anything above 100 becomes 100: with 250 in the file
// the batch takes 100 and the line then reads 100. Values such as 20 and 100 stay.
TEST_F(LoteReinf, EventosPorLoteVemDoConfIniEOCorrigem) {
  struct Caso {
    const char* chave;  // the key's line, or none
    int usado;
    const char* gravado;  // the key's line afterwards
  };
  const Caso casos[] = {
      {nullptr, 5, "maximoDeEventosNoLoteReinfRest=5"},
      {"maximoDeEventosNoLoteReinfRest=0", 5, "maximoDeEventosNoLoteReinfRest=5"},
      {"maximoDeEventosNoLoteReinfRest=250", 100, "maximoDeEventosNoLoteReinfRest=100"},
      {"maximoDeEventosNoLoteReinfRest=101", 100, "maximoDeEventosNoLoteReinfRest=100"},
      {"maximoDeEventosNoLoteReinfRest=100", 100, "maximoDeEventosNoLoteReinfRest=100"},
      {"maximoDeEventosNoLoteReinfRest=20", 20, "maximoDeEventosNoLoteReinfRest=20"},
  };
  for (const auto& caso : casos) {
    // The server's lines around the key stay as they were.
    const std::string antes = "; servidor\r\n[VORN]\r\nUnidades=C=/mnt/c\r\n";
    const std::string depois = "[WEBSERVICE]\r\nRaizReinf=" + kRaiz + "\r\n";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the constructor below reads it. Binary mode keeps the \r\n endings exact for the comparison
    // of the whole file.
    std::ofstream(dir.path() / "conf.ini", std::ios::binary | std::ios::trunc)
        << antes << (caso.chave ? std::string(caso.chave) + "\r\n" : "") << depois;
    LoteTeste l(relogio, dir.path());
    EXPECT_EQ(l.maximo(), caso.usado) << caso.gravado;
    // With no key in the file, the new line must land at the end of the [VORN] section, just
    // before [WEBSERVICE].
    EXPECT_EQ(vorn_test::readText(dir.path() / "conf.ini"), antes + caso.gravado + "\r\n" + depois);
    // The batch is full on reaching the limit, not on passing it: with a limit of 100, 99 files
    // leave room and 100 do not.
    l.arquivos(caso.usado - 1);
    EXPECT_FALSE(l.loteCheio());
    l.arquivos(caso.usado);
    EXPECT_TRUE(l.loteCheio());
  }

  // Without a conf.ini the default of 5 still holds, but the correction must not create the file.
  fs::remove(dir.path() / "conf.ini");
  LoteTeste semConf(relogio, dir.path());
  EXPECT_EQ(semConf.maximo(), 5);
  EXPECT_FALSE(fs::exists(dir.path() / "conf.ini"));
}

// A 14-digit inscription goes out as type 1 with only its first 8 digits; an 11-digit one goes out
// whole as type 2. The second case also shows that iniciar discards the closed batch before it.
TEST_F(LoteReinf, InscricaoDoContribuinteNoCabecalho) {
  const std::tuple<const char*, int, const char*> casos[] = {
      {"12345678000195", 1, "12345678"},
      {"12345678909", 2, "12345678909"},
  };
  for (const auto& [inscricao, tipo, numero] : casos) {
    lote->setInscricaoContribuinte(inscricao);
    lote->iniciar(1, "ignorado.xml");
    EXPECT_EQ(lote->texto(), cabecalho(tipo, numero)) << inscricao;
    EXPECT_EQ(lote->arquivos(), 0);
    lote->fecharLote();
    // The second close must add nothing, or the text would end in kFecho twice.
    lote->fecharLote();
    EXPECT_EQ(lote->texto(), cabecalho(tipo, numero) + kFecho) << inscricao;
  }
}

TEST_F(LoteReinf, ContribuinteEAssinanteDaPastaDaEmpresa) {
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  const fs::path empresa = dir.path() / "EMP";
  // Writes a company table with a single record. The folder is wiped first because gravar appends,
  // and a record from the earlier call would still be there.
  const auto empresas = [&](const Campos& campos) {
    fs::remove_all(empresa);
    QWTable estados("E"), municipios("M"), contabilistas("C"), tabela("T");
    definirTBEstados(estados);
    definirTBMunicEFQW(municipios, estados);
    definirTBContabEFQW(contabilistas);
    definirTBEmpresasEFQW(tabela, municipios, contabilistas);
    gravar(tabela, empresa, {campos});
  };
  // Both inscriptions are filled in, and the CNPJ wins. The next call leaves the CNPJ out, so the
  // CPF of the responsible person is used, as type 2.
  empresas({{"Codigo", 1}, {"CNPJ", std::string("12345678000195")}, {"CPFResponsavel", std::string("98765432100")}});
  lote->carregarInscricaoFederal();
  lote->iniciar(0, "");
  EXPECT_EQ(lote->texto(), cabecalho(1, "12345678"));
  empresas({{"Codigo", 1}, {"CPFResponsavel", std::string("98765432100")}});
  lote->carregarInscricaoFederal();
  // The header is written by iniciar, so a newly loaded inscription shows only after the batch is
  // started again.
  lote->iniciar(0, "");
  EXPECT_EQ(lote->texto(), cabecalho(2, "98765432100"));

  QWTable conreinf("CONREINF");
  definirTBContribuinteReinf(conreinf);
  // Creates the table with no records: the signer is then an empty text, not an error.
  gravar(conreinf, empresa, {});
  EXPECT_EQ(lote->getInscricaoAssinante(), "");
  // Written out of order: the latest start of validity decides.
  gravar(conreinf, empresa,
         {{{"InicioValidade", 202501}, {"InscricaoCertificado", std::string("22222222222")}},
          {{"InicioValidade", 202601}, {"InscricaoCertificado", std::string("33333333000133")}},
          {{"InicioValidade", 202401}, {"InscricaoCertificado", std::string("11111111111")}}});
  // 202601 was written second of the three, so taking either the first or the last record would
  // fail here.
  EXPECT_EQ(lote->getInscricaoAssinante(), "33333333000133");
}

// The wait ends early only when both conditions hold: the event is marked asynchronous and the
// result is trwsAguardando.
TEST_F(LoteReinf, EsperaSoEncerraNoAguardandoAssincrono) {
  for (const auto r : {trwsAguardando, trwsSucesso, trwsEnviado, trwsErroDeEnvio})
    EXPECT_FALSE(lote->encerrarEspera(r)) << r;
  lote->setEventoAssincrono(true);
  EXPECT_TRUE(lote->encerrarEspera(trwsAguardando));
  for (const auto r : {trwsSucesso, trwsEnviado, trwsErroDeEnvio}) EXPECT_FALSE(lote->encerrarEspera(r)) << r;
}

// The closing query carries the same shortened inscription as the batch header: 12345678000195
// becomes type 1 and 12345678.
TEST_F(LoteReinf, ConsultaDoFechamento) {
  lote->setInscricaoContribuinte("12345678000195");
  EXPECT_EQ(lote->gerarConsultaDeLote("1.2.3"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
            "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns=\"http://sped.fazenda.gov.br/\">"
            "<soapenv:Header/><soapenv:Body><ConsultaResultadoFechamento2099><tpInsc>1</tpInsc><nrInsc>12345678"
            "</nrInsc><numeroProtocoloFechamento>1.2.3</numeroProtocoloFechamento></ConsultaResultadoFechamento2099>"
            "</soapenv:Body></soapenv:Envelope>");
}

// The protocol becomes part of a request path and of a file name, as the query test below shows,
// so separators, spaces and percent signs are refused. Dots are allowed, and "../x" fails on its
// slash. The length must be 1 to 49.
TEST(LoteReinfProtocolo, SoLetrasDigitosPontoEHifen) {
  const std::pair<std::string, bool> casos[] = {
      {"12345", true},
      {"1.2.202612.0000000000000000123", true},
      {"abc-DEF.9", true},
      {std::string(49, '1'), true},
      {std::string(50, '1'), false},
      {"", false},
      {"../x", false},
      {"a/b", false},
      {"a\\b", false},
      {"1 2", false},
      {"1%2F", false},
      {"ç", false},
  };
  for (const auto& [protocolo, valido] : casos) EXPECT_EQ(protocoloReinfValido(protocolo), valido) << protocolo;
}

// ---- Against the loopback service --------------------------------------------

// An R-2010 as the fiscal-books program writes it: its own declaration and
// Reinf root.
std::string eventoR2010(const std::string& id, const std::string& texto) {
  // The declaration, line breaks and tab are there on purpose: the batch has to drop the
  // declaration and carry over the event without the file's own root.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Reinf xmlns=\"" + kRaiz +
         "/schemas/evtTomadorServicos/v2_01_02\">\r\n\t<evtServTom id=\"" + id +
         "\"><ideEvento><perApur>2026-11</perApur></ideEvento><ideContri><tpInsc>1</tpInsc><nrInsc>12345678"
         "</nrInsc></ideContri><obs>" +
         texto + "</obs></evtServTom>\r\n</Reinf>\r\n";
}

class LoteReinfNet : public ws_teste::ServidorReinfTeste {
 protected:
  void SetUp() override {
    // The base's set-up goes first, because the batch reads conf.ini when it is constructed.
    ServidorReinfTeste::SetUp();
    esocial_teste::carregarEstruturas(dir.path());
    lote = std::make_unique<LoteTeste>(relogio, dir.path());
    lote->setAmbienteDeTeste(true);
  }

  // The event signed by a signer of its own (the signature is deterministic),
  // from the event element on, without the file's Reinf root.
  std::string assinado(const std::string& xml) {
    TAssinadorXML assinador{plat::CertStore(certificados)};
    assinador.setAssinandoeSocial(false);
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function must return a
    // text.
    EXPECT_TRUE(assinador.selecionarCertificadoPeloCNPJ(kAssinante));
    std::string texto;
    for (const char c : assinador.assinar(xml, "evtServTom"))
      if (c != '\r' && c != '\n' && c != '\t') texto += c;
    // Cuts off the declaration and the opening root; the next line drops the closing root. The
    // Signature stays, as it follows the event element inside Reinf.
    texto = texto.substr(texto.find("<evtServTom id"));
    return texto.substr(0, texto.rfind("</Reinf>"));
  }

  RelogioTeste relogio{kInicio};
  std::unique_ptr<LoteTeste> lote;
};

TEST_F(LoteReinfNet, LoteDeDoisEventosComAssinatura) {
  ASSERT_TRUE(lote->setInscricaoAssinante(kAssinante));
  lote->setInscricaoContribuinte("12345678000195");
  const std::string id1 = "ID1123456780000002026121510300000001";
  const std::string id2 = "ID1123456780000002026121510300000002";
  const fs::path pasta = dir.path() / "EMP" / "REINF";
  fs::create_directories(pasta);
  std::ofstream(pasta / "e1.xml", std::ios::binary) << eventoR2010(id1, "primeiro");
  std::ofstream(pasta / "e2.xml", std::ios::binary) << eventoR2010(id2, "segundo");

  esocial_teste::Registro registro;
  // No iniciar was called: the first insertion opens the batch itself, header included.
  EXPECT_TRUE(lote->inserirArquivo((pasta / "e1.xml").string(), kR2010));
  EXPECT_TRUE(lote->inserirArquivo((pasta / "e2.xml").string(), kR2010));
  lote->fecharLote();
  EXPECT_EQ(lote->arquivos(), 2);
  EXPECT_EQ(lote->diretorio(), pasta.string() + "\\");
  EXPECT_EQ(registro.contar("Adicionado arquivo no lote: " + (pasta / "e2.xml").string()), 1);

  // Each event is wrapped in an evento element with its id and gets a fresh Reinf root in the
  // event's own namespace.
  const std::string interno = "<Reinf xmlns=\"" + kRaiz + "/schemas/evtTomadorServicos/v2_01_02\">";
  const std::string esperado = cabecalho(1, "12345678") + "<evento Id=\"" + id1 + "\">" + interno +
                               assinado(eventoR2010(id1, "primeiro")) + "</Reinf></evento><evento Id=\"" + id2 + "\">" +
                               interno + assinado(eventoR2010(id2, "segundo")) + "</Reinf></evento>" + kFecho;
  EXPECT_EQ(lote->texto(), esperado);
  EXPECT_EQ(lote->texto().find("</Reinf></Reinf>"), std::string::npos);
  EXPECT_EQ(lote->texto().find("<?xml"), std::string::npos);
  // The signature has to be a sibling after the event element, not a child of it.
  EXPECT_NE(lote->texto().find("</evtServTom><Signature"), std::string::npos);

  // A text sent without a file goes to the program's Reinf folder.
  EXPECT_TRUE(lote->inserirXML(eventoR2010(id1, "texto"), kR2010, true));
  // The count goes on from 2, since closing the batch does not reset it.
  EXPECT_EQ(lote->arquivos(), 3);
  EXPECT_EQ(lote->diretorio(), dir.path().string() + "/Reinf/");
}

// The signer is chosen and the header written beforehand, so the refusal can only come from the
// event, and the text and count must stay exactly as they were.
TEST_F(LoteReinfNet, UmEventoQueNaoAssinaFicaForaDoLote) {
  ASSERT_TRUE(lote->setInscricaoAssinante(kAssinante));
  lote->iniciar(0, "");
  const std::string antes = lote->texto();
  // Without an id the signer refuses the event.
  EXPECT_FALSE(lote->inserirXML("<Reinf><evtServTom><x/></evtServTom></Reinf>", kR2010, true));
  EXPECT_EQ(lote->texto(), antes);
  EXPECT_EQ(lote->arquivos(), 0);
}

// The missing certificate shows when the signer is set, before any event is inserted.
TEST_F(LoteReinfNet, AssinanteSemCertificado) {
  EXPECT_THROW(lote->setInscricaoAssinante("99999999000191"), plat::Exception);
}

TEST_F(LoteReinfNet, ConsultaPorProtocoloGravaORecibo) {
  const std::string resposta =
      "<Reinf xmlns=\"" + kRaiz + "/schemas/retornoLoteAssincrono/v1_00_00\"><retornoLoteEventosAssincrono/></Reinf>";
  restrita->answer("GET", "/consulta/lotes/12345", 200, resposta);
  lote->setInscricaoAssinante(kAssinante);
  lote->consultarRetornoAssincrono("12345");
  EXPECT_EQ(vorn_test::readText(dir.path() / "Reinf" / "recibo_protocolo_12345.xml"), resposta);
  ASSERT_EQ(restrita->requests().size(), 1u);

  // Recording starts after the valid query, so only the refusals are counted. An invalid protocol
  // is turned down before the network: the server still has its one request, and no file is
  // written.
  esocial_teste::Registro registro;
  for (const std::string protocolo : {"../x", "", "1/2"}) {
    EXPECT_EQ(lote->consultarRetornoAssincrono(protocolo), trwsErroDeEnvio) << protocolo;
    EXPECT_EQ(registro.contar("Protocolo inválido para consulta: " + protocolo), 1) << protocolo;
  }
  EXPECT_EQ(restrita->requests().size(), 1u);
  EXPECT_FALSE(fs::exists(dir.path() / "x.xml"));
  EXPECT_FALSE(fs::exists(dir.path() / "Reinf" / "recibo_protocolo_.xml"));
}

}  // namespace
