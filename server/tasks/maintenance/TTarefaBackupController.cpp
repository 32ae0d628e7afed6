/*
 * Runs one backup from start to end: the chosen system is resolved, its installation checked and
 * the form validated, then the copy is made either as a TQWBStudio archive or as a PostgreSQL
 * dump, and the history row and message follow. The order matters: sigla() reads
 * sistemaBackupiando and decides the later branches, and listaBases must be filled before the
 * checks that read it. The archive branch also holds a lock file while it packs and stamps dates
 * in the group folders afterwards. A failure that stops the run travels as an exception to the
 * handler in Executar.
 */
#include "server/tasks/maintenance/TTarefaBackupController.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include "platform/base/Clock.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/paths/PathMapper.h"
#include "platform/paths/PlainName.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/backup/TBackupVORN.h"
#include "server/core/TSeletorPastas.h"
#include "server/core/cadastro/TDMCadastroEmpresas.h"
#include "server/core/tarefas/CampoComboSistemas.h"
#include "server/model/TCampoFormulario.h"
#include "server/model/TEmpresa.h"
#include "server/model/TSistema.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TPersisteHistoricoTarefaBackup.h"
#include "server/persistence/TPersisteSistema.h"
#include "server/tasks/maintenance/ArquivoVersaoQD.h"
#include "server/tasks/maintenance/TQWBStudio.h"

namespace fs = std::filesystem;

namespace {

constexpr TipoLog kLogAviso = 10002, kLogInicio = 10003, kLogFim = 10004, kLogDebug = 10999;
// Given to the company registry as the task type. kLogFim has the same number but is a log kind,
// so the two must not be merged.
constexpr int kTipoTarefaBackup = 10004;
constexpr std::size_t kTamanhoMarcas = 4000;  // 1000 slots of 32 bits

const char* const kMensagemDestinoInvalido = "O destino final do arquivo de backup é inválido.";

// The field names are the keys that valorCampo and campoMarcado look up later, so a name changed
// in the constructor must change there too.
void adicionarCampo(TTarefa& tarefa, const std::string& nome, tipoCampo tipo) {
  auto campo = std::make_unique<TCampoFormulario>();
  campo->getDefinicao().setNome(nome);
  campo->getDefinicao().setTipo(tipo);
  tarefa.getCampos().add(std::move(campo));
}

// "D:\Copias" becomes "D:\Copias\" and a path already ending in a backslash is kept. An empty text
// becomes "\".
std::string comBarraInvertida(std::string pasta) {
  if (pasta.empty() || pasta.back() != '\\') pasta += '\\';
  return pasta;
}

// The server's program in a folder: "DireruziVORN.EXE" in any case, with or
// without the extension (the Linux build has none).
bool existeProgramaServidor(const fs::path& pasta) {
  std::error_code ec;
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    const std::string nome = plat::utf8::lower(it->path().filename().string());
    if ((nome == "direruzivorn" || nome == "direruzivorn.exe") && it->is_regular_file(ec)) return true;
  }
  return false;
}

// Creates the file when missing (without emptying it) or empties it, then
// opens it for reading and writing with the given sharing.
bool abrirCriando(plat::File& arquivo, const fs::path& caminho, bool esvaziar, plat::FileShare partilha) {
  // O_NOFOLLOW makes this open fail when the last part of the path is a symbolic link, so the file
  // created or emptied here is not one elsewhere that a link points to.
  const int fd = ::open(caminho.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (esvaziar ? O_TRUNC : 0), 0666);
  if (fd < 0) return false;
  ::close(fd);
  return arquivo.open(caminho.string(), plat::FileAccess::ReadWrite, partilha) == plat::OpenStatus::Ok;
}

}  // namespace

TTarefaBackupController::TTarefaBackupController() : sistemaBackupiando(std::make_unique<TSistema>()) {
  adicionarCampo(*this, "listaBases", tcList);
  getCampos().add(criarCampoComboSistemas());
  adicionarCampo(*this, "editCaminhoFinalBackup", tcEdit);
  adicionarCampo(*this, "editFiltros", tcEdit);
  adicionarCampo(*this, "checkNomeComposto", tcCheck);
  adicionarCampo(*this, "checkCopiarMIQW", tcCheck);
  adicionarCampo(*this, "checkCopiarCache", tcCheck);
  adicionarCampo(*this, "checkXmlEsocial", tcCheck);
  adicionarCampo(*this, "checkXmlReinf", tcCheck);
}

