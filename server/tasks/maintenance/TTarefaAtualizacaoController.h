#pragma once
// The update task (kind 10005): keeps the office's desktop programs, the
// server, its client and the auxiliary programs current from the update
// site. This unit holds its state and the operations its run is made of:
// the talk with the update site and the stored downloads, the installation
// support (folders, installer names, waits for installers, the client's
// version, the MIQW update) and the hand-over to the maker's downloader
// helper when the server's own HTTPS download fails.
//
// The chain is HTTPS with verification: the site's base address and every
// installer address it hands out must be https:// addresses (a download
// address that is not is refused before any attempt, the helper's
// included). Every stored installer gets the SHA-1 of its bytes as the
// server received them (over its verified connection, or as the helper
// left the file), and nothing is started whose file no longer matches it.
//
// One controller belongs to one thread (a schedule run, or the main thread
// for getVersaoInstaladaPorSistema); each call builds its own TInternet,
// TDownloadLink, data-access objects and record tables. Waits run on the
// task's clock (setRelogio). Messages: "error" is an error message titled
// with the task's description, "warning" and "debug" log lines.

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/tarefas/TTarefaControllerDireruzi.h"
#include "server/tasks/maintenance/ConfiguracaoAtualizacao.h"

class TSistemaDownload;

class TTarefaAtualizacaoController : public TTarefaControllerDireruzi {
 public:
  // Reads the settings and testarAtuInterno from the server's conf.ini; with
  // testarAtuInterno set, the update site becomes the internal test
  // server's for the rest of the process.
  TTarefaAtualizacaoController();
  ~TTarefaAtualizacaoController() override;

  // One run: the hourly gate and the marker file, the site's versions
  // downloaded and installed in every systems root, then the auxiliary
  // programs. Never raises for a version's failure.
  void Executar() override;
  // One offered version: downloaded when the stored one differs or its file
  // no longer matches its digest; installed in every root holding an older
  // one.
  void atualizarSistema(TSistemaDownload& sistema);
  // The configured systems folder, then the QWSFTW folders of every mapped
  // drive that hold the server or MIQW.
  void carregarDiretoriosSistemas();
  void notificarNovaVersao(const TSistemaDownload& sistema);
  void notificarFalhaDownload(const TSistemaDownload& sistema);
  const std::vector<std::string>& getDiretoriosSistemas() const { return ListaDiretoriosSistemasQW; }

  // ---- the update site and the stored downloads

  // GET of the connection test with a connect limit of 10 s; only "OK"
  // exactly is true. Anything else goes to tratarFalhaConexao.
  bool testarConexaoSite();
  // Fills the version list from the site's answer (a JSON array, read as
  // ASCII); anything else empties it. Request errors reach the caller.
  void buscarVersoesLiberadas();
  std::string getLinkDownload(const std::string& sigla);
  // The release notes of a version; request errors reach the caller. Uses
  // no state of the controller.
  std::string getResumoPorSistemaVersao(const std::string& sistema, const std::string& versao);
  // The installed version: VERSAO for "VORN"; the client's (else VERSAO) for
  // "VNCLIENTE"; otherwise the VERSAO.QD of the code in the configured
  // systems folder ("" when missing or unreadable, the latter with an
  // error). Sets DiretorioQW to that folder for other codes.
  std::string getVersaoInstaladaPorSistema(const std::string& sigla);
  // As a number (decimal comma after the first "."), in the current root;
  // 0 when unknown.
  double getVersaoInstaladaNumerica(const std::string& sigla);
  // Downloads and stores the version's installer (HTTPS, else the helper).
  bool baixarVersao(TSistemaDownload& sistema);
  // The client's installer right after the server's: the code becomes
  // "VNCLIENTE" for the download and goes back to "VORN" on success only.
  bool baixarVersaoCliente(TSistemaDownload& sistema);
  // The row and the installer written from the received bytes, with their
  // SHA-1 (and for VORN its ".sha1" file).
  void salvarDownload(const TSistemaDownload& sistema, const std::string& fluxo);
  // The row of an installer the helper left, with the SHA-1 of the file as
  // it lies now (and for VORN its ".sha1" file).
  void registrarDownload(const TSistemaDownload& sistema);
  std::string getVersaoBaixada(const std::string& sigla);
  std::string getCaminhoInstalador(const std::string& sigla);
  plat::TDateTime getDataLiberacao(const std::string& sigla);
  bool possuiConversao(const std::string& sigla);
  int getRevendaAtualizacao(const std::string& sigla);

