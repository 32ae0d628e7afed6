#include "webservice/core/TRetornoReinfRest.h"

#include <array>
#include <charconv>
#include <cmath>

#include "platform/base/Clock.h"
#include "platform/base/Cp1252.h"
#include "platform/base/DateTime.h"
#include "platform/base/Program.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/base/Utf8.h"
#include "platform/ini/TextLines.h"
#include "platform/xml/Xml.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/government/TDMReinf.h"
#include "webservice/common/EventosESocialReinf.h"
#include "webservice/common/PastasEsocialReinf.h"
#include "webservice/common/RegistrosLog.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/TRetornoEvento.h"

namespace {

constexpr const char* kTitulo = "Retorno Reinf";
constexpr std::size_t kLarguraProtocolo = 49;
constexpr std::size_t kLarguraIDUnico = 50;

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

void depurar(const std::string& texto) {
  if (DMMensagens != nullptr) {
    DMMensagens->inserirLogDebug(texto);
    return;
  }
  plat::ui::log(plat::ui::LogLevel::Debug, texto);
}

bool ehFalhaDoTransporte(const std::string& XML) {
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
    if ((static_cast<unsigned char>(texto[i]) & 0xC0) != 0x80 && contados++ == caracteres) return texto.substr(0, i);
  }
  return texto;
}

std::string semHifens(std::string texto) {
  std::erase(texto, '-');
  return texto;
}

plat::xml::Document lerDocumento(const std::string& XML) {
  // A failed request comes back as the transport's fault text: two elements
  // without a root, read under a root of their own. Its contents answer
  // nothing the parser looks up.
  if (ehFalhaDoTransporte(XML)) {
    try {
      return plat::xml::Document::parse("<falha>" + XML + "</falha>");
    } catch (const std::exception&) {
      return plat::xml::Document::parse("<falha/>");
    }
  }
  return plat::xml::Document::parse(XML);
}

long long emMilissegundos(plat::TDateTime t) { return std::llround(t * 86400000.0); }

}  // namespace

TRetornoReinfRest::TRetornoReinfRest(plat::Clock& relogio)
    : TRetornoWS(relogio), DMReinf(std::make_unique<TDMReinf>()),
      fDSLogAuxiliar(std::make_unique<QWDataSource>("DSLogAuxiliar")) {
  buscaLogCopia.bytes.assign(LOGREINF::tamanho, 0);
  fDSLogAuxiliar->SetTabela(&DMReinf->TBLogReinf);
  fDSLogAuxiliar->SetDiretorioTipo(tdsSecundario);
  fDSLogAuxiliar->SetControles(true);
  fDSLogAuxiliar->SetValidarCampos(false);
  DSLogAuxiliar = fDSLogAuxiliar.get();
}

TRetornoReinfRest::~TRetornoReinfRest() {
  if (fDSLogAuxiliar) fDSLogAuxiliar->Close();
}

void TRetornoReinfRest::setDSLog(QWDataSource* DS) { TRetornoWS::setDSLog(DS); }

std::string TRetornoReinfRest::retornarComplementoDoErro(int Evento) {
  if (Evento < 1 || Evento > static_cast<int>(kComplementos.size()))
    return "\nFaltando retornarComplementoDoErro() para Evento = " + std::to_string(Evento);
  return kComplementos[static_cast<std::size_t>(Evento - 1)];
}

std::string TRetornoReinfRest::retornarNomeDoEvento(int Evento) { return getCodigoEventoReinf(Evento); }

int TRetornoReinfRest::retornarCodigoDoEvento() { return DSLog != nullptr ? DSLog->GV("Evento").inteiro() : 0; }

std::string TRetornoReinfRest::retornarArquivoProtocolos() {
  std::vector<unsigned char> registro(DSLog->BufferRegistro().begin(), DSLog->BufferRegistro().end());
  return apoio_ws::pastaDe(getArquivoRetornoReinf(VistaLOGREINF(registro))) + "\\protocolos.txt";
}

