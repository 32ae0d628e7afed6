/*
 * Runs one eSocial send command from its folders down to single log records. Executar builds the
 * group path, executarGrupo hands the folders to the record engine's globals and walks the
 * environments, and executarAmbiente locks the company and runs one or two passes of
 * executarEnvio, chosen by inicializacaoEnvio. Each pass owns a log cursor and a batch that work
 * on the same current record through DSLog, so that pointer is valid only while a pass runs.
 * setInicializacao therefore has to be called before Executar, and prepararModulo before any use
 * of the tables.
 */
#include "webservice/core/TTarefaESocialController.h"

#include <system_error>

#include "platform/base/Exception.h"
#include "platform/base/Program.h"
#include "platform/files/FileNames.h"
#include "platform/paths/PathMapper.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/government/TDMESocial.h"
#include "server/webservice/PastasEsocialReinf.h"
#include "server/webservice/RegistrosLog.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/TLoteESocial.h"

namespace fs = std::filesystem;

namespace {

// The folder is joined to the group path as it stands, so it carries its own trailing backslash.
// Index 0 is the one that puts the batch in test mode.
struct Ambiente {
  const char* pasta;
  int indice;
};
// Restricted production is processed completely before production.
constexpr Ambiente kAmbientes[] = {{"ESOCIAL-PRE_FICTICIOS\\", 0}, {"ESOCIAL\\", 1}};

// The record engine's folders are local, with their trailing '/'.
std::string pastaMotor(const std::string& pastaWindows) {
  std::string local = plat::PathMapper::global().toLocal(pastaWindows).string();
  if (local.empty() || local.back() != '/') local += '/';
  return local;
}

// The error_code overload does not throw: a path that cannot be examined counts as absent.
bool existe(const std::string& arquivo) {
  std::error_code ec;
  return fs::exists(apoio_ws::local(arquivo), ec);
}

// Both fields must change together. The caller opens the edit before and posts after, because
// nothing is written here.
void gravarStatus(QWDataSource& ds, int status) {
  ds.SV("Status", status);
  ds.SV("StatusIDX", status);
}

}  // namespace

TTarefaESocialController::TTarefaESocialController() : fPastaPrograma(plat::programFolder()) {}

TTarefaESocialController::~TTarefaESocialController() = default;

// The value of envio steers executarAmbiente: 1 or 2 adds an initialisation pass after the free
// one, 3 adds a pass over everything, and other values leave the free pass alone.
void TTarefaESocialController::setInicializacao(int codReg, int envio, int eventosIniciais) {
  inicializacaoCodReg = codReg;
  inicializacaoEnvio = envio;
  inicializacaoEventosIniciais = eventosIniciais;
}

std::unique_ptr<TLoteESocial> TTarefaESocialController::criarLote() {
  return std::make_unique<TLoteESocial>(getRelogio(), fPastaPrograma);
}

std::string TTarefaESocialController::arquivoXmlAtual(QWDataSource& ds) {
  // The view gets a copy of the record bytes, which lives until the path has been computed.
  std::vector<unsigned char> registro(ds.BufferRegistro().begin(), ds.BufferRegistro().end());
  return getArquivoXmlEsocial(VistaESOCLOG(registro));
}

bool TTarefaESocialController::terminando() {
  // Once true, pump is not asked again, so a later false answer cannot restart a walk that has
  // begun to stop.
  if (!fTerminando && pump()) fTerminando = true;
  return fTerminando;
}

void TTarefaESocialController::Executar() {
  // The work group was checked as one plain folder name where it came in;
  // an invalid one is empty and the company folder is then not found.
  executarGrupo(getPastaSistemas() + "DPQW\\" + getBaseTarefa() + "\\");
}

void TTarefaESocialController::prepararModulo() {
  // DMESocial doubles as the "already made" mark. The auxiliary cursor points into its log table,
  // so it is made second and, being declared later in the class, destroyed first.
  if (DMESocial) return;
  DMESocial = std::make_unique<TDMESocial>();
  DSLogAuxiliar = std::make_unique<QWDataSource>("DSLogAuxiliar");
  DSLogAuxiliar->SetTabela(&DMESocial->TBeSocLog);
  DSLogAuxiliar->SetDiretorioTipo(tdsExplicito);
  DSLogAuxiliar->SetValidarCampos(false);
}

