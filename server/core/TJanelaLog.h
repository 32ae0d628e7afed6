#pragma once
// The log grid of the main window as the log display thread sees it. Every
// call must run on the main thread: the thread reaches it through
// `sincronizar`, which runs the function on the main thread and waits for it.

#include <functional>
#include <string>

class TJanelaLog {
 public:
  virtual ~TJanelaLog() = default;
  virtual bool getMostrarMensagensDebug() const = 0;
  // The check box "Exibir mensagens automaticamente".
  virtual bool getExibirMensagensAutomaticamente() const = 0;
  virtual int getQuantidadeLinhas() const = 0;
  virtual void limparGrid() = 0;
  virtual void logMensagem(const std::string& dataHora, const std::string& tipo, const std::string& mensagem) = 0;
  // Runs `f` on the main thread and returns once it ran; false when the
  // window is closing and `f` did not run (the caller then ends its loop).
  virtual bool sincronizar(const std::function<void()>& f) = 0;
};
