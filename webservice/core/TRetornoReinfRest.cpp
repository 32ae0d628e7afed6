/*
 * Turns the answers of the EFD-Reinf service into changes on the event log, the delivery panel and
 * a text report. getResultadoEnvio handles the answer to a batch and getResultadoProcessamento the
 * later query; both parse the XML, refuse elements outside the service's namespace and fill
 * EventoAtual. atualizarRetorno then writes EventoAtual to the DSLog record and, on success, goes
 * on to the panel and to the earlier event the record points to. Those last steps read
 * buscaLogCopia, a copy of the record, so copiarBuscaLog has to run before them.
 */
#include "webservice/core/TRetornoReinfRest.h"

#include <array>
#include <charconv>

#include "platform/base/Clock.h"
#include "platform/base/Cp1252.h"
#include "platform/base/DateTime.h"
#include "platform/base/Program.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/ini/TextLines.h"
#include "platform/xml/Xml.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/util/Datas.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/government/TDMReinf.h"
#include "server/webservice/EventosESocialReinf.h"
#include "server/webservice/PastasEsocialReinf.h"
#include "server/webservice/RegistrosLog.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/TRetornoEvento.h"

namespace {

constexpr const char* kTitulo = "Retorno Reinf";
// Counted in characters, not bytes; atualizarRetorno cuts both the protocol and the receipt to it.
constexpr std::size_t kLarguraProtocolo = 49;
constexpr std::size_t kLarguraIDUnico = 50;
constexpr std::string_view kNamespaceAssinatura = "http://www.w3.org/2000/09/xmldsig#";

// Indexed by the EFD-Reinf event number less one.
constexpr std::array<const char*, 21> kComplementos{{
    "\nEvento R-1000 Informações do Contribuinte.\n Opção no EFQW: Cadastro de Empresas",
    "\nEvento R-1070 Tabela de Processos Administrativos/Judiciais.",
    "\nEvento R- 2010 Retenções Contribuição Previdenciária - Tomadores de Serviços.",
    "\nEvento R-2020 Retenções \u2013 Prestadores de Serviços.",
    "\nEvento R-2030 Recursos Recebidos por Associação Desportiva.",
    "\nEvento R-2040 Recursos Repassados para Associação Desportiva.",
    "\nEvento R- 2050 Comercialização da Produção por Produtor Rural PJ/Agroindústria.",
    "\nEvento R-2060 Contribuição Previdenciária sobre a Receita Bruta \u2013 CPRB.",
    "\nEvento R-2070 - Retenções na Fonte - IR, CSLL, Cofins, PIS/PASEP.",
    "\nEvento R-2098 - Reabertura dos Eventos Periódicos.",
    "\nEvento R-2099 - Fechamento dos Eventos Periódicos.",
    "\nEvento R-3010 - Receita de Espetáculo Desportivo.",
    "\nEvento R-5001 - Informações de bases e tributos por evento.",
    "\nEvento R-5011 - Informações de bases e tributos consolidadas por período de apuração.",
    "\nEvento R-9000 - Exclusão de Eventos.",
    "\nEvento R-2055 - Entradas - Aquisição de Produtor Rural.",
    "\nEvento R-1050 - Tabela de Entidades Ligadas.",
    "\nEvento R-4010 - Pagamentos/Créditos a Beneficiário Pessoa Física.",
    "\nEvento R-4020 \u2013 Pagamentos/Créditos a Beneficiário Pessoa Jurídica.",
    "\nEvento R-4099 - Evento de Fechamento e Reabertura.",
    "\nEvento R-4080 - Retenção no recebimento.",
}};

void depurar(const std::string& texto) { DMMensagens->inserirLogDebug(texto); }

bool ehFalhaDoTransporte(const std::string& XML) {
  // Only the start of the text is tested, so a fault element deeper inside a real answer does not
  // make it a transport failure.
  return XML.starts_with("<faultcode>") || XML.starts_with("<faultstring>");
}

// The text of the element's first child node; empty without either.
std::string valor(const plat::xml::Node& elemento) {
  if (!elemento) return {};
  const auto filho = elemento.firstChild();
  return filho ? filho.text() : std::string();
}

// The first element of that name below `no`, at any depth.
std::string valorAbaixo(const plat::xml::Node& no, std::string_view nome) {
  return no ? valor(no.findFirst(nome)) : std::string();
}

// The whole text must be a number that fits an int. "12x", " 1", "+1", an empty text and an
// overflowing one all give `padrao`, so a missing element and a malformed one are treated alike.
int numeroOu(const std::string& texto, int padrao) {
  int n = 0;
  const auto* fim = texto.data() + texto.size();
  const auto [p, ec] = std::from_chars(texto.data(), fim, n);
  return ec == std::errc() && p == fim && !texto.empty() ? n : padrao;
}

// The run of sibling elements named `nome` that begins at the first such
// element below `inicio`; one element of another name between two of them is
// stepped over. `tratar` returns false to end the walk.
template <typename F>
void percorrerIrmaos(const plat::xml::Node& inicio, std::string_view nome, F&& tratar) {
  // The first match may lie at any depth, but from there the walk stays among its siblings. For
  // the children a, b, a, c, c, a and the name a, it visits the first two a elements and ends at
  // the c pair.
  plat::xml::Node no = inicio ? inicio.findFirst(nome) : plat::xml::Node();
  while (no) {
    if (no.name() != nome) {
      const auto proximo = no.nextSibling();
      if (!proximo || proximo.name() != nome) return;
      no = proximo;
    }
    if (!tratar(no)) return;
    no = no.nextSibling();
  }
}

std::string cortar(const std::string& texto, std::size_t caracteres) {
  std::size_t contados = 0;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls on a
    // character boundary. Cutting "ação" to 2 characters stops at the first byte of "ã" and
    // returns "aç", which is 3 bytes.
    if ((static_cast<unsigned char>(texto[i]) & 0xC0) != 0x80 && contados++ == caracteres) return texto.substr(0, i);
  }
  return texto;
}

std::string semHifens(std::string texto) {
  std::erase(texto, '-');
  return texto;
}