void TRetornoReinfRest::carregarRetorno(const std::string& XML) {
  Retorno = std::make_unique<plat::xml::Document>(lerDocumento(XML));
}

TipoRetornoWS TRetornoReinfRest::getResultadoEnvio(const std::string& XML, const std::string& XmlLote) {
  SegundosParaConclusao = 1;
  EventoAtual->limpar();
  StatusDoEnvio = trwsNaoEnviado;
  carregarRetorno(XML);
  const auto raiz = Retorno->root();
  const int codigo = numeroOu(valorAbaixo(raiz, "cdResposta"), 0);
  StatusDoEnvio = codigo == 1 ? trwsEnviado : static_cast<TipoRetornoWS>(codigo);
  if (StatusDoEnvio == trwsAguardando) return StatusDoEnvio;
  if (StatusDoEnvio != trwsSucesso && StatusDoEnvio != trwsEnviado) {
    marcarErroEnvio(true);
    return StatusDoEnvio;
  }
  const auto lote = lerDocumento(XmlLote);
  percorrerIrmaos(lote.root(), "evento", [&](const plat::xml::Node& evento) {
    const std::string id = evento.attribute("Id").value_or("");
    EventoAtual->setID(id);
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
  if (numeroOu(valorAbaixo(Retorno->root(), "cdResposta"), 0) == 1) {
    EventoAtual->setProtocolo(DSLog != nullptr ? DSLog->GV("Protocolo").texto() : std::string());
    return trwsAguardando;
  }
  lerRetornoProcessamento();
  atualizarRetorno("", false);
  return StatusDoProcessamento;
}

void TRetornoReinfRest::lerRetornoProcessamento() {
  const std::string procurado = DSLog != nullptr ? DSLog->GV("IDEvento").texto() : std::string();
  percorrerIrmaos(Retorno->root(), "evento", [&](const plat::xml::Node& evento) {
    if (evento.attribute("Id").value_or("") != procurado) return true;
    EventoAtual->setID(procurado);
    const auto ideStatus = evento.findFirst("ideStatus");
    const int codigoRetorno = numeroOu(valorAbaixo(ideStatus, "cdRetorno"), -1);
    StatusDoEnvio = codigoRetorno == 0   ? trwsSucesso
                    : codigoRetorno == 1 ? trwsErroNosDados
                                         : static_cast<TipoRetornoWS>(codigoRetorno);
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
  gravarRelatorioTotalizadores();
}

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
    if (!protocolo.empty()) {
      DSLog->SV("Protocolo", protocolo);
      if (DSLog->GV("Protocolo").texto() == "Enviando") DSLog->SV("Protocolo", std::string());
    }
    if (!recibo.empty()) DSLog->SV("Recibo", recibo);
    const std::string mensagem = "Evento " + retornarNomeDoEvento(DSLog->GV("Evento").inteiro()) +
                                 (EnviandoLote ? " enviado " : " processado ") + "com sucesso.";
    copiarBuscaLog();
    registrarRastreioRetorno("atualizarRetorno: apos copiarBuscaLog (antes salvarRetornoDoEnvio)");
    DSLog->SV("CodigoEventoAnterior", 0);
    const TipoRetornoWS status = DSLog->GV("Status").texto() == "7" ? trwsSucesso : trwsEnviado;
    registrarRastreioRetorno("atualizarRetorno: antes salvarRetornoDoEnvio (mensagem sucesso no log UI em seguida)");
    salvarRetornoDoEnvio(mensagem, status, true);
    registrarRastreioRetorno("atualizarRetorno: apos salvarRetornoDoEnvio (apos inserirLogAviso se InserirLog)");
    StatusDoProcessamento = status;
    registrarRastreioRetorno("atualizarRetorno: antes BuscaKeyBD pos-sucesso (IndiceBusca/ChaveBusca)");
    if (!DSLog->BuscaKeyBD(indice, chave, true, false)) {
      registrarRastreioRetorno("atualizarRetorno: FALHA BuscaKeyBD pos-sucesso (aborta painel/marcacao)");
      apoio_ws::erro("Erro em BuscaKeyBD pos-sucesso na Reinf (reposicionar registro). Chave: " + chave + ".",
                     kTitulo);
    } else {
      registrarRastreioRetorno("atualizarRetorno: apos BuscaKeyBD pos-sucesso");
      registrarRastreioRetorno("atualizarRetorno: antes atualizarPainel(true)");
      const int r = atualizarPainel();
      registrarRastreioRetorno("atualizarRetorno: apos atualizarPainel r=" + std::to_string(r));
      if (r == 1) depurar("Atualizado painel e log.");
      registrarRastreioRetorno("atualizarRetorno: antes marcarEventoAnterior");
      marcarEventoAnterior();
      registrarRastreioRetorno("atualizarRetorno: apos marcarEventoAnterior");
    }
  } else {
    DSLog->SV("ProximoEnvio", 0.0);
    if (EnviandoLote) DSLog->SV("Protocolo", std::string());
    DSLog->SV("Recibo", std::string());
    copiarBuscaLog();
    salvarRetornoDoEnvio(EventoAtual->getTextoRetorno(), trwsErroNosDados, true);
    StatusDoProcessamento = trwsErroNosDados;
    atualizarPainel();
  }
  EventoAtual->limpar();
}

void TRetornoReinfRest::marcarErroEnvio(bool EnviandoLote) {
  if (DSLog == nullptr) return;
  for (const auto& chave : ListaEventosNoLote) {
    if (!DSLog->BuscaKeyBD("Codigo", chave, true, false)) {
      apoio_ws::erro("Erro posicionando Log de Envio.", kTitulo);
      return;
    }
    DSLog->Edit();
    DSLog->SV("ProximoEnvio", fRelogio.now() + 1.0 / 96.0);
    const std::string texto = (EnviandoLote ? RetornoEnvio : RetornoProcessamento)->getTextoRetorno();
    salvarRetornoDoEnvio("Retorno do servidor da Reinf:\r\n" + texto, trwsErroDeEnvio, true);
  }
}

void TRetornoReinfRest::copiarBuscaLog() {
  const auto& registro = DSLog->BufferRegistro();
  buscaLogCopia.bytes.assign(registro.begin(), registro.end());
  buscaLogCopia.bytes.resize(LOGREINF::tamanho, 0);
  buscaLogCopia.Sequencial = DSLog->GV("Sequencial").inteiro();
  buscaLogCopia.CodigoEventoAnterior = DSLog->GV("CodigoEventoAnterior").inteiro();
  buscaLogCopia.Operacao = DSLog->GV("Operacao").inteiro();
  buscaLogCopia.PeriodoApuracao = DSLog->GV("PeriodoApuracao").inteiro();
}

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
  if (!(copia.Operacao == 2 || evento == 10 || copia.Sequencial != 0)) {
    registrarRastreioRetorno("marcarEventoAnterior: saida (condicao operacao/sequencial)");
    return;
  }
  const bool exclusao = copia.Operacao == 2 || evento == 10 || evento == 20;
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
      DSLogAuxiliar->SV("Status", std::to_string(status));
      DSLogAuxiliar->SV("StatusIDX", status);
      DSLogAuxiliar->SV("IDUnicoOrigem", cortar(vista.ler(LOGREINF::IDUnicoOrigem) + "@" +
                                                    std::to_string(vista.ler(LOGREINF::Codigo)),
                                                kLarguraIDUnico));
      DSLogAuxiliar->SV("Protocolo", std::string());
      DSLogAuxiliar->Post();
      registrarRastreioRetorno("marcarEventoAnterior: apos Post do evento anterior");
    }
  } catch (...) {
    DSLogAuxiliar->Close();
    registrarRastreioRetorno("marcarEventoAnterior: apos Close DSLogAuxiliar");
    throw;
  }
  DSLogAuxiliar->Close();
  registrarRastreioRetorno("marcarEventoAnterior: apos Close DSLogAuxiliar");
}

