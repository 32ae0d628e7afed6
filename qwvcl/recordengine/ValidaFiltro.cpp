/*
 * Checks a filter text against a table and answers with one number, stopping at the first fault.
 * ValidaFiltro settles the parentheses on a copy without blanks, then drops them and reads the
 * rest one character at a time through three states: field, operator, constant. The character that
 * ends a field or an operator is handed on to the next state, so the order of the state blocks in
 * the loop matters. verificarCampo yields the field number by which verificarConstante then judges
 * the constant.
 */
#include "qwvcl/recordengine/ValidaFiltro.h"

#include <exception>

#include "platform/base/Cp1252.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"

namespace filtro_detalhe {

// Brackets count as field characters so that Valor[3] stays one token; accented letters do not, so
// they end the token.
bool caracterCampo(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '[' || c == ']';
}

bool caracterOperador(unsigned char c) { return c == '<' || c == '=' || c == '>' || c == 'E' || c == 'O' || c == 'U'; }

// "E" and "OU" give 99 too, so ValidaFiltro rules out a connector before it takes 99 as an error.
int codigoOperador(const std::string& t) {
  if (t == "=") return 0;
  if (t == ">") return 1;
  if (t == ">=") return 2;
  if (t == "<>") return 3;
  if (t == "<") return -1;
  if (t == "<=") return -2;
  return 99;
}

// The range test leans on the order of the type constants from qwCNPJ to qwClassificacao;
// verificarConstante repeats it, so the two must change together.
bool tipoComCuringa(int tipo, bool fixo) {
  return tipo == qwTexto || tipo == qwHiperTexto || (tipo >= qwCNPJ && tipo <= qwClassificacao) ||
         (tipo == qwCaractere && fixo);
}

}  // namespace filtro_detalhe

using namespace filtro_detalhe;

void DesmCampoElementoFiltro(const std::string& token, std::string& nome, std::string& elemento) {
  nome.clear();
  elemento.clear();
  const auto abre = token.find('[');
  // With no bracket, abre is npos and substr takes the whole token.
  nome = token.substr(0, abre);
  if (abre == std::string::npos) return;
  for (std::size_t i = abre + 1; i < token.size(); ++i)
    if (token[i] != '[' && token[i] != ']') elemento += token[i];
}