// The first element at or below `no`, in document order, whose namespace is
// not below `raiz`; the signatures met on the way go to `assinaturas`
// unvisited. The parser's depth limit bounds the recursion.
plat::xml::Node primeiroForaDoNamespace(const plat::xml::Node& no, const std::string& raiz,
                                        std::vector<plat::xml::Node>& assinaturas) {
  const std::string uri = no.namespaceUri();
  // A signature is set aside only below another element. One that is itself the root goes on to
  // the namespace test and is reported as foreign there.
  if (uri == kNamespaceAssinatura && no.name() == "Signature" && no.parent()) {
    assinaturas.push_back(no);
    return {};
  }
  if (!uri.starts_with(raiz)) return no;
  plat::xml::Node filho = no.firstChild();
  if (filho && !filho.isElement()) filho = filho.nextSibling();
  for (; filho; filho = filho.nextSibling()) {
    if (const auto fora = primeiroForaDoNamespace(filho, raiz, assinaturas)) return fora;
  }
  return {};
}

plat::xml::Document lerDocumento(const std::string& XML) {
  // A failed request comes back as the transport's fault text: two elements
  // without a root, read under a root of their own. Its contents answer
  // nothing the parser looks up.
  if (ehFalhaDoTransporte(XML)) {
    try {
      return plat::xml::Document::parse("<falha>" + XML + "</falha>");
    } catch (const std::exception&) {
      // A fault text may hold markup that does not parse even under the added root. The empty root
      // then stands for it, so the callers find no code instead of getting an exception. An
      // ordinary answer that does not parse still throws.
      return plat::xml::Document::parse("<falha/>");
    }
  }
  return plat::xml::Document::parse(XML);
}

}  // namespace

TRetornoReinfRest::TRetornoReinfRest(plat::Clock& relogio)
    : TRetornoWS(relogio),
      DMReinf(std::make_unique<TDMReinf>()),
      fDSLogAuxiliar(std::make_unique<QWDataSource>("DSLogAuxiliar")) {
  // Zeroed to the full record size so that a view over the copy can be read, as the trace lines
  // do, before the first copiarBuscaLog.
  buscaLogCopia.bytes.assign(LOGREINF::tamanho, 0);
  // The auxiliary source works on the log table of this object's own DMReinf, so marking the
  // previous event or counting pending ones leaves the position of DSLog alone.
  fDSLogAuxiliar->SetTabela(&DMReinf->TBLogReinf);
  fDSLogAuxiliar->SetDiretorioTipo(tdsSecundario);
  fDSLogAuxiliar->SetControles(true);
  fDSLogAuxiliar->SetValidarCampos(false);
  DSLogAuxiliar = fDSLogAuxiliar.get();
}

TRetornoReinfRest::~TRetornoReinfRest() {
  // The body runs before the members are destroyed, so the table the source points to still exists
  // when it is closed.
  if (fDSLogAuxiliar) fDSLogAuxiliar->Close();
}

void TRetornoReinfRest::setDSLog(QWDataSource* DS) { TRetornoWS::setDSLog(DS); }

std::string TRetornoReinfRest::retornarComplementoDoErro(int Evento) {
  // Numbers run from 1 to 21: event 1 reads entry 0 and event 21 reads entry 20. Anything else
  // gets a text that names the number instead of reading outside the array.
  if (Evento < 1 || Evento > static_cast<int>(kComplementos.size()))
    return "\nFaltando retornarComplementoDoErro() para Evento = " + std::to_string(Evento);
  return kComplementos[static_cast<std::size_t>(Evento - 1)];
}

std::string TRetornoReinfRest::retornarNomeDoEvento(int Evento) { return getCodigoEventoReinf(Evento); }

// Without a log the result is 0, a number for which retornarComplementoDoErro gives its "Faltando"
// text.
int TRetornoReinfRest::retornarCodigoDoEvento() { return DSLog != nullptr ? DSLog->GV("Evento").inteiro() : 0; }

std::string TRetornoReinfRest::retornarArquivoProtocolos() {
  // The view works on a byte vector, so the current record is copied into one first. DSLog must be
  // set and stand on the event whose folder is wanted.
  std::vector<unsigned char> registro(DSLog->BufferRegistro().begin(), DSLog->BufferRegistro().end());
  return apoio_ws::pastaDe(getArquivoRetornoReinf(VistaLOGREINF(registro))) + "\\protocolos.txt";
}

void TRetornoReinfRest::carregarRetorno(const std::string& XML) {
  // The new document is parsed before the old one is replaced, so a parse error leaves the
  // previous Retorno in place.
  Retorno = std::make_unique<plat::xml::Document>(lerDocumento(XML));
}

std::optional<std::string> TRetornoReinfRest::motivoDeRecusa() {
  const auto raiz = Retorno->root();
  std::vector<plat::xml::Node> assinaturas;
  // The added slash makes the comparison end at a path boundary: a namespace that merely continues
  // the last word of fRaizReinf does not pass. The walk gathers the signatures without removing
  // them, which keeps the sibling links intact until it is over.
  const auto fora = primeiroForaDoNamespace(raiz, fRaizReinf + "/", assinaturas);
  if (!fora) {
    // A look-alike inside a signature is never read: nothing is looked up
    // in what is left out.
    for (auto& a : assinaturas) a.remove();
    return std::nullopt;
  }
  // The code wherever it stands: the line says what the answer claimed.
  const std::string codigo = plat::trim(valorAbaixo(raiz, "cdResposta"));
  const std::string uri = fora.namespaceUri();
  return "Retorno da Reinf" + (codigo.empty() ? std::string() : " com c\u00f3digo " + codigo) + " recusado: elemento " +
         fora.name() + " fora do namespace da Reinf (" + (uri.empty() ? std::string("sem namespace") : uri) + ").";
}

