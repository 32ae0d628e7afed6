#include "server/tasks/maintenance/TQWBStudio.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/base/Utf8.h"
#include "platform/files/FileNames.h"
#include "platform/files/Retry.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/tasks/maintenance/TControleAcessoStudio.h"

namespace {

constexpr int32_t USUARIO_COPIA = 1001;
constexpr const char* NOME_USUARIO_COPIA = "Cópia de Segurança";

struct Data {
  int32_t ano, mes, dia;
};

Data partes(int32_t d) {
  const int32_t ano = d / 10000;
  return {ano, (d - ano * 10000) / 100, (d - ano * 10000) % 100};
}

// February has 29 days in every year divisible by 4, as the desktop programs
// count (no century rule).
int32_t diasDoMes(int32_t ano, int32_t mes) {
  if (mes == 2) return ano % 4 == 0 ? 29 : 28;
  if (mes == 4 || mes == 6 || mes == 9 || mes == 11) return 30;
  return 31;
}

void configurarCopia(TControleAcesso& controle) {
  controle.definirUsuario(USUARIO_COPIA);
  controle.setNomeUsuario(NOME_USUARIO_COPIA);
}

}  // namespace

TQWBStudio::TQWBStudio(plat::SnapshotProvider& provedor) {
  controleAcesso = std::make_unique<TControleAcessoStudio>();
  configurarCopia(*controleAcesso);
  sombra = std::make_unique<TCopiaSombra>(provedor);
}

// The snapshot goes first (the member), then the engine with its folder locks.
TQWBStudio::~TQWBStudio() = default;

bool TQWBStudio::validarData(int32_t data) {
  const Data d = partes(data);
  return data > 20000100 && d.dia >= 1 && d.mes >= 1 && d.mes <= 12 && d.dia <= diasDoMes(d.ano, d.mes);
}

int32_t TQWBStudio::diferencaEmDias(int32_t data1, int32_t data2) {
  if (data1 == data2) return 0;
  const Data a = partes(std::min(data1, data2));
  const Data b = partes(std::max(data1, data2));
  int32_t total = 0;
  // Month by month from a's to b's; the loop ends even for a month out of
  // range.
  for (int32_t ano = a.ano, mes = a.mes; ano < b.ano || (ano == b.ano && mes <= b.mes);) {
    const bool primeiro = ano == a.ano && mes == a.mes;
    const bool ultimo = ano == b.ano && mes == b.mes;
    if (primeiro && ultimo)
      total += b.dia - a.dia + 1;
    else if (primeiro)
      total += diasDoMes(ano, mes) - a.dia + 1;
    else if (ultimo)
      total += b.dia;
    else
      total += diasDoMes(ano, mes);
    if (++mes > 12) {
      mes = 1;
      ++ano;
    }
  }
  return total;
}

std::string TQWBStudio::retornarArquivoTemporario() {
  std::error_code ec;
  std::filesystem::path pasta = std::filesystem::temp_directory_path(ec);
  if (ec) pasta = "/tmp";
  std::string modelo = (pasta / "QWBXXXXXX").string();
  const int fd = ::mkostemp(modelo.data(), O_CLOEXEC);
  if (fd < 0) throw plat::Exception("Não foi possível criar arquivo temporário em " + pasta.string());
  ::close(fd);
  return modelo;
}

void TQWBStudio::mostrarMensagem(const std::string& texto) {
  plat::ui::MessageRequest pedido;
  pedido.text = texto;
  pedido.icon = plat::ui::Icon::Information;
  plat::ui::showMessage(pedido);
}

