#pragma once
// The waiting line of the log lines the client programs send to the server
// (TLogMetodos.inserirLogProxyVORN). A line is stored at once when nothing
// waits before it; when the database does not answer (down, restarting, no
// connection free) it is appended to a file (`arquivo`, beside the server's
// log, at most `maximoArquivo` bytes) and a thread of the object stores the
// file's lines, in arrival order, once the database answers again. The
// server's log and tb_log then say how many lines waited and for how long.
//
// What the caller is told holds across a crash of the server: inserir
// returns only once the line is in the database or appended to the file (a
// plain write, which the system keeps when the process dies). A line that
// can be neither (no file, the file full or not writable) makes inserir
// throw, so the client hears of it.
//
// The file is read back from a position kept beside it, in
// `arquivo` + ".posicao" (42 bytes: the offset of the first line not yet
// stored and the id reserved for that line, each as 20 digits, a space
// between and a line break after), so a restart resumes where the last
// process stopped. Each line is stored under an id taken from the table's
// sequence before its first try and kept with it (in the line, or in the
// position file), and a row of that id already there is left alone: a try
// whose answer was lost (the connection cut just after the commit, the
// server killed before it moved the position) is never stored twice.
//
// One line of the file: milliseconds TAB type TAB id TAB text, the text with
// "\", line breaks and tabs escaped; id 0 when none was reserved yet. Lines
// of milliseconds TAB type TAB text (older servers) are read as id 0. A line
// the database refuses for itself (a value it cannot take) is dropped with a
// log line: it would never be stored and would hold up the rest.
//
// Thread-safe: inserir may be called from any number of threads.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/model/TLog.h"

namespace plat::ui {
enum class LogLevel;
}

class FilaLogProxy {
 public:
  struct Opcoes {
    std::filesystem::path arquivo;  // the waiting file; empty: a line that can't be stored now is refused
    std::uintmax_t maximoArquivo = 64u * 1024 * 1024;
    std::chrono::milliseconds intervalo{1000};  // between tries while the database is away
  };
  // The id the next row of tb_log takes; throws what the database layer throws.
  using Reservar = std::function<int64_t()>;
  // Stores one line under its id, leaving alone a row of that id that is
  // already there; throws what the database layer throws.
  using Gravar = std::function<void(int64_t id, const TLog&)>;

  // Reads what a previous object left in the file; its lines are stored first.
  FilaLogProxy(Opcoes opcoes, Reservar reservar, Gravar gravar);
  // Lines still waiting stay in the file for the next object.
  ~FilaLogProxy();
  FilaLogProxy(const FilaLogProxy&) = delete;
  FilaLogProxy& operator=(const FilaLogProxy&) = delete;

  // Stores the line now, or appends it to the file behind those already
  // waiting. Never throws for a database failure; throws plat::Exception when
  // the line could be neither stored nor kept in the file.
  void inserir(const TLog& linha);

  // Lines waiting in the file.
  std::size_t pendentes() const;

 private:
  struct Linha {
    int64_t milissegundos = 0;
    int32_t tipo = 0;
    std::string mensagem;
  };
  struct Item {
    Linha linha;
    int64_t id = 0;
    std::uintmax_t inicio = 0;   // in the file, where this line starts
    std::uintmax_t proxima = 0;  // and where the next one starts
    bool legivel = true;
  };
  enum class Resultado { gravada, adiada, recusada };

  static std::string linhaDoArquivo(const Linha& linha, int64_t id);
  Resultado tentar(const Linha& linha, int64_t& id);
  // With `mutex` held.
  void acrescentar(const Linha& linha, int64_t id);
  std::vector<Item> lerLote();
  bool gravarPosicao(std::uintmax_t posicao, int64_t id);
  void avancar(std::uintmax_t proxima);
  void esvaziar();
  void anotarFim();
  void avisar(plat::ui::LogLevel nivel, std::string texto);
  // Without `mutex`: the lines avisar collected, to the server's log and to tb_log.
  void mostrarAvisos();
  void executar();
  void gravarPendentes();

  const Opcoes opcoes;
  const std::filesystem::path arquivoPosicao;
  const Reservar reservar;
  const Gravar gravar;
  mutable std::mutex mutex;
  std::condition_variable sinal;
  std::size_t linhasArquivo = 0;      // not yet stored
  std::uintmax_t posicaoArquivo = 0;  // where the first of them starts
  int64_t idReservado = 0;            // the id the position file keeps for that line
  int descritorPosicao = -1;
  std::size_t esperaram = 0;
  std::size_t recusadas = 0;  // refused to the client: the file could not take them
  std::chrono::steady_clock::time_point inicioEspera;
  std::vector<std::pair<plat::ui::LogLevel, std::string>> avisos;
  bool parar = false;
  std::thread thread;
};
