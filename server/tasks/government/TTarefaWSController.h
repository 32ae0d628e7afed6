#pragma once
// The bridge to WebServiceVorn: the base of the eSocial and EFD-Reinf send
// tasks. For one company at a time it makes sure the program runs, publishes
// an eight-line command through the channel files beside the server program
// and waits for the reply within its windows and limits, then reports the
// outcome through the message service. The derived tasks choose the
// companies of a work group (processarGrupo) and give the last three command
// lines (getLinhasInicializacao). The channel's files and bytes are described
// in CHANNEL.md.
//
// Every bridge of the process uses the same three files and the one program:
// publications, claims and deletions of the channel files are serialised by
// one process-wide lock, so the close command that the send-cycle control
// publishes from the scheduler's thread never interleaves with a run's
// command. A send itself is one at a time (the send cycle runs the send tasks
// one after another).
//
// Building a bridge leaves the channel as it is (the factory also builds
// tasks on the remote interface's threads, while a send may be waiting for
// its reply): a run cleans the channel when it begins, the send-cycle
// control's bridge when it is made (limparCanal), and every publication
// deletes leftovers first.
//
// Waits pass on the task's clock (setRelogio). A bridge is used by one thread
// at a time, except enviarComandoFechar, which any thread may call.

#include <filesystem>
#include <string>
#include <vector>

#include "server/core/tarefas/TTarefaControllerDireruzi.h"
#include "server/tasks/government/CanalWS.h"

class TTarefaWSController : public TTarefaControllerDireruzi {
 public:
  // `pastaCanal`: the folder of the channel and of the program, by default
  // the server program's folder; `nomePrograma`: the program's name there,
  // by default "WebServiceVorn" (tests give names of their own: the server's
  // tests end every process of that name as a leftover).
  explicit TTarefaWSController(std::filesystem::path pastaCanal = {}, std::string nomePrograma = kProgramaWS);
  ~TTarefaWSController() override;

  // Deletes a pending command, close command or reply.
  void limparCanal();

  // The channel is cleaned; then the work group's folder (the base must be
  // one plain folder name) and the system's program are checked and
  // processarGrupo walks the group; the run's row of company -1 ends with
  // 10004, or 10005 when the run ended early or the walk ended in an error
  // (message posted).
  void Executar() override;
  // Walks the companies of a work group (Windows form, trailing backslash)
  // and calls executarWS for each one to send. Nothing here.
  virtual void processarGrupo(const std::string& pastaGrupo);
  // Lines 6 to 8 of the command joined by LF, without a final one. Empty here.
  virtual std::string getLinhasInicializacao();

  // Sends one company: the eight lines, the web-service flag raised for the
  // whole send. Errors of the database propagate; the flag is lowered anyway.
  void executarWS(int codigoEmpresa);
  // True when no single company was asked for, or it is this one.
  bool deveProcessarEmpresa(int codigoEmpresa) const;

  // Starts the program when needed, publishes the command (lines joined by
  // LF) and waits for its outcome, which it reports; returns on every end.
  void enviarParaWS(const std::string& comando);
  // Publishes the close command without waiting; failures are warnings.
  void enviarComandoFechar();
  // Deletes the channel's files and publishes the command; false (message
  // posted) when it could not be written or published.
  bool gravarArquivoEnvioWS(const std::string& comando);
  // Up to 5 starts of the program, each followed by up to 4 one-second
  // checks; true once a process of the program's name runs.
  bool iniciarProgramaWS();
  // Whether a process of ours runs the program.
  bool programaEmExecucao() const;

  // The certificate store the send tasks test a company's certificate in
  // (empty: the store every program of the office shares).
  void setPastaCertificados(std::filesystem::path pasta) { pastaCertificados = std::move(pasta); }
  // Whether a still-valid certificate of that CPF or CNPJ exists: a signer is
  // made for the test and freed after it, also when it raises.
  bool certificadoValido(const std::string& cnpj);
  // Either flag of the send cycle (abort or interruption) is set.
  bool sinalCicloWS() const;

  const std::filesystem::path& getArquivoEnvio() const { return arquivoEnvio; }
  const std::filesystem::path& getArquivoTemp() const { return arquivoTemp; }
  const std::filesystem::path& getArquivoRetorno() const { return arquivoRetorno; }

 protected:
  // A user error with the task's description as its title.
  void erroUsuario(const std::string& mensagem);
  void aviso(const std::string& mensagem);
  void debug(const std::string& mensagem);

  // A Windows-form folder as the record engine's folders hold it: the local
  // folder (found without regard to case) with a trailing '/'; empty when
  // its drive is not mapped.
  static std::string pastaMotor(const std::string& pastaWindows);
  // Whether the Windows-form file exists (found without regard to case).
  static bool arquivoExiste(const std::string& arquivoWindows);

  // Set by a walk that ended in an error: the run's row then ends 10005.
  bool grupoComErro = false;

 private:
  enum class Retorno { Nenhum, Lido, Falhou };
  // Claims the reply, loads it into the buffer and deletes the claimed copy.
  Retorno reivindicarRetorno();
  void removerArquivosCanal();
  void pausa(int milissegundos);

  std::filesystem::path pastaCanal;
  std::string nomePrograma;
  std::filesystem::path pastaCertificados;
  std::filesystem::path arquivoEnvio;
  std::filesystem::path arquivoTemp;
  std::filesystem::path arquivoRetorno;
  // Every command written and every reply read passes through here.
  TListaTextoWS tsBuffer;
};