void TTarefaESocialController::executarGrupo(const std::string& pastaGrupo) {
  prepararModulo();
  fPastaGrupo = pastaGrupo;
  fPastaEmpresa = pastaGrupo + std::to_string(fCodigoEmpresa) + "\\";
  // These globals are shared state that outlives the call, so every run sets them before touching
  // a table.
  VARIAVEISGLOBAIS::DiretorioPrincipal = pastaMotor(fPastaGrupo);
  VARIAVEISGLOBAIS::DiretorioSecundario = pastaMotor(fPastaEmpresa);
  VARIAVEISGLOBAIS::CodigoEmpresa = fCodigoEmpresa;
  DMMensagens->setDiretorioAtual(fPastaEmpresa);

  std::error_code ec;
  if (!fs::is_directory(apoio_ws::local(fPastaEmpresa), ec)) {
    apoio_ws::erro("Não foi possível encontrar o diretório da empresa: '" + fPastaEmpresa + "'", getDescricao());
    return;
  }
  // Runs before the loop, so a clean-up request is handled even when no environment has its
  // INIESOC.QD.
  executarLimpezaOnline(fPastaGrupo + "ExcluirDoeSocial.txt");
  for (const Ambiente& ambiente : kAmbientes) {
    if (!existe(fPastaGrupo + ambiente.pasta + "INIESOC.QD")) continue;
    // Must precede executarAmbiente, which takes its tables and the INIESOC folder from DMESocial.
    DMESocial->setDiretorio(ambiente.pasta);
    executarAmbiente(ambiente.pasta, ambiente.indice);
  }
}

void TTarefaESocialController::executarAmbiente(const std::string&, int ambiente) {
  // A batch the service accepted must be recordable: with a log, panel or
  // start table the engine may not write, its events would stay Gerado and
  // go out again. Nothing is sent then.
  for (QWTable* tabela : {&DMESocial->TBeSocLog, &DMESocial->TBPaineleSocial, &DMESocial->TBInieSoc})
    tabela->exigirGravacao();

  std::string carimbo;
  // On failure the method returns before the guard below exists, so a lock held by someone else is
  // not released from here.
  if (!bloquearDiretorioControle(fPastaEmpresa, true, carimbo, getRelogio())) {
    apoio_ws::avisar("Diretório está sendo utilizado pelo DPQW.");
    return;
  }
  struct Liberar {
    plat::Clock& relogio;
    ~Liberar() { liberarDiretorioControle(true, relogio); }
  } liberar{getRelogio()};

  const bool todos = inicializacaoEnvio == 3;
  // The free pass comes first whatever inicializacaoEnvio says. With nothing to select it returns
  // trwsNaoEnviado, which falls to the default case and still lets the second pass run.
  const TipoRetornoWS r = executarEnvio(ambiente, teeLivres);
  switch (r) {
    case trwsErroDeEnvio:
    case trwsErroNosDados:
      // EnviandoS1000 is cleared at the start of each pass, so here it speaks of the free pass
      // only. With envio 3 the initialisation record is left as it was.
      if (EnviandoS1000 && !todos) atualizarInicializacao(inicializacaoCodReg, 2, 0, 0);
      return;
    case trwsRepetir:
    case trwsAguardando: return;
    default: break;
  }
  if (inicializacaoEnvio == 1 || inicializacaoEnvio == 2) {
    const TipoRetornoWS r2 = executarEnvio(ambiente, teeInicializacao);
    // Other results, such as trwsAguardando, leave the INIESOC record unchanged. An error puts
    // Envio back to 2 but keeps the initial-events code received with the command.
    if (r2 == trwsSucesso) {
      atualizarInicializacao(inicializacaoCodReg, 3, 4, 2);
    } else if (r2 == trwsErroDeEnvio || r2 == trwsErroNosDados) {
      atualizarInicializacao(inicializacaoCodReg, 2, 0, inicializacaoEventosIniciais);
    }
  } else if (inicializacaoEnvio == 3) {
    executarEnvio(ambiente, teeTodos);
  }
}