TipoRetornoWS TRetornoReinfRest::getResultadoEnvio(const std::string& XML, const std::string& XmlLote) {
  SegundosParaConclusao = 1;
  EventoAtual->limpar();
  StatusDoEnvio = trwsNaoEnviado;
  carregarRetorno(XML);
  // The root put around a fault text has no namespace, so the check would refuse it as a foreign
  // answer. It is left out here, and the fault goes on with code 0.
  if (!ehFalhaDoTransporte(XML)) {
    if (const auto motivo = motivoDeRecusa()) {
      apoio_ws::avisar(*motivo);
      // Cleared first so that the text marcarErroEnvio writes to the records holds this reason and
      // nothing from an earlier answer.
      RetornoEnvio->limpar();
      RetornoEnvio->addOcorrencia(*motivo);
      StatusDoEnvio = trwsErroDeEnvio;
      marcarErroEnvio(true);
      return StatusDoEnvio;
    }
  }
  const auto raiz = Retorno->root();
  const int codigo = numeroOu(valorAbaixo(raiz, "cdResposta"), 0);
  // Code 1 means that the batch was received. Other codes are taken as the enum's own numbers, so
  // renumbering TipoRetornoWS would change how answers are understood.
  StatusDoEnvio = codigo == 1 ? trwsEnviado : static_cast<TipoRetornoWS>(codigo);
  // Leaves before any record is touched: neither the error marking nor the update below applies to
  // a batch that is still waiting.
  if (StatusDoEnvio == trwsAguardando) return StatusDoEnvio;
  if (StatusDoEnvio == trwsEnviado && plat::trim(valorAbaixo(raiz, "protocoloEnvio")).empty()) {
    // A received batch is queried by its protocol: without one the events
    // must go again, not wait for an answer that can never be asked for.
    apoio_ws::avisar("Retorno da Reinf com c\u00f3digo " + std::to_string(codigo) + " sem protocolo de envio.");
    RetornoEnvio->addOcorrencia("Retorno com c\u00f3digo " + std::to_string(codigo) + " sem protocolo de envio.");
    StatusDoEnvio = trwsErroDeEnvio;
  }
  if (StatusDoEnvio != trwsSucesso && StatusDoEnvio != trwsEnviado) {
    marcarErroEnvio(true);
    return StatusDoEnvio;
  }
  const auto lote = lerDocumento(XmlLote);
  // The answer speaks for the batch as a whole, so the event ids are taken from the XML that was
  // sent, and each event receives the same code, description and protocol.
  percorrerIrmaos(lote.root(), "evento", [&](const plat::xml::Node& evento) {
    const std::string id = evento.attribute("Id").value_or("");
    EventoAtual->setID(id);
    // Filled again on each turn, since atualizarRetorno ends by clearing EventoAtual.
    EventoAtual->setCodigoResposta(valorAbaixo(raiz, "cdResposta"));
    EventoAtual->setDescricaoResposta(valorAbaixo(raiz, "descResposta"));
    EventoAtual->setProtocolo(valorAbaixo(raiz, "protocoloEnvio"));
    atualizarRetorno(id, true);
    return true;
  });
  return StatusDoEnvio;
}

TipoRetornoWS TRetornoReinfRest::getResultadoProcessamento(const std::string& XML) {
  // A failed query says nothing about the event: counting it as the
  // service's "no such event" would mark a sent event as an error and stop
  // the company's sending.
  if (ehFalhaDoTransporte(XML)) return trwsErroDeEnvio;
  carregarRetorno(XML);
  if (const auto motivo = motivoDeRecusa()) {
    // Nothing of it is the service's word on the event, as for a failed
    // query.
    apoio_ws::avisar(*motivo);
    return trwsErroDeEnvio;
  }
  // Code 1 here means that the batch is still being processed. The record is not changed, and only
  // its stored protocol is carried into EventoAtual.
  if (numeroOu(valorAbaixo(Retorno->root(), "cdResposta"), 0) == 1) {
    EventoAtual->setProtocolo(DSLog != nullptr ? DSLog->GV("Protocolo").texto() : std::string());
    return trwsAguardando;
  }
  // The outcome of the query arrives in StatusDoEnvio. StatusDoProcessamento, which is the value
  // returned at the end, is set later by atualizarRetorno.
  lerRetornoProcessamento();
  if (StatusDoEnvio == trwsSucesso && plat::trim(EventoAtual->getRecibo()).empty()) {
    // Success is the receipt: an answer without one leaves the event to be
    // queried again.
    apoio_ws::avisar("Retorno da Reinf com c\u00f3digo " + std::to_string(EventoAtual->getCodigoResposta()) +
                     " sem recibo (nrRecArqBase); o evento ser\u00e1 consultado novamente.");
    EventoAtual->setProtocolo(DSLog != nullptr ? DSLog->GV("Protocolo").texto() : std::string());
    return trwsAguardando;
  }
  // An empty id makes atualizarRetorno take the id of the record DSLog stands on. The false keeps
  // code 1 from counting as success, as it does for a batch.
  atualizarRetorno("", false);
  return StatusDoProcessamento;
}

void TRetornoReinfRest::lerRetornoProcessamento() {
  const std::string procurado = DSLog != nullptr ? DSLog->GV("IDEvento").texto() : std::string();
  percorrerIrmaos(Retorno->root(), "evento", [&](const plat::xml::Node& evento) {
    // Returning true goes on to the next event; the false at the end stops the walk once the event
    // of the current record has been read.
    if (evento.attribute("Id").value_or("") != procurado) return true;
    EventoAtual->setID(procurado);
    const auto ideStatus = evento.findFirst("ideStatus");
    const int codigoRetorno = numeroOu(valorAbaixo(ideStatus, "cdRetorno"), -1);
    // 0 is success and 1 an error in the data; other values are cast by number, and a missing or
    // unreadable code arrives as -1.
    StatusDoEnvio = codigoRetorno == 0   ? trwsSucesso
                    : codigoRetorno == 1 ? trwsErroNosDados
                                         : static_cast<TipoRetornoWS>(codigoRetorno);
    // Without success the stored code is -1, which isSucesso refuses and getTextoRetorno leaves
    // out. An answer with code 1 is thus logged by its description and occurrences, without a
    // "Código Erro" line.
    EventoAtual->setCodigoResposta(StatusDoEnvio == trwsSucesso ? std::to_string(codigoRetorno) : "-1");
    EventoAtual->setDescricaoResposta(valorAbaixo(ideStatus, "descRetorno"));
    EventoAtual->setProtocolo(DSLog->GV("Protocolo").texto());
    EventoAtual->setRecibo(valorAbaixo(evento, "nrRecArqBase"));
    if (evento.findFirst("regOcorrs")) {
      EventoAtual->addOcorrencia("Ocorrências:");
      percorrerIrmaos(evento, "regOcorrs", [&](const plat::xml::Node& ocorrencia) {
        EventoAtual->addOcorrencia(" - " + valorAbaixo(ocorrencia, "dscResp"));
        return true;
      });
    }
    return false;
  });
  // Written while DSLog still stands on the queried event, because the file name and the event id
  // come from that record and atualizarRetorno may move it. The report is therefore also written
  // for an answer that turns out to have no receipt.
  gravarRelatorioTotalizadores();
}

