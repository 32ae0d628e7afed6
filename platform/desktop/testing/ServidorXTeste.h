#pragma once
// An X server of the test's own (Xvfb on a display number it picks itself),
// stopped with the object; and the window program of JanelaTeste.cpp,
// whose path reaches the tests as VORN_JANELA_TESTE.

#include <memory>
#include <string>

#include "platform/process/ChildProcess.h"

namespace vorn_test {

class ServidorX {
 public:
  // Starts Xvfb and waits until it takes connections; fails the test
  // (ADD_FAILURE) when it does not within a generous limit, and display() is
  // then empty.
  ServidorX();
  ~ServidorX();
  ServidorX(const ServidorX&) = delete;
  ServidorX& operator=(const ServidorX&) = delete;

  // ":<n>", for DISPLAY or plat::desktop::setDisplayName.
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<plat::ChildProcess> xvfb_;
  std::string display_;
};

}  // namespace vorn_test
