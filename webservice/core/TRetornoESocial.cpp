/*
 * Turns a server answer about a batch into one TipoRetornoWS and into changes in the event log.
 * Each answer is scanned twice: motivoDeRecusa judges it with a scanner of its own, then
 * XMLRetorno drives the start, end and content handlers. The handlers share TagAtual, the element
 * a text belongs to, and fLeitura, which picks the function that reads the text. What they read
 * gathers in RetornoEnvio, RetornoProcessamento and EventoAtual. Events of a processed batch are
 * handled during the scan, at the end of each evento, while the marking of the listed records
 * waits until the scan is over.
 */
#include "webservice/core/TRetornoESocial.h"

#include "platform/base/Strings.h"

#include <map>

#include "platform/base/Clock.h"
#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "platform/base/Utf8.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "server/tasks/government/TDMESocial.h"
#include "server/webservice/EventosESocialReinf.h"
#include "server/webservice/PastasEsocialReinf.h"
#include "server/webservice/RegistrosLog.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/InteiroEstrito.h"
#include "webservice/core/TRetornoEvento.h"

namespace {

const std::string kMovimento =
    "\nOpção no DPQW: Lançamentos > Movimento Mensal\r\nOpção no DPQW: Lançamentos > Movimento Empregadores\r\n"
    "Opção no DPQW: Lançamentos > Pagamentos PF.";
const std::string kAlteracoes = "\nOpção no DPQW: Cadastro de Funcionários(Alterações)";

// Where the user corrects each event in the desktop programs (DPQW: payroll,
// EFQW: fiscal books), by index of the eSocial event table. S-2200 gets the
// employee's place after its text.
const std::map<int, std::string>& complementos() {
  static const std::map<int, std::string> tabela = {
      {0, "\nOpção no DPQW: Cadastro de Empresas"},
      {1, "\nOpção no DPQW: Cadastro de Empresas e Tomadores de Serviços"},
      {2, "\nOpção no DPQW: Cadastro de Rubricas"},
      {3, "\nOpção no DPQW: Cadastro de Setores"},
      {4, "\nOpção no DPQW: Cadastro de Funcionários e de CBO"},
      {7, "\nOpção no DPQW: Cadastro de Modelos de Horários"},
      {8, "\nOpção no DPQW: Cadastro de Ambientes de Trabalho"},
      {9, "\nOpção no DPQW: Cadastro de Empresas - Processos"},
      {11, kMovimento},
      {14, kMovimento},
      {15, "\nOpção no EFQW: Lançamentos - Entradas - Desm.Bases/Retenções - Retenções-Funrural"},
      {16, "\nOpção no EFQW: Lançamentos - Saídas - Desm.Bases/Retenções - Retenções-CP Prd.Rural/RAT Prd.Rural/Senar "
           "Prd.Rural."},
      {18, "\nOpção no DPQW: Lançamentos / CPRB / Contribuição Previdenciária sobre Receita Bruta\r\nOpção no DPQW: "
           "Empresas / Manutenção / Encargos - Contribuições / Receita Bruta - Simples Nacional"},
      {19, ""},
      {20, ""},
      {21, ""},
      {30, ""},
      {39, ""},
      {45, ""},
      {23, "\nOpção no DPQW: Cadastro de Funcionários"},
      {24, "\nOpção no DPQW: Cadastro de Funcionários (exceto Estagiários e Dirigentes Sindicais)"},
      {25, kAlteracoes},
      {26,
       kAlteracoes +
           "\r\nOpção no DPQW: Cadastro de Modelos de Horário > Por Empresa / Setor / FuncionárioLançamentos > "
           "Funcionários > Alterações SalariaisLançamentos > Funcionários > Alterações Cargo/Função/CBOLançamentos > "
           "Funcionários > Transferência de Setor"},
      {27, "\nOpção no DPQW: Lançamentos > Funcionários > Afastamentos Temporários > CAT"},
      {28, "\nOpção no DPQW: Lançamentos - Funcionários - Perfil Profissiográfico Previdenciário - Exames Médicos"},
      {29, "\nOpção no DPQW: Lançamentos > Funcionários > Afastamento Temporário\nLançamentos > Funcionários > Férias"},
      {32, "\nOpção no DPQW: Registro de Aviso Prévio"},
      {33, "\nOpção no DPQW: Cadastros de Funcionários (Reintegração)"},
      {34, "\nOpção no DPQW: Lançamento de Rescisões"},
      {35, "\nOpção no DPQW: Cadastro de Empregadores, Pessoa Física, Estagiários e Dirigentes Sindicais"},
      {36, "\nOpção no DPQW: Cadastro de Empregadores, Pessoa Física\nCadastros de Funcionários (p/Estagiários, "
           "Dirigentes Sindicais e Diretores sem Vinculo)\nLançamentos > Funcionários(p/Estagiários, Dirigentes "
           "Sindicais e Diretores sem Vinculo) > Alterações Salariais\nLançamentos > Funcionários (p/Estagiários, "
           "Dirigentes Sindicais e Diretores sem Vinculo) > Alterações Cargo/Função/CBO\nLançamentos > Funcionários "
           "(p/Estagiários, Dirigentes Sindicais e Diretores sem Vinculo) > Transferência de Setor"},
      {37, "\nOpção no DPQW: Cadastro de Empregadores, Pessoa Física\nLançamentos > Funcionários (p/Estagiários, "
           "Dirigentes Sindicais e Diretores sem Vinculo) > Rescisões"},
      {47, "\nOpção no DPQW: Lançamentos > Funcionários > Convocação Intermitentes"},
      {48, "\nOpção no DPQW: Fechamento e Controle - Evento: S-2500 Processo Trabalhista."},
      {49, "\nOpção no DPQW: Fechamento e Controle - Evento: S-2501 Informações de Tributos Decorrentes de Processo "
           "Trabalhista."},
      {50, "\nOpção no DPQW: Fechamento e Controle - Evento: S-3500 Exclusão de Eventos - Processo Trabalhista."},
      {52, "\nOpção no DPQW: Lançamentos - Funcionários - Perfil Profissiográfico Previdenciário - Exames Médicos - "
           "Exames Toxicológicos."},
  };
  return tabela;
}

// An index of the table above, not the number in the event's name.
constexpr int kS2200 = 24;

// Characters `de` to `ate` (1-based) of a text of digits, as a number, or
// `padrao` when they are not one. The id holds only ASCII.
int numeroEm(const std::string& texto, size_t de, size_t ate, int padrao) {
  // substr throws when its start lies beyond the end of the text, so short texts leave here. With
  // de 4 and ate 7 the call below is substr(3, 4); a text of 5 characters passes this test and
  // gives only its last two.
  if (texto.size() < de) return padrao;
  return lerInteiroEstrito(texto.substr(de - 1, ate - de + 1)).value_or(padrao);
}

bool ehTotalizador(TTagsGuardar tag) {
  switch (tag) {
    case evtBasesTrab:
    case evtIrrfBenef:
    case evtBasesFGTS:
    case evtCS:
    case evtIrrf:
    case evtFGTS: return true;
    default: return false;
  }
}

bool ehFalha(const std::string& nomeLocal) {
  const auto tag = TRetornoWS::codigoDaTag(nomeLocal);
  return tag && (*tag == faultcode || *tag == faultstring || *tag == Message);
}

std::string nomeLocal(const std::string& nome) {
  // "s:Envelope" gives "Envelope"; a name without a colon comes back whole.
  const auto doisPontos = nome.find(':');
  return doisPontos == std::string::npos ? nome : nome.substr(doisPontos + 1);
}

// The transport's own text for a failed exchange or a foreign answer.
bool ehFalhaDoTransporte(const std::string& XML) {
  // Only the very start of the text counts: a fault element after a blank or an XML declaration
  // does not make it a transport text.
  return XML.starts_with("<faultcode>") || XML.starts_with("<faultstring>");
}

// The totalisers whose copy ends with their own end tag; the FGTS ones end
// at the next Signature.
bool totalizadorFechaNoFim(TTagsGuardar tag) {
  // For these, fimDeElemento stops the copy right after adding the end tag. A totaliser left out
  // here keeps being copied, with whatever follows it, until inicioDeElemento meets a Signature.
  return tag == evtBasesTrab || tag == evtCS || tag == evtIrrf || tag == evtIrrfBenef;
}

}  // namespace