void TRetornoReinfRest::registrarRastreioRetorno(const std::string& texto) {
  const VistaLOGREINF vista(buscaLogCopia.bytes);
  const plat::TDateTime agora = fRelogio.now();
  depurar("[REINF_RET_CHK] " + plat::dateToStr(agora) + " " + plat::timeToStr(agora) + " " + texto +
          " | emp=" + std::to_string(VARIAVEISGLOBAIS::CodigoEmpresa) +
          " | evt=" + std::to_string(vista.ler(LOGREINF::Evento)) +
          " | cod=" + std::to_string(vista.ler(LOGREINF::Codigo)) +
          " | idEv=" + vista.ler(LOGREINF::IDEvento) +
          " | prot=" + plat::trim(vista.ler(LOGREINF::Protocolo)) +
          " | codEvAnt=" + std::to_string(buscaLogCopia.CodigoEventoAnterior));
}

TipoRetornoWS TRetornoReinfRest::salvarRetornoDoEnvio(std::string Resposta, TipoRetornoWS Retorno, bool InserirLog) {
  if (DSLog == nullptr) return Retorno;
  bool repetir = deveRepetir(Resposta, Retorno);
  const int evento = retornarCodigoDoEvento();
  int status = 4;
  bool comoErro = false;
  if (Retorno == trwsErroNosDados) {
    Resposta = "Erro no envio do Evento " + retornarNomeDoEvento(evento) + "\r\n" + Resposta +
               retornarComplementoDoErro(evento);
    status = 2;
    comoErro = true;
  }
  if (Retorno == trwsErroDeEnvio) {
    Resposta = "Erro no processamento do Evento " + retornarNomeDoEvento(evento) + "\r\n" + Resposta +
               "\r\nOs servidores do " + retornarNomeDoServico() + " não estão respondendo adequadamente.";
    repetir = true;
  }
  if (repetir) {
    comoErro = false;
    const plat::TDateTime agora = fRelogio.now();
    // Compared in whole milliseconds, so exactly three hours still waits.
    if (emMilissegundos(EventoAtual->getDataHoraRecepcao() + 0.125) < emMilissegundos(agora)) {
      Retorno = trwsReenviar;
      Resposta += "\r\nO sistema irá limpar o protocolo e enviar o evento novamente.";
      const auto arquivo = apoio_ws::local(retornarArquivoProtocolos());
      std::string bytes = plat::readFileBytes(arquivo).value_or(std::string());
      if (!bytes.empty() && !bytes.ends_with("\r\n")) bytes += "\r\n";
      bytes += plat::cp1252::fromUtf8(plat::dateToStr(agora) + " " + plat::timeToStr(agora) + " - Registro: " +
                                      DSLog->GV("Codigo").texto() + " - Protocolo: " +
                                      DSLog->GV("Protocolo").texto()) +
               "\r\n";
      plat::writeFileAtomic(arquivo, bytes);
      repetir = false;
      status = 0;
    }
  }
  if (repetir) {
    InserirLog = true;
    Retorno = trwsRepetir;
    Resposta += "\r\n>>>>>> VORN irá aguardar 15 minutos e tentar novamente. <<<<<<";
    status = 4;
  } else if (Retorno != trwsSucesso && Retorno != trwsEnviado) {
    // The protocol stays: the service still knows the batch by it.
    DSLog->SV("Recibo", std::string());
  }
  if (Retorno == trwsSucesso || Retorno == trwsEnviado) {
    status = Retorno == trwsSucesso ? 3 : 7;
    comoErro = false;
  }
  if (status == 4) DSLog->SV("ProximoEnvio", fRelogio.now() + 1.0 / 96.0);
  marcarHoraEnvio();
  DSLog->SV("Resposta", Resposta);
  DSLog->SV("Status", std::to_string(status));
  DSLog->SV("StatusIDX", status);
  DSLog->Post();
  if (InserirLog) {
    if (comoErro) apoio_ws::erro(Resposta, "Lote WS");
    else apoio_ws::avisar(Resposta);
  }
  return Retorno;
}

int TRetornoReinfRest::atualizarPainel() { return 0; }

void TRetornoReinfRest::gravarRelatorioTotalizadores() {}
