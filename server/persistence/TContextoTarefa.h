#pragma once
// What a thread's current work tells the message service about itself: the
// folder of the company being worked (shown once in the next user message,
// and consumed by the next log line) and the company's name and CPF/CNPJ
// (carried by error, certificate-error and success messages).
//
// The context belongs to the thread that sets it, so two schedule runs or
// remote calls on different threads never see each other's folder or
// company. A schedule run and a remote call open a TEscopoContextoTarefa for
// their whole length: the context is empty when they start and cleared when
// they end, so nothing carries over to the next work the thread does.

#include <string>

struct TContextoTarefa {
  std::string diretorioAtual;     // pending for the next user message
  std::string diretorioAtualLog;  // pending for the next log line
  std::string nomeEmpresa;
  std::string cpfCnpj;

  // The calling thread's context.
  static TContextoTarefa& atual();
  void limpar();
};

// Clears the calling thread's context on construction and on destruction.
class TEscopoContextoTarefa {
 public:
  TEscopoContextoTarefa() { TContextoTarefa::atual().limpar(); }
  ~TEscopoContextoTarefa() { TContextoTarefa::atual().limpar(); }
  TEscopoContextoTarefa(const TEscopoContextoTarefa&) = delete;
  TEscopoContextoTarefa& operator=(const TEscopoContextoTarefa&) = delete;
};