TRetornoESocial::TRetornoESocial(plat::Clock& relogio)
    : TRetornoWS(relogio),
      DSFechamentoControle(std::make_unique<QWDataSource>("DSFechamentoControle")),
      DMESocial(std::make_unique<TDMESocial>()),
      fDSLogAuxiliar(std::make_unique<QWDataSource>("DSLogAuxiliar")) {
  // Both data sources work on tables that belong to DMESocial, so they can be connected only once
  // all three objects exist.
  DSFechamentoControle->SetTabela(&DMESocial->TBPaineleSocial);
  DSFechamentoControle->SetValidarCampos(false);
  fDSLogAuxiliar->SetTabela(&DMESocial->TBeSocLog);
  fDSLogAuxiliar->SetControles(true);
  fDSLogAuxiliar->SetValidarCampos(false);
  fDSLogAuxiliar->SetDiretorioTipo(tdsExplicito);
  DSLogAuxiliar = fDSLogAuxiliar.get();
}

// Members are destroyed in reverse order of declaration, which would destroy DMESocial before
// DSFechamentoControle. The explicit resets let both data sources go while their tables still
// exist, and the plain pointer is cleared first so that it never points at a destroyed object.
TRetornoESocial::~TRetornoESocial() {
  DSLogAuxiliar = nullptr;
  fDSLogAuxiliar.reset();
  DSFechamentoControle.reset();
}

