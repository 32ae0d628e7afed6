/*
 * Builds the request text of an EFD-Reinf batch and reads the company tables that identify
 * taxpayer and signer. The first inserirArquivo writes the head through iniciar, inserirXML signs
 * each event and appends it to LoteCompleto, and fecharLote adds the tail; the base's enviar
 * decides when to close and send, asking loteCheio. The head copies the taxpayer's inscription and
 * each event the layout version, so inscriptions and test environment must be set before the first
 * insertion. A batch left waiting can be queried later by its protocol, outside the base's wait
 * loop.
 */
#include "webservice/core/TLoteReinfRest.h"

#include <array>
#include <system_error>

#include "platform/base/Clock.h"
#include "platform/base/Program.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/TextLines.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "server/core/cadastro/TabelasCadastroEmpresas.h"
#include "server/tasks/government/TAssinadorXML.h"
#include "server/webservice/EventosESocialReinf.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/EnderecosWebService.h"
#include "webservice/core/TConexaoReinfRest.h"
#include "webservice/core/TLoteESocial.h"
#include "webservice/core/TRetornoReinfRest.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTitulo = "Lote Reinf";
constexpr const char* kSecaoMaximo = "VORN";
constexpr const char* kChaveMaximo = "maximoDeEventosNoLoteReinfRest";
constexpr int kMaximoPadrao = 5;
constexpr int kMaximoPermitido = 100;
// Only searched for by fecharLote; the tail written there also closes the outer Reinf element.
constexpr const char* kFechoEventos = "</eventos></envioLoteEventos>";

// nameSpace is a segment of the event's schema URI and tag is the element handed to the signer.
// The two can differ: code 4 has evtPrestadorServicos and evtServPrest.
struct EventoReinf {
  const char* nameSpace;  // empty: the event is never sent (R-5001, R-5011)
  const char* tag;
};

// Indexed by the EFD-Reinf event code less one.
constexpr std::array<EventoReinf, 21> kEventos{{
    {"evtInfoContribuinte", "evtInfoContri"},
    {"evtTabProcesso", "evtTabProcesso"},
    {"evtTomadorServicos", "evtServTom"},
    {"evtPrestadorServicos", "evtServPrest"},
    {"evtRecursoRecebidoAssociacao", "evtAssocDespRec"},
    {"evtRecursoRepassadoAssociacao", "evtAssocDespRep"},
    {"evtInfoProdRural", "evtComProd"},
    {"evtInfoCPRB", "evtCPRB"},
    {"evtPgtosDivs", "evtPgtosDivs"},
    {"evtReabreEvPer", "evtReabreEvPer"},
    {"evtFechamento", "evtFechaEvPer"},
    {"evtEspDesportivo", "evtEspDesportivo"},
    {"", "evtTotal"},
    {"", "evtTotalContrib"},
    {"evtExclusao", "evtExclusao"},
    {"evt2055AquisicaoProdRural", "evtAqProd"},
    {"evt1050TabLig", "evtTabLig"},
    {"evt4010PagtoBeneficiarioPF", "evtRetPF"},
    {"evt4020PagtoBeneficiarioPJ", "evtRetPJ"},
    {"evt4099FechamentoDirf", "evtFech"},
    {"evt4080RetencaoRecebimento", "evtRetRec"},
}};

// Code 1 reads index 0 and code 21 index 20; anything outside gives null, which callers must test.
// The pointer refers to the constant table, so nobody frees it.
const EventoReinf* eventoReinf(int codigo) {
  if (codigo < 1 || codigo > static_cast<int>(kEventos.size())) return nullptr;
  return &kEventos[static_cast<std::size_t>(codigo - 1)];
}

// After an erasure the search resumes at the same position, where the following text has moved.
// `trecho` must not be empty, since an empty text is found at every position and the loop would
// not end.
void removerTodos(std::string& texto, const std::string& trecho) {
  for (auto p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p)) texto.erase(p, trecho.size());
}

// Opens `ds` read-only on the company folder, runs `ler` and closes it on
// every path.
template <typename F>
void lerDaEmpresa(QWDataSource& ds, F&& ler) {
  ds.SetDiretorioTipo(tdsSecundario);
  ds.SetValidarCampos(false);
  try {
    ds.Open(true);
    ler();
  } catch (...) {
    ds.Close();
    throw;
  }
  ds.Close();
}

}  // namespace

