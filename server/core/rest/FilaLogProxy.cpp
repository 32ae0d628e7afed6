#include "server/core/rest/FilaLogProxy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "platform/db/DatabaseError.h"
#include "platform/files/IoFaults.h"
#include "server/persistence/TDMMensagens.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLote = 256;
constexpr std::size_t kTamanhoPosicao = 42;

// A failure of the data itself (a value the column can't take, a constraint,
// the statement) would repeat at every try; anything else (no connection, a
// server starting or shutting down, no connection free) passes.
bool passageira(const plat::db::DatabaseError& e) {
  if (e.connectionBroken()) return true;
  const std::string& estado = e.sqlState();
  return !(estado.rfind("22", 0) == 0 || estado.rfind("23", 0) == 0 || estado.rfind("42", 0) == 0);
}

// The text with "\", line breaks and tabs escaped, so a line of the file is
// a line of the log and a tab always separates fields.
std::string escapar(const std::string& texto) {
  std::string r;
  r.reserve(texto.size());
  for (char c : texto) {
    switch (c) {
      case '\\': r += "\\\\"; break;
      case '\n': r += "\\n"; break;
      case '\r': r += "\\r"; break;
      case '\t': r += "\\t"; break;
      default: r += c;
    }
  }
  return r;
}

std::string desescapar(std::string_view texto) {
  std::string r;
  r.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] != '\\' || i + 1 == texto.size()) {
      r += texto[i];
      continue;
    }
    const char c = texto[++i];
    r += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
  }
  return r;
}

template <typename T>
bool lerNumero(std::string_view texto, T& valor) {
  const auto fim = texto.data() + texto.size();
  const auto r = std::from_chars(texto.data(), fim, valor);
  return r.ec == std::errc() && r.ptr == fim;
}

std::string vinteDigitos(uint64_t valor) {
  std::string r = std::to_string(valor);
  return std::string(20 - r.size(), '0') + r;
}

std::uintmax_t tamanhoDe(const fs::path& arquivo) {
  std::error_code ec;
  const auto t = fs::file_size(arquivo, ec);
  return ec ? 0 : t;
}

}  // namespace

std::string FilaLogProxy::linhaDoArquivo(const Linha& l, int64_t id) {
  return std::to_string(l.milissegundos) + '\t' + std::to_string(l.tipo) + '\t' + std::to_string(id) + '\t' +
         escapar(l.mensagem) + '\n';
}

FilaLogProxy::FilaLogProxy(Opcoes o, Reservar r, Gravar g)
    : opcoes(std::move(o)),
      arquivoPosicao(opcoes.arquivo.empty() ? fs::path() : fs::path(opcoes.arquivo.string() + ".posicao")),
      reservar(std::move(r)),
      gravar(std::move(g)) {
  if (!opcoes.arquivo.empty()) {
    std::error_code ec;
    if (!fs::exists(opcoes.arquivo, ec)) {
      // The file was emptied and removed; its position went with it, or was
      // about to when the last process stopped.
      fs::remove(arquivoPosicao, ec);
    } else {
      // Where the last process stopped, and the id it had reserved there.
      std::ifstream pos(arquivoPosicao, std::ios::binary);
      std::string texto;
      std::getline(pos, texto);
      uint64_t posicao = 0;
      int64_t id = 0;
      const auto espaco = texto.find(' ');
      if (espaco != std::string::npos && lerNumero(std::string_view(texto).substr(0, espaco), posicao) &&
          lerNumero(std::string_view(texto).substr(espaco + 1), id)) {
        posicaoArquivo = posicao;
        idReservado = id;
      }
      // A line the last process was appending when it died was never
      // answered: it goes, so the next one does not run into it.
      std::ifstream in(opcoes.arquivo, std::ios::binary);
      std::uintmax_t fim = 0, lido = 0;
      std::string linha;
      while (std::getline(in, linha)) {
        lido += linha.size() + 1;
        if (in.eof()) break;
        fim = lido;
        if (fim > posicaoArquivo) ++linhasArquivo;
      }
      in.close();
      if (fim < tamanhoDe(opcoes.arquivo)) fs::resize_file(opcoes.arquivo, fim, ec);
      if (posicaoArquivo > fim) {
        avisar(plat::ui::LogLevel::Warning, "A posição de leitura de " + opcoes.arquivo.string() +
                                                " está além do fim do arquivo: lido desde o início.");
        posicaoArquivo = 0;
        idReservado = 0;
        linhasArquivo = 0;
        std::ifstream again(opcoes.arquivo, std::ios::binary);
        while (std::getline(again, linha) && !again.eof()) ++linhasArquivo;
      }
      if (linhasArquivo > 0) {
        esperaram = linhasArquivo;
        inicioEspera = std::chrono::steady_clock::now();
        avisar(plat::ui::LogLevel::Info, std::to_string(linhasArquivo) +
                                             " linha(s) do log dos clientes aguardando gravação desde a última "
                                             "execução.");
      } else {
        esvaziar();
      }
    }
  }
  mostrarAvisos();
  thread = std::thread([this] { executar(); });
}

