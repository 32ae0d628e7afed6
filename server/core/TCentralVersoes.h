#pragma once
// The installation centre's logic (window TfrmVersoes): the versions the
// update task downloaded (tb_atualizacoes), the state of each, and starting
// an installer.
//
// An installer is started only when its file's SHA-1 equals the digest
// recorded when it was downloaded (tb_atualizacoes.hash): a file changed on
// disk since, or one without a recorded digest, is never run. It starts
// through plat::ProgramLauncher's Windows command prefix and is not waited for.
//
// Main thread; the queries use pooled connections of "pg_qw".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct TVersaoDisponivel {
  std::string sigla;  // upper case
  std::string versao;
  std::string revisao;
  std::string caminhoArquivo;  // Windows form, as stored
  std::string hash;
  std::string resumo;
  int estado = 0;  // TCentralVersoes::Estado
};

class TCentralVersoes {
 public:
  enum Estado { disponivel = 0, instalada = 1, instaladorAusente = 3 };
  enum class Resultado { iniciado, naoIniciado };

  // The version installed of a system, by its abbreviation (the update
  // task's record of what is installed); empty when unknown.
  using VersaoInstalada = std::function<std::string(const std::string& sigla)>;

  explicit TCentralVersoes(VersaoInstalada versaoInstalada = {});

  // Reads the rows (by abbreviation) and works out their states. Database
  // errors reach the caller.
  void carregar();
  const std::vector<TVersaoDisponivel>& versoes() const { return fVersoes; }

  // Font and background colours of a row's cells (0xRRGGBB); a font of -1
  // means the window text colour.
  static int32_t corFonte(int estado);
  static int32_t corFundo(int estado);

  // Installs the version of row `linha` (0-based). A missing installer, a
  // digest that does not match, an unknown system or any file or database
  // error ends it with nothing started (a warning in the server log, no
  // message). An installed version is announced with "Esta versão do
  // sistema já está instalada." and installed all the same.
  Resultado instalar(int linha);

  // Whether the installer file's SHA-1 equals the digest recorded at its
  // download: an empty digest never matches; case and surrounding blanks of
  // the digest are ignored. The one check before any stored installer runs.
  static bool instaladorConfere(const std::filesystem::path& arquivo, const std::string& hash);

 private:
  int estadoDe(const TVersaoDisponivel& versao) const;
  void iniciar(const TVersaoDisponivel& versao);

  VersaoInstalada fVersaoInstalada;
  std::vector<TVersaoDisponivel> fVersoes;
};