// Plain ASCII ranges, so the locale plays no part and accented letters are refused. Slashes,
// colons, "%" and spaces are refused too, so the protocol cannot add a folder level or a query to
// the places it is put in.
bool protocoloReinfValido(const std::string& NumeroProtocolo) {
  if (NumeroProtocolo.empty() || NumeroProtocolo.size() > 49) return false;
  for (const char c : NumeroProtocolo) {
    const bool letra = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digito = c >= '0' && c <= '9';
    if (!letra && !digito && c != '.' && c != '-') return false;
  }
  return true;
}

TLoteReinfRest::TLoteReinfRest() : TLoteReinfRest(plat::Clock::system(), plat::programFolder()) {}

TLoteReinfRest::TLoteReinfRest(plat::Clock& relogio, const fs::path& pastaPrograma) : TLoteWS(relogio, pastaPrograma) {
  // The typed pointer is taken before the move, which leaves the local unique_ptr null. The object
  // itself stays where it is, so ConexaoReinf, and retornoReinf below, remain valid while the base
  // owns them.
  auto conexao = std::make_unique<TConexaoReinfRest>(pastaPrograma);
  ConexaoReinf = conexao.get();
  fConexao = std::move(conexao);
  auto retorno = std::make_unique<TRetornoReinfRest>(relogio);
  TRetornoReinfRest& retornoReinf = *retorno;
  FRetornoWS = std::move(retorno);
  Assinador->setAssinandoeSocial(false);
  setNomeWS("Reinf");
  const auto enderecos = EnderecosWebService::ler(pastaPrograma);
  RaizReinf = enderecos.RaizReinf;
  retornoReinf.setRaizReinf(RaizReinf);
  NamespaceSped = enderecos.NamespaceSped;
  // Answers go to this folder until inserirArquivo changes it to the folder of an event file, so a
  // query made before any insertion already has a place to write.
  DiretorioDoArquivo = pastaEventosSemArquivo();
  fs::create_directories(apoio_ws::local(DiretorioDoArquivo));
  carregarMaximoDeEventosNoLote();
}

// Frees the connection and then the parser while the signer and the other members of the base
// still exist.
TLoteReinfRest::~TLoteReinfRest() {
  fConexao.reset();
  FRetornoWS.reset();
}

std::string TLoteReinfRest::pastaEventosSemArquivo() const { return fPastaPrograma.string() + "/Reinf/"; }

void TLoteReinfRest::carregarMaximoDeEventosNoLote() {
  // Set first, because both the return without conf.ini and the branch for 0 rely on it. A stored
  // 30 is used as 30, while 250 is rewritten and used as 100.
  maximoDeEventosNoLote = kMaximoPadrao;
  const fs::path conf = fPastaPrograma / "conf.ini";
  std::error_code ec;
  if (!fs::exists(conf, ec)) return;
  // The server shares the file: a write-through save changes only this key's
  // line and replaces the file at once.
  plat::IniFile ini(conf);
  const int valor = ini.readInteger(kSecaoMaximo, kChaveMaximo, 0);
  if (valor == 0) {
    ini.writeInteger(kSecaoMaximo, kChaveMaximo, kMaximoPadrao);
  } else if (valor > kMaximoPermitido) {
    ini.writeInteger(kSecaoMaximo, kChaveMaximo, kMaximoPermitido);
    maximoDeEventosNoLote = kMaximoPermitido;
  } else {
    maximoDeEventosNoLote = valor;
  }
}

std::string TLoteReinfRest::getNameSpaceEvento(int CodigoEvento) {
  const auto* e = eventoReinf(CodigoEvento);
  // Codes 13 and 14 are in the table with an empty schema name, so they end here like an unknown
  // code, although getTagEventoReinf still answers for them.
  if (e == nullptr || *e->nameSpace == '\0') {
    apoio_ws::erro("Faltando getNameSpaceEvento() para Evento = " + std::to_string(CodigoEvento), kTitulo);
    return {};
  }
  return e->nameSpace;
}

std::string TLoteReinfRest::getTagEventoReinf(int CodigoEvento) {
  const auto* e = eventoReinf(CodigoEvento);
  if (e == nullptr) {
    apoio_ws::erro("Faltando getTagEventoReinf() para Evento = " + std::to_string(CodigoEvento), kTitulo);
    return {};
  }
  return e->tag;
}

void TLoteReinfRest::setInscricaoContribuinte(const std::string& Inscricao) {
  InscricaoContribuinte = Inscricao;
  // The length is taken as given, without stripping punctuation: 14 bare digits give type 1, while
  // 11 digits, an empty text or a punctuated CNPJ of 18 characters give 2.
  TipoInscricaoContribuinte = Inscricao.size() == 14 ? 1 : 2;
}