void TTarefaESocialController::atualizarInicializacao(int codReg, int envio, int status, int eventosIniciais) {
  QWDataSource ds("DSInicializacaoAux");
  ds.SetTabela(&DMESocial->TBInieSoc);
  ds.SetDiretorioTipo(tdsExplicito);
  ds.SetPastaExplicita(pastaMotor(DMESocial->getDiretorioIniEsoc()));
  ds.SetValidarCampos(false);
  // Declared before Open, so the cursor is closed on the missing-record return and on exceptions
  // too.
  struct Fechar {
    QWDataSource& ds;
    ~Fechar() { ds.Close(); }
  } fechar{ds};
  ds.Open(false);
  if (!ds.BuscaKeyBD("CodReg", std::to_string(codReg), true, true)) {
    // fBase, not the work group: the command channel never fills it.
    apoio_ws::erro("Erro buscando Inicialização: '" + getBase() + "'", getDescricao());
    return;
  }
  ds.Edit();
  ds.SV("Envio", envio);
  ds.SV("EnvioIDX", envio);
  ds.SV("Status", status);
  ds.SV("StatusIDX", status);
  ds.SV("EventosIniciais", eventosIniciais);
  ds.Post();
}

bool TTarefaESocialController::verificarValidacaoXSD() {
  // Any value other than 1 counts as not validated. The walk then goes back to the selection
  // instead of ending the pass.
  if (DSLog->GV("ValidouXSD").inteiro() == 1) return true;
  DSLog->Edit();
  gravarStatus(*DSLog, 2);
  DSLog->SV("Resposta", std::string("Arquivo não validado pelo XSD."));
  DSLog->Post();
  return false;
}

