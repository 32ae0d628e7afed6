#pragma once
// The small JSON writer of the parameter files that outside helper programs
// read, with the fixed layout of tabs and CR LF those programs were written
// against, and the line reader of the answer files they leave.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One node of the tree to write. A node owns its children.
class TJson {
 public:
  // Kinds of node.
  static constexpr int tjObjeto = 0;
  static constexpr int tjTexto = 1;
  static constexpr int tjNumero = 2;
  static constexpr int tjLista = 3;
  static constexpr int tjLogico = 4;
  static constexpr int tjDecimal = 5;

  TJson(std::string nome, std::string valor, int tipo);
  virtual ~TJson() = default;

  // Appends a child, which the node owns from then on; answers it so the
  // caller can fill it.
  TJson* adicionar(std::unique_ptr<TJson> filho);

  // The JSON text of the node and its children (UTF-8; whoever stores it
  // writes it as Windows-1252 with CR LF line ends). The last-child flag of
  // each child is set on the way. Names and text values are written as given
  // except that '"', '\' and control characters are escaped, so no value can
  // change the structure a helper program reads; numbers, decimals and
  // logical values are written as the kinds say.
  std::string gerarTexto();

  const std::string& getNome() const { return nome_; }
  void setNome(std::string nome) { nome_ = std::move(nome); }
  const std::string& getValor() const { return valor_; }
  void setValor(std::string valor) { valor_ = std::move(valor); }
  int getTipo() const { return tipo_; }
  void setTipo(int tipo) { tipo_ = tipo; }
  bool getUltimo() const { return ultimo_; }
  // Callers set it on the root, whose closing brace then has no comma.
  void setUltimo(bool ultimo) { ultimo_ = ultimo; }
  const std::vector<std::unique_ptr<TJson>>& getFilhos() const { return filhos_; }

 private:
  void escrever(std::string& out);

  std::string nome_;
  std::string valor_;
  int tipo_;
  bool ultimo_ = false;
  std::vector<std::unique_ptr<TJson>> filhos_;
};

// One pair read from an answer file.
struct TDadosJson {
  std::string chave;
  std::string valor;
};

// Reads an answer file: for each line that holds a colon, in file order, one
// entry with the quoted key before the colon and the quoted value after it
// (nesting and escapes are not interpreted; the helpers' answers are flat).
// The list is left as it was when no file exists at the path or its
// extension is not exactly ".json"; otherwise it is cleared and filled. A
// file that exists but cannot be read throws plat::Exception.
void lerArquivoJson(const std::string& caminho, std::vector<TDadosJson>& lista);