void TRetornoESocial::setDSLog(QWDataSource* DS) { TRetornoWS::setDSLog(DS); }

std::string TRetornoESocial::retornarNomeDoEvento(int Evento) { return getCodigoEventoEsocial(Evento); }

// Reads the log's current record, so DSLog must be set and positioned before the call.
int TRetornoESocial::retornarCodigoDoEvento() { return DSLog->GV("Evento").inteiro(); }

// Only sets the field: the caller puts the record into edit before and posts it after, as
// marcarEventosEnviados does.
void TRetornoESocial::marcarHoraEnvio() { DSLog->SV("HoraEnvio", fRelogio.now()); }

std::string TRetornoESocial::retornarArquivoProtocolos() {
  std::vector<unsigned char> registro(DSLog->BufferRegistro().begin(), DSLog->BufferRegistro().end());
  // The protocol list lies in the same folder as the return file of the log's current record, so
  // the result changes when the log moves to another record.
  return apoio_ws::pastaDe(getArquivoRetornoEsocial(VistaESOCLOG(registro))) + "\\protocolos.txt";
}

std::string TRetornoESocial::retornarComplementoDoErro(int Evento) {
  const auto& tabela = complementos();
  if (const auto it = tabela.find(Evento); it != tabela.end()) {
    if (Evento != kS2200) return it->second;
    // Without a log the id stays empty, and both numbers below fall back to their defaults:
    // establishment 1 and employee 0. Otherwise characters 4 to 7 of the id give the establishment
    // and 11 to 16 the employee.
    const std::string id = DSLog != nullptr ? DSLog->GT("IDUnicoOrigem") : std::string();
    return it->second + "\r\nEstabelecimento: " + std::to_string(numeroEm(id, 4, 7, 1)) +
           " Código do Funcionário: " + std::to_string(numeroEm(id, 11, 16, 0));
  }
  const std::string falta = "Faltando retornarComplementoDoErro() para Evento = " + std::to_string(Evento);
  plat::ui::MessageRequest caixa;
  caixa.title = "WebServiceVorn";
  caixa.text = falta;
  plat::ui::showMessage(caixa);
  return "\n" + falta;
}

// ---- Reading the answers ------------------------------------------------------

void TRetornoESocial::prepararLeitura(const std::string& raiz) {
  // Must run before each scan, because the same object reads one answer after another and an open
  // occurrence block or an old receipt would leak into the next. The callers set fLeitura and the
  // status fields themselves. One second is the estimate that stands when the answer gives none.
  TagReinicio = raiz;
  DentroDeOcorrencias = false;
  TagAtual = AAA_TagInvalida;
  SegundosParaConclusao = 1;
  EventoAtual->limpar();
  RetornoEnvio->limpar();
  RetornoProcessamento->limpar();
  XMLRetorno.onStartTag = [this](const std::string& nome, const plat::xml::TagScanner::Attributes& atributos) {
    inicioDeElemento(nome, atributos);
  };
  XMLRetorno.onEndTag = [this](const std::string& nome) { fimDeElemento(nome); };
  XMLRetorno.onContent = [this](const std::string& texto) { conteudo(texto); };
}