FilaLogProxy::~FilaLogProxy() {
  {
    std::lock_guard lock(mutex);
    parar = true;
  }
  sinal.notify_all();
  thread.join();
  if (linhasArquivo > 0)
    plat::ui::log(plat::ui::LogLevel::Warning, std::to_string(linhasArquivo) +
                                                   " linha(s) do log dos clientes ficam aguardando gravação em " +
                                                   opcoes.arquivo.string() + ".");
  if (descritorPosicao >= 0) ::close(descritorPosicao);
}

std::size_t FilaLogProxy::pendentes() const {
  std::lock_guard lock(mutex);
  return linhasArquivo;
}

void FilaLogProxy::inserir(const TLog& log) {
  const Linha linha{plat::toMillis(log.getDataHora()), log.getTipo(), log.getMensagem()};
  // The lines collected on the way reach the logs on every path out.
  struct Mostrar {
    FilaLogProxy& fila;
    ~Mostrar() { fila.mostrarAvisos(); }
  } mostrar{*this};
  {
    std::lock_guard lock(mutex);
    if (linhasArquivo > 0) {
      acrescentar(linha, 0);
      return;
    }
  }
  int64_t id = 0;
  if (tentar(linha, id) == Resultado::adiada) {
    std::lock_guard lock(mutex);
    acrescentar(linha, id);
  }
}

FilaLogProxy::Resultado FilaLogProxy::tentar(const Linha& linha, int64_t& id) {
  TLog log;
  log.setDataHora(plat::fromMillis(linha.milissegundos));
  log.setTipo(linha.tipo);
  log.setMensagem(linha.mensagem);
  try {
    // Without its id a line is not stored: a try whose answer is lost could
    // not be told from one that failed.
    if (id == 0) id = reservar();
  } catch (const std::exception&) {
    return Resultado::adiada;
  }
  try {
    gravar(id, log);
    return Resultado::gravada;
  } catch (const plat::db::DatabaseError& e) {
    if (passageira(e)) return Resultado::adiada;
    std::lock_guard lock(mutex);
    avisar(plat::ui::LogLevel::Warning, std::string("Linha do log do cliente não gravada: ") + e.what());
    return Resultado::recusada;
  } catch (const std::exception&) {
    return Resultado::adiada;
  }
}

void FilaLogProxy::acrescentar(const Linha& linha, int64_t id) {
  if (opcoes.arquivo.empty())
    throw plat::Exception("O banco de dados não respondeu e a linha do log não pôde ser guardada para gravação.");
  const std::string texto = linhaDoArquivo(linha, id);
  std::string erro;
  const int fd = ::open(opcoes.arquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    erro = std::strerror(errno);
  } else {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      erro = std::strerror(errno);
    } else if (static_cast<std::uintmax_t>(st.st_size) + texto.size() > opcoes.maximoArquivo) {
      erro = "o arquivo chegou ao seu limite";
    } else if (!plat::io::writeAll(fd, texto.data(), texto.size())) {
      erro = std::strerror(errno);
      // Part of the line may have gone in: the next one must not follow it.
      if (::ftruncate(fd, st.st_size) != 0) erro += "; parte da linha ficou no arquivo";
    }
    ::close(fd);
  }
  if (!erro.empty()) {
    if (recusadas++ == 0)
      avisar(plat::ui::LogLevel::Error, "Não foi possível guardar as linhas do log dos clientes em " +
                                            opcoes.arquivo.string() + ": " + erro + ".");
    throw plat::Exception("O banco de dados não respondeu e a linha do log não pôde ser guardada para gravação em " +
                          opcoes.arquivo.string() + ": " + erro + ".");
  }
  if (linhasArquivo == 0 && esperaram == 0) {
    inicioEspera = std::chrono::steady_clock::now();
    avisar(plat::ui::LogLevel::Warning,
           "O banco de dados não respondeu: as linhas do log dos clientes aguardam para ser gravadas.");
  }
  ++esperaram;
  ++linhasArquivo;
}

std::vector<FilaLogProxy::Item> FilaLogProxy::lerLote() {
  std::vector<Item> lote;
  std::ifstream in(opcoes.arquivo, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(posicaoArquivo));
  std::string texto;
  std::uintmax_t posicao = posicaoArquivo;
  while (lote.size() < kLote && lote.size() < linhasArquivo && std::getline(in, texto) && !in.eof()) {
    Item item;
    item.inicio = posicao;
    posicao += texto.size() + 1;
    item.proxima = posicao;
    std::vector<std::size_t> tabs;
    for (std::size_t i = texto.find('\t'); i != std::string::npos && tabs.size() < 3; i = texto.find('\t', i + 1))
      tabs.push_back(i);
    const std::string_view v(texto);
    item.legivel = tabs.size() >= 2 && lerNumero(v.substr(0, tabs[0]), item.linha.milissegundos) &&
                   lerNumero(v.substr(tabs[0] + 1, tabs[1] - tabs[0] - 1), item.linha.tipo);
    // The text never holds a tab of its own: three tabs are a line with its id.
    if (item.legivel && tabs.size() == 3)
      item.legivel = lerNumero(v.substr(tabs[1] + 1, tabs[2] - tabs[1] - 1), item.id);
    if (item.legivel) item.linha.mensagem = desescapar(v.substr(tabs.back() + 1));
    lote.push_back(std::move(item));
  }
  return lote;
}