// Covers an object destroyed while the lock is still recorded; after a normal run the name is
// already empty and this does nothing.
TTarefaBackupController::~TTarefaBackupController() { liberarMIQW(); }

// A field holds a list of values, which are joined without a separator. CR LF pairs are then
// dropped, but a lone CR or LF stays in the text.
std::string TTarefaBackupController::valorCampo(const std::string& nome) const {
  std::string texto;
  for (const auto& v : getCampoFormularioPorNome(nome).getValores()) texto += v;
  return plat::replaceAll(std::move(texto), "\r\n", "");
}

// The comparison is exact: "true", "1" or an empty field count as unchecked.
bool TTarefaBackupController::campoMarcado(const std::string& nome) const { return valorCampo(nome) == "TRUE"; }

std::string TTarefaBackupController::sigla() const { return sistemaBackupiando->getSigla(); }

void TTarefaBackupController::validarCampos() {
  const std::string destino = valorCampo("editCaminhoFinalBackup");
  // Counts characters, not bytes: "é" takes two bytes in UTF-8 but is one character and is
  // refused, while "C:" passes on to the roots check.
  if (plat::utf8::length(destino) < 2) throw plat::Exception(kMensagemDestinoInvalido);
  // The roots first: a path outside them gets the one refusal, so the answer
  // never tells whether something exists there, and a relative or network
  // path is never looked up from the server's own folders.
  const TSeletorPastas raizes(
      TSeletorPastas::raizesConfiguradas(getPastaProgramaServidor().string(), getPastaSistemas()),
      plat::PathMapper::global());
  if (!raizes.dentroDasRaizes(destino)) throw plat::Exception(kMensagemDestinoInvalido);
  const fs::path local = caminhoLocalDesktop(destino);
  std::error_code ec;
  // An empty local path means the desktop path could not be turned into one on this machine; it
  // gets the same message as a folder that does not exist.
  if (local.empty() || !fs::is_directory(local, ec))
    throw plat::Exception("O destino final do arquivo de backup não existe.");
  if (valorCampo("comboSistemas").empty())
    throw plat::Exception("Nenhum sistema válido foi selecionado para tarefa de backup.");
  // Reads the form field and not listaBases, which is filled only by a run and so may be empty or
  // old when the task is being stored.
  for (const auto& grupo : getCampoFormularioPorNome("listaBases").getValores())
    if (!plat::isPlainName(grupo)) throw plat::Exception("Grupo inválido: " + grupo);
  // While the task is being stored the system is still the server's own: it
  // is resolved by the run, which checks the filter then.
  if (!valorCampo("editFiltros").empty() && sigla() != "VORN") verificarBasesEFiltros();
}

// Expects listaBases to be filled already. The TQWBStudio made here is a throwaway: it is given
// the filter so that a bad one is refused before any copying starts, and no archive comes from it.
void TTarefaBackupController::verificarBasesEFiltros() {
  if (listaBases.empty()) throw plat::Exception("Nenhuma base selecionada para tarefa de backup.");
  TQWBStudio rascunho;
  rascunho.setFiltros(valorCampo("editFiltros"));
}

// Looks for the first visible system whose name equals the form's choice exactly; a hidden system
// of the same name is passed over.
void TTarefaBackupController::resolverSistema() {
  const std::string escolhido = valorCampo("comboSistemas");
  const auto sistemas = TPersisteSistema().getSistemas();
  for (int i = 0; i < sistemas->count(); ++i) {
    const TSistema& s = *sistemas->get(i);
    if (s.getVisivel() && s.getNome() == escolhido) {
      // Copied into the object the controller owns, because the list is local to this method. From
      // here on sigla() answers for the chosen system, which is why Executar calls this before the
      // other steps.
      s.clonar(*sistemaBackupiando);
      return;
    }
  }
  throw plat::Exception("Sistema cadastrado para efetuar cópia de segurança não foi encontrado.");
}