bool TLoteReinfRest::setInscricaoAssinante(const std::string& Inscricao) {
  // The connection goes first: if it raises, the signer keeps the certificate it had.
  fConexao->setInscricaoTransmissor(Inscricao);
  return Assinador->selecionarCertificadoPeloCNPJ(Inscricao);
}

TipoRetornoWS TLoteReinfRest::consultarRetornoAssincrono(const std::string& NumeroProtocolo) {
  // The protocol comes from an outside answer or the desktop program's
  // record and becomes part of a file name and of a URL path.
  if (!protocoloReinfValido(NumeroProtocolo)) {
    apoio_ws::avisar("Protocolo inválido para consulta: " + NumeroProtocolo);
    return trwsErroDeEnvio;
  }
  const std::string arquivo = DiretorioDoArquivo + "recibo_protocolo_" + NumeroProtocolo + ".xml";
  // A single query without waiting: the answer is parsed once, and a batch still in process is
  // reported to the caller as such.
  return FRetornoWS->getResultadoProcessamento(ConexaoReinf->consultarRetorno(NumeroProtocolo, arquivo));
}

std::string TLoteReinfRest::getInscricaoAssinante() {
  QWTable tabela("TBContribuinteReinf");
  definirTBContribuinteReinf(tabela);
  QWDataSource DSAssinante("DSAssinante");
  DSAssinante.SetTabela(&tabela);
  // The index orders the records by start of validity, which is what makes Last the newest one.
  DSAssinante.SetIndiceNome("InicioValidade");
  std::string inscricao;
  lerDaEmpresa(DSAssinante, [&] {
    DSAssinante.Last();
    // The value is copied out while the table is open, as lerDaEmpresa closes it right after this
    // block.
    if (DSAssinante.CountReg() > 0) inscricao = DSAssinante.GV("InscricaoCertificado").texto();
  });
  return inscricao;
}

void TLoteReinfRest::carregarInscricaoFederal() {
  // Each definition refers to tables defined before it: municipalities need the states, and
  // companies need municipalities and accountants. Declared in this order, the referenced tables
  // are also destroyed after those that use them.
  QWTable estados("TBEstados");
  definirTBEstados(estados);
  QWTable municipios("TBMunicEFQW");
  definirTBMunicEFQW(municipios, estados);
  QWTable contabilistas("TBContabEFQW");
  definirTBContabEFQW(contabilistas);
  QWTable empresas("TBEmpresasEFQW");
  definirTBEmpresasEFQW(empresas, municipios, contabilistas);
  QWDataSource DSEmpresa("DSEmpresa");
  DSEmpresa.SetTabela(&empresas);
  std::string inscricao;
  lerDaEmpresa(DSEmpresa, [&] {
    DSEmpresa.First();
    inscricao = DSEmpresa.GV("CNPJ").texto();
    if (inscricao.empty()) inscricao = DSEmpresa.GV("CPFResponsavel").texto();
  });
  // Runs after the table is closed and replaces the former inscription even when both fields were
  // empty. A company with only a CPF of 11 digits thus becomes type 2.
  setInscricaoContribuinte(inscricao);
}

void TLoteReinfRest::carregarInscricaoTransmissor() {
  const std::string inscricao = getInscricaoAssinante();
  setInscricaoAssinante(inscricao);
  // The HTTPS client and the signature both use the signer's certificate; an
  // empty inscription ends in the connection's error.
  fConexao->setInscricaoTransmissor(inscricao);
}

// The group and file name play no part here. The head leaves Reinf, envioLoteEventos and eventos
// open for the events, and fecharLote closes them.
void TLoteReinfRest::iniciar(int /*grupo*/, const std::string& /*nomeArquivoXml*/) {
  ArquivosNoLote = 0;
  LoteCompleto.clear();
  Auxiliar.clear();
  CodigoEventoAtual = -1;
  LoteCompleto.push_back("<Reinf xmlns=\"" + RaizReinf + "/schemas/envioLoteEventosAssincrono/v1_00_00\">");
  LoteCompleto.push_back("<envioLoteEventos>");
  LoteCompleto.push_back("<ideContribuinte><tpInsc>" + std::to_string(TipoInscricaoContribuinte) + "</tpInsc>");
  // Only the root of a CNPJ goes in: 12345678000199 is sent as 12345678, while a CPF of 11 digits
  // is sent whole.
  LoteCompleto.push_back("<nrInsc>" + retornarRaizInscricao(InscricaoContribuinte) + "</nrInsc></ideContribuinte>");
  LoteCompleto.push_back("<eventos>");
}