// Writes EventoAtual to its log record. `EnviandoLote` tells the answer to a batch from the answer
// to a query; it decides whether code 1 is a success and whether a failure drops the protocol.
void TRetornoReinfRest::atualizarRetorno(const std::string& IdEvento, bool EnviandoLote) {
  if (DSLog == nullptr) return;
  EventoAtual->setID(IdEvento);
  if (IdEvento.empty()) EventoAtual->setID(DSLog->GV("IDEvento").texto());
  const std::string id = EventoAtual->getID();
  if (id.empty()) return;
  if (id == "0") {
    apoio_ws::erro("Erro atualizando retorno:" + EventoAtual->getTextoRetorno(), kTitulo);
    return;
  }
  // An id of exactly 36 characters is searched for in the IDEvento index. With any other length
  // the record is found by the protocol, without its hyphens.
  const bool porId = plat::utf8::length(id) == 36;
  const std::string indice = porId ? "IDEvento" : "Protocolo";
  const std::string chave = porId ? id : semHifens(EventoAtual->getProtocolo());
  if (!DSLog->BuscaKeyBD(indice, chave, true, false)) {
    apoio_ws::erro("Erro buscando Evento/Protocolo:" + chave + ".", kTitulo);
    return;
  }
  DSLog->Edit();
  const std::string recibo = cortar(EventoAtual->getRecibo(), kLarguraProtocolo);
  const std::string protocolo = cortar(EventoAtual->getProtocolo(), kLarguraProtocolo);
  if (EventoAtual->isSucesso(false, EnviandoLote)) {
    DSLog->SV("ProximoEnvio", 0.0);
    // An empty protocol or receipt leaves the stored one as it is, so an answer that does not
    // repeat them loses nothing.
    if (!protocolo.empty()) {
      DSLog->SV("Protocolo", protocolo);
      if (DSLog->GV("Protocolo").texto() == "Enviando") DSLog->SV("Protocolo", std::string());
    }
    if (!recibo.empty()) DSLog->SV("Recibo", recibo);
    const std::string mensagem = "Evento " + retornarNomeDoEvento(DSLog->GV("Evento").inteiro()) +
                                 (EnviandoLote ? " enviado " : " processado ") + "com sucesso.";
    // Taken after the protocol and receipt are set but before CodigoEventoAnterior is zeroed.
    // marcarEventoAnterior reads that code from the copy; with the two steps swapped it would find
    // 0 and leave the earlier event unmarked.
    copiarBuscaLog();
    registrarRastreioRetorno("atualizarRetorno: apos copiarBuscaLog (antes salvarRetornoDoEnvio)");
    DSLog->SV("CodigoEventoAnterior", 0);
    // By the numbers of statusDeSucesso, 7 is an accepted batch. A record already at 7 is now
    // finished and becomes trwsSucesso; one with any other status has only been accepted and
    // becomes trwsEnviado.
    const TipoRetornoWS status = DSLog->GV("Status").texto() == "7" ? trwsSucesso : trwsEnviado;
    registrarRastreioRetorno("atualizarRetorno: antes salvarRetornoDoEnvio (mensagem sucesso no log UI em seguida)");
    salvarRetornoDoEnvio(mensagem, status, true);
    registrarRastreioRetorno("atualizarRetorno: apos salvarRetornoDoEnvio (apos inserirLogAviso se InserirLog)");
    StatusDoProcessamento = status;
    registrarRastreioRetorno("atualizarRetorno: antes BuscaKeyBD pos-sucesso (IndiceBusca/ChaveBusca)");
    // Over the whole table: the post may have taken the record out of the
    // caller's view (a cursor in controls mode rebuilds it at every write).
    if (!DSLog->BuscaKeyBD(indice, chave, true, true)) {
      registrarRastreioRetorno("atualizarRetorno: FALHA BuscaKeyBD pos-sucesso (aborta painel/marcacao)");
      apoio_ws::erro("Erro em BuscaKeyBD pos-sucesso na Reinf (reposicionar registro). Chave: " + chave + ".", kTitulo);
    } else {
      registrarRastreioRetorno("atualizarRetorno: apos BuscaKeyBD pos-sucesso");
      registrarRastreioRetorno("atualizarRetorno: antes atualizarPainel(true)");
      // Comes before marcarEventoAnterior, which changes the Status of the earlier record.
      // existeR4099Pendente counts by Status and so sees the table as it was before that change.
      const int r = atualizarPainel();
      registrarRastreioRetorno("atualizarRetorno: apos atualizarPainel r=" + std::to_string(r));
      if (r == 1) depurar("Atualizado painel e log.");
      registrarRastreioRetorno("atualizarRetorno: antes marcarEventoAnterior");
      marcarEventoAnterior();
      registrarRastreioRetorno("atualizarRetorno: apos marcarEventoAnterior");
    }
  } else {
    DSLog->SV("ProximoEnvio", 0.0);
    // A refused batch has no protocol worth querying, so the field is emptied. When a query brings
    // the error, the protocol stays and only the receipt is removed.
    if (EnviandoLote) DSLog->SV("Protocolo", std::string());
    DSLog->SV("Recibo", std::string());
    // atualizarPainel takes the event and operation from this copy, so a failure needs it as much
    // as a success does.
    copiarBuscaLog();
    salvarRetornoDoEnvio(EventoAtual->getTextoRetorno(), trwsErroNosDados, true);
    StatusDoProcessamento = trwsErroNosDados;
    atualizarPainel();
  }
  EventoAtual->limpar();
}

