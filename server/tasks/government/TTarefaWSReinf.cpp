/*
 * Runs one EFD-Reinf send cycle for a work group. Executar turns away a group that was interrupted
 * moments ago, checks the folders and calls processarGrupo, which gathers the company codes and
 * passes them one by one to processarEmpresa. That method filters the company and starts the send
 * with executarWS, whose interruption shows through sinalCicloWS. An interrupted send is written
 * to the shared EstadoInterrupcoes record; processarGrupo then leaves its loop, and the next
 * Executar for the group reads the record. The engine's folder globals must be set before the
 * tables that open relative to them.
 */
#include "server/tasks/government/TTarefaWSReinf.h"

#include <cstdint>
#include <exception>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/DateTime.h"
#include "platform/files/FileNames.h"
#include "platform/paths/PlainName.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/cadastro/TDMCadastroEmpresas.h"
#include "server/core/cadastro/TTabelasCadastroEmpresas.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/government/TDMReinf.h"

namespace {

// Limits in days, as the send cycle counts them.
constexpr double kBloqueioEmpresa = 0.0416667;     // 60 minutes
// The day fractions are rounded, so a limit misses its round figure by a few milliseconds:
// 0.0034722 * 86,400,000 is 299,998.08 ms, not 300,000.
constexpr double kGuardaBase = 0.0034722;          // 5 minutes
// Must stay longer than kGuardaBase. A run inside the guard sends nothing, so with a shorter limit
// the next real run would find the series already expired and count from 1 again.
constexpr double kInterrupcaoSeguida = 0.0208333;  // 30 minutes

// The memory of the last interrupted send, one for the process.
struct EstadoInterrupcoes {
  // Held around each read or write of the fields below, and released before messages are logged.
  std::mutex trava;
  // There is one slot for the blocked company. Base and code are written and compared together,
  // and a later interruption of another company replaces them, which also ends the earlier
  // company's block.
  std::string baseBloqueada;
  int empresaBloqueada = -1;
  plat::TDateTime momentoBloqueio = 0;
  std::string baseUltimaInterrupcao;
  plat::TDateTime momentoUltimaInterrupcao = 0;
  int interrupcoesSequenciais = 0;
};

// The static is built on first use, once even when several threads arrive together, and lives
// until the process ends.
EstadoInterrupcoes& estado() {
  static EstadoInterrupcoes e;
  return e;
}

// Whether less than `limite` days passed from `desde` (above 0) to `agora`,
// compared in whole milliseconds.
bool dentroDe(plat::TDateTime desde, plat::TDateTime agora, double limite) {
  // A moment of 0 means nothing is recorded, so a cleared memory never counts as recent.
  if (desde <= 0) return false;
  return static_cast<double>(plat::toMillis(agora) - plat::toMillis(desde)) < limite * 86400000.0;
}

// Whole minutes: the elapsed minutes plus 0.5, truncated.
std::string minutos(plat::TDateTime desde, plat::TDateTime agora) {
  // For example, 90 s gives 1.5 + 0.5 = 2 minutes, while 89 s gives 1.98 and is shown as 1.
  const double m = static_cast<double>(plat::toMillis(agora) - plat::toMillis(desde)) / 60000.0;
  return std::to_string(static_cast<int64_t>(m + 0.5));
}

}  // namespace

TTarefaWSReinf::TTarefaWSReinf(std::filesystem::path pastaCanal, std::string nomePrograma)
    : TTarefaWSController(std::move(pastaCanal), std::move(nomePrograma)) {}

TTarefaWSReinf::~TTarefaWSReinf() = default;

void TTarefaWSReinf::esquecerInterrupcoes() {
  EstadoInterrupcoes& e = estado();
  std::lock_guard l(e.trava);
  e.baseBloqueada.clear();
  e.empresaBloqueada = -1;
  e.momentoBloqueio = 0;
  e.baseUltimaInterrupcao.clear();
  e.momentoUltimaInterrupcao = 0;
  e.interrupcoesSequenciais = 0;
}

std::string TTarefaWSReinf::getLinhasInicializacao() { return "1\n0\n0"; }

