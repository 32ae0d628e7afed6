/*
 * Turns a unit code into its description by walking a constant table of code and text pairs and
 * returning the text of the first pair that equals the argument. The object keeps no state between
 * calls.
 */
#include "server/tasks/fiscal/TUnidadeMedida.h"

namespace {

// Both members point at string literals, which live for the whole run, so a row owns nothing and
// the table can be built at compile time.
struct Linha {
  const char* unidade;
  const char* descricao;
};

// No code appears twice, so the order of the rows has no effect on the result; a second row for a
// code already present would never be reached.
constexpr Linha kUnidades[] = {
    {"AMP", "AMPOLA"},
    {"BD", "BALDE"},
    {"BDJ", "BANDEJA"},
    {"BAR", "BARRA"},
    {"BISNAG", "BISNAGA"},
    {"BLOCO", "BLOCO"},
    {"BOBINA", "BOBINA"},
    {"BOMBEAR", "BOMBONA"},
    {"CENT", "CENTO"},
    {"CJ", "CONJUNTO"},
    {"CM", "CENT\u00cdMETRO"},
    {"CM2", "CENTIMETRO QUADRADO"},
    {"CX", "CAIXA"},
    {"CX2", "CAIXA COM 2 UNIDADES"},
    {"CX3", "CAIXA COM 3 UNIDADES"},
    {"CX5", "CAIXA COM 5 UNIDADES"},
    {"CX10", "CAIXA COM 10 UNIDADES"},
    {"CX15", "CAIXA COM 15 UNIDADES"},
    {"CX20", "CAIXA COM 20 UNIDADES"},
    {"CX25", "CAIXA COM 25 UNIDADES"},
    {"CX50", "CAIXA COM 50 UNIDADES"},
    {"CX100", "CAIXA COM 100 UNIDADES"},
    {"DISP", "EXIBI\u00c7\u00c3O"},
    {"DZ", "DUZIA"},
    {"EMBAL", "EMBALAGEM"},
    {"FD", "FARDO"},
    {"FOL", "FOLHA"},
    {"FRASC", "FRASCO"},
    {"GL", "GAL\u00c3O"},
    {"GF", "GARRAFA"},
    {"GRAMA", "GRAMAS"},
    {"JG", "JOGO"},
    {"KG", "QUILOGRAMA"},
    {"KIT", "KITS"},
    {"LAT", "LATA"},
    {"LT", "LITRO"},
    {"M", "METRO"},
    {"M2", "METRO QUADRADO"},
    {"M3", "METRO C\u00daBICO"},
    {"MILHEI", "MILHEIRO"},
    {"ML", "MILILITRO"},
    {"MWH", "MEGAWATT HORA"},
    {"PCT", "PACOTE"},
    {"PALET", "PALETE"},
    {"PAR", "PARES"},
    {"PC", "PE\u00c7A"},
    {"K", "QUILATE"},
    {"RESMA", "RESMA"},
    {"RL", "ROLO"},
    {"SC", "SACO"},
    {"SCA", "SACOLA"},
    {"TMB", "TAMBOR"},
    {"TANQ", "TANQUE"},
    {"TON", "TONELADA"},
    {"TUBO", "TUBO"},
    {"VASIL", "VASILHAME"},
    {"VID", "VIDRO"},
};

}  // namespace

// The whole string is compared: CX10 passes over CX and CX2 and stops at its own row.
std::string TUnidadeMedida::getDescricao(const std::string& Unidade) const {
  for (const Linha& l : kUnidades)
    if (Unidade == l.unidade) return l.descricao;
  // The plain unit has no row of its own: a code such as UN gets its text here.
  return "UNIDADE";
}