// Writes the same error text to each record of ListaEventosNoLote. A key that is not found ends
// the loop, and the records after it stay unchanged.
void TRetornoReinfRest::marcarErroEnvio(bool EnviandoLote) {
  if (DSLog == nullptr) return;
  for (const auto& chave : ListaEventosNoLote) {
    if (!DSLog->BuscaKeyBD("Codigo", chave, true, false)) {
      apoio_ws::erro("Erro posicionando Log de Envio.", kTitulo);
      return;
    }
    DSLog->Edit();
    // Date-times count in days, and 1/96 of a day is 15 minutes (24 × 60 / 96), so the next
    // attempt is set a quarter of an hour ahead.
    DSLog->SV("ProximoEnvio", fRelogio.now() + 1.0 / 96.0);
    const std::string texto = (EnviandoLote ? RetornoEnvio : RetornoProcessamento)->getTextoRetorno();
    salvarRetornoDoEnvio("Retorno do servidor da Reinf:\r\n" + texto, trwsErroDeEnvio, true);
  }
}

// Keeps the record as it is now, because saving and searching may change or move DSLog while the
// panel and the previous event still need these values.
void TRetornoReinfRest::copiarBuscaLog() {
  const auto& registro = DSLog->BufferRegistro();
  buscaLogCopia.bytes.assign(registro.begin(), registro.end());
  // Fits the copy to the fixed record size, so a shorter buffer is filled with zeros and views
  // read within the bounds of the copy.
  buscaLogCopia.bytes.resize(LOGREINF::tamanho, 0);
  buscaLogCopia.Sequencial = DSLog->GV("Sequencial").inteiro();
  buscaLogCopia.CodigoEventoAnterior = DSLog->GV("CodigoEventoAnterior").inteiro();
  buscaLogCopia.Operacao = DSLog->GV("Operacao").inteiro();
  buscaLogCopia.PeriodoApuracao = DSLog->GV("PeriodoApuracao").inteiro();
}

// After a success, changes the status of the earlier event named by CodigoEventoAnterior and links
// it to the current record. It works from buscaLogCopia alone and writes through DSLogAuxiliar, so
// DSLog keeps its place.
void TRetornoReinfRest::marcarEventoAnterior() {
  EventoAtual->limpar();
  registrarRastreioRetorno("marcarEventoAnterior: entrada");
  const auto& copia = buscaLogCopia;
  if (copia.CodigoEventoAnterior == 0) {
    registrarRastreioRetorno("marcarEventoAnterior: saida (sem codigo evento anterior)");
    return;
  }
  const VistaLOGREINF vista(buscaLogCopia.bytes);
  const int evento = vista.ler(LOGREINF::Evento);
  // The earlier event is changed for operation 2, for event 10, or when Sequencial is set.
  // Operation 1 of event 3 with Sequencial 0 ends here; with Sequencial 4 it goes on.
  if (!(copia.Operacao == 2 || evento == 10 || copia.Sequencial != 0)) {
    registrarRastreioRetorno("marcarEventoAnterior: saida (condicao operacao/sequencial)");
    return;
  }
  // Event 20 is not in the test above, so it arrives here only through operation 2 or a set
  // Sequencial, and then counts as an exclusion.
  const bool exclusao = copia.Operacao == 2 || evento == 10 || evento == 20;
  // A code held as a negative int is written in its unsigned form: -1 gives "4294967295" rather
  // than a key with a minus sign.
  const std::string anterior = std::to_string(static_cast<unsigned>(copia.CodigoEventoAnterior));
  registrarRastreioRetorno("marcarEventoAnterior: antes DSLogAuxiliar->Open (TBLogReinf auxiliar)");
  try {
    DSLogAuxiliar->Open(false);
    DSLogAuxiliar->First();
    if (!DSLogAuxiliar->BuscaKeyBD("Codigo", anterior, true, false)) {
      registrarRastreioRetorno("marcarEventoAnterior: BuscaKeyBD evento anterior falhou codAnt=" + anterior);
      apoio_ws::erro("Não foi encontrado Evento Anterior: " + anterior, kTitulo);
    } else {
      DSLogAuxiliar->Edit();
      DSLogAuxiliar->SV("Observacoes", -1);
      const int status = exclusao ? 5 : 1;
      // Status holds the number as text and StatusIDX as an integer. Both must be written together
      // to stay equal: 5 for an exclusion, otherwise 1.
      DSLogAuxiliar->SV("Status", std::to_string(status));
      DSLogAuxiliar->SV("StatusIDX", status);
      // Ties the earlier event to the record that acts on it: origin "ABC" and code 57 give
      // "ABC@57", limited to 50 characters.
      DSLogAuxiliar->SV("IDUnicoOrigem",
                        cortar(vista.ler(LOGREINF::IDUnicoOrigem) + "@" + std::to_string(vista.ler(LOGREINF::Codigo)),
                               kLarguraIDUnico));
      DSLogAuxiliar->SV("Protocolo", std::string());
      DSLogAuxiliar->Post();
      registrarRastreioRetorno("marcarEventoAnterior: apos Post do evento anterior");
    }
  } catch (...) {
    // Closed before the exception goes on, so the next Open on this shared source does not meet
    // one left open.
    DSLogAuxiliar->Close();
    registrarRastreioRetorno("marcarEventoAnterior: apos Close DSLogAuxiliar");
    throw;
  }
  DSLogAuxiliar->Close();
  registrarRastreioRetorno("marcarEventoAnterior: apos Close DSLogAuxiliar");
}

void TRetornoReinfRest::registrarRastreioRetorno(const std::string& texto) {
  // Read from the copy and not from DSLog, so the trace keeps naming the same record even while
  // DSLog is being saved and repositioned.
  const VistaLOGREINF vista(buscaLogCopia.bytes);
  // One clock reading serves both parts, so date and time belong together even at midnight.
  const plat::TDateTime agora = fRelogio.now();
  depurar("[REINF_RET_CHK] " + plat::dateToStr(agora) + " " + plat::timeToStr(agora) + " " + texto + " | emp=" +
          std::to_string(VARIAVEISGLOBAIS::CodigoEmpresa) + " | evt=" + std::to_string(vista.ler(LOGREINF::Evento)) +
          " | cod=" + std::to_string(vista.ler(LOGREINF::Codigo)) + " | idEv=" + vista.ler(LOGREINF::IDEvento) +
          " | prot=" + plat::trim(vista.ler(LOGREINF::Protocolo)) +
          " | codEvAnt=" + std::to_string(buscaLogCopia.CodigoEventoAnterior));
}