bool TLoteReinfRest::inserirArquivo(const std::string& Arquivo, int codigoEvento) {
  // enviar clears the text and the count together, so a count of zero means the head has to be
  // written before the event.
  if (ArquivosNoLote == 0) iniciar(0, "");
  apoio_ws::avisar("Adicionado arquivo no lote: " + Arquivo);
  DiretorioDoArquivo = apoio_ws::pastaDe(Arquivo) + "\\";
  const std::string texto = lerArquivoEvento(Arquivo);
  Auxiliar = plat::splitLines(texto);
  // The log must stand on this event's record, since its Codigo is what ties the answer to the
  // event.
  if (DSLog != nullptr) FRetornoWS->addArquivoNoLote(DSLog->GV("Codigo").texto());
  ++ArquivosNoLote;
  // The file is already counted above, so SemArquivo is false to keep inserirXML from counting it
  // twice.
  return inserirXML(texto, codigoEvento, false);
}

// Writes no head itself, so for an event given as text iniciar must already have run.
bool TLoteReinfRest::inserirXML(const std::string& XML, int CodigoEvento, bool SemArquivo) {
  CodigoEventoAtual = CodigoEvento;
  const std::string tag = getTagEventoReinf(CodigoEvento);
  const std::string nameSpace = getNameSpaceEvento(CodigoEvento);
  std::string assinado = Assinador->assinar(XML, tag);
  // Returns before anything is appended, so a failed signing leaves no half-written event in the
  // batch.
  if (assinado.empty()) return false;
  // Only the event element and its signature go in: the batch gives the
  // event its own Reinf root, so the file's root and declaration stay out.
  if (const auto inicio = assinado.find("<" + tag + " id"); inicio != std::string::npos) assinado.erase(0, inicio);
  // The file's opening root was cut off above, so its closing tag must go as well. The wrapper's
  // own closing tag is appended later and is not touched.
  removerTodos(assinado, "</Reinf>");
  // The Id comes from the signer, so this has to follow the call to assinar for the same event.
  LoteCompleto.push_back("<evento Id=\"" + Assinador->getIDEvento() + "\">");
  LoteCompleto.push_back("<Reinf xmlns=\"" + RaizReinf + "/schemas/" + nameSpace + "/v" +
                         getVersaoLayoutReinf(AmbienteDeTestes ? 2 : 1) + "\">");
  LoteCompleto.push_back(assinado);
  LoteCompleto.push_back("</Reinf>");
  LoteCompleto.push_back("</evento>");
  // Text events are counted here, after a successful signing, and their answers go to the
  // program's Reinf folder.
  if (SemArquivo) {
    DiretorioDoArquivo = pastaEventosSemArquivo();
    ++ArquivosNoLote;
  }
  return true;
}

void TLoteReinfRest::fecharLote() {
  std::string texto;
  // Joined without line breaks so that a tail spread over several entries would still match. A
  // second call finds the tail and adds nothing.
  for (const auto& linha : LoteCompleto) texto += linha;
  if (texto.find(kFechoEventos) == std::string::npos) LoteCompleto.push_back("</eventos></envioLoteEventos></Reinf>");
}

// An exact match, so it must be asked after each insertion: with a maximum of 5 it is true at 5
// and false again at 6.
bool TLoteReinfRest::loteCheio() { return ArquivosNoLote == maximoDeEventosNoLote; }

// Makes the base's wait loop stop at the first "still processing" answer, leaving the result to
// consultarRetornoAssincrono.
bool TLoteReinfRest::encerrarEspera(TipoRetornoWS Retorno) { return eventoAssincrono && Retorno == trwsAguardando; }

std::string TLoteReinfRest::gerarConsultaDeLote(const std::string& NumeroProtocolo) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
         "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns=\"" +
         NamespaceSped + "\"><soapenv:Header/><soapenv:Body><ConsultaResultadoFechamento2099><tpInsc>" +
         std::to_string(TipoInscricaoContribuinte) + "</tpInsc><nrInsc>" +
         retornarRaizInscricao(InscricaoContribuinte) + "</nrInsc><numeroProtocoloFechamento>" + NumeroProtocolo +
         "</numeroProtocoloFechamento></ConsultaResultadoFechamento2099></soapenv:Body></soapenv:Envelope>";
}

void TLoteReinfRest::setDSLog(QWDataSource* DS) {
  TLoteWS::setDSLog(DS);
  FRetornoWS->setDSLog(DS);
  // The parser's list holds codes taken from the previous log's records, so it is emptied when the
  // log changes.
  FRetornoWS->clearEventosNoLote();
}
