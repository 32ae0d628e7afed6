#pragma once
// The peer of the web-service channel for the bridge's and the send tasks'
// tests: a real stand-in process under a test name keeps "the program runs"
// true, while the peer's side of the channel (claiming commands, publishing
// replies) runs inside the sleeps of a clock whose minutes pass at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"
#include "platform/testing/Files.h"
#include "platform/testing/Processes.h"
#include "platform/testing/TempDir.h"
#include "server/core/tarefas/Processos.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/tasks/government/tests/BancoGovernoTeste.h"

namespace canalws {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the peer answers, given the time since it claimed the command.
using Roteiro = std::function<std::optional<std::string>(std::chrono::milliseconds)>;

class CanalWSTeste : public BancoGovernoTeste {
 protected:
  CanalWSTeste() {
    relogio_.aoDormir = [this] { par(); };
  }
  ~CanalWSTeste() override {
    matarProcessosPorNome(programa_);
    plat::reapDetached();
  }

  // The program the bridge starts when it finds none of its name running.
  void instalarPrograma() { canal_.copyProgram(VORN_FAKE_CHILD, programa_); }

  // A task of the test's channel and clock, as a schedule run sets it up.
  template <class T>
  std::unique_ptr<T> configurar(std::unique_ptr<T> p) {
    p->setId(34);
    p->setIdAgendamento(12);
    p->setIdHistoricoAgendamento(56);
    p->setRelogio(relogio_);
    return p;
  }

  fs::path arquivo(std::string_view nome) const { return canal_.path() / nome; }

  // The peer's side: claims a published command and answers by its script.
  void par() {
    flagDuranteEnvio_ = flagDuranteEnvio_ || servico_.getWSAtivo();
    const fs::path envio = arquivo("envio.ws.txt");
    if (fs::exists(envio)) {
      const fs::path meu = arquivo("envio.ws2.tmp");
      fs::rename(envio, meu);
      const std::string bytes = vorn_test::readText(meu);
      fs::remove(meu);
      recebidos_.push_back(bytes);
      if (bytes.rfind("FECHAR", 0) == 0) {
        comandoEm_.reset();
      } else {
        comandoEm_ = relogio_.decorrido;
      }
    }
    if (comandoEm_ && roteiro_) {
      if (auto resposta = roteiro_(relogio_.decorrido - *comandoEm_)) publicar(*resposta);
    }
  }
  void publicar(const std::string& bytes) {
    const fs::path temporario = arquivo("retorno.tmp");
    std::ofstream(temporario, std::ios::binary) << bytes;
    fs::rename(temporario, arquivo("retorno.ws.txt"));
  }

  int comandos() const {
    return static_cast<int>(std::count_if(recebidos_.begin(), recebidos_.end(),
                                          [](const std::string& b) { return b.rfind("FECHAR", 0) != 0; }));
  }
  int fechamentos() const { return static_cast<int>(recebidos_.size()) - comandos(); }

  int logsComecando(int tipo, const std::string& inicio) {
    const auto todas = logs(tipo);
    return static_cast<int>(
        std::count_if(todas.begin(), todas.end(), [&](const std::string& l) { return l.rfind(inicio, 0) == 0; }));
  }

  vorn_test::TempDir canal_{"canalws"};
  // Never the real program's name: other tests end every process of it.
  const std::string programa_ = vorn_test::uniqueName("PonteWSTeste");
  RelogioTeste relogio_;
  Roteiro roteiro_;
  std::vector<std::string> recebidos_;
  std::optional<std::chrono::milliseconds> comandoEm_;
  bool flagDuranteEnvio_ = false;
};

// Answers `texto` once, `depois` after the command.
inline Roteiro umaVez(std::string texto, std::chrono::milliseconds depois = 0ms) {
  return [texto, depois, feito = false](std::chrono::milliseconds t) mutable -> std::optional<std::string> {
    if (feito || t < depois) return std::nullopt;
    feito = true;
    return texto;
  };
}

// Heartbeats every 60 s; the end at `fim` (none: never).
inline Roteiro batimentos(std::optional<std::chrono::milliseconds> fim) {
  return [fim, proximo = std::chrono::milliseconds(0),
          terminou = false](std::chrono::milliseconds t) mutable -> std::optional<std::string> {
    if (terminou) return std::nullopt;
    if (fim && t >= *fim) {
      terminou = true;
      return "WS_TERMINADO_WS\r\n";
    }
    if (t < proximo) return std::nullopt;
    proximo += 60s;
    return "WS_PROCESSANDO_WS\r\n";
  };
}

}  // namespace canalws