  // ---- installation support

  std::string getPastaSistema(const std::string& sigla);
  // The flag of the last record of the system's table of downloaded updates
  // in the current root. Failures (a folder on no mapped drive included)
  // reach the caller.
  bool getNaoAtualizar(const std::string& sigla);
  // Nothing on an empty table; failures are reported, not raised.
  void setNaoAtualizar(const std::string& sigla, bool valor);
  // [VORN] testarAtuInterno of the server's conf.ini (non-zero: true).
  static bool lerTestarAtuInterno(const std::filesystem::path& pastaPrograma);
  // Stops the MIQW service, starts its stored installer with "/SILENT" when
  // the file still matches its recorded digest, and waits for it.
  bool atualizarMIQW();
  // Polls for the installer process "Instalar" + code + ".exe": true once
  // it is gone; after 200 rounds of 100 ms the time-out error, the
  // installer is ended and the answer is false.
  bool aguardarProcessoAtualizacao(const std::string& sigla);
  // The client's version file beside the server ("282" gives "2.82"); empty
  // when unknown.
  std::string getVersaoCliente();
  std::string getPastaSistemasConfigurada();
  void encerrarClientes();
  void encerrarInstalador(const std::string& sigla);
  // "Erro: " + the message; a message containing "timed out" (this case)
  // also clears the name cache.
  void tratarFalhaConexao(const std::string& mensagem);
  void limparCacheDns();
  // Runs a configured command (argument vector, no shell); empty: nothing.
  void executarComando(const std::vector<std::string>& comando);
  std::string getArquivoInstalador(const std::string& sigla);
  std::string getCaminhaAtualizacoesVORN();
  std::string recuperarCaminhoAtualizacoes();
  std::string getPastaAtualizacoesPorSistema(const std::string& sigla);
  bool getAtualizarSistemas();

  // ---- the installation in the current root (DiretorioQW)

  // Waiting rules, the server's, client's and MIQW's cases, the lock of a
  // program that stays out of date, the stored installer.
  void instalarAtualizacao(const std::string& sigla);
  // Appends the offered version to the root's table of downloaded updates.
  void registrarVersaoBaixada(const TSistemaDownload& sistema);
  // Marks the stored version installed today; nothing when the table holds
  // no record of it.
  void marcarVersaoAtualizada(const std::string& sigla);
  // Working days after the stored release date up to the first working day
  // on or after today, at least 1.
  int getDiasUteisLiberacao(const std::string& sigla);
  int contarDiasUteis(int data);
  bool sistemaEmExecucao(const std::string& sigla);
  // DADOSGERAIS\QWBSSA<code>.QD of the root, which keeps the desktop program
  // closed until it is updated.
  void bloquearAcessoSistema(const std::string& sigla);
  void liberarAcessoSistema(const std::string& sigla);
  // Starts the stored installer unless one of its name runs (only while its
  // file matches its recorded digest) and waits up to 1200 polls of 100 ms.
  // False when it could not start, did not match, or did not end.
  bool executarInstalador(const std::string& sigla);
  // The installer with "ATUALIZAR" and the root's drive, as a Windows program.
  void chamarInstalador(const std::string& instalador);
  // Ends the server's companion programs, then starts VornMonitor
  // ATUALIZAR in a session of its own; the monitor replaces the server.
  void atualizarDireruzi();
  // The client's stored installer with "/SILENT" (when it matches its
  // digest), waited for; a failure is reported and the server goes on.
  void atualizarCliente();
  void encerrarAplicativosDireruzi();

  // ---- the auxiliary programs, in every root, after the versions

  void atualizarAplicativosAuxiliares();
  void atualizarAuxiliaresDoSistema(const std::string& sigla);
  void listarAplicativosAuxiliares(std::vector<std::string>& lista, const std::string& sigla) const;
  void definirDirAppsAuxiliares(const std::string& sigla);
  // The site's list: the copy of this run when there is one, else fetched
  // over the verified client; empty when it cannot be had.
  void carregarListaHashsNoSite(std::vector<std::string>& lista, const std::string& base);
  void carregarListaHashsLocal(std::vector<std::string>& lista);
  // The text after "|" of the first line whose name matches without regard
  // to case; empty when none.
  static std::string getHashDaLista(const std::string& nome, const std::vector<std::string>& lista);
  bool precisaAtualizarAuxiliar(const std::string& nome, const std::string& instalado);
  // Checks the download against the site's list; a good one replaces the
  // installed file (written beside it, then renamed over).
  void instalarAplicativoAuxiliar(const std::string& nome, const std::string& baixado, const std::string& instalado);
  // 40 upper-case hexadecimal digits; empty for a missing file.
  std::string calcularHashArquivo(const std::string& caminho);
  void limparAplicativosBaixados();
  // The site's list becomes the local one in every download folder of the
  // run, except the lines of programs that did not arrive, which keep
  // their old line (or none).
  void atualizarListaHashsLocal();
  std::string getSubpastaSistema(const std::string& sigla) const;