TipoRetornoWS TTarefaESocialController::executarEnvio(int ambiente, TipoEventosEnvio modo) {
  EventosEnviando = modo;
  EnviandoS1000 = false;
  std::unique_ptr<TLoteESocial> lote = criarLote();
  auto ds = std::make_unique<QWDataSource>("DSLogESocial");
  ds->SetTabela(&DMESocial->TBeSocLog);
  ds->SetDiretorioTipo(tdsExplicito);
  std::string pastaGrupo = fPastaGrupo;
  if (pastaGrupo.empty() || pastaGrupo.back() != '\\') pastaGrupo += '\\';
  const std::string pastaLog = pastaMotor(getPastaEsocialEmpresa(pastaGrupo, std::to_string(fCodigoEmpresa), ambiente));
  ds->SetPastaExplicita(pastaLog);
  ds->SetValidarCampos(false);
  // The files are closed between operations: the auxiliary cursor and the
  // return processing's own cursor open the same log meanwhile.
  ds->SetControles(true);
  // The auxiliary cursor outlives the pass, so it is pointed again each time: the next environment
  // has another log folder.
  DSLogAuxiliar->SetPastaExplicita(pastaLog);
  DSLog = ds.get();

  bool aberto = false;
  bool percorrido = false;
  // On every way out: the log reindexed when a selection was walked, closed
  // and dropped; then the batch.
  struct Encerrar {
    TTarefaESocialController& c;
    std::unique_ptr<QWDataSource>& ds;
    std::unique_ptr<TLoteESocial>& lote;
    bool& aberto;
    bool& percorrido;
    ~Encerrar() {
      // An exception leaving a destructor could end the program, so a failed reindex is only
      // reported and the closing below still happens.
      try {
        if (aberto && percorrido) ds->ReindexaBD(false, false);
      } catch (const std::exception& e) {
        apoio_ws::erro(std::string("Erro enviando eventos do e-Social: ") + e.what(), c.getDescricao());
      }
      if (aberto) ds->Close();
      // The shared pointer is cleared before the cursor it points to is freed.
      c.DSLog = nullptr;
      ds.reset();
      lote.reset();
    }
  } encerrar{*this, ds, lote, aberto, percorrido};

  // With aberto still false, the guard neither reindexes nor closes.
  if (!DSLog->Open(false, true)) return trwsNaoEnviado;
  aberto = true;

  // resultado keeps an error that the walk was allowed to pass over, and ultimo the last consult's
  // answer. A successful send changes neither.
  TipoRetornoWS resultado = trwsSucesso;
  TipoRetornoWS ultimo = trwsNaoEnviado;
  bool parar = false;
  try {
    lote->setTarefa(this);
    lote->setAmbienteDeTeste(ambiente == 0);
    lote->setDSLog(DSLog);
    lote->setInscricoes();
    bool continuarAposErro = false;
    while (selecionarProximosEventos(continuarAposErro)) {
      percorrido = true;
      // Set by a held-back S-1210: the selection in hand is walked on, but no further one is
      // worked.
      if (parar) break;
      lote->setDSLog(DSLog);
      if (terminando()) break;
      lote->iniciar(1, arquivoXmlAtual(*DSLog));
      // The walk of one selection; `break` goes back to the selection.
      while (DSLog->CountReg() != 0) {
        if (terminando()) break;
        if (!verificarValidacaoXSD()) break;
        // This event's batch is already with the service, so its result is consulted instead of
        // sending it again.
        if (DSLog->GT("Recibo") == "Aguardando") {
          const TipoRetornoWS c =
              lote->consultarRetornoProcessamento(arquivoXmlAtual(*DSLog), DSLog->GT("Protocolo"), false);
          ultimo = c;
          if (c == trwsReenviar) break;
          // trwsRepetir ends the pass even when continuarAposErro allows going on after errors.
          if (c == trwsErroDeEnvio || c == trwsErroNosDados || c == trwsRepetir) {
            if (!continuarAposErro || c == trwsRepetir) return c;
            resultado = c;
          }
          DSLog->First();
          continue;
        }

        // With events A and B, A is inserted, then B, and the next move raises the end flag while
        // staying on B. The third visit has fim true, so enviar gets the signal to send both.
        const bool fim = DSLog->Eof();
        if (lote->fecharEvento1299Filial()) {
          apoio_ws::avisar("Evento S-1299 processado localmente com sucesso.");
          return trwsSucesso;
        }
        const int evento = static_cast<int>(DSLog->GV("Evento").inteiro());
        // Asked before the current event joins the batch, so what goes out are events inserted on
        // earlier turns. After a success the walk restarts at the first record and meets the
        // current one again if it is still pending.
        const TipoRetornoWS e = lote->enviar(evento, fim);
        if (e == trwsSucesso) {
          DSLog->First();
          continue;
        }
        if (e == trwsErroDeEnvio || e == trwsErroNosDados || e == trwsRepetir) {
          if (!continuarAposErro) return e;
          resultado = e;
          if (fim) break;
          DSLog->Next();
          if (DSLog->Eof()) break;
          continue;
        }
        if (!liberado1210()) {
          parar = true;
          DSLog->Next();
          if (DSLog->Eof()) break;
          continue;
        }
        const std::string arquivo = arquivoXmlAtual(*DSLog);
        if (!existe(arquivo)) {
          DSLog->Edit();
          DSLog->SV("Resposta", "Arquivo não encontrado: " + arquivo);
          gravarStatus(*DSLog, 2);
          DSLog->Post();
          return trwsErroDeEnvio;
        }
        // Must come before inserirArquivo, because it may complete the XML file that is about to
        // be added.
        if (!inserirRecibosRCT()) return trwsErroNosDados;
        if (!lote->inserirArquivo(arquivo, evento)) return trwsErroDeEnvio;
        // The move past the last record sets the end flag and stays on it:
        // the last event is visited again and sends the batch at once.
        if (DSLog->Eof()) break;
        DSLog->Next();
      }
    }
  } catch (const std::exception& e) {
    apoio_ws::erro(std::string("Erro enviando eventos do e-Social: ") + e.what(), getDescricao());
  }
  // A kept error outranks later successes: an error passed over and then a successful consult
  // still return the error.
  return resultado != trwsSucesso ? resultado : ultimo;
}
