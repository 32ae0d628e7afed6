/*
 * Finds a system's usable work groups by walking its folder, and refreshes the list of closed
 * companies. A folder becomes a group after passing a chain of tests, the last two being the
 * overridden structure and version checks. The refresh builds a new list, swaps it in, and then
 * starts the clearing, which goes down from systems to groups to company folders. Paths stay in
 * Windows form and are turned into local ones just before the disk or the engine needs them.
 */
#include "server/core/cadastro/TDMCadastroEmpresasDireruzi.h"

#include "platform/base/Exception.h"
#include "platform/base/Utf8.h"
#include "platform/files/FileNames.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/cadastro/PastasCadastro.h"
#include "server/core/cadastro/TTabelasCadastroEmpresas.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/persistence/TDMMensagens.h"

namespace fs = std::filesystem;

namespace {

// The same name serves two levels: in the program's folder it ends the whole clearing, in a group
// folder it ends that group. A pass that broke off halfway therefore resumes without redoing
// finished groups.
constexpr const char* kMarcador = "LIMESP.QD";

void debug(const std::string& texto) { DMMensagens->inserirLogDebug(texto); }
void aviso(const std::string& texto) { DMMensagens->inserirLogAviso(texto); }

// False also for a path on an unmapped drive, and for a file system error, which the error_code
// form reports without raising.
bool existe(const std::string& caminhoWindows) {
  const fs::path local = caminhoLocalDesktop(caminhoWindows);
  std::error_code ec;
  return !local.empty() && fs::exists(local, ec);
}

// A folder of the engine: local, with its separator.
std::string pastaExistente(const std::string& pastaWindows) {
  // An empty answer is stopped here, so that the engine's folder variables are not set to an empty
  // path.
  std::string local = pastasCadastro::pastaEngine(pastaWindows);
  if (local.empty()) throw plat::Exception("Diret\u00f3rio n\u00e3o encontrado:" + pastaWindows);
  return local;
}

// Opens "DSEmp" on the company table of `indice` in the folder kind given,
// for writing, with the lock-date checks and field validations off.
void abrirParaLimpeza(QWDataSource& ds, QWTable& tabela, TiposDiretoriosDS tipo) {
  ds.SetTabela(&tabela);
  ds.SetDiretorioTipo(tipo);
  ds.SetSemVerificarDatas(true);
  ds.SetValidarCampos(false);
  ds.Open(false);
}

// The data source must stand on a record. Both ends of the range are cleared, and Edit has to come
// before the bytes change so that Post writes them.
void limparRegistroAtual(QWDataSource& ds, TDMCadastroEmpresasDireruzi::Faixa faixa) {
  ds.Edit();
  ds.ZerarBytesRegistro(faixa.inicio, faixa.fim);
  ds.Post();
}

}  // namespace

// Each end is two less than the system's record size in TamanhoEstrutura (index 1: 1938 and 1936).
// A new record size there calls for a new range here.
TDMCadastroEmpresasDireruzi::Faixa TDMCadastroEmpresasDireruzi::faixaEspacos(int indice) {
  switch (indice) {
    case 1: return {958, 1936};
    case 2: return {1447, 2430};
    case 3: return {1465, 3452};
    case 4: return {2689, 4648};
    // An inclusive end below the start means an empty range.
    default: return {0, -1};
  }
}