// Must follow resolverSistema. For "VORN" it also creates backupDoVorn, which executarBackupBanco
// uses without checking, so this step cannot be dropped from or moved later in the run.
void TTarefaBackupController::verificarInstalacao() {
  // Folder names are appended to this text with no separator, here and in the other methods, so it
  // has to end in a backslash.
  const std::string pastaSistemas = getPastaSistemas();
  const std::string s = sigla();
  std::error_code ec;
  bool instalado = false;
  if (s == "VORN") {
    if (!backupDoVorn) backupDoVorn = std::make_unique<TBackupVORN>(getPastaProgramaServidor());
    if (!backupDoVorn->verificarPathPostgres())
      throw plat::Exception("O caminho do PostGres não está no Path deste usuário.");
    const fs::path pasta = caminhoLocalDesktop(pastaSistemas + "VORN\\DIRERUZI\\");
    // The server may sit in its folder under the systems folder or run from somewhere else, so its
    // own program folder is accepted as well.
    instalado = (!pasta.empty() && existeProgramaServidor(pasta)) || existeProgramaServidor(getPastaProgramaServidor());
  } else {
    const fs::path programa = caminhoLocalDesktop(pastaSistemas + s + "\\SISTEMA\\" + s + ".EXE");
    instalado = !programa.empty() && fs::is_regular_file(programa, ec);
  }
  if (!instalado)
    throw plat::Exception("Não foi possível encontrar o sistema '" + s +
                          "' no caminho indicado nas configurações.\nCaminho selecionado: '" + pastaSistemas + "'");
}

// Builds the dump's path in desktop form. With the compound name, VORN on 7 March 2024 at
// 09:05:02.040 gives "VORN_7.3.2024_9.5.2.40.QWB": the numbers are not padded with zeros, so these
// names do not sort by date.
std::string TTarefaBackupController::caminhoCopiaBanco() const {
  std::string caminho = comBarraInvertida(valorCampo("editCaminhoFinalBackup")) + sigla();
  if (campoMarcado("checkNomeComposto")) {
    // The clock is read once, so that the parts belong to the same instant even when the run
    // crosses a second or midnight.
    const plat::DateTimeParts p = plat::decode(getRelogio().now());
    caminho += "_" + std::to_string(p.day) + "." + std::to_string(p.month) + "." + std::to_string(p.year) + "_" +
               std::to_string(p.hour) + "." + std::to_string(p.minute) + "." + std::to_string(p.second) + "." +
               std::to_string(p.msec);
  }
  return processarEspacos(caminho + ".QWB");
}

// Both texts are emptied first, so after five failed tries the caller gets empty versions and the
// backup goes on without them.
void TTarefaBackupController::lerVersoes(const std::string& s, std::string& versaoSistema, std::string& versaoDados) {
  versaoSistema.clear();
  versaoDados.clear();
  const fs::path arquivo = caminhoLocalDesktop(getPastaSistemas() + s + "\\SISTEMA\\VERSAO.QD");
  for (int tentativa = 0; tentativa < 5; ++tentativa) {
    bool lido = false;
    try {
      if (!arquivo.empty()) {
        if (const auto versao = lerArquivoVersaoQD(arquivo)) {
          versaoSistema = versao->versao;
          // A record with no program version and data version 0 gives an empty text, not "0". It
          // still counts as read and ends the tries.
          if (!versao->versao.empty() || versao->versaoDados != 0) versaoDados = std::to_string(versao->versaoDados);
          lido = true;
        }
      }
    } catch (const plat::Exception&) {
      // A desktop program may hold the file a moment: try again.
    }
    // The pause comes before the test, so a successful read also waits 100 ms, and five failures
    // take about half a second.
    getRelogio().sleep(std::chrono::milliseconds(100));
    if (lido) return;
  }
}

// Gives the company codes to copy when exactly one group is chosen. With companies 1, 2 and 10 in
// the group and 2 listed in the task, the result is "0", "1", "10"; the set orders codes as text,
// so "10" comes before "2".
std::vector<std::string> TTarefaBackupController::selecaoEmpresas() {
  // Emptied before the early return, so that companies of an earlier run do not remain when this
  // one has no group or several.
  listaEmpresas.clear();
  if (listaBases.size() != 1) return {};
  {
    // The registry leaves the thread's folders at the group.
    VARIAVEISGLOBAIS::ContextoPastas pastas;
    std::unique_ptr<TDMCadastroEmpresas> proprio;
    // The shared data module is used when there is one; otherwise a private one is made and lives
    // until the end of the block.
    TDMCadastroEmpresas* cadastro = DMCadastroEmpresas;
    if (cadastro == nullptr) {
      proprio = std::make_unique<TDMCadastroEmpresas>();
      cadastro = proprio.get();
    }
    const auto empresas = cadastro->getEmpresasDoGrupo(sigla(), listaBases.front(), kTipoTarefaBackup);
    for (int i = 0; i < empresas->count(); ++i) listaEmpresas.push_back(std::to_string(empresas->get(i)->getCodigo()));
  }
  // The companies the task lists are the ones left out; "0" keeps the
  // selection from being empty, which would take them all.
  const auto& excluidas = getListaCodigosEmpresas();
  std::set<std::string> selecao{"0"};
  for (const auto& c : listaEmpresas)
    if (std::find(excluidas.begin(), excluidas.end(), c) == excluidas.end()) selecao.insert(c);
  return {selecao.begin(), selecao.end()};
}

