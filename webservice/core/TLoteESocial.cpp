/*
 * Builds a signed eSocial batch as a list of text lines inside a SOAP envelope. inserirArquivo
 * opens the envelope through iniciar for the first event, then inserirXML signs each event and
 * appends it; loteCheio tells when to stop and fecharLote adds the closing tags. The employer and
 * transmitter registrations must be in place before iniciar, since it writes them into the header.
 * The log's data source is shared with the return handler, which links events to their log
 * records. A branch's S-1299 takes another path and is completed locally without being sent.
 */
#include "webservice/core/TLoteESocial.h"

#include <system_error>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/Program.h"
#include "platform/base/Utf8.h"
#include "platform/ini/TextLines.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "server/core/cadastro/TabelasCadastroEmpresas.h"
#include "server/tasks/government/TAssinadorXML.h"
#include "server/webservice/EventosESocialReinf.h"
#include "server/webservice/PastasEsocialReinf.h"
#include "server/webservice/RegistrosLog.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/EnderecosWebService.h"
#include "webservice/core/TConexaoESocial.h"
#include "webservice/core/TRetornoESocial.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kEnvelopeSoap = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr int kMaximoDeEventos = 50;
constexpr const char* kS1299Local = "Evento S-1299 processado apenas localmente.";

// Each line gets a CRLF, the last included; an empty list gives an empty text.
std::string juntarLinhas(const std::vector<std::string>& linhas) {
  std::string texto;
  for (const auto& l : linhas) texto += l + "\r\n";
  return texto;
}

// The byte order marks of UTF-8, UTF-16 little endian and UTF-16 big endian.
bool temMarcaDeOrdem(const std::string& bytes) {
  return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

}  // namespace

// Matches only an opening tag without attributes and takes the first occurrence. In
// "<nrInsc>123</nrInsc>" the opening tag is at 0 with length 8 and the closing one at 11, so 3
// characters are taken from position 8. A missing tag, or a closing tag that comes first, gives an
// empty text.
std::string extrairConteudoTag(const std::string& texto, const std::string& tag) {
  const std::string abre = "<" + tag + ">";
  const auto inicio = texto.find(abre);
  const auto fim = texto.find("</" + tag + ">");
  if (inicio == std::string::npos || fim == std::string::npos || fim < inicio) return {};
  return texto.substr(inicio + abre.size(), fim - inicio - abre.size());
}

std::string lerArquivoEvento(const std::string& Arquivo) {
  const auto bytes = plat::readFileBytes(apoio_ws::local(Arquivo));
  if (!bytes) throw plat::Exception("Não foi possível abrir o arquivo " + Arquivo + ".");
  // Bytes that are valid UTF-8 without a mark, plain ASCII included, are split as they are; the
  // rest go through decodeLines, which settles the encoding. Either way the result has CRLF line
  // ends.
  if (!temMarcaDeOrdem(*bytes) && plat::utf8::isValid(*bytes)) return juntarLinhas(plat::splitLines(*bytes));
  plat::TextEncoding lida;
  return juntarLinhas(plat::decodeLines(*bytes, lida));
}

TLoteESocial::TLoteESocial() : TLoteESocial(plat::Clock::system(), plat::programFolder()) {}

TLoteESocial::TLoteESocial(plat::Clock& relogio, const fs::path& pastaPrograma) : TLoteWS(relogio, pastaPrograma) {
  fConexao = std::make_unique<TConexaoESocial>(pastaPrograma);
  auto retorno = std::make_unique<TRetornoESocial>(relogio);
  // FRetornoWS becomes the owner; this plain pointer keeps access to the eSocial-specific methods
  // and is valid only as long as FRetornoWS keeps that object.
  RetornoESocial = retorno.get();
  FRetornoWS = std::move(retorno);
  Assinador->setAssinandoeSocial(true);
  setNomeWS("e-Social");
  RaizESocial = EnderecosWebService::ler(pastaPrograma).RaizESocial;
  RetornoESocial->setRaizESocial(RaizESocial);
  DiretorioDoArquivo = pastaEventosSemArquivo();
  fs::create_directories(apoio_ws::local(DiretorioDoArquivo));
}

