// Sessions and exclusive use of a folder: one-byte locks in two empty control
// files that every program of a work group opens without restriction.
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/files/FileNames.h"
#include "platform/files/Retry.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"

namespace {

// The byte of a session. A grid draws session numbers over the whole 32-bit
// range, so those from 2^31 up arrive here negative; the desktop programs
// pass the number as the unsigned low half of the lock offset, so it is
// widened without sign, like a record lock's offset.
uint64_t byteDaSessao(int sessao) { return static_cast<uint64_t>(static_cast<uint32_t>(sessao)); }

// The hourglass while a refused session is retried: shown at each refusal,
// and the pointer of before the first one put back on every way out.
class CursorEspera {
 public:
  CursorEspera() = default;
  CursorEspera(const CursorEspera&) = delete;
  CursorEspera& operator=(const CursorEspera&) = delete;
  ~CursorEspera() {
    if (mostrado_) plat::ui::setCursor(anterior_);
  }
  void mostrar() {
    const plat::ui::Cursor antes = plat::ui::setCursor(plat::ui::Cursor::HourGlass);
    if (!mostrado_) anterior_ = antes;
    mostrado_ = true;
  }

 private:
  plat::ui::Cursor anterior_ = plat::ui::Cursor::Default;
  bool mostrado_ = false;
};

}  // namespace

std::string VARIAVEISGLOBAIS::Diretorio(TiposDiretoriosDS tipo) {
  switch (tipo) {
    case tdsPrincipal: return DiretorioPrincipal;
    case tdsSecundario: return DiretorioSecundario;
    case tdsSecundarioMovel: return DiretorioSecundarioMovel;
    case tdsExplicito: return DiretorioExplicito;
    case tdsDadosGerais: return DiretorioDadosGerais;
    case tdsTabela: break;
  }
  return {};
}

void VARIAVEISGLOBAIS::IniciaSessaoBD(int sessao, const std::string& nome) {
  const std::string arquivo = DiretorioPrincipal + "SESSAO.BD";
  std::shared_ptr<plat::File> f;
  {
    std::lock_guard lock(sessaoMutex_);
    auto it = ArquivoSessao.find(arquivo);
    if (it != ArquivoSessao.end()) {
      f = it->second;
    } else {
      if (!plat::fileExists(arquivo)) plat::createEmptyFile(arquivo);
      auto novo = std::make_shared<plat::File>();
      if (novo->open(arquivo, plat::FileAccess::ReadWrite, plat::FileShare::DenyNone) == plat::OpenStatus::Ok) {
        f = novo;
        ArquivoSessao.emplace(arquivo, novo);
      }
    }
  }
  if (!f) throw plat::Exception("Erro tentando abrir Sess\u00e3o '" + nome + "'.");
  // The wait happens outside the mutex, so another thread of this program can
  // release the session meanwhile.
  CursorEspera cursor;
  for (int tentativa = 1;; ++tentativa) {
    if (f->lock(byteDaSessao(sessao), 1) == plat::LockStatus::Ok) return;
    cursor.mostrar();
    if (tentativa == 4)
      throw plat::Exception("N\u00e3o foi poss\u00edvel abrir Sess\u00e3o '" + nome +
                            "'. Arquivos em uso por outro(s) usu\u00e1rio(s).");
    plat::sleepMilliseconds(1000);
  }
}

void VARIAVEISGLOBAIS::FinalizaSessaoBD(int sessao) {
  std::lock_guard lock(sessaoMutex_);
  auto it = ArquivoSessao.find(DiretorioPrincipal + "SESSAO.BD");
  if (it == ArquivoSessao.end()) return;
  if (it->second->unlock(byteDaSessao(sessao), 1) != plat::LockStatus::Ok)
    throw plat::Exception("Erro desbloqueando tabela = " + std::to_string(byteDaSessao(sessao)));
}

void VARIAVEISGLOBAIS::EncerraSessaoBD() {
  std::lock_guard lock(sessaoMutex_);
  ArquivoSessao.clear();
}

bool VARIAVEISGLOBAIS::SessaoAberta() const {
  std::lock_guard lock(sessaoMutex_);
  return ArquivoSessao.count(DiretorioPrincipal + "SESSAO.BD") != 0;
}

int VARIAVEISGLOBAIS::RequerExclusividade(TiposDiretoriosDS tipo, bool compartilhado, bool perguntar) {
  const int u = NumeroUsuario;
  const std::string arquivo = Diretorio(tipo) + "EXCLUSIV.EXC";
  if (!plat::fileExists(arquivo)) plat::createEmptyFile(arquivo);
  auto f = std::make_unique<plat::File>();
  if (f->open(arquivo, plat::FileAccess::ReadWrite, plat::FileShare::DenyNone) != plat::OpenStatus::Ok) return -1;
  auto taken = [&](int byte) { return f->lock(static_cast<uint64_t>(byte), 1) == plat::LockStatus::Ok; };
  auto release = [&](int byte) { f->unlock(static_cast<uint64_t>(byte), 1); };

  if (compartilhado) {
    taken(u);
    for (int m = 1; m <= 99; ++m) {
      if (m == u) continue;
      if (!taken(100 + m)) {  // another user asks for or holds exclusive use
        release(u);
        return -1;
      }
      release(100 + m);
    }
  } else {
    taken(100 + u);
    for (;;) {
      std::vector<int> impedindo;
      for (int m = 1; m <= 99; ++m) {
        if (m == u) continue;
        if (taken(m))
          release(m);
        else
          impedindo.push_back(m);
      }
      if (impedindo.empty()) break;
      std::string lista = "LOCAL REQUISITADO: " + f->path() + "\r\n\r\nUsu\u00e1rios Impedindo: \r\n";
      for (int m : impedindo)
        lista += plat::strprintf("%2d-%s", m, NomesUsuarios[static_cast<std::size_t>(m)].c_str()) + "\r\n";
      bool repetir = false;
      if (perguntar) {
        plat::ui::MessageRequest pergunta;
        pergunta.title = "EXCLUSIVIDADE";
        pergunta.text =
            "ATEN\u00c7\u00c3O: Outros(s) usu\u00e1rios(s), (ver lista abaixo) impedem essa a\u00e7\u00e3o. "
            "Deseja tentar repetir?\r\n\r\n" +
            lista;
        pergunta.icon = plat::ui::Icon::Question;
        pergunta.buttons = plat::ui::Yes | plat::ui::No;
        pergunta.defaultButton = plat::ui::No;  // nobody to ask: give up, never loop
        repetir = plat::ui::showMessage(pergunta) == plat::ui::Yes;
      }
      if (!repetir) {
        release(100 + u);
        return -1;
      }
    }
  }
  const int handle = f->fd();
  std::lock_guard lock(exclusividadeMutex_);
  exclusividades_[handle] = std::move(f);
  return handle;
}

void VARIAVEISGLOBAIS::LimpaExclusividade(int handle) {
  if (handle == 0 || handle == -1) return;
  std::unique_ptr<plat::File> f;
  {
    std::lock_guard lock(exclusividadeMutex_);
    auto it = exclusividades_.find(handle);
    if (it == exclusividades_.end()) return;
    f = std::move(it->second);
    exclusividades_.erase(it);
  }
  f->unlock(static_cast<uint64_t>(NumeroUsuario), 1);
  // Closing releases the request byte 100 + user as well.
}
