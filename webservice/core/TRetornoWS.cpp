/*
 * Turns the outcome of a government answer into what is stored in the event's log record, and
 * supplies the tag handling that the parsers built on it share. A parser calls iniciarTag and
 * terminarTag while scanning, and between them they keep the current element and the occurrences
 * flag. With a result in hand, it calls salvarRetornoDoEnvio, which picks between retry, giving
 * up, error and success, asks the virtual methods for the parts that vary by service, then posts
 * the record. The log source must be set first, because without one the result comes back
 * unchanged and nothing is written.
 */
#include "webservice/core/TRetornoWS.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/base/Clock.h"
#include "platform/base/Cp1252.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/TRetornoEvento.h"

namespace {

// Each position is the numeric value of the same entry in TTagsGuardar, so a new name goes at the
// same place in both lists.
const char* const kNomes[] = {
    "AAA_TagInvalida",
    "cdResposta",
    "cdRetorno",
    "cdStatus",
    "codigo",
    "codResp",
    "dadosRecepcaoLote",
    "descResposta",
    "descRetorno",
    "descricao",
    "dhRecepcao",
    "dscResp",
    "evento",
    "evtBasesFGTS",
    "evtBasesTrab",
    "evtCS",
    "evtIrrf",
    "evtIrrfBenef",
    "evtFGTS",
    "evtTotal",
    "evtTotalContrib",
    "faultcode",
    "faultstring",
    "ideContribuinte",
    "idEv",
    "infoRecEv",
    "infoTotalContrib",
    "localErroAviso",
    "localizacao",
    "Message",
    "nrProtEntr",
    "nrRecArqBase",
    "nrRecibo",
    "ocorrencias",
    "processamento",
    "protocoloEnvio",
    "protocoloEnvioLote",
    "regOcorrs",
    "retornoEvento",
    "retornoEventos",
    "retornoLoteEventosAssincrono",
    "tempoEstimadoConclusao",
};
// Only the number of names is checked here. Two swapped names would still compile and give each
// other's code.
static_assert(std::size(kNomes) == zzz_TagFinal);

// Changes ASCII letters only, so the bytes of accented UTF-8 characters pass through untouched.
std::string minusculas(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool iguais(const std::string& a, const std::string& b) { return minusculas(a) == minusculas(b); }

// A TDateTime counts days, so 0.125 becomes 10,800,000 ms. Rounding to whole milliseconds keeps
// floating-point noise out of comparisons.
long long emMilissegundos(plat::TDateTime t) { return std::llround(t * 86400000.0); }

// The protocols file: Windows-1252 lines ended by CR LF.
std::vector<std::string> lerLinhas(const std::filesystem::path& arquivo) {
  std::vector<std::string> linhas;
  std::ifstream entrada(arquivo, std::ios::binary);
  // A file that does not exist yet reads as an empty list, and the first protocol recorded then
  // creates it.
  if (!entrada) return linhas;
  const std::string bytes{std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
  std::string linha;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      // CR LF counts as one break; without this skip every line would be followed by an empty one.
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      linhas.push_back(plat::cp1252::toUtf8(linha));
      linha.clear();
    } else {
      linha += bytes[i];
    }
  }
  // Keeps a last line that has no line end.
  if (!linha.empty()) linhas.push_back(plat::cp1252::toUtf8(linha));
  return linhas;
}

// Replaces the whole file, so the caller must pass the old lines together with the new one.
void gravarLinhas(const std::filesystem::path& arquivo, const std::vector<std::string>& linhas) {
  std::string bytes;
  for (const auto& l : linhas) bytes += plat::cp1252::fromUtf8(l) + "\r\n";
  std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
  saida.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!saida) throw plat::Exception("Não foi possível gravar o arquivo " + arquivo.string() + ".");
}

}  // namespace

TRetornoWS::TRetornoWS(plat::Clock& relogio)
    : fRelogio(relogio),
      EventoAtual(std::make_unique<TRetornoEvento>(relogio)),
      RetornoEnvio(std::make_unique<TRetornoEvento>(relogio)),
      RetornoProcessamento(std::make_unique<TRetornoEvento>(relogio)) {}

// Defined here, where TRetornoEvento is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
TRetornoWS::~TRetornoWS() = default;

const std::vector<std::string>& TRetornoWS::nomesTagsGuardar() {
  static const std::vector<std::string> nomes(std::begin(kNomes), std::end(kNomes));
  return nomes;
}

std::optional<TTagsGuardar> TRetornoWS::codigoDaTag(const std::string& nome) {
  const std::string procurado = minusculas(nome);
  for (int i = 0; i < zzz_TagFinal; ++i) {
    if (minusculas(kNomes[i]) == procurado) return static_cast<TTagsGuardar>(i);
  }
  return std::nullopt;
}

void TRetornoWS::iniciarTag(const std::string& nome) {
  // Cleared first, so the text of an unlisted element, or of the restart tag, is not taken for the
  // previous element's.
  TagAtual = AAA_TagInvalida;
  if (!TagReinicio.empty() && iguais(nome, TagReinicio)) return;
  if (const auto codigo = codigoDaTag(nome)) {
    TagAtual = *codigo;
    if (*codigo == ocorrencias) DentroDeOcorrencias = true;
  }
}

void TRetornoWS::terminarTag(const std::string& nome) {
  // The parent's code is not restored: text that follows a closed child belongs to no element.
  TagAtual = AAA_TagInvalida;
  if (const auto codigo = codigoDaTag(nome)) {
    if (*codigo == ocorrencias) DentroDeOcorrencias = false;
    // Reached only for listed names, so a TagFinal outside kNomes never stops the scan.
    if (!TagFinal.empty() && iguais(nome, TagFinal)) XMLRetorno.stop();
  }
}

