#pragma once
// A compiled filter or highlight expression: a table of conditions and a
// combination program, evaluated on the raw bytes of a record. The data
// source keeps one for its filter and one for its highlight (QWFiltro.h).
//
// Compiling needs a text that ValidaFiltro accepts; any other is refused with
// the checker's message. The structure pass works from the tokens the parser
// read, never from the raw text, so a constant that holds "=", "<>",
// parentheses or a leading E or O never changes it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qwvcl/recordengine/QWFiltro.h"

class QWDataSource;
class QWTable;
namespace plat {
class File;
}

struct CondicaoFiltro {
  int32_t Deslocamento = 0;  // offset of the compared element in the record
  int32_t Campo = 0;
  int32_t Largura = 0;    // element width, at most 255
  int8_t Operador = 0;    // 0 "=", 1 ">", 2 ">=", 3 "<>", -1 "<", -2 "<="
  std::string Constante;  // text kinds, at most 250 bytes (Windows-1252)
  int32_t ValorInteiro = 0;
  double ValorReal = 0;
  uint8_t Comparacao = 0;        // 0 plain text, 1 integer, 2 value, 3 date, 4 text, 5 memo, 6 option
  uint8_t MapaOpcoes[250] = {};  // option code -> position among the codes
  uint8_t Curinga = 0;           // 0 none, 1 prefix (text*), 2 contains (*text)
  uint8_t TamanhoPrefixo = 0;
  uint8_t Decimais = 0;
  uint8_t Resultado = 0;
  uint8_t ExpressaoFixa = 0;
  int32_t InicioTrecho = 0;
  int32_t TamanhoTrecho = 0;
  uint8_t ComparacaoExata = 0;
};

struct PassoFiltro {
  int8_t Esquerda = 0;
  int8_t Direita = 0;
  uint8_t Conector = 0;  // 0 E, 1 OU
};

class QWExpressaoFiltro : public QWExpressaoPreparada {
 public:
  // Compiles `expressao` (UTF-8) for the data source's table; `fixo`: the
  // expression names options by their texts (the table's fixed highlight).
  // Throws "'<text>' :<reason>" for a text the checker refuses.
  static std::unique_ptr<QWExpressaoFiltro> PreparaFiltro(QWDataSource& ds, const std::string& expressao, bool fixo);

  bool usaMemo() const override { return usaMemo_; }
  // Throws "QWErroFinalErro em Filtro/Destaque. Arquivo Memo não foi aberto."
  // when a memo condition meets no memo file.
  bool AplicaFiltro(QWDataSource& ds, const uint8_t* registro, plat::File* memo) override;

  // Builds the program from a structure of three-digit condition numbers, E,
  // O and parentheses (as "000E(001O002)").
  void PreparaCompFiltro(std::string estrutura);
  void AjustaCompFiltro(const std::string& estrutura);

  const std::string& Estrutura() const { return estrutura_; }
  const std::vector<CondicaoFiltro>& Condicoes() const { return condicoes_; }
  const std::vector<PassoFiltro>& Passos() const { return passos_; }

  static bool ComparaFiltroInt(int32_t r, int32_t c, int operador);
  static bool ComparaFiltroDbl(double r, double c, int operador, int decimais);
  static bool ComparaFiltroCarac(uint8_t codigo, int32_t posicao, int operador, const uint8_t (&mapa)[250]);
  // Texts are Windows-1252 bytes.
  static bool ComparaFiltroTexto(std::string texto, const std::string& constante, int operador, int curinga,
                                 int inicioTrecho, int tamanhoTrecho, int prefixo, bool dobrar, bool exata);
  static int ComparaTextF(const std::string& texto, const std::string& padrao, int curinga, int inicioTrecho,
                          int tamanhoTrecho, int prefixo);

 private:
  QWTable* tabela_ = nullptr;
  std::vector<CondicaoFiltro> condicoes_;
  std::vector<PassoFiltro> passos_;
  std::string estrutura_;
  bool usaMemo_ = false;
};
