#include "server/core/rest/FilaLogProxy.h"

#include <charconv>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/UiHooks.h"
#include "platform/db/DatabaseError.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLote = 256;

// A failure of the data itself (a value the column can't take, a constraint,
// the statement) would repeat at every try; anything else (no connection, a
// server starting or shutting down, no connection free) passes.
bool passageira(const plat::db::DatabaseError& e) {
  if (e.connectionBroken()) return true;
  const std::string& estado = e.sqlState();
  return !(estado.rfind("22", 0) == 0 || estado.rfind("23", 0) == 0 || estado.rfind("42", 0) == 0);
}

// One line of the file: milliseconds TAB type TAB text, the text with "\",
// line breaks and tabs escaped so a line of the file is a line of the log.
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

}  // namespace

std::string FilaLogProxy::linhaDoArquivo(const Linha& l) {
  return std::to_string(l.milissegundos) + '\t' + std::to_string(l.tipo) + '\t' + escapar(l.mensagem) + '\n';
}

FilaLogProxy::FilaLogProxy(Opcoes o, Gravar g) : opcoes(std::move(o)), gravar(std::move(g)) {
  if (!opcoes.arquivo.empty()) {
    // Lines a previous run left waiting come first.
    std::ifstream in(opcoes.arquivo, std::ios::binary);
    std::string texto;
    while (std::getline(in, texto)) ++linhasArquivo;
    if (linhasArquivo > 0) {
      esperaram = linhasArquivo;
      inicioEspera = std::chrono::steady_clock::now();
      plat::ui::log(plat::ui::LogLevel::Info, std::to_string(linhasArquivo) +
                                                  " linha(s) do log dos clientes aguardando gravação desde a última "
                                                  "execução.");
    }
  }
  thread = std::thread([this] { executar(); });
}

FilaLogProxy::~FilaLogProxy() {
  {
    std::lock_guard lock(mutex);
    parar = true;
  }
  sinal.notify_all();
  thread.join();
  if (memoria.empty() && linhasArquivo == 0) return;
  if (opcoes.arquivo.empty()) {
    plat::ui::log(plat::ui::LogLevel::Warning,
                  std::to_string(memoria.size()) + " linha(s) do log dos clientes descartadas ao encerrar.");
    return;
  }
  // What is left, oldest first, in a file of its own: the lines already
  // stored are not stored twice by the next start.
  const fs::path novo = opcoes.arquivo.string() + ".novo";
  {
    std::ofstream out(novo, std::ios::binary | std::ios::trunc);
    std::ifstream in(opcoes.arquivo, std::ios::binary);
    if (in && linhasArquivo > 0) {
      in.seekg(static_cast<std::streamoff>(posicaoArquivo));
      out << in.rdbuf();
    }
    for (const auto& l : memoria) out << linhaDoArquivo(l);
  }
  std::error_code ec;
  fs::rename(novo, opcoes.arquivo, ec);
  plat::ui::log(plat::ui::LogLevel::Warning, std::to_string(linhasArquivo + memoria.size()) +
                                                 " linha(s) do log dos clientes ficam aguardando gravação em " +
                                                 opcoes.arquivo.string() + ".");
}

std::size_t FilaLogProxy::pendentes() const {
  std::lock_guard lock(mutex);
  return memoria.size() + linhasArquivo + emGravacao;
}

void FilaLogProxy::inserir(const TLog& log) {
  Linha linha{plat::toMillis(log.getDataHora()), log.getTipo(), log.getMensagem()};
  {
    std::lock_guard lock(mutex);
    if (!memoria.empty() || linhasArquivo > 0 || emGravacao > 0) {
      enfileirar(std::move(linha));
      return;
    }
  }
  if (tentar(linha) == Resultado::adiada) {
    std::lock_guard lock(mutex);
    enfileirar(std::move(linha));
  }
}

FilaLogProxy::Resultado FilaLogProxy::tentar(const Linha& linha) {
  TLog log;
  log.setDataHora(plat::fromMillis(linha.milissegundos));
  log.setTipo(linha.tipo);
  log.setMensagem(linha.mensagem);
  try {
    gravar(log);
    return Resultado::gravada;
  } catch (const plat::db::DatabaseError& e) {
    if (passageira(e)) return Resultado::adiada;
    plat::ui::log(plat::ui::LogLevel::Warning, std::string("Linha do log do cliente não gravada: ") + e.what());
    return Resultado::recusada;
  } catch (const std::exception&) {
    return Resultado::adiada;
  }
}

void FilaLogProxy::enfileirar(Linha linha) {
  if (memoria.empty() && linhasArquivo == 0 && emGravacao == 0 && esperaram == 0) {
    inicioEspera = std::chrono::steady_clock::now();
    plat::ui::log(plat::ui::LogLevel::Warning,
                  "O banco de dados não respondeu: as linhas do log dos clientes aguardam para ser gravadas.");
  }
  ++esperaram;
  memoria.push_back(std::move(linha));
  if (memoria.size() > opcoes.maximoMemoria) transbordar();
}