void TTarefaWSReinf::Executar() {
  limparCanal();
  plat::Clock& relogio = getRelogio();
  const plat::TDateTime inicio = relogio.now();
  debug("TTarefaWSReinf::Executar INICIO");
  const std::string& base = getBase();
  {
    EstadoInterrupcoes& e = estado();
    std::unique_lock l(e.trava);
    // Checked before any folder or table is touched. The base must match, so an interruption in
    // one work group does not hold back another.
    if (e.baseUltimaInterrupcao == base && dentroDe(e.momentoUltimaInterrupcao, relogio.now(), kGuardaBase)) {
      l.unlock();
      aviso("TTarefaWSReinf::Executar - guarda anti-reentrada ativada para a base " + base +
            ". Ultima interrupcao recente do ciclo; novo inicio adiado para evitar repeticao em sequencia curta.");
      // A postponed run ends its row as a success although no company was walked; without this the
      // row would stay open, because the early return skips the closing code below.
      atualizarStatusTarefaEmpresa(-1, tseFinalizadaSucesso);
      return;
    }
  }
  // Set once the success status has been written. If the walk or that status update raises, it
  // stays false and the block near the end writes the error status instead.
  bool concluido = false;
  try {
    const std::string pastaSistemas = getPastaSistemas();
    // The base comes from the client: only one plain folder name may become
    // part of a path.
    const std::string pastaGrupo = pastaSistemas + "EFQW\\" + base + "\\";
    std::error_code ec;
    // The order matters: a base that is not a plain name stops the test before its path is looked
    // up. The error_code form makes a failed lookup count as a missing folder instead of raising.
    const bool grupoExiste = plat::isPlainName(base) && !pastaMotor(pastaGrupo).empty() &&
                             std::filesystem::is_directory(pastaMotor(pastaGrupo), ec);
    if (!grupoExiste) {
      erroUsuario("N\u00e3o foi poss\u00edvel encontrar o Grupo de trabalho do EFQW: '" + base + "'");
    } else if (!arquivoExiste(pastaSistemas + "EFQW\\SISTEMA\\EFQW.EXE")) {
      erroUsuario(
          "N\u00e3o foi poss\u00edvel encontrar o sistema 'EFQW' no caminho indicado nas configura\u00e7\u00f5es. :: " +
          pastaSistemas + "EFQW\\");
    } else {
      try {
        // A walk cut short by an interruption returns normally, so such a run also ends its row as
        // a success; the interruption lives on in the shared record.
        processarGrupo(pastaGrupo);
        atualizarStatusTarefaEmpresa(-1, tseFinalizadaSucesso);
        concluido = true;
        aviso("TTarefaWSReinf::Executar - lote da base " + base +
              " finalizado. Duracao aprox: " + minutos(inicio, relogio.now()) + " min.");
      } catch (const std::exception& e) {
        erroUsuario(std::string("TTarefaWSReinf::Executar: ") + e.what());
      }
    }
  } catch (const std::exception& e) {
    erroUsuario(std::string("TTarefaWSReinf::Executar: ") + e.what());
  }
  // A run that ended early still ends its row, or a later run-now would take
  // the schedule for running.
  if (!concluido) {
    // Writing the status can itself raise. The exception is reported here so that it does not
    // leave Executar.
    try {
      atualizarStatusTarefaEmpresa(-1, tseFinalizadaErro);
    } catch (const std::exception& e) {
      erroUsuario(std::string("TTarefaWSReinf::Executar: ") + e.what());
    }
  }
  debug("TTarefaWSReinf::Executar - FIM");
}