// The parameter hides the member Retorno: in this method and the next the name means the outcome,
// not the parsed document.
void TRetornoReinfRest::limparAoDesistir(TipoRetornoWS Retorno) {
  // The protocol stays: the service still knows the batch by it.
  if (Retorno != trwsSucesso && Retorno != trwsEnviado) DSLog->SV("Recibo", std::string());
}

int TRetornoReinfRest::statusDeSucesso(TipoRetornoWS Retorno) const {
  // An accepted batch is no error either: its events wait as "Enviado".
  return Retorno == trwsSucesso ? 3 : Retorno == trwsEnviado ? 7 : 0;
}

// Returns 0 when the panel is not concerned, 1 after a post and 2 when the panel row is not found
// or an error occurs.
int TRetornoReinfRest::atualizarPainel() {
  const VistaLOGREINF copia(buscaLogCopia.bytes);
  const int ev = copia.ler(LOGREINF::Evento);
  // In kComplementos these are R-2098 (reopening), R-2099 (closing) and R-4099 (closing and
  // reopening), the events that open or close a period.
  if (ev != 10 && ev != 11 && ev != 20) return 0;
  // With trwsEnviado nothing is written: an accepted batch says nothing yet about the period, so
  // the panel waits for the final answer.
  if (StatusDoProcessamento != trwsSucesso && StatusDoProcessamento != trwsErroNosDados) return 0;
  try {
    QWDataSource DSPainel("DSPainel");
    DSPainel.SetValidarCampos(false);
    DSPainel.SetTabela(&DMReinf->TBPainelReinf);
    registrarRastreioRetorno("atualizarPainel: antes DSPainel->Open (TBPainelReinf)");
    DSPainel.Open(false);
    DSPainel.First();
    // The panel has one row per period and company; the two parts of the key are joined by a
    // semicolon in the order of the index name.
    const std::string chave =
        DataStr(buscaLogCopia.PeriodoApuracao) + ";" + std::to_string(VARIAVEISGLOBAIS::CodigoEmpresa);
    if (!DSPainel.BuscaKeyBD("MesAnoEmpresa", chave, true, false)) {
      apoio_ws::erro("Erro buscando Painel Reinf:" + chave, kTitulo);
      DSPainel.Close();
      return 2;
    }
    DSPainel.Edit();
    const int operacao = buscaLogCopia.Operacao;
    if (StatusDoProcessamento == trwsSucesso) {
      // StatusEntrega becomes "0" for a reopening: event 10, or event 20 with operation 3.
      if (ev == 10 || (ev == 20 && operacao == 3)) DSPainel.SV("StatusEntrega", std::string("0"));
      // It becomes "1" for a closing: event 20 with operation 0, or event 11 when no R-4099 is
      // pending. With one pending, event 11 leaves the value as it was, although the row is still
      // posted.
      if ((ev == 11 && !existeR4099Pendente()) || (ev == 20 && operacao == 0))
        DSPainel.SV("StatusEntrega", std::string("1"));
    } else {
      DSPainel.SV("StatusEntrega", std::string("2"));
    }
    DSPainel.Post();
    registrarRastreioRetorno("atualizarPainel: apos DSPainel->Post");
    DSPainel.Close();
    return 1;
  } catch (const std::exception& e) {
    apoio_ws::erro(std::string("Erro atualizando painel. : ") + e.what(), kTitulo);
    return 2;
  }
}

// Tells whether the log holds an event 20, which is R-4099, whose Status is not 3, the number of a
// finished event.
bool TRetornoReinfRest::existeR4099Pendente() {
  int64_t pendentes = 0;
  try {
    DSLogAuxiliar->Open(true);
    DSLogAuxiliar->SetFiltroExpr("Status <> '3' E Evento = '20'");
    DSLogAuxiliar->SetFiltrado(true);
    DSLogAuxiliar->First();
    pendentes = DSLogAuxiliar->CountReg();
  } catch (...) {
    // marcarEventoAnterior searches through this same source. A filter left on would hide from it
    // every record that is not a pending event 20, so it is turned off on both ways out.
    DSLogAuxiliar->SetFiltrado(false);
    DSLogAuxiliar->Close();
    throw;
  }
  DSLogAuxiliar->SetFiltrado(false);
  DSLogAuxiliar->Close();
  return pendentes > 0;
}

// Pads a text to its column. The bar on the left is added only for the first cell of a row, since
// the others share the closing bar of the one before: "1234" in a first cell of width 6 gives "|
// 1234   |". With `zero`, a blank text is shown as "0,00".
std::string TRetornoReinfRest::formatarCelula(bool primeira, int largura, const std::string& texto, bool zero) {
  std::string valor = zero && plat::trim(texto).empty() ? std::string("0,00") : texto;
  const std::size_t caracteres = plat::utf8::length(valor);
  // Measured in characters, because an accented letter takes more than one byte and would
  // otherwise get too little padding. A text wider than the column is kept whole and pushes the
  // rest of the row to the right.
  if (caracteres < static_cast<std::size_t>(largura)) valor.append(static_cast<std::size_t>(largura) - caracteres, ' ');
  return (primeira ? "| " : " ") + valor + " |";
}

// Punctuates by length alone: 14 characters as a CNPJ, "12345678000199" giving
// "12.345.678/0001-99", and 11 as a CPF, "12345678901" giving "123.456.789-01". Any other length,
// such as an empty text, comes back unchanged.
std::string TRetornoReinfRest::formatarInscricao(const std::string& texto) {
  if (texto.size() == 14)
    return texto.substr(0, 2) + "." + texto.substr(2, 3) + "." + texto.substr(5, 3) + "/" + texto.substr(8, 4) + "-" +
           texto.substr(12);
  if (texto.size() == 11)
    return texto.substr(0, 3) + "." + texto.substr(3, 3) + "." + texto.substr(6, 3) + "-" + texto.substr(9);
  return texto;
}

