/*
 * Runs the send cycle shared by the batch services. enviar holds events back until the batch must
 * go, then closes it, sends it through fConexao and lets FRetornoWS read the answer;
 * consultarRetornoProcessamento then polls with growing pauses until a result or a time limit.
 * Derived classes supply the connection, the parser and the hooks that build the request, and must
 * set both objects before a send or a query.
 */
#include "webservice/core/TLoteWS.h"

#include <chrono>
#include <system_error>

#include "platform/base/Clock.h"
#include "platform/base/DateTime.h"
#include "server/tasks/government/TAssinadorXML.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/TConexaoWS.h"
#include "webservice/core/TRetornoWS.h"
#include "webservice/core/TTarefaEnvioController.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

// Both limits are in seconds of counted waiting; the time spent in the requests is not included.
constexpr int kLimiteEspera = 3600;
constexpr int kLimiteEsperaReduzido = 300;
constexpr int kUmaHora = 3600;

using apoio_ws::avisar;
using apoio_ws::erro;
using apoio_ws::local;
using apoio_ws::pastaDe;

// The error_code form does not raise: a path that cannot be examined counts as absent.
bool existe(const std::string& arquivo) {
  std::error_code ec;
  return fs::exists(local(arquivo), ec);
}

void apagar(const std::string& arquivo) {
  std::error_code ec;
  fs::remove(local(arquivo), ec);
}

// Cuts four characters without looking at them, so the name must end in ".xml": "lote_1.xml" gives
// "lote_1", and retornoDe then "lote_1.retorno.xml".
std::string semExtensaoXml(const std::string& arquivo) { return arquivo.substr(0, arquivo.size() - 4); }

std::string retornoDe(const std::string& arquivo) { return semExtensaoXml(arquivo) + ".retorno.xml"; }

}  // namespace

TLoteWS::TLoteWS(plat::Clock& relogio, fs::path pastaPrograma)
    // The signer reads the store of the same conf.ini as the connection.
    : Assinador(std::make_unique<TAssinadorXML>(plat::CertStore::ofProgram(pastaPrograma))),
      fRelogio(relogio),
      fPastaPrograma(std::move(pastaPrograma)) {}

TLoteWS::~TLoteWS() = default;

void TLoteWS::fecharLote() {}
// With this default every non-empty batch is full, so enviar sends at each call unless a derived
// class overrides it.
bool TLoteWS::loteCheio() { return true; }
bool TLoteWS::encerrarEspera(TipoRetornoWS) { return false; }
void TLoteWS::carregarInscricaoFederal() {}
void TLoteWS::carregarInscricaoTransmissor() {}
std::string TLoteWS::gerarConsultaDeLote(const std::string&) { return {}; }
void TLoteWS::iniciar(int, const std::string&) {}
int TLoteWS::retornarGrupoDoEvento(int) { return 1; }
bool TLoteWS::inserirArquivo(const std::string&, int) { return false; }
bool TLoteWS::inserirXML(const std::string&, int, bool) { return false; }

void TLoteWS::setTarefa(TTarefaEnvioController* Tarefa) {
  fTarefa = Tarefa;
  Assinador->setTarefa(Tarefa);
  // The parser is set by the derived class and may still be missing here, unlike the signer, which
  // the constructor creates.
  if (FRetornoWS) FRetornoWS->setTarefa(Tarefa);
}

void TLoteWS::setDSLog(QWDataSource* DS) { DSLog = DS; }

std::string TLoteWS::getErros() const { return FRetornoWS->getErros(); }
std::string TLoteWS::getNumeroProtocolo() const { return FRetornoWS->getNumeroProtocolo(); }

void TLoteWS::setAmbienteDeTeste(bool Testes) {
  AmbienteDeTestes = Testes;
  if (fConexao) fConexao->setAmbienteDeTeste(Testes);
}

void TLoteWS::setInscricoes() {
  carregarInscricaoFederal();
  carregarInscricaoTransmissor();
}

void TLoteWS::clearEventosNoLote() { FRetornoWS->clearEventosNoLote(); }

void TLoteWS::bombear() {
  if (fTarefa != nullptr) fTarefa->pump();
}

std::string TLoteWS::montarNomeArquivo(const std::string& prefixo) {
  const plat::TDateTime agora = fRelogio.now();
  std::string carimbo;
  for (char c : plat::dateToStr(agora) + " " + plat::timeToStr(agora)) {
    // Slashes and colons cannot stand in a Windows file name: 14:07:09 becomes 140709.
    if (c == '/' || c == ':') continue;
    carimbo += c == ' ' ? '_' : c;
  }
  const std::string base = DiretorioDoArquivo + prefixo + carimbo;
  std::string nome = base + ".xml";
  // Two requests within the same second share a stamp, so the name gets _2, _3 and so on. The
  // answer's name is tested too, or an earlier answer could be overwritten.
  for (int n = 2; existe(nome) || existe(retornoDe(nome)); ++n) nome = base + "_" + std::to_string(n) + ".xml";
  return nome;
}

