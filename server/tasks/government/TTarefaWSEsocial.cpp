/*
 * Walks the companies listed in a work group's INIESOC.QD, once per eSocial environment, and sends
 * those that pass every check. processarGrupo opens the list and calls processarEmpresa on each
 * record; that sets the global folders and company code, tests the certificate and calls the base
 * class's executarWS, which comes back to getLinhasInicializacao for the last command lines. These
 * methods share DSInicializacao and rely on its current record, so it must not move while a
 * company is being handled. The cycle's stop signals are tested between the steps.
 */
#include "server/tasks/government/TTarefaWSEsocial.h"

#include <exception>

#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/cadastro/TDMCadastroEmpresas.h"
#include "server/core/cadastro/TabelasCadastroEmpresas.h"
#include "server/core/tarefas/TTarefaControllerDireruzi.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/government/TDMESocial.h"

namespace {

// pasta is appended straight to the group's folder, so it needs its trailing backslash; flag goes
// on to getDiretorioEsocialEmpresa.
struct Ambiente {
  const char* pasta;
  int flag;
};
// The restricted environment is walked first.
constexpr Ambiente kAmbientes[] = {{"ESOCIAL-PRE_FICTICIOS\\", 0}, {"ESOCIAL\\", 1}};

}  // namespace

TTarefaWSEsocial::TTarefaWSEsocial(std::filesystem::path pastaCanal, std::string nomePrograma)
    : TTarefaWSController(std::move(pastaCanal), std::move(nomePrograma)) {}

TTarefaWSEsocial::~TTarefaWSEsocial() = default;

void TTarefaWSEsocial::processarGrupo(const std::string& pastaGrupo) {
  // Stands outside the try block: a standard exception from here skips the walk and is reported by
  // the base class's Executar.
  processarListaRetornosFGTSDigital();
  debug("TTarefaWSEsocial::processarGrupo - INICIO");
  VARIAVEISGLOBAIS::DiretorioPrincipal = pastaMotor(pastaGrupo);
  try {
    // The run's own modules: tables belong to the thread that uses them.
    DMESocial = std::make_unique<TDMESocial>();
    DSInicializacao = std::make_unique<QWDataSource>("DSInicializacao");
    DSInicializacao->SetTabela(&DMESocial->TBInieSoc);
    DSInicializacao->SetDiretorioTipo(tdsExplicito);
    DSInicializacao->SetValidarCampos(false);
    for (const Ambiente& ambiente : kAmbientes) {
      debug("TTarefaWSEsocial::processarGrupo - 1");
      // An environment without this table is passed over without a message.
      if (!arquivoExiste(pastaGrupo + ambiente.pasta + "INIESOC.QD")) continue;
      bool interrompido = false;
      try {
        DSInicializacao->SetPastaExplicita(pastaMotor(pastaGrupo + ambiente.pasta));
        DSInicializacao->Open(true);
        DSInicializacao->First();
        debug("TTarefaWSEsocial::processarGrupo - 2");
        while (!DSInicializacao->Eof()) {
          debug("TTarefaWSEsocial::processarGrupo - 3");
          processarEmpresa(pastaGrupo, ambiente.flag);
          if (sinalCicloWS()) {
            aviso("TTarefaWSEsocial::processarGrupo - interrupcao ou abort WS; saindo do restante do lote e-Social "
                  "neste ciclo.");
            // Leaves the second environment out as well. grupoComErro stays false, so an
            // interrupted walk still ends its row as a success.
            interrompido = true;
            break;
          }
          DSInicializacao->Next();
        }
      } catch (...) {
        debug("TTarefaWSEsocial::processarGrupo - FINALLY");
        DSInicializacao->Close();
        throw;
      }
      debug("TTarefaWSEsocial::processarGrupo - FINALLY");
      DSInicializacao->Close();
      if (interrompido) break;
    }
  } catch (const std::exception& e) {
    erroUsuario(std::string("TTarefaWSEsocial::processarGrupo: ") + e.what());
    grupoComErro = true;
  }
  // The data source points to a table inside DMESocial, so it is released first.
  DSInicializacao.reset();
  DMESocial.reset();
}