std::vector<std::string> TDMCadastroEmpresasDireruzi::getGruposDoSistema(const std::string& SiglaDoSistema) {
  // Must come first: the systems folder used for F is empty until this has loaded it.
  inicializar();
  const int i = getIndiceFromSigla(SiglaDoSistema);
  std::vector<std::string> grupos;
  if (!getCarregarSistema(i)) {
    debug("Grupos do sistema n\u00e3o foram carregados. ");
    return grupos;
  }
  const std::string F = getCaminhoPastaQWSFTW() + SiglaDoSistema + "\\";
  const fs::path localF = caminhoLocalDesktop(F);
  std::error_code ec;
  if (localF.empty() || !fs::is_directory(localF, ec)) {
    aviso("Diret\u00f3rio n\u00e3o encontrado:" + F);
    return grupos;
  }
  // The tests run from cheap to costly: name, file present, table opens, version. The first that
  // fails logs its reason and skips that folder alone, so one bad group does not hide the others.
  for (const auto& pasta : pastasCadastro::subpastas(localF)) {
    const std::string D = F + pasta.nome;
    if (pasta.nome.starts_with('.')) {
      debug("Grupo oculto: " + D);
      continue;
    }
    debug("Grupo:" + D);
    const std::string C = D + "\\EMPRESAS.QD";
    if (!existe(C)) {
      debug("Arquivo n\u00e3o foi encontrado. " + C);
      continue;
    }
    debug("Encontrado: " + C);
    if (!verificarEstruturaCadastro(i, D + "\\")) {
      debug("Cadastro inv\u00e1lido. " + C);
      continue;
    }
    if (!verificarVersaoConversao(i, D)) {
      debug("Vers\u00e3o inv\u00e1lida. " + D);
      continue;
    }
    grupos.push_back(pasta.nome);
  }
  return grupos;
}

// Proves the table usable by really opening it on its "Codigo" index and going to the first
// record. A missing folder raises inside the try as well, so it too answers false.
bool TDMCadastroEmpresasDireruzi::verificarEstruturaCadastro(int indice, const std::string& pastaGrupo) {
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  try {
    VARIAVEISGLOBAIS::DiretorioPrincipal = pastaExistente(pastaGrupo);
    TTabelasCadastroEmpresas tabelas;
    QWDataSource ds("DSEmpresas");
    ds.SetTabela(&tabelas.empresas(indice));
    ds.SetIndiceNome("Codigo");
    ds.SetDiretorioTipo(tdsPrincipal);
    ds.SetValidarCampos(false);
    // Declared after the tables and the data source, hence destroyed before them: the source is
    // closed while its table still exists.
    FecharAoSair fechar{ds};
    ds.Open(true);
    ds.First();
    return true;
  } catch (const std::exception&) {
    debug("Erro ao verificar estrutura Cadastro de Empresas.");
    return false;
  }
}

bool TDMCadastroEmpresasDireruzi::verificarVersaoConversao(int indice, const std::string& pastaGrupo) {
  const std::string P = pastaGrupo + "\\VERSOES.QD";
  const auto versao = pastasCadastro::lerVersao(P);
  if (!versao.existe) {
    debug("verificarVersaoConversao: " + P + " n\u00e3o existe.");
    return false;
  }
  if (!versao.aberto) {
    debug("verificarVersaoConversao: Erro abrindo arquivo:" + P);
    return false;
  }
  // The stored version may be higher than the required one. For index 3, which needs 60, a file
  // with 59 is refused while 60 and 61 pass.
  if (versao.valor < VersoesConversao[static_cast<std::size_t>(indice)]) {
    debug("verificarVersaoConversao: " + P + " - Vers\u00e3o: " + std::to_string(versao.valor));
    return false;
  }
  return true;
}

void TDMCadastroEmpresasDireruzi::bufferizarCadastros() {
  // The scheduler thread's own folders are as before afterwards.
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  try {
    // A send cycle reads the list: yesterday's stays until the next day.
    if (DMAgendamento != nullptr && DMAgendamento->getEnviandoWS()) return;
    std::set<std::string> lista;
    try {
      aviso("Carregando empresas baixadas do DPQW ");
      bufferizarSistema(2, lista);
      aviso("Carregando empresas baixadas do EFQW ");
      bufferizarSistema(3, lista);
    } catch (...) {
      // A half-filled list is dropped and an empty one takes its place, so no company is listed as
      // closed until a later rebuild succeeds. The rethrow reaches the outer catch, which posts
      // the message, and the clearing is skipped.
      substituirEmpresasBaixadas({});
      throw;
    }
    // Swapped in before the clearing, so an error there is reported but leaves the new list in
    // force.
    substituirEmpresasBaixadas(std::move(lista));
    limparEspacosCadastros();
  } catch (const std::exception& e) {
    DMMensagens->inserirMsgErro(std::string("TDMCadastroEmpresas::bufferizarCadastros:Erro:") + e.what(),
                                "Cadastro de Empresas", "");
  }
}