TipoRetornoWS TLoteWS::enviar(int CodigoEvento, bool EnviarAgora) {
  if (ArquivosNoLote == 0) {
    iniciar(retornarGrupoDoEvento(CodigoEvento), "");
    CodigoEventoAtual = -1;
    return trwsNaoEnviado;
  }
  // Three events of code 4 in a batch of at most 5 stay for another code 4, but go when the code
  // changes, the batch is full or EnviarAgora is set.
  if (CodigoEvento == CodigoEventoAtual && !loteCheio() && !EnviarAgora) return trwsNaoEnviado;

  fecharLote();
  avisar("Enviando lote para os servidores do " + NomeWS + ".");
  // Every line ended by its line break, as the list's text has it.
  std::string XML;
  for (const auto& linha : LoteCompleto) XML += linha + "\r\n";
  const std::string resposta = fConexao->enviarXML(true, XML, montarNomeArquivo("lote"));
  // Reset only after the request returns: if enviarXML raises, the batch keeps its events.
  CodigoEventoAtual = -1;
  ArquivosNoLote = 0;
  LoteCompleto.clear();
  return FRetornoWS->getResultadoEnvio(resposta, XML);
}

TipoRetornoWS TLoteWS::consultarRetornoProcessamento(const std::string& ArquivoXML, const std::string& NumeroProtocolo,
                                                     bool ExclusaoDaBase) {
  DiretorioDoArquivo = pastaDe(ArquivoXML) + "\\";
  const std::string consulta = gerarConsultaDeLote(NumeroProtocolo);
  int contados = 0;
  int pausa = 5000;
  int periodoLog = 5;
  bool primeiraVez = true;
  for (;;) {
    std::error_code ec;
    // Tested in every round, so creating or removing the file changes the limit of a wait already
    // running.
    const int limite =
        fs::exists(fPastaPrograma / "ArquivoTesteTempoReduzido.txt", ec) ? kLimiteEsperaReduzido : kLimiteEspera;

    const std::string arquivo = montarNomeArquivo("recibo");
    TipoRetornoWS resultado = FRetornoWS->getResultadoProcessamento(fConexao->enviarXML(false, consulta, arquivo));
    if (encerrarEspera(resultado) || resultado != trwsAguardando) {
      // These four concern the batch as a whole and are returned as they are; otherwise the
      // parser's result for the event counts, except in an exclusion from the base.
      switch (resultado) {
        case trwsErroDeEnvio:
        case trwsErroNosDados:
        case trwsRepetir:
        case trwsReenviar: return resultado;
        default: return ExclusaoDaBase ? resultado : FRetornoWS->getResultadoDoEvento();
      }
    }
    // Keeps the first waiting answer and the final one; those in between are deleted.
    if (!primeiraVez) {
      apagar(arquivo);
      apagar(retornoDe(arquivo));
    }
    primeiraVez = false;

    const int estimativa = FRetornoWS->getSegundosParaConclusao();
    if (estimativa <= 1) {
      fRelogio.sleep(milliseconds(pausa));
      contados += pausa / 1000;
      // Seven pauses of 5 seconds make 35, so from the eighth on each lasts 30 seconds and is
      // logged.
      if (contados > 30) {
        pausa = 30000;
        periodoLog = 1;
      }
      if (contados % periodoLog == 0) avisar("Aguardando os servidores do " + NomeWS + " processarem o lote.");
      if (contados > 5) fConexao->desconectar();
    } else {
      contados += estimativa;
      if (estimativa > kUmaHora) {
        avisar("Os servidores do " + NomeWS + " solicitaram mais de uma hora para processar o lote.");
        return trwsErroDeEnvio;
      }
      avisar("Os servidores do " + NomeWS + " solicitaram  " + std::to_string(estimativa) +
             " segundos para processar o lote.");
      // Waits in steps of 10 seconds so the task is pumped meanwhile. An estimate of 25 sleeps
      // three times, 30 seconds, but adds 25 to the count.
      for (int esperado = 0; esperado < estimativa; esperado += 10) {
        avisar("Aguardando " + std::to_string(estimativa - esperado) + " segundos.");
        fRelogio.sleep(milliseconds(10000));
        bombear();
      }
    }
    // With fixed pauses only, the count runs 35, 65, 95 and so on, passing 3600 at 3605 and 300 at
    // 305.
    if (contados > limite) {
      erro("Os servidores do " + NomeWS + " não processaram o lote, mesmo depois do tempo de espera.", "Lote WS");
      return trwsRepetir;
    }
    bombear();
  }
}

std::string retornarRaizInscricao(const std::string& Inscricao) {
  if (Inscricao.size() == 11) return Inscricao;
  // A text shorter than eight characters, even an empty one, comes back whole.
  return Inscricao.substr(0, 8);
}