void FilaLogProxy::transbordar() {
  // Lines in flight came from the front of memory: the ones behind them must
  // not pass them into the file.
  if (lendoMemoria) return;
  if (!opcoes.arquivo.empty()) {
    std::error_code ec;
    std::uintmax_t tamanho = fs::file_size(opcoes.arquivo, ec);
    if (ec) tamanho = 0;
    std::string bytes;
    std::size_t cabem = 0;
    for (const auto& l : memoria) {
      const std::string texto = linhaDoArquivo(l);
      if (tamanho + bytes.size() + texto.size() > opcoes.maximoArquivo) break;
      bytes += texto;
      ++cabem;
    }
    std::ofstream out(opcoes.arquivo, std::ios::binary | std::ios::app);
    out << bytes;
    out.flush();
    if (out) {
      linhasArquivo += cabem;
      memoria.erase(memoria.begin(), memoria.begin() + static_cast<std::ptrdiff_t>(cabem));
    } else {
      plat::ui::log(plat::ui::LogLevel::Error,
                    "Não foi possível gravar as linhas do log dos clientes em " + opcoes.arquivo.string() + ".");
    }
  }
  // What found no room: the newest lines, dropped and counted.
  if (memoria.size() > opcoes.maximoMemoria) {
    const std::size_t fora = memoria.size() - opcoes.maximoMemoria;
    if (descartadas == 0)
      plat::ui::log(plat::ui::LogLevel::Error, "A fila do log dos clientes está cheia: linhas descartadas.");
    descartadas += fora;
    esperaram -= std::min(esperaram, fora);
    memoria.erase(memoria.end() - static_cast<std::ptrdiff_t>(fora), memoria.end());
  }
}

void FilaLogProxy::executar() {
  std::unique_lock lock(mutex);
  while (!parar) {
    sinal.wait_for(lock, opcoes.intervalo, [this] { return parar; });
    if (parar) break;
    if (memoria.empty() && linhasArquivo == 0) continue;
    lock.unlock();
    gravarPendentes();
    lock.lock();
  }
}

bool FilaLogProxy::gravarPendentes() {
  for (;;) {
    struct Item {
      Linha linha;
      std::uintmax_t proxima = 0;  // in the file, where the next line starts
      bool legivel = true;
    };
    std::vector<Item> lote;
    bool daMemoria = false;
    {
      std::lock_guard lock(mutex);
      if (parar) return false;
      if (linhasArquivo > 0) {
        std::ifstream in(opcoes.arquivo, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(posicaoArquivo));
        std::string texto;
        std::uintmax_t posicao = posicaoArquivo;
        while (lote.size() < kLote && std::getline(in, texto)) {
          posicao += texto.size() + 1;
          const auto tab1 = texto.find('\t');
          const auto tab2 = tab1 == std::string::npos ? tab1 : texto.find('\t', tab1 + 1);
          Item item;
          item.proxima = posicao;
          item.legivel = tab2 != std::string::npos &&
                         lerNumero(std::string_view(texto).substr(0, tab1), item.linha.milissegundos) &&
                         lerNumero(std::string_view(texto).substr(tab1 + 1, tab2 - tab1 - 1), item.linha.tipo);
          if (item.legivel) item.linha.mensagem = desescapar(std::string_view(texto).substr(tab2 + 1));
          lote.push_back(std::move(item));
        }
        if (lote.empty()) {
          // The file ended before its count: nothing more to read from it.
          linhasArquivo = 0;
          posicaoArquivo = 0;
          std::error_code ec;
          fs::remove(opcoes.arquivo, ec);
          continue;
        }
      } else if (!memoria.empty()) {
        daMemoria = true;
        lendoMemoria = true;
        while (lote.size() < kLote && !memoria.empty()) {
          lote.push_back({std::move(memoria.front())});
          memoria.pop_front();
        }
      } else {
        anotarFim();
        return true;
      }
      emGravacao = lote.size();
    }

    std::size_t feitas = 0;
    bool adiado = false;
    for (const auto& item : lote) {
      Resultado r = Resultado::recusada;
      if (!item.legivel) {
        plat::ui::log(plat::ui::LogLevel::Warning, "Linha ilegível em " + opcoes.arquivo.string() + " ignorada.");
      } else if ((r = tentar(item.linha)) == Resultado::adiada) {
        adiado = true;
        break;
      }
      ++feitas;
      std::lock_guard lock(mutex);
      --emGravacao;
      if (r == Resultado::recusada && esperaram > 0) --esperaram;
      if (!daMemoria) {
        posicaoArquivo = item.proxima;
        if (--linhasArquivo == 0) {
          posicaoArquivo = 0;
          std::error_code ec;
          fs::remove(opcoes.arquivo, ec);
        }
      }
    }

    std::lock_guard lock(mutex);
    emGravacao = 0;
    if (daMemoria) {
      // Back to the front, in their order, what could not be stored.
      for (std::size_t i = lote.size(); i > feitas; --i) memoria.push_front(std::move(lote[i - 1].linha));
      lendoMemoria = false;
      if (memoria.size() > opcoes.maximoMemoria) transbordar();
    }
    if (adiado) return false;
  }
}

void FilaLogProxy::anotarFim() {
  if (esperaram == 0 && descartadas == 0) return;
  const auto decimos =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicioEspera).count() /
      100;
  std::string texto = std::to_string(esperaram) + " linha(s) do log dos clientes aguardaram o banco de dados por " +
                      std::to_string(decimos / 10) + "," + std::to_string(decimos % 10) + " s e foram gravadas.";
  if (descartadas > 0)
    texto += " " + std::to_string(descartadas) + " linha(s) descartadas: a fila de espera estava cheia.";
  plat::ui::log(descartadas > 0 ? plat::ui::LogLevel::Warning : plat::ui::LogLevel::Info, texto);
  esperaram = 0;
  descartadas = 0;
}
