/*
 * Prepares one company for a distribution run: folders first, then registration numbers, then the
 * certificate that decides the requester. Executar must come before executarDistribuicao, since it
 * fills the members that method checks and passes on. The folders are set in VARIAVEISGLOBAIS, and
 * lerRegistroEmpresa depends on them because it opens its table in the secondary folder.
 */
#include "sat/TTarefaWSSatController.h"

#include "platform/base/Clock.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Program.h"
#include "platform/certs/CertStore.h"
#include "platform/files/FileNames.h"
#include "platform/paths/PlainName.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "sat/TDistribuicaoSat.h"
#include "server/core/cadastro/TTabelasCadastroEmpresas.h"
#include "server/persistence/TDMMensagens.h"

namespace {

const char* const titulo = "Distribuição Sat";

void debug(const std::string& texto) { DMMensagens->inserirLogDebugServicoSat(texto); }

// The local form of a folder in Windows form, with its separator; empty when
// its drive is not mapped.
std::string local(const std::string& pastaWindows) {
  const auto caminho = caminhoLocalDesktop(pastaWindows);
  if (caminho.empty()) return {};
  std::string texto = caminho.string();
  // Names are appended directly to the result, so the separator must be there.
  if (texto.back() != '/') texto += '/';
  return texto;
}

}  // namespace

TTarefaWSSatController::TTarefaWSSatController() = default;
TTarefaWSSatController::~TTarefaWSSatController() = default;

std::string TTarefaWSSatController::apontarPastasEmpresa(int codigoEmpresa, bool& existe) {
  const std::string principal = getPastaSistemas() + "EFQW\\" + getBase() + "\\";
  const std::string secundario = principal + std::to_string(codigoEmpresa) + "\\";
  // The work group comes from the client: one that is not a plain folder
  // name never reaches the disk.
  const bool grupoValido = plat::isPlainName(getBase());
  const std::string principalLocal = grupoValido ? local(principal) : std::string();
  const std::string secundarioLocal = grupoValido ? local(secundario) : std::string();
  // When there is no local form the Windows form is kept, so neither global is left empty; without
  // a local company folder, existe is false.
  VARIAVEISGLOBAIS::DiretorioPrincipal = principalLocal.empty() ? principal : principalLocal;
  VARIAVEISGLOBAIS::DiretorioSecundario = secundarioLocal.empty() ? secundario : secundarioLocal;
  VARIAVEISGLOBAIS::CodigoEmpresa = codigoEmpresa;
  existe = !secundarioLocal.empty() && plat::directoryExists(secundarioLocal);
  fPastaExiste = existe;
  fPastaEmpresa = secundario;
  return secundario;
}

void TTarefaWSSatController::Executar() {
  bool existe = false;
  // Comes before the registry is read, because that is opened in the secondary folder set here.
  const std::string pasta = apontarPastasEmpresa(fCodigoEmpresa, existe);
  DMMensagens->setDiretorioAtual(pasta);
  if (!existe) {
    DMMensagens->inserirMsgErro("Distribuição Sat - Não foi possível encontrar o diretório da empresa: '" + pasta + "'",
                                titulo, {});
    return;
  }

  lerRegistroEmpresa([this](QWDataSource& ds) {
    if (ds.Eof()) return;  // a company without registry: nothing to read, nothing matches
    cpfContabilista = ds.GVLK("CodigoContabilista", "CPF", 0).texto();
    cnpjEscritorio = ds.GVLK("CodigoContabilista", "CNPJ", 0).texto();
    inscricaoEmpresa = ds.GV("CNPJ").texto();
    // CPFResponsavel stands in only when the CNPJ is empty.
    if (inscricaoEmpresa.empty()) inscricaoEmpresa = ds.GV("CPFResponsavel").texto();
  });
  debug("cpfContabilista:" + cpfContabilista + " cnpjEscritorio:" + cnpjEscritorio +
        " inscricaoEmpresa:" + inscricaoEmpresa);

  // The accountant's CPF is tried before the office's CNPJ and the first with a valid certificate
  // ends the search, so the CPF wins when both have one.
  for (const std::string* candidato : {&cpfContabilista, &cnpjEscritorio}) {
    debug("Assinador->selecionarCertificadoPeloCNPJ():" + *candidato);
    if (temCertificadoValido(*candidato)) {
      inscricaoRequerente = *candidato;
      debug("inscricaoRequerente:" + inscricaoRequerente);
      break;
    }
  }
  // There is no return here: the import folders are still created, and inscricaoRequerente goes on
  // empty to the download.
  if (inscricaoRequerente.empty()) {
    DMMensagens->inserirMsgErro(
        "Distribuição Sat - Não foi encontrado um certificado válido para o contador desta empresa: '" + pasta + "'",
        titulo, {});
  }

  const std::string pastaLocal = VARIAVEISGLOBAIS::DiretorioSecundario;
  plat::createDirectories(pastaLocal + "Nfe/Arquivos_Importar/");
  plat::createDirectories(pastaLocal + "Cte/Arquivos_Importar/");
}

void TTarefaWSSatController::executarDistribuicao(const std::function<std::unique_ptr<TDistribuicaoSat>()>& criar,
                                                  const std::string& tipoDocumento) {
  // The download creates its folders in the company folder: none where the
  // company is not (nor below a group that is no plain folder name).
  if (!fPastaExiste) throw plat::Exception("Inscri\u00e7\u00e3o do Requerente n\u00e3o foi informada.");
  // Created only after the folder check, and owned here so that it is destroyed even when
  // processarConsultas throws.
  const std::unique_ptr<TDistribuicaoSat> consulta = criar();
  debug("Consulta->processarConsultas()");
  consulta->processarConsultas(inscricaoRequerente, inscricaoEmpresa, tipoDocumento);
}

void TTarefaWSSatController::lerRegistroEmpresa(const std::function<void(QWDataSource&)>& ler) {
  TTabelasCadastroEmpresas cadastro;
  QWDataSource ds("DSEmpresas");
  ds.SetTabela(&cadastro.TBEmpresasEFQW);
  ds.SetDiretorioTipo(tdsSecundario);
  // Closes ds on leaving the function, also when Open or ler throws. It is declared after ds and
  // cadastro, so its destructor runs while both still exist.
  struct Fechar {
    QWDataSource& ds;
    ~Fechar() { ds.Close(); }
  } fechar{ds};
  ds.Open(false, false);
  ds.First();
  ler(ds);
}

bool TTarefaWSSatController::temCertificadoValido(const std::string& inscricao) {
  if (inscricao.empty()) return false;
  // An explicitly set certificate folder wins; otherwise the store comes from the set program
  // folder, or from the running program's when that is empty.
  const plat::CertStore loja =
      fPastaCertificados.empty()
          ? plat::CertStore::ofProgram(fPastaPrograma.empty() ? plat::programFolder() : fPastaPrograma)
          : plat::CertStore(fPastaCertificados);
  return loja.firstValid(inscricao, getRelogio().now()).has_value();
}