void TTarefaWSEsocial::processarEmpresa(const std::string& pastaGrupo, int ambiente) {
  debug("TTarefaWSEsocial::processarEmpresa - INICIO");
  const int codigo = static_cast<int>(DSInicializacao->GV("Empresa").inteiro());
  if (!deveProcessarEmpresa(codigo)) return;
  debug("TTarefaWSEsocial::processarEmpresa - 1");
  const std::string codEmp = std::to_string(codigo);
  const std::string pastaEmpresa = pastaGrupo + codEmp + "\\";
  // These globals must be set before getInscricaoTransmissor runs, because it opens its table in
  // the secondary folder.
  VARIAVEISGLOBAIS::DiretorioSecundario = pastaMotor(pastaEmpresa);
  VARIAVEISGLOBAIS::CodigoEmpresa = codigo;
  DMMensagens->setDiretorioAtual(pastaEmpresa);
  if (sinalCicloWS()) {
    debug("TTarefaWSEsocial::processarEmpresa - omitida codEmp=" + codEmp + " (interrupcao ou abort WS pendente).");
    return;
  }
  if (DMCadastroEmpresas != nullptr && DMCadastroEmpresas->getEmpresaBaixada("DPQW", getBase(), codigo)) return;
  debug("TTarefaWSEsocial::processarEmpresa - 2");
  const std::string arquivoLog = getDiretorioEsocialEmpresa(pastaGrupo, codEmp, ambiente) + "esoclog.qd";
  auto registrar = [&] {
    if (DMAgendamento != nullptr)
      DMAgendamento->atualizarListaArquivos(arquivoLog, VARIAVEISGLOBAIS::CodigoEmpresa, getId());
  };
  // Done before the status test, so the log file of a company with Status 0 is registered although
  // nothing is sent. A second call follows the send.
  registrar();
  if (DSInicializacao->GV("Status").inteiro() == 0) return;
  debug("TTarefaWSEsocial::processarEmpresa - 3");
  if (DMAgendamento != nullptr && !DMAgendamento->podeAcessarDiretorio(pastaEmpresa)) return;
  const std::string cnpj = getInscricaoTransmissor();
  debug("TTarefaWSEsocial::processarEmpresa - 4");
  bool encontrado = false;
  try {
    encontrado = certificadoValido(cnpj);
  } catch (...) {
    debug("TTarefaWSEsocial::processarEmpresa - FINALLY");
    throw;
  }
  // A missing certificate skips only this company, while an exception from the test above ends the
  // walk.
  if (!encontrado)
    DMMensagens->inserirMsgErroCertificado(
        "N\u00e3o foi encontrado um certificado dentro da validade para o CNPJ fornecido: " + cnpj +
            " Diret\u00f3rio: " + pastaEmpresa,
        getDescricao());
  debug("TTarefaWSEsocial::processarEmpresa - FINALLY");
  if (!encontrado) return;
  // The last look at the signals before a send, as one may have been set during the certificate
  // test.
  if (sinalCicloWS()) {
    debug("TTarefaWSEsocial::processarEmpresa - omitida antes de executarWS (interrupcao/abort).");
    return;
  }
  aviso("e-Social: empresa codEmp=" + codEmp + " - Processando " + pastaEmpresa);
  executarWS(codigo);
  registrar();
}

std::string TTarefaWSEsocial::getLinhasInicializacao() {
  // Read from the record the walk stands on, so the list must be open and not at its end.
  return std::to_string(DSInicializacao->GV("CodReg").inteiro()) + "\n" +
         std::to_string(DSInicializacao->GV("Envio").inteiro()) + "\n" +
         std::to_string(DSInicializacao->GV("EventosIniciais").inteiro());
}

std::string TTarefaWSEsocial::getInscricaoTransmissor() {
  // Declared before the data source that points to it, so it is destroyed after it.
  QWTable infesoc("TBInfeSoc");
  definirTBInfeSoc(infesoc);
  QWDataSource ds("DSInfeSoc");
  ds.SetTabela(&infesoc);
  ds.SetDiretorioTipo(tdsSecundario);
  ds.SetIndiceNome("Data");
  ds.SetValidarCampos(false);
  std::string cnpj;
  if (ds.Open(true, true)) {
    // Takes the last record in the order of the "Data" index. The result stays empty when the
    // table does not open or has no records.
    ds.Last();
    if (ds.getQuantidadeRegistros() > 0) cnpj = ds.GV("InscricaoTransmissor").texto();
    ds.Close();
  }
  return cnpj;
}