// Applies only to an EFQW copy with the MIQW data. IMPEFQW.QD is the other side's sign of work in
// progress: when it exists, a warning is logged and no lock is made.
void TTarefaBackupController::travarMIQW() {
  if (sigla() != "EFQW" || !campoMarcado("checkCopiarMIQW")) return;
  const std::string dadosGerais = getPastaSistemas() + "DADOSGERAIS\\";
  const fs::path ocupado = caminhoLocalDesktop(dadosGerais + "IMPEFQW.QD");
  std::error_code ec;
  if (!ocupado.empty() && fs::exists(ocupado, ec)) {
    inserirLog("Cópia dos dados gerais do MIQW não foi realizada. No momento o MIQW estava processando uma integração.",
               kLogAviso);
    return;
  }
  const fs::path trava = caminhoLocalDesktop(dadosGerais + "IMPMIQW.QD");
  if (trava.empty()) return;
  // Recorded before the file is opened, because a non-empty name is what tells liberarMIQW that
  // there is something to close and remove.
  ArquivoControleMIQW = trava.string();
  abrirCriando(HandleArquivoControleMIQW, trava, true, plat::FileShare::DenyAll);
}

// May be called repeatedly: the executarCompactacao guard, the handler in Executar and the
// destructor all call it, and once the name is cleared the later calls return at once.
void TTarefaBackupController::liberarMIQW() {
  if (ArquivoControleMIQW.empty()) return;
  HandleArquivoControleMIQW.close();
  std::error_code ec;
  fs::remove(ArquivoControleMIQW, ec);
  ArquivoControleMIQW.clear();
}

// Stamps today's date for each copied company in every group's CTNAVIS.QD. A group whose file
// cannot be opened or read is skipped, since the copy itself is already made.
void TTarefaBackupController::gravarDatasBackup(const std::string& origem, const std::vector<std::string>& grupos,
                                                const std::vector<std::string>& empresas) {
  const plat::DateTimeParts hoje = plat::decode(getRelogio().now());
  // 7 March 2024 becomes 20240000 + 300 + 7 = 20240307.
  const int32_t data = hoje.year * 10000 + hoje.month * 100 + hoje.day;
  for (const auto& grupo : grupos) {
    const fs::path pasta = caminhoLocalDesktop(origem + grupo + "\\");
    if (pasta.empty()) continue;
    plat::File arquivo;
    // Opened without emptying, so the dates of companies outside this backup survive, and
    // deny-all, so that no desktop program changes the file between the read and the write.
    if (!abrirCriando(arquivo, pasta / "CTNAVIS.QD", false, plat::FileShare::DenyAll)) continue;
    // Zero-filled first, so the slots that a new or short file does not supply stay at 0.
    std::string marcas(kTamanhoMarcas, '\0');
    if (arquivo.readAt(marcas.data(), marcas.size(), 0) < 0) continue;
    // Company 5 goes to byte 20 and company 999 to bytes 3996 to 3999, the end of the buffer.
    // Starting at 1 leaves slot 0 alone and ignores the "0" that selecaoEmpresas adds.
    for (int codigo = 1; codigo <= 999; ++codigo)
      if (std::find(empresas.begin(), empresas.end(), std::to_string(codigo)) != empresas.end())
        plat::writeLE<int32_t>(marcas.data() + 4 * codigo, data);
    arquivo.writeAt(marcas.data(), marcas.size(), 0);
  }
}