int32_t TQWBStudio::mostrarMensagemBox(const std::string& texto, const std::string& titulo, uint32_t flags) {
  using namespace plat::ui;
  // The buttons of each Windows button set, in the order the default-button
  // flag counts them.
  struct Conjunto {
    Button botoes[3];
    std::size_t total;
  };
  static constexpr Conjunto conjuntos[] = {
      {{Ok}, 1},      {{Ok, Cancel}, 2},   {{Abort, Retry, Ignore}, 3}, {{Yes, No, Cancel}, 3},
      {{Yes, No}, 2}, {{Retry, Cancel}, 2}};
  const uint32_t tipo = flags & 0xF;
  const Conjunto& conjunto = conjuntos[tipo < std::size(conjuntos) ? tipo : 0];
  const std::size_t padrao = (flags >> 8) & 0xF;
  MessageRequest pedido;
  pedido.title = titulo;
  pedido.text = texto;
  switch (flags & 0xF0) {
    case qwb::MB_ICONHAND: pedido.icon = Icon::Error; break;
    case qwb::MB_ICONQUESTION: pedido.icon = Icon::Question; break;
    case qwb::MB_ICONEXCLAMATION: pedido.icon = Icon::Warning; break;
    case qwb::MB_ICONASTERISK: pedido.icon = Icon::Information; break;
    default: pedido.icon = Icon::None; break;
  }
  pedido.buttons = 0;
  for (std::size_t i = 0; i < conjunto.total; ++i) pedido.buttons |= conjunto.botoes[i];
  pedido.defaultButton = conjunto.botoes[padrao < conjunto.total ? padrao : 0];
  switch (showMessage(pedido)) {
    case Ok: return qwb::IDOK;
    case Cancel: return qwb::IDCANCEL;
    case Abort: return qwb::IDABORT;
    case Retry: return qwb::IDRETRY;
    case Ignore: return qwb::IDIGNORE;
    case Yes: return qwb::IDYES;
    case No: return qwb::IDNO;
    default: return qwb::IDCANCEL;  // closed without a button
  }
}

plat::File TQWBStudio::abrirArquivoOrigem(const std::string& nome) {
  plat::File arquivo;
  // Every failure is tried again, as a desktop program may hold the file for
  // a moment.
  if (plat::openWithRetries(arquivo, caminhoLocalDesktop(nome).string(), plat::FileAccess::Read,
                            plat::FileShare::DenyAll, plat::RetryPolicy{10, 500}) != plat::OpenStatus::Ok)
    throw plat::Exception("Erro abrindo arquivo: " + nome);
  return arquivo;
}

bool TQWBStudio::setDiretorioDoSistemaOrigem(const std::string& pasta) {
  try {
    const auto local = caminhoLocalDesktop(pasta);
    if (local.empty() || !plat::directoryExists(local.string()))
      throw plat::Exception("Diretório de Origem é inválido.");
    diretorioDoSistemaOrigem = pasta;
    // Derived from the live folder's Windows form; the local path is never
    // upper-cased (names are found without regard to case when opened).
    const std::string maiusculas = plat::utf8::upper(pasta);
    diretorioDadosMIQW = plat::replaceAll(maiusculas, "\\EFQW\\", "\\DADOSGERAIS\\");
    diretorioCache = plat::replaceAll(maiusculas, "\\EFQW\\", "\\DADOSGERAIS\\EFQW\\SAT\\NFE\\CACHE\\");
    if (!sombra->ativar(pasta)) {
      logCopiaSombra = sombra->getLog();
      sombra->desativar();
      // The live folders are read: lock them as the backup user, dropping
      // whatever the old control held.
      auto controle = std::make_unique<TControleAcesso>();
      controle->setSemControle(false);
      configurarCopia(*controle);
      controleAcesso = std::move(controle);
      return false;
    }
    // A frozen copy needs no folder lock.
    controleAcesso->setSemControle(true);
    diretorioDoSistemaOrigem = sombra->getCaminhoSombra();
    return true;
  } catch (const std::exception& e) {
    throw plat::Exception(std::string("TQWBStudio::setDiretorioDoSistemaOrigemException: ") + e.what() + " - " +
                          logCopiaSombra);
  }
}