std::string TRetornoESocial::nomeReconhecido(const std::string& nome, const std::string& uri) const {
  std::string local = nomeLocal(nome);
  // Names that codigoDaTag does not know pass in any namespace, as they have no meaning here. Only
  // a known name that is not a fault goes on to the namespace test, and an empty result marks it
  // as out of place.
  if (!codigoDaTag(local) || ehFalha(local)) return local;
  // The added slash keeps out a namespace whose host name merely begins with the same characters
  // as the root.
  return uri.starts_with(fRaizESocial + "/") ? local : std::string();
}

std::optional<std::string> TRetornoESocial::motivoDeRecusa(const std::string& XML, std::string& codigo) const {
  // A rehearsal with a local scanner: no field of the object changes, so a refused answer has not
  // touched the log or the event data. The scan goes on after a reason is found, so that a
  // cdResposta further down can still be quoted.
  plat::xml::TagScanner verificador;
  verificador.refuseDoctype = !ehFalhaDoTransporte(XML);
  std::optional<std::string> motivo;
  bool lendoCodigo = false;
  verificador.onStartTag = [&](const std::string& nome, const plat::xml::TagScanner::Attributes&) {
    const std::string local = nomeLocal(nome);
    // Once a code has been read, later cdResposta elements are passed over, so the quoted code is
    // the first one, not that of some event.
    lendoCodigo = codigo.empty() && codigoDaTag(local) == cdResposta;
    // nomeReconhecido gives either the local name or an empty text, so a difference means a known
    // element in a foreign namespace. Only the first such element becomes the reason.
    if (motivo || nomeReconhecido(nome, verificador.namespaceUri()) == local) return;
    const std::string& uri = verificador.namespaceUri();
    motivo = "elemento " + nome + " fora do namespace do eSocial (" + (uri.empty() ? "sem namespace" : uri) + ")";
  };
  verificador.onContent = [&](const std::string& texto) {
    if (lendoCodigo) codigo = plat::trim(texto);
  };
  verificador.onEndTag = [&](const std::string&) { lendoCodigo = false; };
  try {
    verificador.scan(XML);
  } catch (const plat::Exception& e) {
    // A scanner error takes precedence over a namespace reason found earlier; codigo keeps what
    // was read up to that point.
    return std::string(e.what());
  }
  return motivo;
}

void TRetornoESocial::recusarRetorno(TRetornoEvento& alvo, const std::string& motivo, const std::string& codigo) {
  // With code 201 and reason "x" the text is "Retorno do eSocial com código 201 recusado: x."; the
  // full stop is added only when the reason does not bring one.
  std::string texto = "Retorno do eSocial";
  if (!codigo.empty()) texto += " com c\u00f3digo " + codigo;
  texto += " recusado: " + motivo;
  if (!texto.ends_with('.')) texto += '.';
  apoio_ws::avisar(texto);
  alvo.addOcorrencia(texto);
}

void TRetornoESocial::inicioDeElemento(const std::string& nome, const plat::xml::TagScanner::Attributes& atributos) {
  // The copy stops before the line below, so the signature itself stays out of it. Inner elements
  // are copied without their attributes; only the totaliser's own start tag, added at the end of
  // this method, keeps its Id.
  if (nome == "Signature") SalvandoS5000 = false;
  if (SalvandoS5000) RetornoS5000 += "<" + nome + ">";
  iniciarTag(nomeReconhecido(nome, XMLRetorno.namespaceUri()));
  // Elements without a valid tag end here, but inside a totaliser the copy has already taken them.
  if (TagAtual == AAA_TagInvalida) return;

  // A retornoEvento with attributes begins a new event, so nothing of the previous one may remain.
  // The reset to trwsNaoEnviado matters too: conteudoEvento accepts a success only from that
  // state.
  if (TagAtual == retornoEvento && !atributos.empty()) {
    EventoAtual->limpar();
    StatusDoEvento = trwsNaoEnviado;
    if (atributos.front().first == "Id") EventoAtual->setID(atributos.front().second);
  }
  // From here on a cdResposta belongs to an event and no longer to the batch. The same element
  // therefore sets StatusDoProcessamento before this point and StatusDoEvento after it; the next
  // processing answer starts at Lote again.
  if (TagAtual == retornoEventos && fLeitura == Leitura::Lote) fLeitura = Leitura::Evento;
  // Drops the previous event's totalisers, so that processarEvento finds only those of the event
  // it is closing.
  if (TagAtual == evento) RetornoS5000.clear();
  if (atributos.empty() || atributos.front().first != "Id") return;
  const std::string& valor = atributos.front().second;
  if (TagAtual == evento) {
    EventoAtual->setID(valor);
  } else if (ehTotalizador(TagAtual)) {
    // Switched on only after the copying line at the top has been passed; otherwise this start tag
    // would be added twice, once without its Id.
    SalvandoS5000 = true;
    RetornoS5000 += "<" + nome + " Id=\"" + valor + "\">";
  }
}