void TTarefaWSReinf::processarGrupo(const std::string& pastaGrupo) {
  debug("TTarefaWSReinf::processarGrupo INICIO");
  VARIAVEISGLOBAIS::DiretorioPrincipal = pastaMotor(pastaGrupo);
  // A group without a company registry has nothing to send. This is not an error, and the run ends
  // as a success.
  if (!arquivoExiste(pastaGrupo + "EMPRESAS.QD")) return;
  // The codes are copied out and the registry is closed before the first send, because
  // processarEmpresa changes the engine's folders and opens tables of its own, and a send can take
  // minutes.
  std::vector<int> codigos;
  {
    TTabelasCadastroEmpresas tabelas;
    QWDataSource ds("DSEmpresasEFQW");
    ds.SetTabela(&tabelas.TBEmpresasEFQW);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(pastaMotor(pastaGrupo));
    ds.SetValidarCampos(false);
    ds.SetIndiceNome("Codigo");
    ds.Open(true);
    ds.SetFiltroExpr("AmbienteReinf = '1' E CodigoMatriz = '0'");
    ds.SetFiltrado(true);
    // InicioReinf is tested here and not in the filter; a company whose value is 0 or
    // empty-as-zero has no start set and is left out.
    for (ds.First(); !ds.Eof(); ds.Next())
      if (ds.GV("InicioReinf").inteiro() > 0) codigos.push_back(static_cast<int>(ds.GV("Codigo").inteiro()));
    ds.Close();
  }
  const std::string n = std::to_string(codigos.size());
  for (std::size_t i = 0; i < codigos.size(); ++i) {
    const std::string codEmp = std::to_string(codigos[i]);
    aviso("REINF base " + getBase() + ": seguinte empresa codEmp=" + codEmp + " (" + std::to_string(i + 1) + "/" + n +
          ").");
    setEmpresaEnviar(codigos[i]);
    processarEmpresa(codigos[i], pastaGrupo);
    // The signal concerns the whole cycle, not one company. Going on would be useless, since
    // processarEmpresa returns at once while it is set; the remaining companies wait for a later
    // run.
    if (sinalCicloWS()) {
      aviso(
          "TTarefaWSReinf::processarGrupo - interrupcao ou abort de espera WS; saindo do restante do lote de empresas "
          "neste ciclo.");
      break;
    }
  }
  debug("TTarefaWSReinf::processarGrupo - empresas elegiveis: " + n);
  debug("TTarefaWSReinf::processarGrupo - FIM");
}