namespace {

// One report column: the element to read, its width in characters, and whether a blank value is
// shown as "0,00". The name is only a pointer, so its text must outlive the cell.
struct Celula {
  const char* nome;
  int largura;
  bool zero;
};

// The cells read below `no`; `abreLinha`: the first one opens the row.
std::string linhaDeCelulas(const plat::xml::Node& no, const std::vector<Celula>& celulas, bool abreLinha = true) {
  std::string linha;
  bool primeira = abreLinha;
  for (const auto& c : celulas) {
    linha += TRetornoReinfRest::formatarCelula(primeira, c.largura, valorAbaixo(no, c.nome), c.zero);
    primeira = false;
  }
  return linha;
}

const char* const kCabecalhoR4000 =
    "| Código Receita | Base Cálculo   | Base C. Exigibilidade Suspensa | Código Nat. Rendimento | Valor Tributo "
    "Retido |";

// Describes one table of the contributions report. The separator length follows from the columns:
// in RTom the widths 18, 15, 6, 13 and 14 make 66, with 3 more for each of the five cells and 1
// for the opening bar, giving 82. A change of width needs the header and this number changed too.
struct TabelaContrib {
  const char* elemento;
  const char* titulo;
  const char* cabecalho;
  int separador;
  std::vector<Celula> celulas;  // an empty name: the inscription cell
  int larguraInscricao;
  const char* inscricao;  // the element of the inscription, or none
  const char* inscricaoAlternativa;
  bool separadorAposCabecalho;
};

// Built on the first call and then shared. The order of the entries is the order of the tables in
// the report.
const std::vector<TabelaContrib>& tabelasContrib() {
  static const std::vector<TabelaContrib> tabelas{
      {"RTom",
       "Totalizadores das Retenções sobre Serviços Tomados (R-2010):",
       "| CNPJ/CNO Prestador | Base de Cálculo | Código | Valor         | Valor Suspenso |",
       82,
       {{"vlrTotalBaseRet", 15, true}, {"CRTom", 6, false}, {"vlrCRTom", 13, true}, {"VlrCRTomSusp", 14, true}},
       18,
       "cnpjPrestador",
       "cno",
       true},
      {"RPrest",
       "Totalizadores das Retenções sobre Serviços Prestados (R-2020):",
       "| CNPJ/CNO           | Base Cálculo  | Principal     | Adicional     | Não Retido Principal | Não Retido "
       "Adicional |",
       116,
       {{"vlrTotalBaseRet", 13, true},
        {"vlrTotalRetPrinc", 13, true},
        {"vlrTotalRetAdic", 13, true},
        {"vlrTotalNRetPrinc", 20, true},
        {"vlrTotalNRetAdic", 20, true}},
       18,
       "nrInscTomador",
       nullptr,
       true},
      {"RRecRepAD",
       "Totalizadores de recursos repassados a Associações Desportivas (R-2040):",
       "| CNPJ destino   | Valor Bruto   | Código da Receita | Valor da Contribuição | Valor Não Retido |",
       97,
       {{"vlrTotalRep", 13, true},
        {"CRRecRepAD", 17, false},
        {"vlrCRRecRepAD", 21, true},
        {"vlrCRRecRepADSusp", 16, true}},
       14,
       "cnpjAssocDesp",
       nullptr,
       true},
      {"RComl",
       "Totalizadores das contribuições sobre a comercialização de produção Rural (R-2050):",
       "| Código da Receita | Valor da contribuição | Valor da Suspensão |",
       66,
       {{"CRComl", 17, false}, {"vlrCRComl", 21, true}, {"vlrCRComlSusp", 18, true}},
       0,
       nullptr,
       nullptr,
       true},
      {"RAquis",
       "Totalizadores das contribuições sobre a aquisição de produção Rural (R-2055):",
       "| Código da Receita | Valor da contribuição | Valor da Suspensão |",
       66,
       {{"CRAquis", 17, false}, {"vlrCRAquis", 21, true}, {"vlrCRAquisSusp", 18, true}},
       0,
       nullptr,
       nullptr,
       false},
      {"RCPRB",
       "Totalizadores da CPRB (R-2060):",
       "| Código da Receita | Valor da Contribuição | Valor da Suspensão |",
       66,
       {{"CRCPRB", 17, false}, {"vlrCRCPRB", 21, true}, {"vlrCRCPRBSusp", 18, true}},
       0,
       nullptr,
       nullptr,
       true},
      {"RRecEspetDesp",
       "Totalizadores das contribuições sobre a receita de espetáculos desportivos (R-3010):",
       "| Código da Receita | Valor Receita | Valor da contribuição | Valor da Suspensão |",
       82,
       {{"CRRecEspetDesp", 17, false},
        {"vlrReceitaTotal", 14, true},
        {"vlrCRRecEspetDesp", 21, true},
        {"vlrCRRecEspetDespSusp", 19, true}},
       0,
       nullptr,
       nullptr,
       true},
  };
  return tabelas;
}

}  // namespace