TLoteESocial::~TLoteESocial() {
  fConexao.reset();
  FRetornoWS.reset();
}

std::string TLoteESocial::pastaEventosSemArquivo() const { return fPastaPrograma.string() + "/eSocial/"; }

bool TLoteESocial::setInscricaoTransmissor(const std::string& Inscricao) {
  // The signer goes first: when it finds no certificate, the registration and the connection stay
  // as they were. The connection's own choice below reports failure by throwing instead.
  if (!Assinador->selecionarCertificadoPeloCNPJ(Inscricao)) return false;
  InscricaoTransmissor = Inscricao;
  // A CPF has 11 digits and gives type 2; any other length, such as a CNPJ's 14, gives type 1.
  TipoInscricaoTransmissor = Inscricao.size() == 11 ? 2 : 1;
  fConexao->setInscricaoTransmissor(Inscricao);
  return true;
}

void TLoteESocial::setInscricaoEmpregador(const std::string& Inscricao) {
  InscricaoEmpregador = Inscricao;
  TipoInscricaoEmpregador = Inscricao.size() == 11 ? 2 : 1;
}

std::string TLoteESocial::getInscricaoTransmissor() {
  QWTable tabela("TBInfeSoc");
  definirTBInfeSoc(tabela);
  QWDataSource DSInfeSoc("DSInfeSoc");
  DSInfeSoc.SetTabela(&tabela);
  DSInfeSoc.SetIndiceNome("Data");
  DSInfeSoc.SetDiretorioTipo(tdsSecundario);
  DSInfeSoc.SetValidarCampos(false);
  std::string inscricao;
  try {
    DSInfeSoc.Open(true);
    // With the index on Data, the last record is the one with the highest date; an empty table
    // gives an empty registration.
    DSInfeSoc.Last();
    if (DSInfeSoc.CountReg() > 0) inscricao = DSInfeSoc.GV("InscricaoTransmissor").texto();
  } catch (...) {
    // Closed on both paths, so an error while reading does not leave the table open.
    DSInfeSoc.Close();
    throw;
  }
  DSInfeSoc.Close();
  return inscricao;
}

void TLoteESocial::carregarInscricaoTransmissor() {
  setInscricaoTransmissor(getInscricaoTransmissor());
  // An empty or unusable inscription ends in the connection's certificate
  // error, which the send cycle reports.
  fConexao->setInscricaoTransmissor(InscricaoTransmissor);
}

void TLoteESocial::carregarInscricaoEmpregador(const std::string& nomeArquivoXml) {
  // A registration already set wins and is kept from batch to batch; the file serves only to fill
  // an empty one.
  if (!InscricaoEmpregador.empty() || nomeArquivoXml.empty()) return;
  std::error_code ec;
  if (!fs::is_regular_file(apoio_ws::local(nomeArquivoXml), ec)) return;
  // The ideEmpregador block is cut out first so that an nrInsc from another part of the event
  // cannot be taken for the employer's.
  const std::string ideEmpregador = extrairConteudoTag(lerArquivoEvento(nomeArquivoXml), "ideEmpregador");
  if (!ideEmpregador.empty()) setInscricaoEmpregador(extrairConteudoTag(ideEmpregador, "nrInsc"));
}

