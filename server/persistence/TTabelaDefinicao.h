#pragma once
// One table of rows with named, typed columns, kept in memory and saved as a
// data-packet XML file (DEFINICOES.md describes the layout). The structure
// definition files are eight such tables; the catalogue reader answers its
// listings in the same form, so definitions and live objects are compared
// the same way.
//
// Values are texts (integers in decimal); a column may be null. Not shared
// between threads.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TTabelaDefinicao {
 public:
  struct Campo {
    std::string nome;
    bool inteiro = false;  // "i4" in the file, else a text ("string")
    int largura = 0;       // WIDTH of a text column
  };
  using Linha = std::vector<std::optional<std::string>>;

  TTabelaDefinicao() = default;
  explicit TTabelaDefinicao(std::vector<Campo> campos) : fCampos(std::move(campos)) {}

  // Reads a file written by salvar. Throws plat::Exception with the reason
  // (missing or unreadable file, malformed XML, an integer column holding
  // something else).
  static TTabelaDefinicao carregar(const std::filesystem::path& arquivo);
  // Writes the table, replacing the file. Throws plat::Exception when the
  // file cannot be written.
  void salvar(const std::filesystem::path& arquivo) const;
  // The XML text salvar writes.
  std::string paraXml() const;

  const std::vector<Campo>& campos() const { return fCampos; }
  std::size_t tamanho() const { return fLinhas.size(); }
  bool vazia() const { return fLinhas.empty(); }

  // Appends a row of values in column order (missing ones are null).
  void adicionar(Linha linha);
  // Appends every row of `outra`, which must have the same columns; RECNO,
  // when present, continues this table's numbering.
  void acrescentar(const TTabelaDefinicao& outra);
  void remover(std::size_t linha);

  bool temCampo(std::string_view campo) const;
  // Null reads as "" and 0. Unknown columns throw plat::Exception.
  std::string texto(std::size_t linha, std::string_view campo) const;
  int inteiro(std::size_t linha, std::string_view campo) const;
  bool nulo(std::size_t linha, std::string_view campo) const;

  // Rows whose column equals the text: exactly, or ignoring case.
  std::vector<std::size_t> filtrar(std::string_view campo, std::string_view valor) const;
  std::vector<std::size_t> filtrar(std::string_view campo1, std::string_view valor1, std::string_view campo2,
                                   std::string_view valor2) const;
  // Whether some row's column (or two columns) equal the texts, case ignored.
  bool contem(std::string_view campo, std::string_view valor) const;
  bool contem(std::string_view campo1, std::string_view valor1, std::string_view campo2, std::string_view valor2) const;

 private:
  std::size_t indice(std::string_view campo) const;

  std::vector<Campo> fCampos;
  std::vector<Linha> fLinhas;
};