// Lists the bases and taxes withheld for the queried event of the R-4000 series. The type comes
// from the first tpEv in the answer, and any other type adds nothing.
void TRetornoReinfRest::secaoInfoTotal(std::vector<std::string>& linhas) {
  const auto raiz = Retorno->root();
  if (!raiz.findFirst("infoTotal")) return;
  const std::string tpEv = valorAbaixo(raiz, "tpEv");
  if (tpEv != "4010" && tpEv != "4020" && tpEv != "4040" && tpEv != "4080") return;
  const std::string procurado = DSLog->GV("IDEvento").texto();
  percorrerIrmaos(raiz, "evento", [&](const plat::xml::Node& evento) {
    // Skips events of other ids and events refused with code 1, the value lerRetornoProcessamento
    // takes as an error in the data.
    if (valorAbaixo(evento, "cdRetorno") == "1" || evento.attribute("Id").value_or("") != procurado) return true;
    const auto infoTotal = evento.findFirst("infoTotal");
    // The two groups differ only in this part of their element names: "Dec" leads to totApurDec,
    // CRDec and vlrCRDecInf, "Men" to totApurMen, CRMen and vlrCRMenInf.
    for (const std::string k : {"Dec", "Men"}) {
      const std::string beneficiario = formatarInscricao(valorAbaixo(infoTotal, "nrInscBenef"));
      bool primeira = true;
      percorrerIrmaos(infoTotal, "totApur" + k, [&](const plat::xml::Node& total) {
        // The heading is tied to the first row of each group, so a group without rows prints none.
        // Without a beneficiary number the rows are written with no heading.
        if (primeira && !beneficiario.empty()) {
          linhas.push_back("");
          linhas.push_back(std::string(31, ' ') + "Bases e tributos retenções na fonte - Registro: R-" + tpEv);
          linhas.push_back(linhaTracejada(116));
          linhas.push_back("Beneficiário do Pagamento: " + beneficiario);
          linhas.push_back(linhaTracejada(116));
          linhas.push_back(kCabecalhoR4000);
          linhas.push_back(linhaTracejada(116));
        }
        primeira = false;
        // Kept in named strings because the cells hold only their pointers; they must live until
        // linhaDeCelulas has returned.
        const std::string crk = "CR" + k, base = "vlrBaseCR" + k, susp = "vlrBaseCR" + k + "Susp",
                          inf = "vlrCR" + k + "Inf";
        linhas.push_back(linhaDeCelulas(total, {{crk.c_str(), 14, false},
                                                {base.c_str(), 14, true},
                                                {susp.c_str(), 30, true},
                                                {"natRend", 22, false},
                                                {inf.c_str(), 20, true}}));
        return true;
      });
    }
    linhas.push_back(linhaTracejada(116));
    return false;
  });
}

// Adds the consolidated withholdings, in one table for both groups. Indicators "2" and "3" give a
// single sentence instead, and any other value, even a missing one, leads to the table.
void TRetornoReinfRest::secaoInfoCR_CNR(std::vector<std::string>& linhas) {
  const auto info = Retorno->root().findFirst("infoCR_CNR");
  if (!info) return;
  linhas.push_back("");
  const std::string indicador = valorAbaixo(info, "indExistInfo");
  if (indicador == "2") {
    linhas.push_back("Há movimento, porém não há informações de bases ou de tributos.");
    return;
  }
  if (indicador == "3") {
    linhas.push_back("Não há movimento na competência.");
    return;
  }
  linhas.push_back(std::string(21, ' ') + "Consolidação das retenções na fonte");
  linhas.push_back(linhaTracejada(77));
  linhas.push_back("| Código Receita | Valor          | Valor DCTF     | Código Nat. Rendimento |");
  linhas.push_back(linhaTracejada(77));
  for (const std::string k : {"Dec", "Men"}) {
    const std::string crk = "CR" + k, inf = "vlrCR" + k + "Inf", dctf = "vlrCR" + k + "DCTF";
    percorrerIrmaos(info, "totApur" + k, [&](const plat::xml::Node& total) {
      linhas.push_back(linhaDeCelulas(
          total,
          {{crk.c_str(), 14, false}, {inf.c_str(), 14, true}, {dctf.c_str(), 14, true}, {"natRend", 22, false}}));
      return true;
    });
  }
  linhas.push_back(linhaTracejada(77));
}

void TRetornoReinfRest::secaoInfoTotalContrib(std::vector<std::string>& linhas) {
  const auto raiz = Retorno->root();
  // Only event 11, the closing R-2099, gets these tables, even when another answer carries the
  // element.
  if (DSLog->GV("Evento").inteiro() != 11 || !raiz.findFirst("infoTotalContrib")) return;
  const auto evento = raiz.findFirst("evento");
  if (valorAbaixo(evento, "cdRetorno") == "1") return;
  const auto contrib = evento ? evento.findFirst("infoTotalContrib") : plat::xml::Node();
  if (!contrib) return;
  for (const auto& t : tabelasContrib()) {
    // A table whose element is absent is left out whole, so no empty heading appears.
    if (!contrib.findFirst(t.elemento)) continue;
    linhas.push_back(t.titulo);
    linhas.push_back(linhaTracejada(t.separador));
    linhas.push_back(t.cabecalho);
    if (t.separadorAposCabecalho) linhas.push_back(linhaTracejada(t.separador));
    percorrerIrmaos(contrib, t.elemento, [&](const plat::xml::Node& no) {
      std::string linha;
      if (t.inscricao != nullptr) {
        std::string inscricao = valorAbaixo(no, t.inscricao);
        // The two texts are joined, which yields the one that is present: a provider known only by
        // its cno gives an empty first part followed by the cno.
        if (t.inscricaoAlternativa != nullptr) inscricao += valorAbaixo(no, t.inscricaoAlternativa);
        linha = formatarCelula(true, t.larguraInscricao, formatarInscricao(inscricao), false);
      }
      // The inscription cell, when there is one, has already opened the row, so the cells after it
      // must not add another bar on the left.
      linhas.push_back(linha + linhaDeCelulas(no, t.celulas, t.inscricao == nullptr));
      return true;
    });
    linhas.push_back(linhaTracejada(t.separador));
    linhas.push_back("");
  }
}

void TRetornoReinfRest::gravarRelatorioTotalizadores() {
  // The sections read DSLog and Retorno without testing them and rely on this check.
  if (DSLog == nullptr || !Retorno) return;
  std::vector<std::string> linhas{"Retorno dos servidores da Reinf:"};
  std::vector<unsigned char> registro(DSLog->BufferRegistro().begin(), DSLog->BufferRegistro().end());
  const std::string arquivo = getArquivoRetornoReinf(VistaLOGREINF(registro));
  // Captures the lines by reference, so it writes whatever the sections have gathered by the time
  // it is called. Each line is converted to Windows-1252 and ended by CR LF.
  const auto salvar = [&] {
    std::string bytes;
    for (const auto& l : linhas) bytes += plat::cp1252::fromUtf8(l) + "\r\n";
    plat::writeFileAtomic(apoio_ws::local(arquivo), bytes);
  };
  try {
    secaoInfoTotal(linhas);
    secaoInfoCR_CNR(linhas);
    secaoInfoTotalContrib(linhas);
  } catch (...) {
    // If a section fails, the lines gathered so far are still saved before the error goes on to
    // the caller.
    salvar();
    throw;
  }
  salvar();
}