void TLoteESocial::iniciar(int grupo, const std::string& nomeArquivoXml) {
  ArquivosNoLote = 0;
  LoteCompleto.clear();
  Auxiliar.clear();
  CodigoEventoAtual = -1;
  clearEventosNoLote();

  LoteCompleto.push_back(kDeclaracao);
  LoteCompleto.push_back(std::string("<soapenv:Envelope xmlns:soapenv=\"") + kEnvelopeSoap + "\"");
  // The leading space matters: semQuebras removes line breaks without putting anything in their
  // place, and this attribute would otherwise touch the one on the line before.
  LoteCompleto.push_back(" xmlns:v1=\"" + RaizESocial + "/schema/lote/eventos/envio/v1_1_0\">");
  LoteCompleto.push_back("<soapenv:Header/><soapenv:Body>");
  LoteCompleto.push_back("<v1:EnviarLoteEventos><v1:loteEventos>");
  LoteCompleto.push_back("<eSocial xmlns=\"" + RaizESocial + "/schema/lote/eventos/envio/v1_1_1\">");
  LoteCompleto.push_back("<envioLoteEventos grupo=\"" + std::to_string(grupo) + "\">");
  LoteCompleto.push_back("<ideEmpregador>");

  // Must come before the lines below, which write the employer's type and number.
  carregarInscricaoEmpregador(nomeArquivoXml);

  // A type 1 employer is identified by the root of its registration, a type 2 one by the whole
  // number. The transmitter block further down uses the whole number in both cases.
  const std::string empregador =
      TipoInscricaoEmpregador == 1 ? retornarRaizInscricao(InscricaoEmpregador) : InscricaoEmpregador;
  LoteCompleto.push_back("<tpInsc>" + std::to_string(TipoInscricaoEmpregador) + "</tpInsc>");
  LoteCompleto.push_back("<nrInsc>" + empregador + "</nrInsc>");
  LoteCompleto.push_back("</ideEmpregador>");
  LoteCompleto.push_back("<ideTransmissor>");
  // Without a transmitter the employer transmits its own events.
  const bool semTransmissor = InscricaoTransmissor.empty();
  LoteCompleto.push_back(
      "<tpInsc>" + std::to_string(semTransmissor ? TipoInscricaoEmpregador : TipoInscricaoTransmissor) + "</tpInsc>");
  LoteCompleto.push_back("<nrInsc>" + (semTransmissor ? InscricaoEmpregador : InscricaoTransmissor) + "</nrInsc>");
  LoteCompleto.push_back("</ideTransmissor>");
  LoteCompleto.push_back("<eventos>");
}

// Can be called again without harm: once a line holds the closing eventos tag, nothing more is
// added.
void TLoteESocial::fecharLote() {
  for (const auto& linha : LoteCompleto) {
    if (linha.find("</eventos>") != std::string::npos) return;
  }
  LoteCompleto.push_back("</eventos></envioLoteEventos></eSocial>");
  LoteCompleto.push_back("</v1:loteEventos></v1:EnviarLoteEventos>");
  LoteCompleto.push_back("</soapenv:Body></soapenv:Envelope>");
}

bool TLoteESocial::loteCheio() {
  // CodigoEventoAtual is the last event inserted, so a 2230 closes the batch as soon as it is in.
  if (ArquivosNoLote >= 1 && CodigoEventoAtual == getIndiceEventoEsocial("2230")) return true;
  // Tests for equality, so the caller has to ask after each insertion; a count that went past 50
  // would no longer read as full.
  return ArquivosNoLote == kMaximoDeEventos;
}

// Codes 0 to 10 give group 1, 11 to 21 and also 45 give group 3, and the rest up to 53 give group
// 2. So 21 gives 3, 22 gives 2, and 54 throws.
int TLoteESocial::retornarGrupoDoEvento(int CodigoEvento) {
  if (CodigoEvento < 0 || CodigoEvento > 53)
    throw plat::Exception("Código de Evento inválido. " + std::to_string(CodigoEvento));
  if (CodigoEvento <= 10) return 1;
  if (CodigoEvento <= 21 || CodigoEvento == 45) return 3;
  return 2;
}

std::string TLoteESocial::gerarConsultaDeLote(const std::string& NumeroProtocolo) {
  const std::string raiz = RaizESocial + "/schema/lote/eventos/envio/consulta/retornoProcessamento/";
  return std::string(kDeclaracao) + "<soapenv:Envelope xmlns:soapenv=\"" + kEnvelopeSoap + "\" xmlns:v1=\"" + raiz +
         "v1_1_0\"><soapenv:Header/><soapenv:Body><v1:ConsultarLoteEventos><v1:consulta><eSocial xmlns=\"" + raiz +
         "v1_0_0\"><consultaLoteEventos><protocoloEnvio>" + NumeroProtocolo +
         "</protocoloEnvio></consultaLoteEventos></eSocial></v1:consulta></v1:ConsultarLoteEventos></soapenv:Body>"
         "</soapenv:Envelope>";
}

