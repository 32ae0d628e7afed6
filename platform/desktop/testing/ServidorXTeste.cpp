#include "platform/desktop/testing/ServidorXTeste.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace vorn_test {

ServidorX::ServidorX() {
  plat::SpawnOptions opcoes;
  // -displayfd: the server picks a free display number and writes it on
  // that descriptor once it takes connections.
  opcoes.argv = {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"};
  opcoes.output = plat::ChildOutput::Capture;
  try {
    xvfb_ = std::make_unique<plat::ChildProcess>(plat::ChildProcess::spawn(opcoes));
  } catch (const std::exception& e) {
    ADD_FAILURE() << "Xvfb did not start (scripts/install-deps.sh installs it): " << e.what();
    return;
  }
  const auto limite = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < limite) {
    const bool terminou = xvfb_->wait(50ms);
    // The number is a line of digits of its own among the server's notes.
    const std::string& saida = xvfb_->output();
    std::size_t inicio = 0;
    for (std::size_t fim; (fim = saida.find('\n', inicio)) != std::string::npos; inicio = fim + 1) {
      const std::string linha = saida.substr(inicio, fim - inicio);
      if (!linha.empty() && linha.find_first_not_of("0123456789") == std::string::npos) {
        display_ = ":" + linha;
        return;
      }
    }
    if (terminou) break;
  }
  ADD_FAILURE() << "Xvfb gave no display number: " << xvfb_->output();
}

ServidorX::~ServidorX() {
  if (xvfb_) xvfb_->terminate(10s);
}

}  // namespace vorn_test