bool FilaLogProxy::gravarPosicao(std::uintmax_t posicao, int64_t id) {
  if (descritorPosicao < 0) {
    descritorPosicao = ::open(arquivoPosicao.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descritorPosicao < 0) return false;
  }
  const std::string texto = vinteDigitos(posicao) + ' ' + vinteDigitos(static_cast<uint64_t>(id)) + '\n';
  // One small write at the start of the file: a process killed around it
  // leaves the old or the new position, never a mix.
  return plat::io::pwrite(descritorPosicao, texto.data(), kTamanhoPosicao, 0) == static_cast<ssize_t>(kTamanhoPosicao);
}

void FilaLogProxy::avancar(std::uintmax_t proxima) {
  posicaoArquivo = proxima;
  idReservado = 0;
  if (--linhasArquivo == 0) {
    esvaziar();
    return;
  }
  // Failing here costs nothing but time: the line kept its id, so a restart
  // that finds the old position finds the row already there.
  gravarPosicao(posicaoArquivo, 0);
}

void FilaLogProxy::esvaziar() {
  // The file first: a position file without its file is removed by the next
  // start; a full file without its position would be stored again.
  std::error_code ec;
  fs::remove(opcoes.arquivo, ec);
  if (descritorPosicao >= 0) {
    ::close(descritorPosicao);
    descritorPosicao = -1;
  }
  fs::remove(arquivoPosicao, ec);
  linhasArquivo = 0;
  posicaoArquivo = 0;
  idReservado = 0;
}

void FilaLogProxy::avisar(plat::ui::LogLevel nivel, std::string texto) { avisos.emplace_back(nivel, std::move(texto)); }

void FilaLogProxy::mostrarAvisos() {
  std::vector<std::pair<plat::ui::LogLevel, std::string>> lista;
  {
    std::lock_guard lock(mutex);
    lista.swap(avisos);
  }
  // The server's log at once; tb_log as soon as the database takes it (the
  // message service keeps the line until then).
  for (auto& [nivel, texto] : lista) {
    plat::ui::log(nivel, texto);
    DMMensagens->inserirLogAviso(texto, true);
  }
}

void FilaLogProxy::executar() {
  std::unique_lock lock(mutex);
  while (!parar) {
    sinal.wait_for(lock, opcoes.intervalo, [this] { return parar; });
    if (parar) break;
    if (linhasArquivo == 0) continue;
    lock.unlock();
    gravarPendentes();
    mostrarAvisos();
    lock.lock();
  }
}

void FilaLogProxy::gravarPendentes() {
  for (;;) {
    std::vector<Item> lote;
    {
      std::lock_guard lock(mutex);
      if (parar) return;
      if (linhasArquivo == 0) {
        anotarFim();
        return;
      }
      lote = lerLote();
      if (lote.empty()) {
        // The file ended before its count: nothing more to read from it.
        esvaziar();
        continue;
      }
    }
    for (auto& item : lote) {
      if (!item.legivel) {
        std::lock_guard lock(mutex);
        avisar(plat::ui::LogLevel::Warning, "Linha ilegível em " + opcoes.arquivo.string() + " ignorada.");
        if (esperaram > 0) --esperaram;
        avancar(item.proxima);
        continue;
      }
      int64_t id = item.id;
      if (id == 0) {
        {
          std::lock_guard lock(mutex);
          if (idReservado != 0) id = idReservado;
        }
        if (id == 0) {
          try {
            id = reservar();
          } catch (const std::exception&) {
            return;
          }
          // The id goes to the position file before the first try: a restart
          // after a stored row must find it.
          std::lock_guard lock(mutex);
          if (!gravarPosicao(item.inicio, id)) {
            avisar(plat::ui::LogLevel::Error,
                   "Não foi possível gravar a posição de leitura em " + arquivoPosicao.string() + ".");
            return;
          }
          idReservado = id;
        }
      }
      const Resultado r = tentar(item.linha, id);
      if (r == Resultado::adiada) return;
      std::lock_guard lock(mutex);
      if (r == Resultado::recusada && esperaram > 0) --esperaram;
      avancar(item.proxima);
    }
  }
}

void FilaLogProxy::anotarFim() {
  if (esperaram == 0 && recusadas == 0) return;
  const auto decimos =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicioEspera).count() /
      100;
  std::string texto = std::to_string(esperaram) + " linha(s) do log dos clientes aguardaram o banco de dados por " +
                      std::to_string(decimos / 10) + "," + std::to_string(decimos % 10) + " s e foram gravadas.";
  if (recusadas > 0)
    texto += " " + std::to_string(recusadas) + " linha(s) recusadas aos clientes: o arquivo de espera não as aceitou.";
  avisar(recusadas > 0 ? plat::ui::LogLevel::Warning : plat::ui::LogLevel::Info, texto);
  esperaram = 0;
  recusadas = 0;
}