bool TLoteESocial::inserirArquivo(const std::string& Arquivo, int codigoEvento) {
  // Runs before Auxiliar is loaded because iniciar clears it. The empty file name means the
  // employer is not read from this event, so it must have been set beforehand.
  if (ArquivosNoLote == 0) iniciar(retornarGrupoDoEvento(codigoEvento), "");
  apoio_ws::avisar("Adicionado arquivo no lote: " + Arquivo);
  DiretorioDoArquivo = apoio_ws::pastaDe(Arquivo) + "\\";
  Auxiliar = plat::splitLines(lerArquivoEvento(Arquivo));
  if (DSLog != nullptr) FRetornoWS->addArquivoNoLote(DSLog->GV("CodReg").texto());
  ++ArquivosNoLote;
  // SemArquivo is false because the event was counted just above; true would count it twice and
  // move the folder away from the file's own.
  return inserirXML(juntarLinhas(Auxiliar), codigoEvento, false);
}

// Signs one event and appends it between its evento tags; an empty result from the signer returns
// false and leaves the envelope unchanged. It does not open the envelope, so a caller that does
// not come through inserirArquivo runs iniciar first.
bool TLoteESocial::inserirXML(const std::string& XML, int CodigoEvento, bool SemArquivo) {
  CodigoEventoAtual = CodigoEvento;
  std::string assinado = Assinador->assinar(XML, getTagEventoEsocial(CodigoEvento));
  if (assinado.empty()) return false;
  // From the event's own root on: the declaration stays out of the batch.
  if (const auto raiz = assinado.find("<eSocial "); raiz != std::string::npos) assinado.erase(0, raiz);
  LoteCompleto.push_back("<evento Id=\"" + Assinador->getIDEvento() + "\">");
  LoteCompleto.push_back(assinado);
  LoteCompleto.push_back("</evento>");
  if (SemArquivo) {
    DiretorioDoArquivo = pastaEventosSemArquivo();
    ++ArquivosNoLote;
  }
  return true;
}

void TLoteESocial::setDSLog(QWDataSource* DS) {
  TLoteWS::setDSLog(DS);
  // The return handler must look at the same log, and the events it had gathered belong to the
  // previous source, so they are dropped.
  FRetornoWS->setDSLog(DS);
  FRetornoWS->clearEventosNoLote();
}

bool TLoteESocial::fecharEvento1299Filial() {
  if (DSLog == nullptr) return false;
  // Applies only to an S-1299 record marked as an individual branch; otherwise false is returned
  // with nothing changed.
  if (DSLog->GV("Evento").inteiro() != getIndiceEventoEsocial("1299") || DSLog->GV("FilialIndividual").inteiro() != 1)
    return false;
  DSLog->Edit();
  DSLog->SV("Resposta", std::string(kS1299Local));
  DSLog->SV("Status", std::string("3"));
  DSLog->SV("StatusIDX", static_cast<int>(trwsSucesso));

  std::vector<unsigned char> copia(DSLog->BufferRegistro().begin(), DSLog->BufferRegistro().end());
  // The file name is worked out from a copy of the record buffer, taken after the new field values
  // were set.
  const std::string retorno = getArquivoRetornoEsocial(VistaESOCLOG(copia));
  // Written before Post: if the file cannot be saved, the exception leaves before the record is
  // posted as a success.
  plat::writeFileAtomic(apoio_ws::local(retorno), plat::cp1252::fromUtf8(std::string(kS1299Local) + "\r\n"));

  RetornoESocial->atualizarFechamentoControleFilial(DSLog->GV("Empresa").inteiro(), DSLog->GV("Ambiente").inteiro(),
                                                    DSLog->GV("PeriodoApuracao").inteiro());
  DSLog->Post();
  return true;
}