std::string TRetornoWS::retornarComplementoDoErro(int) { return {}; }
std::string TRetornoWS::retornarNomeDoEvento(int) { return {}; }
std::string TRetornoWS::retornarNomeDoServico() { return {}; }
std::string TRetornoWS::retornarArquivoProtocolos() { return {}; }
void TRetornoWS::marcarHoraEnvio() {}

void TRetornoWS::limparAoDesistir(TipoRetornoWS Retorno) {
  if (Retorno == trwsSucesso) return;
  DSLog->SV("Protocolo", std::string());
  DSLog->SV("Recibo", std::string());
}

// Zero means "not a success" and leaves the status the caller has already chosen.
int TRetornoWS::statusDeSucesso(TipoRetornoWS Retorno) const { return Retorno == trwsSucesso ? 3 : 0; }
int TRetornoWS::retornarCodigoDoEvento() { return 0; }
TipoRetornoWS TRetornoWS::getResultadoEnvio(const std::string&, const std::string&) { return trwsNaoEnviado; }
TipoRetornoWS TRetornoWS::getResultadoProcessamento(const std::string&) { return trwsNaoEnviado; }
void TRetornoWS::setTarefa(TTarefaController*) {}

void TRetornoWS::setDSLog(QWDataSource* DS) {
  DSLog = DS;
  // The second cursor follows only if it exists by now, so a subclass has to create it before this
  // call.
  if (DS != nullptr && DSLogAuxiliar != nullptr) {
    DSLogAuxiliar->SetDiretorioTipo(tdsExplicito);
    DSLogAuxiliar->SetPastaExplicita(DS->GetDiretorio());
  }
}

std::string TRetornoWS::getNumeroProtocolo() const { return RetornoEnvio->getProtocolo(); }

std::string TRetornoWS::getErros() const {
  if (StatusDoEnvio != trwsSucesso) return RetornoEnvio->getTextoRetorno();
  if (StatusDoProcessamento == trwsSucesso) return {};
  std::string erros = RetornoProcessamento->getTextoRetorno();
  const std::string doEnvio = RetornoEnvio->getTextoRetorno();
  if (!doEnvio.empty()) erros += "\r\n" + doEnvio;
  return erros;
}

bool TRetornoWS::deveRepetir(const std::string& Resposta, TipoRetornoWS Retorno) const {
  switch (Retorno) {
    case trwsNaoEnviado:
    case trwsRepetir:
    case trwsAguardando: return true;
    default: break;
  }
  // Checked for every remaining result, so even a trwsErroNosDados answer is retried when it holds
  // one of these phrases.
  for (const char* frase :
       {"tente novamente mais tarde", "Por favor tente novamente", "Favor tentar novamente mais tarde"}) {
    if (Resposta.find(frase) != std::string::npos) return true;
  }
  return false;
}

TipoRetornoWS TRetornoWS::salvarRetornoDoEnvio(std::string Resposta, TipoRetornoWS Retorno, bool InserirLog) {
  if (DSLog == nullptr) return Retorno;
  // Decided on the service's own text, before the lines added below become part of it.
  bool repetir = deveRepetir(Resposta, Retorno);
  const int evento = retornarCodigoDoEvento();
  // Status 4 is the starting value, so a result that no branch below handles also gets a next
  // attempt time.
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
    status = 4;
  }
  if (repetir) {
    comoErro = false;
    // The limit is 0.125 day, or three hours: an answer received at 09:00:00.000 still waits at
    // 12:00:00.000 and is given up at 12:00:00.001.
    const plat::TDateTime agora = fRelogio.now();
    // Compared in whole milliseconds, so exactly three hours still waits.
    if (emMilissegundos(EventoAtual->getDataHoraRecepcao() + 0.125) < emMilissegundos(agora)) {
      Retorno = trwsReenviar;
      Resposta += "\r\nO sistema irá limpar o protocolo e enviar o evento novamente.";
      const auto arquivo = apoio_ws::local(retornarArquivoProtocolos());
      ListaAuxiliar = lerLinhas(arquivo);
      // The protocol is saved to the file before limparAoDesistir can blank it in the record. If
      // writing the file throws, the record is not posted.
      ListaAuxiliar.push_back(plat::dateToStr(agora) + " " + plat::timeToStr(agora) + " - Registro: " +
                              DSLog->GV(campoChaveLog()).texto() + " - Protocolo: " + DSLog->GV("Protocolo").texto());
      gravarLinhas(arquivo, ListaAuxiliar);
      repetir = false;
      status = 0;
    }
  }
  if (repetir) {
    // A retry is reported even when the caller asked for no log line.
    InserirLog = true;
    Retorno = trwsRepetir;
    Resposta += "\r\n>>>>>> VORN irá aguardar 15 minutos e tentar novamente. <<<<<<";
    status = 4;
  } else {
    limparAoDesistir(Retorno);
  }
  // Uses the result as changed above, so an event now marked trwsRepetir or trwsReenviar is no
  // longer judged by the result passed in.
  if (const int final = statusDeSucesso(Retorno); final != 0) {
    status = final;
    comoErro = false;
  }
  // 1/96 of a day is 15 minutes (1440 / 96).
  if (status == 4) DSLog->SV("ProximoEnvio", fRelogio.now() + 1.0 / 96.0);
  DSLog->SV("Resposta", Resposta);
  DSLog->SV("Status", std::to_string(status));
  DSLog->SV("StatusIDX", status);
  DSLog->Post();

  if (InserirLog) {
    // Still true only for a data error that is neither retried nor given up nor turned into a
    // success status.
    if (comoErro)
      apoio_ws::erro(Resposta, "Lote WS");
    else
      apoio_ws::avisar(Resposta);
  }
  return Retorno;
}