void TTarefaWSReinf::processarEmpresa(int codigoEmpresa, const std::string& pastaGrupo) {
  debug("TTarefaWSReinf::processarEmpresa - INICIO");
  const std::string codEmp = std::to_string(codigoEmpresa);
  // Companies outside the task's filter leave before the folders are changed and are not
  // registered with the send cycle.
  if (!deveProcessarEmpresa(codigoEmpresa)) {
    debug("TTarefaWSReinf::processarEmpresa - empresa fora do filtro: codEmp=" + codEmp);
    return;
  }
  const std::string pastaEmpresa = pastaGrupo + codEmp + "\\";
  // These globals point the engine at the company. getInscricaoCertificado opens its table in the
  // secondary folder, so without this step it would read the CONREINF of whichever company came
  // before.
  VARIAVEISGLOBAIS::CodigoEmpresa = codigoEmpresa;
  VARIAVEISGLOBAIS::DiretorioSecundario = pastaMotor(pastaEmpresa);
  DMMensagens->setDiretorioAtual(pastaEmpresa);
  if (sinalCicloWS()) {
    debug("TTarefaWSReinf::processarEmpresa - omitida codEmp=" + codEmp + " (interrupcao ou abort WS pendente).");
    return;
  }
  const std::string arquivoLog = pastaEmpresa + "LOGREINF.QD";
  const std::string& base = getBase();
  if (DMCadastroEmpresas != nullptr && DMCadastroEmpresas->getEmpresaBaixada("EFQW", base, codigoEmpresa)) {
    debug("TTarefaWSReinf::processarEmpresa - empresa baixada, ignorada: codEmp=" + codEmp);
    return;
  }
  // Called on most ways out, including the refusals below, so that a later change of LOGREINF.QD
  // is noticed even for a company that had nothing to send now. The filter, closed-company and
  // pending-signal exits skip it.
  auto registrar = [&] {
    if (DMAgendamento != nullptr) DMAgendamento->atualizarListaArquivos(arquivoLog, codigoEmpresa, getId());
  };
  if (!arquivoExiste(pastaEmpresa + "CONREINF.QD")) {
    debug("TTarefaWSReinf::processarEmpresa - CONREINF.QD ausente: codEmp=" + codEmp);
    registrar();
    return;
  }
  if (!possuiEventoPendente(pastaGrupo, codigoEmpresa)) {
    debug("TTarefaWSReinf::processarEmpresa - sem evento pendente: codEmp=" + codEmp);
    registrar();
    return;
  }
  // Tested after the pending check, so one event in error holds back the company's pending events
  // too.
  if (possuiEventoComErro(pastaGrupo, codigoEmpresa)) {
    debug("TTarefaWSReinf::processarEmpresa - evento com status erro: codEmp=" + codEmp);
    registrar();
    return;
  }
  const std::string cnpj = getInscricaoCertificado();
  if (!certificadoValido(cnpj)) {
    debug("TTarefaWSReinf::processarEmpresa - certificado nao encontrado: codEmp=" + codEmp);
    DMMensagens->inserirMsgErroCertificado(
        "N\u00e3o foi encontrado um certificado dentro da validade para o CNPJ fornecido: " + cnpj +
            " Diret\u00f3rio: " + pastaEmpresa,
        getDescricao());
    registrar();
    return;
  }
  plat::Clock& relogio = getRelogio();
  EstadoInterrupcoes& e = estado();
  bool bloqueada;
  {
    std::lock_guard l(e.trava);
    // Both parts of the key must match, since company codes repeat between work groups. The result
    // is copied out so that the lock is not held during the message and the registration.
    bloqueada = e.baseBloqueada == base && e.empresaBloqueada == codigoEmpresa &&
                dentroDe(e.momentoBloqueio, relogio.now(), kBloqueioEmpresa);
  }
  if (bloqueada) {
    aviso("TTarefaWSReinf::processarEmpresa - codEmp=" + codEmp +
          " em bloqueio temporario apos timeout/interrupcao recente. Pulando empresa neste ciclo.");
    registrar();
    return;
  }
  // The signal is read again because the checks above opened and scanned tables, and it may have
  // been raised since the first test.
  if (sinalCicloWS()) {
    debug("TTarefaWSReinf::processarEmpresa - omitida codEmp=" + codEmp + " antes de executarWS (interrupcao/abort).");
    return;
  }
  debug("TTarefaWSReinf::processarEmpresa - ANTES executarWS codEmp=" + codEmp + " " + pastaEmpresa);
  aviso("Processando Reinf " + pastaEmpresa);
  const plat::TDateTime inicio = relogio.now();
  // No result is returned here; how the send ended is read from sinalCicloWS just below.
  executarWS(codigoEmpresa);
  const plat::TDateTime agora = relogio.now();
  if (!sinalCicloWS()) {
    debug("TTarefaWSReinf::processarEmpresa - executarWS concluido com sucesso para codEmp=" + codEmp +
          ". Duracao aprox: " + minutos(inicio, agora) + " min.");
    {
      std::lock_guard l(e.trava);
      // The block is lifted only if it belongs to this company. One held for another company stays
      // until it expires or is replaced.
      if (e.baseBloqueada == base && e.empresaBloqueada == codigoEmpresa) {
        e.empresaBloqueada = -1;
        e.baseBloqueada.clear();
        e.momentoBloqueio = 0;
      }
      // The series and the five-minute guard belong to the group, so a completed send of any of
      // its companies clears them.
      if (e.baseUltimaInterrupcao == base) {
        e.baseUltimaInterrupcao.clear();
        e.momentoUltimaInterrupcao = 0;
        e.interrupcoesSequenciais = 0;
      }
    }
    registrar();
    debug("TTarefaWSReinf::processarEmpresa - FIM");
    return;
  }
  int sequenciais;
  {
    std::lock_guard l(e.trava);
    // This compares with the previous interruption, so it must run before the fields below are
    // overwritten. Interruptions at 10:00, 10:20 and 10:45 count 1, 2 and 3; the next at 11:20
    // comes 35 minutes later and counts 1 again. One from another base also restarts the count.
    if (e.baseUltimaInterrupcao == base && dentroDe(e.momentoUltimaInterrupcao, agora, kInterrupcaoSeguida))
      ++e.interrupcoesSequenciais;
    else
      e.interrupcoesSequenciais = 1;
    e.baseUltimaInterrupcao = base;
    e.momentoUltimaInterrupcao = agora;
    // Times run from the end of the send, not its start, so a long send does not use up its own
    // block.
    e.empresaBloqueada = codigoEmpresa;
    e.baseBloqueada = base;
    e.momentoBloqueio = agora;
    sequenciais = e.interrupcoesSequenciais;
  }
  aviso("TTarefaWSReinf::processarEmpresa - executarWS finalizou com sinal de interrupcao/timeout para codEmp=" +
        codEmp + ". Duracao aprox: " + minutos(inicio, agora) + " min. Interrupcoes sequenciais da base " + base +
        ": " + std::to_string(sequenciais) + ".");
  registrar();
}