void TRetornoESocial::fimDeElemento(const std::string& nome) {
  // Comes before the flag is lowered further down, so the copy includes the totaliser's own end
  // tag.
  if (SalvandoS5000) RetornoS5000 += "</" + nome + ">";
  const std::string reconhecido = nomeReconhecido(nome, XMLRetorno.namespaceUri());
  terminarTag(reconhecido);
  const auto tag = codigoDaTag(reconhecido);
  if (!tag) return;
  if (totalizadorFechaNoFim(*tag)) SalvandoS5000 = false;
  // Has to be the last step: by now the event's code, receipt, occurrences and totalisers have
  // been read.
  if (*tag == evento) processarEvento();
}

void TRetornoESocial::conteudo(const std::string& texto) {
  switch (fLeitura) {
    case Leitura::Envio: conteudoEnvio(texto); break;
    case Leitura::Lote:
      if (SalvandoS5000) RetornoS5000 += texto;
      conteudoLote(texto);
      break;
    case Leitura::Evento:
      if (SalvandoS5000) RetornoS5000 += texto;
      conteudoEvento(texto);
      break;
  }
}

bool TRetornoESocial::lerComum(TRetornoEvento& alvo, const std::string& texto, bool comOcorrencias) {
  // Code, description and location count only inside an occurrence block; elsewhere these elements
  // are ignored. They add lines to the text but leave the caller's status alone, since only a
  // fault element answers true, which each caller turns into its own error status.
  const bool ocorrencia = comOcorrencias && DentroDeOcorrencias;
  switch (TagAtual) {
    case descResposta: alvo.setDescricaoResposta(texto); return false;
    case faultcode: alvo.addOcorrencia("Código do Erro: " + texto); return true;
    case faultstring:
    case Message: alvo.addOcorrencia("Erro: " + texto); return true;
    case codigo:
      if (!ocorrencia) return false;
      alvo.addOcorrencia("Código: " + texto);
      // This warning still means the batch or the event was received.
      if (texto == "1012") alvo.setCodigoResposta("201");
      return false;
    case descricao:
      if (ocorrencia) alvo.addOcorrencia("Ocorrência: " + texto);
      return false;
    case localizacao:
      if (ocorrencia) alvo.addOcorrencia("Localização: " + texto);
      return false;
    default: return false;
  }
}

void TRetornoESocial::conteudoEnvio(const std::string& texto) {
  switch (TagAtual) {
    case cdResposta: {
      RetornoEnvio->setCodigoResposta(texto);
      const int codigo = RetornoEnvio->getCodigoResposta();
      // 201 and 202 mean accepted and 301 a failed send, while any other code, such as 401, blames
      // the data. A fault element read later still overrides an acceptance.
      StatusDoEnvio = codigo == 201 || codigo == 202 ? trwsSucesso : codigo == 301 ? trwsErroDeEnvio : trwsErroNosDados;
      break;
    }
    case protocoloEnvio:
    case protocoloEnvioLote: RetornoEnvio->setProtocolo(texto); break;
    default:
      if (lerComum(*RetornoEnvio, texto, true)) StatusDoEnvio = trwsErroDeEnvio;
      break;
  }
}

