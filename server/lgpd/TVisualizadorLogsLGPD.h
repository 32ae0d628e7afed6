#pragma once
// What the log viewer window shows and does, without the window: the four
// lists that unlock from left to right (system -> groups -> users -> tables
// and "Consultar"), the grid of preserved records (row 0 the header), the
// detail file of one cell and the export of the grid. Every database access
// is one TPersisteLogsLGPD object. Messages go through plat::ui.
//
// The files are written in the server program's folder, Windows-1252 with
// CR LF. Used by the main thread only.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

class TVisualizadorLogsLGPD {
 public:
  using Linha = std::array<std::string, 7>;

  struct Lista {
    std::vector<std::string> itens;
    bool habilitada = false;
    std::string texto;  // the chosen item; empty when none
  };

  explicit TVisualizadorLogsLGPD(std::filesystem::path pastaPrograma);

  static const Linha& cabecalho();
  static const std::array<int, 7>& largurasColunas();
  // 0 "Inclusões", 1 "Alterações", 2 "Exclusões", 4 "Outras", else "Desconhecida".
  static std::string nomeOperacao(int operacao);

  // Each clears the grid; the first three load the next list.
  void selecionarSistema(const std::string& sistema);
  void selecionarGrupo(const std::string& grupo);
  void selecionarUsuario(const std::string& usuario);
  void selecionarArquivo(const std::string& arquivo);
  void limparGrade();

  // Fills the grid with the chosen user's records (of the chosen table when
  // one is chosen). False when a list's text was missing or nothing was
  // found (with its message), or an operation was not a number (the
  // conversion error, the grid filled up to that record).
  bool consultar();

  // Writes the cell's full text to "detalhes_log_lgpd.txt" and shows it.
  void detalharCelula(int linha, int coluna);
  // Writes the filter line and every grid row to "logLGPDatual.txt"; its path.
  std::filesystem::path exportar();

  Lista sistema, grupo, usuario, arquivo;
  bool consultarHabilitado = false;
  std::vector<Linha> grade;

 private:
  int codigoSistema() const;
  std::filesystem::path fPasta;
};