// Opens the company's log by explicit folder, so the answer does not depend on the engine's
// current folders. One record left after filtering is enough.
bool TTarefaWSReinf::possuiEventoPendente(const std::string& pastaGrupo, int codigoEmpresa) {
  TDMReinf dm;
  QWDataSource ds("DSLog");
  ds.SetTabela(&dm.TBLogReinf);
  ds.SetDiretorioTipo(tdsExplicito);
  ds.SetPastaExplicita(pastaMotor(pastaGrupo + std::to_string(codigoEmpresa) + "\\"));
  ds.SetValidarCampos(false);
  ds.Open(true);
  ds.SetFiltroExpr("Status = '0' OU Status = '4' OU Status = '7' OU Status = '6'");
  ds.SetFiltrado(true);
  ds.First();
  const bool pendente = !ds.Eof();
  ds.Close();
  return pendente;
}

bool TTarefaWSReinf::possuiEventoComErro(const std::string& pastaGrupo, int codigoEmpresa) {
  // The index "Status" answers the same, since Status and StatusIDX are
  // always written alike; its number is not confirmed, so the data file is
  // scanned instead.
  TDMReinf dm;
  QWTable& t = dm.TBLogReinf;
  const int tamanho = t.getTamanhoRegistro();
  // The offset comes from the table definition and counts from the start of the record, the same
  // origin as the buffer read below, so a layout change is followed without edits here.
  const int posicao = t.CamposDef[t.CamposDef.getPosicaoCampo("StatusIDX")].Offset;
  const std::string local =
      plat::resolveFileName(pastaMotor(pastaGrupo + std::to_string(codigoEmpresa) + "\\") + "LOGREINF.QD");
  std::ifstream f(local, std::ios::binary);
  std::vector<char> registro(static_cast<std::size_t>(tamanho));
  // Reads whole fixed-size records. A file that cannot be opened, or a partial record at its end,
  // fails the read and ends the loop. StatusIDX is compared as the raw byte 2, not as the
  // character '2'.
  while (f.read(registro.data(), tamanho)) {
    // Byte 1 is the engine's deleted flag.
    if (registro[1] == 0 && static_cast<uint8_t>(registro[static_cast<std::size_t>(posicao)]) == 2) return true;
  }
  return false;
}

std::string TTarefaWSReinf::getInscricaoCertificado() {
  TTabelasCadastroEmpresas tabelas;
  QWDataSource ds("DSAssinante");
  ds.SetTabela(&tabelas.TBContribuinteReinf);
  ds.SetDiretorioTipo(tdsSecundario);
  ds.SetIndiceNome("InicioValidade");
  ds.SetValidarCampos(false);
  std::string cnpj;
  // With the InicioValidade index active, Last() lands on the record whose validity starts latest.
  // A table that does not open or holds no records leaves the text empty, and the caller passes
  // that on to certificadoValido.
  if (ds.Open(true, true)) {
    ds.Last();
    if (ds.getQuantidadeRegistros() > 0) cnpj = ds.GV("InscricaoCertificado").texto();
    ds.Close();
  }
  return cnpj;
}
