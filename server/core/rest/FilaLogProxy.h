#pragma once
// The waiting line of the log lines the client programs send to the server
// (TLogMetodos.inserirLogProxyVORN). A line is stored at once when nothing
// waits before it; when the database does not answer (down, restarting, no
// connection free) it waits here and a thread of the object stores it, in
// arrival order, once the database answers again. The server's log then says
// how many lines waited and for how long.
//
// The line is bounded: up to `maximoMemoria` lines wait in memory; beyond
// that they go, oldest first, to a file (`arquivo`, beside the server's log)
// of at most `maximoArquivo` bytes, read back in order. A line that finds the
// file full is dropped and counted in the log. Lines still waiting when the
// object is destroyed stay in the file and are stored by the next object
// built over it (the next start of the server).
//
// A line the database refuses for itself (a value it cannot take) is dropped
// with a log line: it would never be stored and would hold up the rest.
//
// Thread-safe: inserir may be called from any number of threads.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "server/model/TLog.h"

class FilaLogProxy {
 public:
  struct Opcoes {
    std::filesystem::path arquivo;  // the overflow file; empty: memory only
    std::size_t maximoMemoria = 2000;
    std::uintmax_t maximoArquivo = 64u * 1024 * 1024;
    std::chrono::milliseconds intervalo{1000};  // between tries while the database is away
  };
  // Stores one line; throws what the database layer throws.
  using Gravar = std::function<void(const TLog&)>;

  FilaLogProxy(Opcoes opcoes, Gravar gravar);
  ~FilaLogProxy();
  FilaLogProxy(const FilaLogProxy&) = delete;
  FilaLogProxy& operator=(const FilaLogProxy&) = delete;

  // Stores the line now, or queues it behind those already waiting. Never
  // throws for a database failure.
  void inserir(const TLog& linha);

  // Lines waiting (in memory, in the file, being stored).
  std::size_t pendentes() const;

 private:
  struct Linha {
    int64_t milissegundos = 0;
    int32_t tipo = 0;
    std::string mensagem;
  };
  enum class Resultado { gravada, adiada, recusada };

  static std::string linhaDoArquivo(const Linha& linha);
  Resultado tentar(const Linha& linha);
  void enfileirar(Linha linha);  // with `mutex` held
  void transbordar();            // with `mutex` held: memory to the file
  void executar();
  bool gravarPendentes();  // false when the database is still away
  void anotarFim();        // with `mutex` held: the summary once nothing waits

  const Opcoes opcoes;
  const Gravar gravar;
  mutable std::mutex mutex;
  std::condition_variable sinal;
  std::deque<Linha> memoria;          // newer than every line of the file
  std::size_t linhasArquivo = 0;      // not yet stored
  std::uintmax_t posicaoArquivo = 0;  // where the first of them starts
  std::size_t emGravacao = 0;         // taken by the thread, not yet stored
  bool lendoMemoria = false;          // the lines in flight came from memory
  std::size_t esperaram = 0;
  std::size_t descartadas = 0;
  std::chrono::steady_clock::time_point inicioEspera;
  bool parar = false;
  std::thread thread;
};
