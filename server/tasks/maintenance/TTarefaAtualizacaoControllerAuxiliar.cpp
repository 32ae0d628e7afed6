// The hand-over to the maker's downloader helper: a work folder with the
// parameter file, the helper started with that folder as its one argument,
// and the wait on the files it leaves there.

#include <exception>
#include <functional>

#include "platform/base/Clock.h"
#include "platform/files/FileNames.h"
#include "platform/ini/TextLines.h"
#include "platform/paths/PathMapper.h"
#include "platform/process/ProgramLauncher.h"
#include "server/core/tarefas/Processos.h"
#include "server/model/TJson.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/maintenance/TTarefaAtualizacaoController.h"

namespace fs = std::filesystem;

namespace {

// Runs at every way out of a download through the helper.
class AoSair {
 public:
  explicit AoSair(std::function<void()> f) : f_(std::move(f)) {}
  ~AoSair() {
    try {
      f_();
    } catch (...) {
      // In a destructor: the clean-up is best effort and must not throw.
    }
  }
  AoSair(const AoSair&) = delete;
  AoSair& operator=(const AoSair&) = delete;

 private:
  std::function<void()> f_;
};

bool existe(const fs::path& arquivo) {
  std::error_code ec;
  return fs::exists(plat::resolveFileName(arquivo.string()), ec);
}

// A local folder as the Windows helper sees it, trailing backslash kept; a
// folder on no mapped drive keeps its local form.
std::string formaWindows(const fs::path& pasta) {
  std::string texto;
  try {
    texto = plat::PathMapper::global().toWindows(pasta);
  } catch (const std::exception&) {
    return pasta.string();
  }
  if (!texto.empty() && texto.back() != '\\') texto += '\\';
  return texto;
}

}  // namespace

fs::path TTarefaAtualizacaoController::caminhoDownloader() const {
  return plat::resolveFileName((fPastaPrograma / fConfiguracao.programaDownloader).string());
}

void TTarefaAtualizacaoController::prepararPastaProcessamento() {
  const fs::path pasta = fPastaPrograma / "Processamento" / fs::path(fConfiguracao.programaDownloader).stem();
  PastaProcessamento = pasta.string() + "/";
  std::error_code ec;
  fs::create_directories(pasta, ec);
  deletarDiretorio(PastaProcessamento);
  fs::create_directories(pasta, ec);
}

void TTarefaAtualizacaoController::gerarParametrosDownload(const std::string& link, const std::string& pasta) {
  // TJson escapes the backslashes of the folder itself, which is what the
  // helper reads.
  TJson raiz("", "", TJson::tjObjeto);
  raiz.setUltimo(true);
  raiz.adicionar(std::make_unique<TJson>("download_link", link, TJson::tjTexto));
  raiz.adicionar(std::make_unique<TJson>("download_path", pasta, TJson::tjTexto));
  plat::writeFileAtomic(fs::path(PastaProcessamento) / "parameters.json",
                        plat::encodeLines(plat::splitLines(raiz.gerarTexto()), plat::TextEncoding::Cp1252));
}

void TTarefaAtualizacaoController::executarDownloader() {
  const fs::path ajudante = caminhoDownloader();
  if (!existe(ajudante)) {
    erro(fConfiguracao.programaDownloader + " nao encontrado: " + formaWindows(ajudante.parent_path()) +
         ajudante.filename().string());
    return;
  }
  plat::SpawnOptions opcoes;
  opcoes.output = plat::ChildOutput::Discard;
  plat::ProgramLauncher::startWindowsProgram(ajudante, {formaWindows(PastaProcessamento)}, opcoes).detach();
  aguardarConclusaoProcesso();
}

void TTarefaAtualizacaoController::aguardarConclusaoProcesso() {
  const fs::path pasta(PastaProcessamento);
  auto& relogio = getRelogio();
  relogio.sleep(std::chrono::seconds(2));
  for (int n = 1;; ++n) {
    relogio.sleep(std::chrono::seconds(1));
    const bool rodando = retornarPIDdoProcesso(fConfiguracao.programaDownloader) >= 0;
    const bool controle = existe(pasta / "Controle.txt");
    if (!rodando && !controle && n > 5) return;
    if (!controle && n > 20) return;
    if (existe(pasta / "Erro.txt")) return;
    if (n > 200) {
      erro("aguardarConclusaoProcesso - Esgotado o tempo limite.");
      return;
    }
  }
}

void TTarefaAtualizacaoController::registrarErroDownload() {
  const auto bytes = plat::readFileBytes(plat::resolveFileName((fs::path(PastaProcessamento) / "Erro.txt").string()),
                                         plat::kMaxProfileBytes);
  if (!bytes) return;
  plat::TextEncoding lida{};
  std::string texto;
  for (const auto& linha : plat::decodeLines(*bytes, lida)) texto += linha + "\r\n";
  inserirLog(texto, 10001);
}

bool TTarefaAtualizacaoController::baixarPorAuxiliar(const std::string& sigla, const std::string& link) {
  AoSair limpar([this] {
    if (!PastaProcessamento.empty()) deletarDiretorio(PastaProcessamento);
  });
  prepararPastaProcessamento();
  gerarParametrosDownload(link, getPastaAtualizacoesPorSistema(sigla));
  // An installer left from before never passes the check below.
  const fs::path instalador = local(getArquivoInstalador(sigla));
  std::error_code ec;
  if (!instalador.empty()) fs::remove(instalador, ec);
  executarDownloader();
  if (!instalador.empty() && existe(instalador)) return true;
  registrarErroDownload();
  return false;
}

bool TTarefaAtualizacaoController::baixarAplicativoAuxiliar(const std::string& url, const std::string& nome) {
  aviso("Baixando aplicativo auxiliar " + nome + "...");
  if (existe(local(DirAppsAuxiliares + nome))) return true;
  AoSair limpar([this] {
    if (!PastaProcessamento.empty()) deletarDiretorio(PastaProcessamento);
  });
  prepararPastaProcessamento();
  gerarParametrosDownload(url, DirAppsAuxiliares);
  executarDownloader();
  if (existe(local(DirAppsAuxiliares + nome))) return true;
  registrarErroDownload();
  return false;
}