void TRetornoESocial::conteudoLote(const std::string& texto) {
  switch (TagAtual) {
    case cdResposta: {
      RetornoProcessamento->setCodigoResposta(texto);
      const int codigo = RetornoProcessamento->getCodigoResposta();
      // Unlike the send answer, this one can say 101: the batch is still being processed, nothing
      // is marked in the log and the caller has to ask again.
      StatusDoProcessamento = codigo == 101                    ? trwsAguardando
                              : codigo == 201 || codigo == 202 ? trwsSucesso
                              : codigo == 301                  ? trwsErroDeEnvio
                                                               : trwsErroNosDados;
      break;
    }
    case nrRecibo: RetornoProcessamento->setRecibo(texto); break;
    case dhRecepcao: EventoAtual->setDataHoraRecepcao(texto); break;
    // An estimate that is not a whole number counts as one second.
    case tempoEstimadoConclusao: SegundosParaConclusao = lerInteiroEstrito(texto).value_or(1); break;
    default:
      // The batch's own answer has no occurrences to read.
      if (lerComum(*RetornoProcessamento, texto, false)) StatusDoProcessamento = trwsErroDeEnvio;
      break;
  }
}

void TRetornoESocial::conteudoEvento(const std::string& texto) {
  switch (TagAtual) {
    case cdResposta: {
      EventoAtual->setCodigoResposta(texto);
      const int codigo = EventoAtual->getCodigoResposta();
      if (codigo == 201 || codigo == 202) {
        // An error sticks to its event: codes 201 then 401 end as trwsErroNosDados, and so do 401
        // then 201, because a success is taken only while the status is still trwsNaoEnviado.
        if (StatusDoEvento == trwsNaoEnviado) StatusDoEvento = trwsSucesso;
      } else {
        StatusDoEvento = trwsErroNosDados;
        // StatusDoEvento starts afresh with each event; this field outlives the event, so that
        // getResultadoProcessamento can return it for the whole batch.
        UltimoStatusErroDoEvento = trwsErroNosDados;
      }
      break;
    }
    case protocoloEnvioLote: EventoAtual->setProtocolo(texto); break;
    case nrRecibo:
    case nrRecArqBase: EventoAtual->setRecibo(texto); break;
    case dhRecepcao: EventoAtual->setDataHoraRecepcao(texto); break;
    default:
      if (lerComum(*EventoAtual, texto, true)) {
        StatusDoEvento = trwsErroNosDados;
        UltimoStatusErroDoEvento = trwsErroNosDados;
      }
      break;
  }
}

TipoRetornoWS TRetornoESocial::getResultadoEnvio(const std::string& XML, const std::string&) {
  prepararLeitura("retornoEnvioLoteEventos");
  fLeitura = Leitura::Envio;
  // Remains the result when the answer holds neither a cdResposta nor a fault element.
  StatusDoEnvio = trwsNaoEnviado;
  std::string codigo;
  if (const auto motivo = motivoDeRecusa(XML, codigo)) {
    recusarRetorno(*RetornoEnvio, *motivo, codigo);
    // A refused answer counts as a failed send whatever code it carries, so even a 201 does not
    // mark the events as accepted.
    return marcarEventosDoLote(true, trwsErroDeEnvio);
  }
  XMLRetorno.scan(XML);
  // A protocol made only of blanks counts as none. This test must come before the marking, which
  // would otherwise store the blank protocol in every record.
  if (StatusDoEnvio == trwsSucesso && plat::trim(RetornoEnvio->getProtocolo()).empty()) {
    // Without its protocol the batch cannot be queried: an acceptance that
    // does not carry one is no acceptance, and the events go again.
    const std::string codigo = std::to_string(RetornoEnvio->getCodigoResposta());
    apoio_ws::avisar("Retorno do eSocial com c\u00f3digo " + codigo + " sem protocolo de envio.");
    RetornoEnvio->addOcorrencia("Retorno com c\u00f3digo " + codigo + " sem protocolo de envio.");
    StatusDoEnvio = trwsErroDeEnvio;
  }
  if (StatusDoEnvio == trwsSucesso) {
    marcarEventosEnviados();
    return trwsSucesso;
  }
  return marcarEventosDoLote(true, StatusDoEnvio);
}