namespace {

// An empty text passes, which lets a field without an element through verificarCampo.
bool digitos(const std::string& t) {
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

// The field token names a field (and an element it has): its number, else -1.
int verificarCampo(const std::string& token, QWTable& tabela) {
  const auto abre = token.find('[');
  const auto fecha = token.find(']');
  if (token.find('[', abre == std::string::npos ? 0 : abre + 1) != std::string::npos && abre != std::string::npos)
    return -1;
  if (abre == std::string::npos && fecha != std::string::npos) return -1;
  if (abre != std::string::npos) {
    if (fecha == std::string::npos || fecha < abre || fecha != token.size() - 1) return -1;
    if (token.find(']', fecha + 1) != std::string::npos) return -1;
  }
  std::string nome, elemento;
  DesmCampoElementoFiltro(token, nome, elemento);
  // At most two digits, checked before std::stoi, so the conversion can neither throw nor
  // overflow.
  if (!digitos(elemento) || elemento.size() > 2) return -1;
  if (nome.empty()) return -1;
  const int campo = tabela.CodCampoTabela(nome);
  if (campo < 0) return -1;
  // No element, [] and [0] all give 0 and skip the count; Valor[3] needs a field of at least 3
  // elements.
  const int n = elemento.empty() ? 0 : std::stoi(elemento);
  if (n > 0 && n > tabela.CamposDef[campo].getElementos()) return -1;
  return campo;
}

bool verificarConstante(const std::string& constante, QWTable& tabela, int campo, bool fixo, bool igual) {
  if (constante.empty()) return true;
  const QWDefineCampos& c = tabela.CamposDef[campo];
  const int tipo = c.getTipo();
  const bool documento = tipo >= qwCNPJ && tipo <= qwClassificacao;
  const bool opcaoPorTexto = tipo == qwCaractere && fixo;
  // A standard exception from the data source or the key checks makes the constant invalid instead
  // of leaving ValidaFiltro.
  try {
    QWDataSource ds("_" + tabela.getArquivo());
    ds.SetControles(false);
    ds.SetMontandoFiltro(fixo);
    ds.SetTabela(&tabela);
    std::string t = constante;
    bool curinga = false;
    // One star at each end comes off t before the content checks, so 12* is judged as 12;
    // constante keeps its stars for the pattern rules further down.
    if (documento || opcaoPorTexto) {
      if (!t.empty() && t.front() == '*') {
        t.erase(0, 1);
        curinga = true;
      }
      if (!t.empty() && t.back() == '*') {
        t.pop_back();
        curinga = true;
      }
    }
    if (opcaoPorTexto) {
      if (!curinga && !ds.ValidaConteudo(t, c.getTipo(), campo)) return false;
    } else {
      if (!ChavesTabela::ValidaDigitos(t, c.getTipo())) return false;
      // Above 0 refuses the constant, 0 sends it on to ValidaConteudo, and below 0 skips that
      // check.
      const int tamanho = ChavesTabela(ds.getTabela()).ValidaTamanho(t, c.getTipo(), campo);
      if (tamanho > 0) return false;
      if (tamanho == 0 && !ds.ValidaConteudo(t, c.getTipo(), campo)) return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  if ((tipo == qwTexto || tipo == qwHiperTexto) && constante.size() > 250) return false;
  if (tipoComCuringa(tipo, fixo)) {
    const bool inicio = constante.front() == '*';
    const bool fim = constante.back() == '*';
    // With "=", the patterns *AB, AB* and a lone * pass, while *AB* and A*B* do not. A*B has no
    // star at either end, so these rules let it through.
    if (constante.size() >= 2 && inicio && fim) return false;
    if (constante.size() == 1 && inicio) return igual;
    if (inicio || fim) {
      if (!igual) return false;
      if (constante.size() > 2 && constante.substr(1, constante.size() - 2).find('*') != std::string::npos)
        return false;
    }
  }
  return true;
}

}  // namespace

int ValidaFiltro(const std::string& expressao, QWTable& tabela, bool fixo) {
  if (expressao.empty()) return 1;
  std::string t = plat::cp1252::fromUtf8(expressao);
  if (t.front() == ')' || t.back() == '(') return 7;
  bool dentro = false;
  // Parentheses inside a constant become blanks and go with the others, so 'A(B' does not upset
  // the balance.
  for (char& ch : t) {
    if (ch == '\'')
      dentro = !dentro;
    else if (dentro && (ch == '(' || ch == ')'))
      ch = ' ';
  }
  // Blanks go before any token is read: "> =" becomes ">=", and 'ANA MARIA' is checked as
  // ANAMARIA.
  std::string s;
  for (char ch : t)
    if (ch != ' ') s += ch;
  int profundidade = 0;
  for (char ch : s) {
    if (ch == '(') ++profundidade;
    // The running depth also catches a closing parenthesis that comes before its opening one,
    // where the totals alone would match.
    if (ch == ')' && --profundidade < 0) return 7;
  }
  if (profundidade != 0) return 7;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const unsigned char antes = i > 0 ? static_cast<unsigned char>(s[i - 1]) : 0;
    const unsigned char depois = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    if (c == '(' && depois != '(' && !caracterCampo(depois)) return 7;
    if (c == ')' && antes != ')' && antes != '\'') return 7;
    if (c == '(' && (antes == ')' || antes == '\'')) return 7;
  }
  std::string r;
  for (char ch : s)
    if (ch != '(' && ch != ')') r += ch;
  if (r.empty()) return 0;
  if (!caracterCampo(static_cast<unsigned char>(r.front()))) return 6;

  enum { Campo, Operador, Constante } estado = Campo;
  std::string token;
  int campo = -1;
  int operadores = 0;  // operator-state tokens read so far
  bool igual = false;
  bool constanteAberta = false;
  bool fechouConstante = false;
  int condicoes = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(r[i]);
    // Cleared at each character, so it ends true only when the last one closed a constant; a text
    // ending in a connector or an open constant gives 0.
    fechouConstante = false;
    if (estado == Campo) {
      if (caracterCampo(c)) {
        token += static_cast<char>(c);
        continue;
      }
      campo = verificarCampo(token, tabela);
      if (campo < 0) return token.empty() ? 5 : 2;
      estado = Operador;
      token.clear();
    }
    if (estado == Operador) {
      // "E" ends at once, since the next field may itself begin with an operator letter: in
      // A='1'EEstado='2' the second E belongs to Estado.
      const bool termina = !caracterOperador(c) || token == "E" || token.size() >= 2;
      if (!termina) {
        token += static_cast<char>(c);
        continue;
      }
      const bool conector = token == "E" || token == "OU";
      if (codigoOperador(token) == 99 && !conector) return token.empty() ? 5 : 3;
      ++operadores;
      // Comparisons and connectors alternate, so an odd count must be a comparison and an even one
      // a connector.
      if (operadores % 2 == 1) {
        if (conector) return 5;
        igual = token == "=";
        estado = Constante;
        token.clear();
      } else {
        if (!conector) return 5;
        estado = Campo;
        // The character that ended the connector starts the next field.
        token.assign(1, static_cast<char>(c));
        continue;
      }
    }
    if (estado == Constante) {
      if (!constanteAberta) {
        if (c != '\'') return 5;
        constanteAberta = true;
        token.clear();
        continue;
      }
      if (c != '\'') {
        token += static_cast<char>(c);
        continue;
      }
      constanteAberta = false;
      if (!verificarConstante(token, tabela, campo, fixo, igual)) return token.empty() ? 5 : 4;
      // The 129th condition is refused here, even if valid in itself.
      if (++condicoes > MaxCondicoesFiltro) return 0;
      estado = Operador;
      token.clear();
      fechouConstante = true;
    }
  }
  return fechouConstante ? 1 : 0;
}