// The program's marker is created after the last group. An error in any group leaves it missing,
// and the next rebuild tries again.
void TDMCadastroEmpresasDireruzi::limparEspacosCadastros() {
  const fs::path marcadorPrograma = plat::resolveFileName((getPastaPrograma() / kMarcador).string());
  if (plat::fileExists(marcadorPrograma.string())) return;
  inicializar();
  for (int i = 1; i <= 5; ++i) {
    const std::string F = getCaminhoPastaQWSFTW() + siglaDoIndice(i) + "\\";
    const fs::path localF = caminhoLocalDesktop(F);
    if (localF.empty()) continue;
    for (const auto& pasta : pastasCadastro::subpastas(localF)) {
      // Only plain folders: not hidden (a leading dot here), not a link.
      if (pasta.simbolico || pasta.nome.starts_with('.') || plat::utf8::upper(pasta.nome) == "SISTEMA") continue;
      limparEspacosGrupo(i, F + plat::utf8::upper(pasta.nome));
    }
  }
  if (!plat::createEmptyFile(marcadorPrograma.string()))
    throw plat::Exception("Erro ao criar o arquivo " + marcadorPrograma.string());
}

// Works through the company folders, then the group's own table, and writes the marker last. If it
// fails midway the group is done again from the start, which does no harm, as zeroing the same
// bytes twice gives the same record.
void TDMCadastroEmpresasDireruzi::limparEspacosGrupo(int indice, const std::string& pastaGrupo) {
  const std::string marcador = pastaGrupo + "\\" + kMarcador;
  if (indice == 5 || existe(marcador)) return;
  const Faixa faixa = faixaEspacos(indice);
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  TTabelasCadastroEmpresas tabelas;
  QWTable& tabela = tabelas.empresas(indice);

  // The first record of each company folder's table. A table without
  // records has nothing to clear and is left as it is: not even opened, as
  // closing an empty table removes its files.
  const int64_t tamanhoRegistro = TamanhoEstrutura[static_cast<std::size_t>(indice)];
  // Folders are probed by number without leading zeros: company 7 is looked for in "7", not in
  // "007".
  for (int n = 1; n <= 999; ++n) {
    const std::string pastaEmpresa = pastaGrupo + "\\" + std::to_string(n) + "\\";
    if (!existe(pastaEmpresa + "EMPRESAS.QD")) continue;
    // A file shorter than one record holds none; for index 3 that means under 3454 bytes.
    if (plat::fileSize(caminhoLocalDesktop(pastaEmpresa + "EMPRESAS.QD").string()) < tamanhoRegistro) continue;
    // Has to be set before the open below, which finds its table through the secondary folder.
    VARIAVEISGLOBAIS::DiretorioSecundario = pastaExistente(pastaEmpresa);
    QWDataSource ds("DSEmp");
    FecharAoSair fechar{ds};
    abrirParaLimpeza(ds, tabela, tdsSecundario);
    ds.First();
    if (!ds.Eof() && ds.RegistroAtual() >= 0) limparRegistroAtual(ds, faixa);
  }

  // Every record of the group's own table; a group without one gets no new
  // empty table, and an empty one stays.
  if (plat::fileSize(caminhoLocalDesktop(pastaGrupo + "\\EMPRESAS.QD").string()) >= tamanhoRegistro) {
    VARIAVEISGLOBAIS::DiretorioPrincipal = pastaExistente(pastaGrupo + "\\");
    QWDataSource ds("DSEmp");
    FecharAoSair fechar{ds};
    abrirParaLimpeza(ds, tabela, tdsPrincipal);
    for (ds.First(); !ds.Eof(); ds.Next()) limparRegistroAtual(ds, faixa);
  }

  // The data sources above have left their scopes by now, so their tables are closed before the
  // marker declares the group done.
  const fs::path local = caminhoLocalDesktop(marcador);
  if (local.empty() || !plat::createEmptyFile(local.string()))
    throw plat::Exception("Erro ao criar o arquivo " + marcador);
}
