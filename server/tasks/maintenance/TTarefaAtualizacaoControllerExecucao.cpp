// The update task's run: at most one real run an hour, unless the marker
// file stops it; the versions the site offers downloaded when not stored and
// installed in every systems root that holds an older one; then the
// auxiliary programs.

#include <algorithm>
#include <charconv>

#include "platform/base/Clock.h"
#include "platform/base/DateTime.h"
#include "platform/base/Utf8.h"
#include "platform/files/FileNames.h"
#include "platform/paths/PathMapper.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/model/TMensagem.h"
#include "server/model/TSistemaDownload.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/maintenance/TTarefaAtualizacaoController.h"

namespace fs = std::filesystem;

namespace {

// Both notices posted here, new version and failed download, carry this one message type.
constexpr TipoMensagemVN kMensagemAtualizacao = 10005;

// The error_code form of exists keeps an unreadable drive or folder from throwing: a failed check
// counts as absent. An empty path is answered before the name is resolved.
bool existe(const fs::path& caminho) {
  std::error_code ec;
  return !caminho.empty() && fs::exists(plat::resolveFileName(caminho.string()), ec);
}

// Makes a comparison key, not a usable path: "C:\QWSFTW\" and "c:\qwsftw" both become "C:\QWSFTW".
std::string semBarraFinal(std::string texto) {
  while (!texto.empty() && texto.back() == '\\') texto.pop_back();
  return plat::utf8::upper(texto);
}

}  // namespace

// The gates run from cheap to costly: hour limit, marker file, configured address, then the
// network. Each returns before anything is downloaded or installed.
void TTarefaAtualizacaoController::Executar() {
  // Without the scheduling module there is no hour limit and the run goes on.
  if (DMAgendamento != nullptr && !DMAgendamento->deveVerificarAtualizacoes()) {
    debug("Aguardando passar uma hora da última verificação.");
    return;
  }
  // A configured marker folder is in the systems' path form and goes through local(); the program
  // folder is used as it is.
  const fs::path pastaMarcador = fConfiguracao.pastaMarcador.empty()
                                     ? (fPastaPrograma.empty() ? getPastaProgramaServidor() : fPastaPrograma)
                                     : local(fConfiguracao.pastaMarcador);
  if (existe(pastaMarcador / "NAOATUALIZAR.QW$")) {
    debug("Encontrado arquivo NAOATUALIZAR.");
    return;
  }
  // An installation without an update site has the check off on purpose:
  // one line says so and how to turn it on, not an error at every run.
  if (getEnderecoSiteAtualizacao().empty()) {
    aviso("Verificação de atualizações desligada: nenhum site configurado ([ATUALIZACAO] EnderecoSite no conf.ini "
          "a liga).");
    return;
  }
  aviso("Verificando conexão ao site da QW Doruvidav.");
  if (!testarConexaoSite()) {
    aviso("Não foi possível executar a tarefa '" + getDescricao() + "'. Não é possível conectar no site '" +
          getEnderecoSiteAtualizacao() + "'.");
    return;
  }
  aviso("Buscando versões liberadas no site...");
  buscarVersoesLiberadas();
  // buscarVersoesLiberadas empties the list before parsing, so an answer that is not a JSON array
  // ends the run here, just like an empty array.
  if (fListaSistemasDownload.empty()) {
    erro("Não foi encontrado nenhum sistema para baixar atualizações.");
    return;
  }
  // This must come before the loop: atualizarSistema installs in the roots gathered here.
  carregarDiretoriosSistemas();
  aviso("Percorrendo sistemas QW.");
  // atualizarSistema catches its own download and installation errors. Whatever still escapes it
  // ends the loop and leaves the remaining systems for a later run, but the auxiliary programs
  // below still get their turn.
  try {
    const std::size_t n = fListaSistemasDownload.size();
    for (std::size_t i = 0; i < n; ++i) {
      TSistemaDownload& sistema = *fListaSistemasDownload[i];
      const std::string etapa = "A tarefa '" + std::to_string(getId()) + " - " + getDescricao() + "' etapa " +
                                std::to_string(i + 1) + " de " + std::to_string(n) + " foi ";
      aviso(etapa + "iniciada. Sistema: " + sistema.getSigla());
      debug("ANTES atualizarSistema");
      atualizarSistema(sistema);
      debug("DEPOIS atualizarSistema");
      aviso(etapa + "finalizada.");
      ultimaPorcentagem = 0;
    }
  } catch (const std::exception& e) {
    erro(std::string("TTarefaAtualizacaoController::Executar 1:") + e.what());
  }
  aviso("Iniciando download aplicativos auxiliares.");
  try {
    atualizarAplicativosAuxiliares();
  } catch (const std::exception& e) {
    erro(std::string("TTarefaAtualizacaoController::Executar 2:") + e.what());
  }
  // An empty name has to be kept out, because joining it to the folder would give the folder's own
  // path to remove. A failed removal is ignored.
  if (!fConfiguracao.programaNfse.empty()) {
    const fs::path pasta = fPastaPrograma.empty() ? getPastaProgramaServidor() : fPastaPrograma;
    std::error_code ec;
    fs::remove(plat::resolveFileName((pasta / fConfiguracao.programaNfse).string()), ec);
  }
}