std::string TTarefaBackupController::executarCompactacao() {
  const std::string pastaSistemas = getPastaSistemas();
  const std::string s = sigla();
  const std::string origem = pastaSistemas + s + "\\";
  // Declared before copia, so it is destroyed after it: the lock is released once the archive
  // object is gone, on a normal return and on an exception alike.
  struct Liberar {
    TTarefaBackupController& t;
    ~Liberar() { t.liberarMIQW(); }
  } liberar{*this};
  TQWBStudio copia;
  copia.setRelogio(getRelogio());
  copia.setSilencioso(true);
  copia.setSistema(s);
  // A false result is only logged for debugging; the copy continues.
  if (!copia.setDiretorioDoSistemaOrigem(origem))
    inserirLog("Erro ativando VSS:" + copia.getLogCopiaSombra(), kLogDebug);
  copia.setDiretorioDadosGerais(pastaSistemas + "DADOSGERAIS\\");
  copia.setFiltros(valorCampo("editFiltros"));
  copia.setDiretorioDestino(valorCampo("editCaminhoFinalBackup"));
  copia.setNomeComposto(campoMarcado("checkNomeComposto"));
  copia.setGrupos(listaBases);
  std::string versaoSistema, versaoDados;
  lerVersoes(s, versaoSistema, versaoDados);
  copia.setVersaoSistema(versaoSistema);
  copia.setVersaoDados(versaoDados);
  const std::vector<std::string> empresas = selecaoEmpresas();
  copia.setEmpresas(empresas);
  copia.setCopiarMIQW(campoMarcado("checkCopiarMIQW"));
  copia.setCopiarCache(campoMarcado("checkCopiarCache"));
  copia.setManterXmlEsocial(campoMarcado("checkXmlEsocial"));
  copia.setManterXmlReinf(campoMarcado("checkXmlReinf"));
  // Taken last, after the version retries and the registry reading, so that the lock is held just
  // for the packing and the date marks.
  travarMIQW();
  // An exception here skips the date marks, so a company is not dated for a copy that failed.
  copia.compactar();
  // The live group folders: no shadow copy is ever made here, so the copy
  // read them too.
  gravarDatasBackup(origem, listaBases, empresas);
  return copia.getNomeArquivoCopia();
}

// The dump is written to the local form of the path, but the desktop form without quotes is
// returned, as that is what the history row and the message show.
std::string TTarefaBackupController::executarBackupBanco(const std::string& caminho) {
  const std::string semAspas = plat::replaceAll(caminho, "\"", "");
  const fs::path local = caminhoLocalDesktop(semAspas);
  if (local.empty()) throw plat::Exception("Erro gerando backup do VORN: " + semAspas);
  const std::string relatorio = backupDoVorn->executarBackup(local.string());
  // Only pg_dump's success counts: an older copy at the same path says
  // nothing about this run.
  if (!backupDoVorn->getBackupConcluido()) throw plat::Exception("Erro gerando backup do VORN: " + relatorio);
  return semAspas;
}

void TTarefaBackupController::Executar() {
  try {
    // Set inside the try block, so that an error in reading it is also reported as a task failure.
    fIdHistoricoTarefa = getIdHistoricoTarefa();
    const std::string tarefa = "A tarefa '" + std::to_string(getId()) + " - " + getDescricao() + "' foi ";
    inserirLog(tarefa + "iniciada.", kLogInicio);
    atualizarStatusTarefa(tseEmExecucao);
    ultimaPorcentagem = -1;
    proximoLimite = 0;
    resolverSistema();
    verificarInstalacao();
    const std::string caminhoBanco = caminhoCopiaBanco();
    // Must come before validarCampos, which, when a filter is given, checks the groups in this
    // list.
    listaBases = getCampoFormularioPorNome("listaBases").getValores();
    validarCampos();
    std::string caminho;
    if (sigla() != "VORN") {
      // Repeated here because validarCampos makes this check only when there is a filter; without
      // one, an empty group list would otherwise reach the archive.
      verificarBasesEFiltros();
      caminho = executarCompactacao();
    } else {
      caminho = executarBackupBanco(caminhoBanco);
    }
    // Written only after the copy has succeeded and before the success status, so a failure to
    // record it ends the task as an error.
    TPersisteHistoricoTarefaBackup().inserirHistoricoBackup(fIdHistoricoTarefa, caminho, sistemaBackupiando->getId());
    atualizarStatusTarefa(tseFinalizadaSucesso);
    inserirLog(tarefa + "finalizada.", kLogFim);
    DMMensagens->inserirMsgSucesso("A tarefa de cópia de segurança do sistema '" + sigla() +
                                       "' foi finalizada com sucesso. Salvamos o arquivo em: '" + caminho + "'.",
                                   getDescricao());
  } catch (const std::exception& e) {
    // Normally does nothing, because the guard in executarCompactacao has already released the
    // lock during unwinding.
    liberarMIQW();
    try {
      DMMensagens->inserirMsgErro("Erro na tarefa:" + getDescricao() + "::" + e.what(), getDescricao());
      atualizarStatusTarefa(tseFinalizadaErro);
    } catch (const std::exception& e2) {
      // Reporting the error can itself fail, for example when the database is the cause. The log
      // is then the last resort, and nothing may leave Executar from here.
      try {
        inserirLog("TTarefaBackupController::Executar " + std::string(e2.what()), kLogDebug);
      } catch (...) {
        // The log itself failed: there is nowhere left to tell it.
      }
    }
  }
}
