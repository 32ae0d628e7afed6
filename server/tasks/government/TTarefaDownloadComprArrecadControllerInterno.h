#pragma once
// Helpers the units of the payment-receipt task share, and with it the
// DCTFWeb and e-Consignado tasks: the tasks keep their folders in Windows
// form (they go into parameter files and guide records) and reach them
// through the process-wide path mapping.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/DateTime.h"

namespace comprovantesArrecadacao {

// The local form of a Windows folder with a trailing '/', for the record
// engine; throws plat::Exception when no drive maps it.
std::string pastaLocal(const std::string& pastaWindows);
// Creates a Windows-form folder with its parents; false on failure.
bool criarPasta(const std::string& pastaWindows);
// The file `nome` in a local folder, found without regard to case.
std::filesystem::path arquivoNaPasta(const std::filesystem::path& pasta, const std::string& nome);
bool arquivoRegular(const std::filesystem::path& arquivo);
// Whether the regular file `nome` lies in the local folder (any letter case).
bool existeNaPasta(const std::filesystem::path& pasta, const std::string& nome);

// A helper's request: one JSON object of text members in the given order,
// written by TJson (which escapes the values), as Windows-1252 with its final
// CR LF.
std::string textoRequisicao(const std::vector<std::pair<const char*, std::string>>& membros);

// The office's API settings: the first record of SERPCONF in the
// Windows-form general data folder. False (conf untouched) when the table
// has no record.
struct ConfiguracaoSerpro {
  std::string InscricaoContratante, SenhaCertificado, ConsumerKey, ConsumerSecret, CaminhoCertificado;
};
bool lerConfSerpro(const std::string& pastaDadosGerais, ConfiguracaoSerpro& conf);

// Whether the server's certificate store holds a certificate of the holder
// of that CPF or CNPJ (the registration the certificate carries, never a
// part of a text) valid on the day of `agora`, to the day.
bool certificadoValidoNoDia(const std::string& inscricao, plat::TDateTime agora);

// Creates the file readable and writable by the service user only, replacing
// a file left there before; throws plat::Exception naming it on failure.
void gravarSomenteDono(const std::filesystem::path& arquivo, const std::string& bytes);

// Removes "Parametros.json" from the Windows-form work folder W when it goes
// out of scope, on every path: the file holds the API secret and the
// certificate password.
class RemoverParametros {
 public:
  explicit RemoverParametros(std::string W) : W_(std::move(W)) {}
  ~RemoverParametros();
  RemoverParametros(const RemoverParametros&) = delete;
  RemoverParametros& operator=(const RemoverParametros&) = delete;

 private:
  std::string W_;
};

// Starts the helper `nome` of the server program's folder, from that folder,
// with the Windows-form work folder W as its one argument; not awaited, and a
// start that fails is not noticed (the caller's wait tells).
void iniciarAuxiliarServidor(const std::string& nome, const std::string& W);

// The first eight members of a request to the government-API communicator:
// the work folder (Windows form) and the office's credentials, in the order
// the communicator reads them.
struct CredenciaisComunicador {
  std::string inscricaoContratante, inscricaoAutorPedido, inscricaoContribuinte, consumerKey, consumerSecret,
      caminhoCertificado, senhaCertificado;
};
std::vector<std::pair<const char*, std::string>> membrosComunicador(const std::string& W,
                                                                    const CredenciaisComunicador& c);

// The helpers' waits: polls that give a helper time to create Controle.txt,
// the last poll, and the attempts of one request.
constexpr int kPollsInicio = 20;
constexpr int kPollsLimite = 150;
constexpr int kTentativas = 3;
// The whole text of a helper's file, each line followed by CR LF (a
// byte-order mark chooses UTF-8 or UTF-16, else Windows-1252).
std::string lerTexto(const std::filesystem::path& arquivo);

}  // namespace comprovantesArrecadacao