TipoRetornoWS TRetornoESocial::getResultadoProcessamento(const std::string& XML) {
  prepararLeitura("retornoProcessamentoLoteEventos");
  fLeitura = Leitura::Lote;
  // The count and the last error belong to one answer. Polling reads several answers for the same
  // batch, so leftovers would turn a later clean answer into an error.
  TotalErrosNoLote = 0;
  StatusDoProcessamento = trwsNaoEnviado;
  UltimoStatusErroDoEvento = trwsNaoEnviado;
  StatusDoEvento = trwsNaoEnviado;
  std::string codigo;
  if (const auto motivo = motivoDeRecusa(XML, codigo)) {
    // Refused before any event is read: none gets an outcome from it.
    recusarRetorno(*RetornoProcessamento, *motivo, codigo);
    StatusDoProcessamento = marcarEventosDoLote(false, trwsErroDeEnvio);
    return StatusDoProcessamento;
  }
  XMLRetorno.scan(XML);
  // The batch can succeed while some of its events fail. With code 201 and one event in error,
  // StatusDoProcessamento stays trwsSucesso but the caller gets the status of the last failed
  // event.
  if (StatusDoProcessamento == trwsSucesso) {
    if (TotalErrosNoLote == 0)
      apoio_ws::avisar("Lote processado sem erros.");
    else if (TotalErrosNoLote == 1)
      apoio_ws::avisar("Lote processado com 1 erro.");
    else
      apoio_ws::avisar("Lote processado com " + std::to_string(TotalErrosNoLote) + " erros.");
    if (TotalErrosNoLote > 0) return UltimoStatusErroDoEvento;
  }
  // Only a failure of the batch as a whole is written into all listed records. After a success
  // processarEvento has already dealt with each event during the scan, and a waiting batch leaves
  // the log as it is.
  if (StatusDoProcessamento == trwsErroDeEnvio || StatusDoProcessamento == trwsErroNosDados)
    StatusDoProcessamento = marcarEventosDoLote(false, StatusDoProcessamento);
  return StatusDoProcessamento;
}

// ---- Marking the log ------------------------------------------------------------

void TRetornoESocial::marcarEventosEnviados() {
  if (DSLog == nullptr) return;
  // The record's 50-byte field keeps 49 characters and its terminator.
  const std::string p = plat::utf8::substr(RetornoEnvio->getProtocolo(), 0, 49);
  bool atualizou = false;
  for (const auto& codReg : ListaEventosNoLote) {
    // A record missing here was still accepted by eSocial: the others are
    // marked, so none of them is sent a second time.
    if (!DSLog->BuscaKeyBD("CodReg", codReg, true, false)) {
      apoio_ws::erro("Erro buscando Log de Envio.", "Retorno eSocial");
      continue;
    }
    // The search above made this the current record, and marcarHoraEnvio relies on the edit opened
    // here. "Aguardando" in Recibo is the waiting mark, and clearing Resposta keeps the text of an
    // earlier failure from staying with an accepted event.
    DSLog->Edit();
    DSLog->SV("ProximoEnvio", 0.0);
    marcarHoraEnvio();
    DSLog->SV("Protocolo", p);
    DSLog->SV("Recibo", std::string("Aguardando"));
    DSLog->SV("Resposta", std::string());
    DSLog->Post();
    atualizou = true;
  }
  // Reported once for the batch, and only if at least one record was found and posted.
  if (atualizou) apoio_ws::avisar("Protocolo:" + p + " atualizado com sucesso.");
}

TipoRetornoWS TRetornoESocial::marcarEventosDoLote(bool envio, TipoRetornoWS Retorno) {
  if (DSLog == nullptr) return Retorno;
  // With nothing listed, the error would leave no trace, so it goes to the record the log stands
  // on. Other results do not add a record.
  if (ListaEventosNoLote.empty() && (Retorno == trwsErroDeEnvio || Retorno == trwsErroNosDados))
    ListaEventosNoLote.push_back(DSLog->GV("CodReg").texto());
  for (const auto& codReg : ListaEventosNoLote) {
    if (!DSLog->BuscaKeyBD("CodReg", codReg, true, false)) {
      apoio_ws::erro("Erro buscando evento pelo CodReg:" + codReg, "Retorno eSocial");
      // Ends the marking at once: records already saved keep their result and those later in the
      // list stay untouched, whereas marcarEventosEnviados skips a missing record and goes on.
      return trwsErroDeEnvio;
    }
    const std::string texto = (envio ? RetornoEnvio : RetornoProcessamento)->getTextoRetorno();
    DSLog->Edit();
    // Retorno is both input and output: what saving one record returns is the status the next is
    // saved with, and the last one is the batch's result.
    Retorno = salvarRetornoDoEnvio("Retorno do servidor do e-Social:\r\n" + texto, Retorno, true);
  }
  return Retorno;
}
