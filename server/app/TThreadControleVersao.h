#pragma once
// Records the first start of each version and revision of the server in
// tb_control_versao and reports every unreported row to the version-history
// endpoint (a form POST; the endpoint answers "OK" when it took the row).
//
// The endpoint is a setting (conf.ini [VORN] EnderecoHistoricoVersoes, the
// full address of the form); empty turns the report off with a log line.
// Every other failure is silent: unreported rows wait for the next start.
//
// The thread starts in the constructor and works on its own data-access
// objects; the destructor waits for it (the post has time limits).

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TThreadControleVersao {
 public:
  // The form fields of one row, in order: versao, revisao, dataAtualizacao
  // (dd/mm/yyyy), nomeSistema.
  using Campos = std::vector<std::pair<std::string, std::string>>;
  // Posts the fields; answers the body, throws on a failure of transport.
  // A connection closed by the peer without an answer comes back as
  // RespostaVazia. The default is a form post through TInternet.
  using Enviar = std::function<std::string(const std::string& endereco, const Campos& campos)>;
  struct RespostaVazia {};

  explicit TThreadControleVersao(std::string endereco, Enviar enviar = {});
  ~TThreadControleVersao();
  TThreadControleVersao(const TThreadControleVersao&) = delete;
  TThreadControleVersao& operator=(const TThreadControleVersao&) = delete;

  void aguardar();

  // Steps of the run, public for tests (the pooled definition "pg_qw" must
  // exist).
  static void registrarVersao();
  static void enviarVersoesPendentes(const std::string& endereco, const Enviar& enviar);
  static bool enviarVersao(const std::string& endereco, const Campos& campos, const Enviar& enviar);

 private:
  std::thread fThread;
};
