#pragma once
// Watches, while the server is online, whether the database server still
// answers, and says so on the program's log in a few lines instead of one error
// per failed call: once when it stops answering (with what to check), once a
// minute while it stays away, and once when it answers again.
//
// The thread asks every few seconds; passo() holds the decision and is what
// tests drive, with their own clock and answers.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class TVigiaBanco {
 public:
  using Relogio = std::chrono::steady_clock;
  // `responde`: one probe of the database server. `avisar`: where the lines go.
  // `onde`: the server's address as the lines name it ("127.0.0.1:5433").
  // `oQueVerificar`: the sentence that tells what to check.
  TVigiaBanco(std::function<bool()> responde, std::function<void(const std::string&)> avisar, std::string onde,
              std::string oQueVerificar);
  // Stops and joins the thread, if started.
  ~TVigiaBanco();
  TVigiaBanco(const TVigiaBanco&) = delete;
  TVigiaBanco& operator=(const TVigiaBanco&) = delete;

  // Probes every `intervalo` on a thread of its own.
  void iniciar(std::chrono::milliseconds intervalo = std::chrono::seconds(5));
  // One probe at `agora`.
  void passo(Relogio::time_point agora);
  // Whether the database does not answer, as the watcher holds it: at once
  // while it holds it away, else after a probe of its own, told as one of its
  // rounds would tell it. A thread whose connection failed asks here before
  // saying so itself. Any thread.
  bool ausente(Relogio::time_point agora);
  // Whether the watcher holds the database away now, without a probe. Any
  // thread.
  bool fora();

 private:
  void sondar(Relogio::time_point agora);  // under fEstado

  std::function<bool()> fResponde;
  std::function<void(const std::string&)> fAvisar;
  std::string fOnde;
  std::string fOQueVerificar;
  // Guards the state below: the watcher's thread and the asking threads.
  std::mutex fEstado;
  bool fFora = false;
  Relogio::time_point fDesde{};
  Relogio::time_point fUltimoAviso{};
  std::mutex fTrava;
  std::condition_variable fSinal;
  bool fParar = false;
  std::thread fThread;
};

// The sentence naming what to check when the database server at `host`:`porta`
// does not answer: the private cluster's folder and log when `pastaCluster` is
// set (run.sh gives it), else the server at that address.
std::string oQueVerificarBanco(const std::string& host, const std::string& porta, const std::string& pastaCluster);
