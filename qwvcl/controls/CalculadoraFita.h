#pragma once
// The logic of the library's calculator (TCalcula1): an adding machine with
// two paper tapes. Keys go in one at a time; '+' and '-' apply the entry at
// once, '*', '/' and '%' wait for '='. Every step is printed right-aligned in
// 25 columns on the short tape and, without its first three columns, on the
// memory tape, which is kept in a per-user text file (Windows-1252 lines, CR
// LF, at most the last 1,000). The window (TCalcula1.h) adds closing, the
// memory-tape panel, the flashing buttons and the window moves.
//
// Numbers are shown with a decimal comma and thousands points (FormValor);
// the entry keeps a '.' as its decimal point. GUI thread only, as the
// process-wide state below.
#include <string>
#include <vector>

// The running result, kept between openings of the calculator: an opener
// reads it after the window closes.
extern double Acumulador;
// Decimals of the result: -1 free (up to 6 shown), 0 to 4 fixed.
extern int CasasDecimais;

// The shortest decimal text that reads back as the same double, in fixed
// notation with a decimal comma ("150", "0,1", "-2,5").
std::string textoGeralReal(double valor);

class CalculadoraFita {
 public:
  static constexpr std::size_t MaxLinhasMemoria = 1000;

  // Empties the tapes, loads the memory tape from `arquivoMemoria` (empty:
  // kept nowhere) when it exists, shows the accumulator and, when it is not
  // zero, prints it on the short tape.
  void iniciar(const std::string& arquivoMemoria);
  // The opener's value and operator ('+', '-', '*', '/'): the state typing
  // them would give. Nothing for a value not above 9.9e-06.
  void preCarregar(double valor, char operacao);
  // One key: digits, ',' or '.', '+', '-', '*', '/', '%', '=', Enter (13),
  // Backspace (8), 'C' (clear the entry), 'Z' (clear everything).
  void tecla(char k);
  // Empties the memory tape and deletes its file.
  void limparMemoria();

  const std::vector<std::string>& fitaCurta() const { return fitaCurta_; }
  const std::vector<std::string>& fitaMemoria() const { return fitaMemoria_; }
  const std::string& Entrada() const { return entrada_; }
  const std::string& Label1() const { return label1_; }  // the entry as shown
  const std::string& Label2() const { return label2_; }  // the accumulator as shown
  char OperacaoPendente() const { return operacao_; }

  // The decimals button: the next setting of CasasDecimais and its caption.
  static void ciclarDecimais();
  static std::string legendaDecimais();

 private:
  void AdicionaLinha(const std::string& x, bool soCurta);
  void MostraTotal();
  void SeparaMemoria();
  void salvarMemoria() const;
  void limparEntrada() {
    entrada_.clear();
    label1_.clear();
  }

  std::vector<std::string> fitaCurta_, fitaMemoria_;
  std::string entrada_, label1_, label2_, arquivo_;
  char operacao_ = 0;
};