  // ---- the downloader helper

  bool baixarPorAuxiliar(const std::string& sigla, const std::string& link);
  bool baixarAplicativoAuxiliar(const std::string& url, const std::string& nome);
  void prepararPastaProcessamento();
  void gerarParametrosDownload(const std::string& link, const std::string& pasta);
  void executarDownloader();
  void aguardarConclusaoProcesso();
  void registrarErroDownload();

  // ---- state

  const std::vector<std::unique_ptr<TSistemaDownload>>& getListaSistemasDownload() const {
    return fListaSistemasDownload;
  }
  void setDiretorioQW(const std::string& v) { DiretorioQW = v; }
  const std::string& getDiretorioQW() const { return DiretorioQW; }
  bool getTestarAtuInterno() const { return testarAtuInterno; }
  bool getSistemaAtualizado() const { return SistemaAtualizado; }
  const std::string& getPastaProcessamento() const { return PastaProcessamento; }
  void setDirAppsAuxiliares(const std::string& v) { DirAppsAuxiliares = v; }
  const ConfiguracaoAtualizacao& configuracao() const { return fConfiguracao; }
  // The server program's folder (local); the running server's by default.
  void setPastaPrograma(std::filesystem::path pasta) { fPastaPrograma = std::move(pasta); }
  // The settings of this controller (tests: another helper or command).
  void setConfiguracao(ConfiguracaoAtualizacao c) { fConfiguracao = std::move(c); }

 protected:
  void erro(const std::string& mensagem);
  void aviso(const std::string& mensagem);
  void debug(const std::string& mensagem);

  std::vector<std::unique_ptr<TSistemaDownload>> fListaSistemasDownload;
  std::vector<std::string> ListaDiretoriosSistemasQW;
  bool TemConversao = false;
  bool SistemaAtualizado = false;
  int32_t DiasBloquearAcesso = 3;
  std::string DiretorioQW;  // Windows form, trailing backslash
  bool testarAtuInterno = false;
  std::string PastaProcessamento;  // local, trailing '/'
  std::string DirAppsAuxiliares;   // Windows form, trailing backslash
  std::vector<std::string> ListaHashsNoSite;
  std::vector<std::string> ListaHashsLocal;

 private:
  // The helper's file beside the server.
  std::filesystem::path caminhoDownloader() const;
  bool existeExecutavelSistema(const std::string& codigo);
  // From the fourth counted working day: the lock file and its error.
  void aplicarRegraBloqueio(const std::string& codigo);
  std::string arquivoBloqueio(const std::string& sigla) const;
  // The stored installer's file matches the digest of its download.
  bool instaladorArmazenadoConfere(const std::string& sigla);
  void falhouAuxiliar(const std::string& nome);
  // Up to `rodadas` polls of 100 ms for the installer process "INSTALAR" +
  // code + ".EXE"; after the last one the time-out error, and the installer
  // is ended.
  bool aguardarInstalador(const std::string& sigla, int rodadas);

  std::set<std::string> fPastasAuxiliares;
  std::map<std::string, std::set<std::string>> fAuxiliaresFalhos;
  // Writes "<installer>.sha1" beside the server's installer.
  void gravarArquivoSha1(const std::string& caminhoInstalador, const std::string& hash);

  // A path the installers' and helper's steps name (Windows form, or local
  // for a server on no mapped drive) as a local one.
  static std::filesystem::path local(const std::string& caminho);
  // TPersisteAtualizacao over this controller's program folder.
  std::unique_ptr<class TPersisteAtualizacao> persistencia();

  ConfiguracaoAtualizacao fConfiguracao;
  std::filesystem::path fPastaPrograma;
};

// A version text as a number: its first "." is the decimal separator ("2.9"
// is 2.9, more than "2.10"); 0 when it is no number.
double versaoComoNumero(std::string texto);