// Works in two stages: the installer is fetched at most once, then offered to each root in turn. A
// release date that cannot be read skips the system before either stage.
void TTarefaAtualizacaoController::atualizarSistema(TSistemaDownload& sistema) {
  const plat::DateTimeParts p = plat::decode(getRelogio().now());
  // Dates become plain integers that sort in calendar order: year 2024, month 3, day 5 gives
  // 20240305. The site's "2024-03-05" reaches the same form once its dashes are gone.
  const int hoje = p.year * 10000 + p.month * 100 + p.day;
  std::string texto = sistema.getDataLiberacaoQW();
  texto.erase(std::remove(texto.begin(), texto.end(), '-'), texto.end());
  int liberacao = 0;
  const auto [fim, falha] = std::from_chars(texto.data(), texto.data() + texto.size(), liberacao);
  // The whole text must be a number. With a time behind the date, from_chars stops at the space,
  // fim falls short of the end and the system is skipped.
  if (texto.empty() || falha != std::errc() || fim != texto.data() + texto.size()) {
    debug("Não foi possível ler a data de liberação do Sistema " + sistema.getSigla());
    return;
  }
  // Also true for a release date still ahead. setNaoAtualizar passes it on, and
  // instalarAtualizacao then holds the installation back.
  const bool liberadoHoje = hoje <= liberacao;
  const double versaoOferecida = versaoComoNumero(sistema.getVersao());

  bool baixadaAgora = false;
  try {
    debug("Verificando... " + sistema.getSigla());
    const std::string sigla = sistema.getSigla();
    // A matching version number is not enough to skip the download: the stored file must also
    // still agree with its recorded digest, so a damaged or deleted installer is fetched again.
    if (getVersaoBaixada(sigla) != sistema.getVersao() || !instaladorArmazenadoConfere(sigla)) {
      if (!baixarVersao(sistema)) {
        notificarFalhaDownload(sistema);
        return;
      }
      // VORN comes as two packages, server and client, and counts as downloaded when both have
      // arrived.
      if (sistema.getSigla() == "VORN" && !baixarVersaoCliente(sistema)) {
        notificarFalhaDownload(sistema);
        return;
      }
      baixadaAgora = true;
    }
  } catch (const std::exception& e) {
    erro(std::string("TTarefaAtualizacaoController::atualizarSistema 1: ") + e.what());
  }

  try {
    const std::string sigla = sistema.getSigla();
    for (const auto& raiz : ListaDiretoriosSistemasQW) {
      // DiretorioQW is shared state: the version check, the lock file, the installer call and the
      // notice all read it, so it must be set before any of them runs.
      DiretorioQW = raiz;
      debug("Processando diretório " + DiretorioQW + sigla);
      // This root does not hold the system, so there is nothing to update in it.
      if (!existe(local(getPastaSistema(sigla)))) continue;
      // Cleared for each root, since notificarNovaVersao picks its wording by it and
      // instalarAtualizacao sets it after a success.
      SistemaAtualizado = false;
      if (getVersaoInstaladaNumerica(sigla) >= versaoOferecida) continue;
      // The row has to exist before the installation, because marcarVersaoAtualizada looks it up
      // by version. A later run that finds the installer already stored adds no second row.
      if (baixadaAgora) registrarVersaoBaixada(sistema);
      setNaoAtualizar(sigla, liberadoHoje);
      instalarAtualizacao(sigla);
      notificarNovaVersao(sistema);
    }
  } catch (const std::exception& e) {
    erro(std::string("TTarefaAtualizacaoController::atualizarSistema 2: ") + e.what());
  }
}

