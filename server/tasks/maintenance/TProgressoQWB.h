#pragma once
// How the archive engine shows its progress and learns of an interruption.
// The server runs archives silently (TProgressoSilencioso); the restore
// windows give an implementation over the server's progress window, whose
// modal loop runs the work and pumps the window messages on every step.
//
// Steps are counted in 64 bits: the writer advances by the kilobytes of each
// file. One thread at a time, the one running the work.
#include <cstdint>
#include <functional>
#include <string>

class TProgressoQWB {
 public:
  virtual ~TProgressoQWB() = default;
  // Runs `trabalho` while the progress is shown with the title and the text,
  // and closes it when the work ends; an error of the work is raised again.
  virtual void executar(const std::string& titulo, const std::string& texto, const std::function<void()>& trabalho) = 0;
  // Starts over with the title, the text and the number of steps.
  virtual void iniciar(const std::string& titulo, const std::string& texto, int64_t passos) = 0;
  // Advances; false once the user has asked to interrupt.
  virtual bool avancar(int64_t passos) = 0;
  // The line that tells what is being done (group and company).
  virtual void mostrarTexto(const std::string& texto) = 0;
  virtual void fechar(const std::string& texto) = 0;
  // Stays true once the user confirmed an interruption.
  virtual bool interrompido() const = 0;
};

// Shows nothing and is never interrupted; the work runs at once.
class TProgressoSilencioso final : public TProgressoQWB {
 public:
  void executar(const std::string&, const std::string&, const std::function<void()>& trabalho) override { trabalho(); }
  void iniciar(const std::string&, const std::string&, int64_t) override {}
  bool avancar(int64_t) override { return true; }
  void mostrarTexto(const std::string&) override {}
  void fechar(const std::string&) override {}
  bool interrompido() const override { return false; }
};