// The configured root comes first and needs just to exist; folders found by scanning the drives
// must also contain one of the known programs.
void TTarefaAtualizacaoController::carregarDiretoriosSistemas() {
  ListaDiretoriosSistemasQW.clear();
  std::string configurada = getPastaSistemasConfigurada();
  if (!configurada.empty() && existe(local(configurada))) {
    // Paths are built by plain concatenation, as in DiretorioQW + sigla, so each root must end in
    // a backslash.
    if (configurada.back() != '\\') configurada += '\\';
    ListaDiretoriosSistemasQW.push_back(configurada);
  }
  const auto raizDeSistemas = [&](const std::string& pasta) {
    for (const char* marca : {"VORN\\SISTEMA\\VORN.EXE", "MIQW\\MIQW.EXE"})
      if (existe(local(pasta + marca))) return true;
    const fs::path servidor = local(pasta + "VORN\\DIRERUZI\\");
    std::error_code ec;
    // A missing folder sets ec, which ends the loop at once and leaves the answer false.
    for (fs::directory_iterator it(plat::resolveFileName(servidor.string()), ec), fim; !ec && it != fim;
         it.increment(ec)) {
      std::string nome = plat::utf8::lower(it->path().filename().string());
      if (nome.size() > 4 && nome.compare(nome.size() - 4, 4, ".exe") == 0) nome.resize(nome.size() - 4);
      if (nome == "direruzivorn") return true;
    }
    return false;
  };
  for (char letra : plat::PathMapper::global().driveLetters()) {
    for (const char* sub :
         {"QWSFTW\\", "Arquivos de Programas\\QWSFTW\\", "Program Files\\QWSFTW\\", "Program Files (x86)\\QWSFTW\\"}) {
      const std::string candidato = plat::utf8::upper(std::string(1, letra) + ":\\" + sub);
      if (!existe(local(candidato))) continue;
      // Without this check a configured root that is also a standard folder would be processed and
      // notified twice.
      const bool repetido =
          std::any_of(ListaDiretoriosSistemasQW.begin(), ListaDiretoriosSistemasQW.end(),
                      [&](const std::string& r) { return semBarraFinal(r) == semBarraFinal(candidato); });
      if (!repetido && raizDeSistemas(candidato)) ListaDiretoriosSistemasQW.push_back(candidato);
    }
  }
  // An empty list does not stop the run: installers are still downloaded, but the loop over roots
  // has nothing to do.
  if (ListaDiretoriosSistemasQW.empty())
    aviso("Atualizacao QW: nenhuma raiz de sistemas utilizavel. Confira 'Local Sistemas QW' no cadastro e pastas "
          "VORN/MIQW nas unidades.");
}

namespace {

// An update notice from the server to the users of `destino`.
void postarAviso(plat::Clock& relogio, const std::string& destino, const std::string& titulo,
                 const std::string& texto) {
  TMensagem m;
  // One clock reading serves both fields, so date and hour cannot fall on different sides of
  // midnight.
  const plat::TDateTime agora = relogio.now();
  m.setData(agora);
  m.setHora(agora);
  m.setTipo(kMensagemAtualizacao);
  m.getSistemaOrigem().setSigla("VORN");
  m.getSistemaDestino().setSigla(destino);
  m.setTitulo(titulo);
  m.setMensagem(texto);
  DMMensagens->inserirMensagem(m);
}

}  // namespace

// Describes the root just processed, through SistemaAtualizado and DiretorioQW, so a system
// present in two outdated roots produces two notices.
void TTarefaAtualizacaoController::notificarNovaVersao(const TSistemaDownload& sistema) {
  std::string texto = "Uma nova versão do sistema " + sistema.getSigla();
  if (SistemaAtualizado) {
    texto += " foi baixada e instalada, em: " + DiretorioQW;
  } else {
    texto += " foi baixada e está disponível para instalação.";
    texto += "\r\nÉ possível instalar novas versões indo até o Voduzedo VORN no menu Funcionalidades > Versões.";
    if (TemConversao)
      texto +=
          "\r\nVersão disponível contêm Conversão de Dados, é altamente recomendado realizar uma Cópia de Segurança "
          "antes de realizar a conversão.";
  }
  texto += "\r\n\r\nResumo:\r\n\r\n" + sistema.getResumo();
  postarAviso(getRelogio(), sistema.getSigla(), "Atualização " + sistema.getSigla(), texto);
}

// Goes to the users of VORN, not to those of the system that failed. getLinkDownload asks the site
// again and may throw, in which case no notice is posted.
void TTarefaAtualizacaoController::notificarFalhaDownload(const TSistemaDownload& sistema) {
  std::string texto = "Uma nova versão do sistema " + sistema.getSigla() + " está disponível." +
                      "\r\r\nNão foi possível baixar automaticamente esta versão." +
                      "\r\r\nVersão disponível em: " + getLinkDownload(sistema.getSigla());
  if (sistema.getSigla() == "VORN")
    texto += "\r\nA atualização do cliente local para o VORN está disponível em: " + getLinkDownload("vncliente");
  texto += "\r\n\r\nResumo:\r\n\r\n" + sistema.getResumo();
  postarAviso(getRelogio(), "VORN", "Atualização disponível.", texto);
}
