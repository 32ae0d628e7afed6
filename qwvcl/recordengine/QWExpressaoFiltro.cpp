/*
 * Compiles a filter expression into numbered conditions and a list of E/OU steps, then evaluates
 * them on raw record bytes. PreparaFiltro scans the checked text once, filling condicoes_ and a
 * short structure string such as 000E(001O002); PreparaCompFiltro and AjustaCompFiltro reduce that
 * string to passos_. AplicaFiltro first stores a result in each condition and then folds the
 * results in step order. Those results live in the object, so two evaluations of one filter must
 * not overlap.
 */
#include "qwvcl/recordengine/QWExpressaoFiltro.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/base/Strings.h"
#include "platform/files/File.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/recordengine/ValidaFiltro.h"
#include "qwvcl/util/Datas.h"
#include "qwvcl/util/Miscelan.h"

using namespace filtro_detalhe;

namespace {

// The class chosen here decides where the constant is kept and how record bytes are read: 1 and 3
// use ValorInteiro, 2 uses ValorReal, 0, 4 and 5 use Constante, and 6 uses an option position, or
// Constante in a fixed filter.
int comparacaoDoTipo(QWTiposCampos tipo) {
  switch (tipo) {
    case qwTexto: return 4;
    case qwHiperTexto: return 5;
    case qwCaractere: return 6;
    case qwCodigoChar:
    case qwCodigo:
    case qwCodigoLong:
    case qwCodigoAutoInc:
    case qwCodigoAutoIncLong:
    case qwDataAno: return 1;
    case qwData:
    case qwDataMesAno: return 3;
    case qwValor:
    case qwValorDown:
    case qwMoeda:
    case qwMoedaSigned: return 2;
    default: return 0;
  }
}

std::string maiusculas(std::string t) {
  for (char& c : t) c = static_cast<char>(plat::cp1252::upper(static_cast<unsigned char>(c)));
  return t;
}

int sinal(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

bool porOperador(int s, int operador) {
  switch (operador) {
    case 0: return s == 0;
    case 1: return s > 0;
    case 2: return s >= 0;
    case 3: return s != 0;
    case -1: return s < 0;
    case -2: return s <= 0;
    default: return false;
  }
}

// Option codes of an option field, in the order of Opcoes (entries 1, 3, 5 ...).
std::vector<int> codigosOpcoes(const QWDefineCampos& c) {
  std::vector<int> codigos;
  const auto& o = c.getOpcoes();
  for (std::size_t i = 1; i < o.size(); i += 2) codigos.push_back(plat::strToIntDef(o[i], -1));
  return codigos;
}

}  // namespace

std::unique_ptr<QWExpressaoFiltro> QWExpressaoFiltro::PreparaFiltro(QWDataSource& ds, const std::string& expressao,
                                                                    bool fixo) {
  QWTable* tabela = ds.getTabela();
  if (!tabela) throw plat::Exception("QWErroFinal" + ds.Name() + " : Tabela n\u00e3o informada");
  // The scan below reports no syntax errors of its own; it relies on this check having accepted
  // the expression (code 1).
  const int codigo = ValidaFiltro(expressao, *tabela, fixo);
  if (codigo != 1) throw plat::Exception("'" + expressao + "' :" + ErrosFiltro[codigo]);
  auto e = std::make_unique<QWExpressaoFiltro>();
  e->tabela_ = tabela;
  tabela->getTamanhoRegistro();  // field offsets

  // From here on one byte is one character, as in the record text. Blanks go from the whole
  // expression, quoted constants included.
  std::string s;
  for (char ch : plat::cp1252::fromUtf8(expressao))
    if (ch != ' ') s += ch;

  enum { Campo, Operador, Constante } estado = Campo;
  std::string token;
  // Counts comparisons and connectors together. They alternate, so odd ones are comparisons and
  // even ones connectors: in A='1'EB='2' the first = is 1, E is 2 and the second = is 3.
  int operadores = 0;
  bool aberta = false;
  bool conectorPosto = false;
  CondicaoFiltro atual;
  std::string estrutura;
  auto fecharCampo = [&] {
    atual = CondicaoFiltro{};
    std::string nome, elemento;
    DesmCampoElementoFiltro(token, nome, elemento);
    const int campo = tabela->CodCampoTabela(nome);
    QWDefineCampos& c = tabela->CamposDef[campo];
    const int elementos = std::max(1, c.getElementos());
    int n = elemento.empty() ? 0 : plat::strToIntDef(elemento, 0);
    // Elements count from 1 in the expression, and a number past the last is held to the last.
    // Element 3 of an 8-byte field gives indice 2 and adds 16 bytes to Offset.
    int indice = n > 0 ? std::min(n - 1, elementos - 1) : 0;
    const int largura = c.getTamanhoNoRegistro();
    atual.Deslocamento = indice * largura + c.Offset;
    atual.Campo = campo;
    atual.Largura = std::min(largura, 255);
    atual.Comparacao = static_cast<uint8_t>(comparacaoDoTipo(c.getTipo()));
    if (c.getTipo() == qwTexto) atual.ComparacaoExata = c.getComparacaoExata() ? 1 : 0;
    if (c.getTipo() == qwHiperTexto) e->usaMemo_ = true;
    if (c.getTipo() == qwMoeda || c.getTipo() == qwMoedaSigned) atual.Decimais = 2;
    if (c.getTipo() == qwValor || c.getTipo() == qwValorDown)
      atual.Decimais = static_cast<uint8_t>(std::clamp(c.getDecimais(), 0, 255));
    if (c.getTipo() == qwCaractere) {
      const auto codigos = codigosOpcoes(c);
      for (std::size_t k = 0; k < codigos.size(); ++k)
        if (codigos[k] >= 0 && codigos[k] < 250)
          atual.MapaOpcoes[codigos[k]] = static_cast<uint8_t>(std::min<std::size_t>(k, 255));
    }
  };
  auto fecharConstante = [&] {
    const QWDefineCampos& c = tabela->CamposDef[atual.Campo];
    std::string k = token;
    atual.ExpressaoFixa = fixo ? 1 : 0;
    // A leading star searches anywhere in the text, or only in a stretch of it: *<3|5>ABC looks
    // for ABC in the five characters from the third on. Without a count the stretch is 2048 long.
    if (!k.empty() && k.front() == '*') {
      atual.Curinga = 2;
      k.erase(0, 1);
      const auto fim = k.find('>');
      if (!k.empty() && k.front() == '<' && fim != std::string::npos) {
        const std::string trecho = k.substr(1, fim - 1);
        const auto barra = trecho.find('|');
        const int i = plat::strToIntDef(trecho.substr(0, barra), 0);
        int n = barra == std::string::npos ? 0 : plat::strToIntDef(trecho.substr(barra + 1, 100), 0);
        if (i != 0) {
          atual.InicioTrecho = i;
          atual.TamanhoTrecho = n == 0 ? 2048 : n;
          k = k.substr(fim + 1, 2048);
        }
      }
    }
    if (!k.empty() && k.back() == '*') {
      atual.Curinga = 1;
      k.pop_back();
      atual.TamanhoPrefixo = static_cast<uint8_t>(std::min<std::size_t>(k.size(), 250));
    }
    switch (atual.Comparacao) {
      case 0: atual.Constante = k; break;
      case 4:
      case 5:
        // Folded once here by the function ComparaFiltroTexto applies to each record value, so
        // that both sides meet in the same form.
        ChavesTabela::TransfChaveTextoBD(k, true, atual.ComparacaoExata != 0);
        atual.Constante = k;
        break;
      case 1: atual.ValorInteiro = plat::strToIntDef(k, 0); break;
      case 6:
        // A fixed filter is compared with the option's text, other filters with the position of
        // the option whose code was given.
        if (fixo) {
          ChavesTabela::TransfChaveTextoBD(k, true, false);
          atual.Constante = k;
        } else {
          const auto& o = c.getOpcoes();
          for (std::size_t i = 1, pos = 0; i < o.size(); i += 2, ++pos)
            if (plat::sameText(plat::cp1252::fromUtf8(o[i]), k)) {
              atual.ValorInteiro = static_cast<int32_t>(pos);
              break;
            }
        }
        break;
      case 2: atual.ValorReal = StrToValor(k); break;
      case 3: atual.ValorInteiro = DataNum(k); break;
    }
    if (atual.Constante.size() > 250) atual.Constante.resize(250);
    // The prefix was measured before the folding and the 250-byte cut, either of which may leave
    // the constant shorter.
    if (atual.TamanhoPrefixo > atual.Constante.size() && atual.Curinga == 1)
      atual.TamanhoPrefixo = static_cast<uint8_t>(atual.Constante.size());
    e->condicoes_.push_back(atual);
  };

  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '(' || c == ')') {
      // Outside a constant they group; inside one they are dropped, as the
      // checker drops them.
      if (aberta) continue;
      // A group opens right after a connector, which no character has ended
      // yet: the connector goes first.
      if (c == '(' && estado == Operador && (token == "E" || token == "OU") && !conectorPosto) {
        // In A='1'E(B='2'OUC='3') the E is written here, giving 000E(001O002) in the end;
        // conectorPosto stops it from being written again when B ends the connector.
        estrutura += token == "E" ? 'E' : 'O';
        conectorPosto = true;
      }
      estrutura += static_cast<char>(c);
      continue;
    }
    // A character that ends a field or a connector is also the first of what follows, so it is
    // carried on and not dropped.
    if (estado == Campo) {
      if (caracterCampo(c)) {
        token += static_cast<char>(c);
        continue;
      }
      fecharCampo();
      estado = Operador;
      token.clear();
    }
    if (estado == Operador) {
      // Operators have at most two characters and a lone E is complete at once, so a field whose
      // first letter could also belong to an operator is not swallowed.
      if (caracterOperador(c) && token != "E" && token.size() < 2) {
        token += static_cast<char>(c);
        continue;
      }
      ++operadores;
      if (operadores % 2 == 1) {
        atual.Operador = static_cast<int8_t>(codigoOperador(token));
        char numero[8];
        // The number the condition will have once fecharConstante appends it. Three digits keep
        // the width fixed, which the offsets in AjustaCompFiltro depend on.
        std::snprintf(numero, sizeof numero, "%03d", static_cast<int>(e->condicoes_.size()));
        estrutura += numero;
        estado = Constante;
        token.clear();
      } else {
        if (!conectorPosto) estrutura += token == "E" ? 'E' : 'O';
        conectorPosto = false;
        estado = Campo;
        token.assign(1, static_cast<char>(c));
        continue;
      }
    }
    if (estado == Constante) {
      if (!aberta) {
        aberta = true;
        token.clear();
        continue;
      }
      if (c != '\'') {
        token += static_cast<char>(c);
        continue;
      }
      aberta = false;
      fecharConstante();
      estado = Operador;
      token.clear();
    }
  }
  e->estrutura_ = estrutura;
  e->PreparaCompFiltro(estrutura);
  return e;
}

void QWExpressaoFiltro::PreparaCompFiltro(std::string estrutura) {
  for (;;) {
    // The last opening parenthesis has none after it, so the next closing one is its partner. Once
    // its steps are recorded, the group shrinks to its first number: 000E(001O002) becomes
    // 000E001, since the group's result is left in condition 1.
    const auto abre = estrutura.rfind('(');
    if (abre == std::string::npos) break;
    const auto fecha = estrutura.find(')', abre);
    if (fecha == std::string::npos) break;
    const std::string dentro = estrutura.substr(abre + 1, fecha - abre - 1);
    AjustaCompFiltro(dentro);
    estrutura.replace(abre, fecha - abre + 1, dentro.substr(0, 3));
  }
  AjustaCompFiltro(estrutura);
}

void QWExpressaoFiltro::AjustaCompFiltro(const std::string& texto) {
  std::string t = texto;
  if (t.empty()) return;
  auto numero = [&](std::size_t pos) { return static_cast<int8_t>(plat::strToIntDef(t.substr(pos, 3), 0)); };
  // E goes before O, which gives it precedence. 000O001E002 first yields the step 1 E 2 and
  // shrinks to 000O001, then yields 0 O 1. Each result stays under the left number, where the next
  // step reads it.
  for (char conector : {'E', 'O'}) {
    for (;;) {
      const auto p = t.find(conector);
      if (p == std::string::npos || p < 3 || p + 4 > t.size()) break;
      passos_.push_back(PassoFiltro{numero(p - 3), numero(p + 1), static_cast<uint8_t>(conector == 'E' ? 0 : 1)});
      t.replace(p - 3, 7, t.substr(p - 3, 3));
    }
  }
  // What is left is one number. Joining it with itself by OR keeps its value, but gives a lone
  // condition a step and makes the last step name the final result.
  if (t.size() > 1) {
    const int8_t n = numero(0);
    passos_.push_back(PassoFiltro{n, n, 1});
  }
}

bool QWExpressaoFiltro::AplicaFiltro(QWDataSource& ds, const uint8_t* registro, plat::File* memo) {
  if (usaMemo_ && memo == nullptr)
    throw plat::Exception("QWErroFinalErro em Filtro/Destaque. Arquivo Memo n\u00e3o foi aberto.");
  if (ds.OnAplicaFiltro) ds.OnAplicaFiltro(&ds, registro);
  for (CondicaoFiltro& c : condicoes_) {
    const uint8_t* p = registro + c.Deslocamento;
    bool r = false;
    switch (c.Comparacao) {
      case 1:
      case 3: {
        int32_t v = 0;
        if (c.Largura == 1)
          v = static_cast<int8_t>(p[0]);
        else if (c.Largura == 2)
          v = plat::readLE<uint16_t>(p);
        else if (c.Largura == 4)
          v = plat::readLE<int32_t>(p);
        r = ComparaFiltroInt(v, c.ValorInteiro, c.Operador);
        break;
      }
      case 2: {
        double v = 0;
        if (c.Largura == 4)
          v = static_cast<double>(plat::readLE<float>(p));
        else if (c.Largura == 8)
          v = plat::readLE<double>(p);
        r = ComparaFiltroDbl(v, c.ValorReal, c.Operador, c.Decimais);
        break;
      }
      case 0:
      case 4: {
        const auto fim = std::find(p, p + c.Largura, 0);
        r = ComparaFiltroTexto(std::string(p, fim), c.Constante, c.Operador, c.Curinga, c.InicioTrecho, c.TamanhoTrecho,
                               c.TamanhoPrefixo, c.Comparacao == 4, c.ComparacaoExata != 0);
        break;
      }
      case 5: {
        std::string texto;
        const int32_t posicao = plat::readLE<int32_t>(p);
        // A negative position means no memo, which compares as empty text, as does a memo for
        // which LerArqMemo returns nothing.
        if (posicao != -1 && posicao >= 0) {
          texto = QWDataSource::LerArqMemo(*memo, posicao).value_or(std::string());
          QWDataSource::limparBufferMemo(texto);
        }
        r = ComparaFiltroTexto(texto, c.Constante, c.Operador, c.Curinga, c.InicioTrecho, c.TamanhoTrecho,
                               c.TamanhoPrefixo, true, false);
        break;
      }
      case 6: {
        const uint8_t codigo = p[0];
        if (c.ExpressaoFixa) {
          // Codes from 250 up lie outside the map and count as position 0. Option k has its code
          // at entry 2k+1 and its text at entry 2k+2.
          const std::size_t k = codigo < 250 ? c.MapaOpcoes[codigo] : 0;
          const auto& o = tabela_->CamposDef[c.Campo].getOpcoes();
          const std::string texto = 2 * k + 2 < o.size() ? plat::cp1252::fromUtf8(o[2 * k + 2]) : std::string();
          r = ComparaFiltroTexto(texto, c.Constante, c.Operador, c.Curinga, c.InicioTrecho, c.TamanhoTrecho,
                                 c.TamanhoPrefixo, true, false);
        } else {
          r = ComparaFiltroCarac(codigo, c.ValorInteiro, c.Operador, c.MapaOpcoes);
        }
        break;
      }
    }
    c.Resultado = r ? 1 : 0;
  }
  if (passos_.empty()) return true;
  auto resultado = [&](int8_t n) -> uint8_t& {
    static thread_local uint8_t nada;
    // A number outside the conditions gets this scratch value, reset on each call, so it reads as
    // false and what is written to it is lost.
    nada = 0;
    if (n < 0 || static_cast<std::size_t>(n) >= condicoes_.size()) return nada;
    return condicoes_[static_cast<std::size_t>(n)].Resultado;
  };
  for (const PassoFiltro& passo : passos_) {
    const bool e = resultado(passo.Esquerda) != 0, d = resultado(passo.Direita) != 0;
    resultado(passo.Esquerda) = (passo.Conector == 1 ? (e || d) : (e && d)) ? 1 : 0;
  }
  return resultado(passos_.back().Esquerda) != 0;
}

bool QWExpressaoFiltro::ComparaFiltroInt(int32_t r, int32_t c, int operador) {
  return porOperador(r < c ? -1 : (r > c ? 1 : 0), operador);
}

bool QWExpressaoFiltro::ComparaFiltroDbl(double r, double c, int operador, int decimais) {
  // For 0 to 4 decimals the tolerance sits just under one unit of the last decimal, so rounding
  // noise counts as equal. With 2 decimals it is 0.0099: a difference of 0.005 is equal, while
  // 10.01 against 10.00 is greater.
  double t = 0;
  switch (decimais) {
    case 0: t = 0.99; break;
    case 1: t = 0.099; break;
    case 2: t = 0.0099; break;
    case 3: t = 0.00099; break;
    case 4:
    case 5:
    case 6: t = 0.000099; break;
    default: t = 0; break;
  }
  const double d = r - c;
  switch (operador) {
    case 0: return std::fabs(d) < t;
    case 1: return d > t;
    case 2: return d > t || std::fabs(d) < t;
    case 3: return std::fabs(d) > t;
    case -1: return d < -t;
    case -2: return d < -t || std::fabs(d) < t;
    default: return false;
  }
}

// Orders options by their place in the list, not by their stored code.
bool QWExpressaoFiltro::ComparaFiltroCarac(uint8_t codigo, int32_t posicao, int operador, const uint8_t (&mapa)[250]) {
  const int32_t r = codigo < 250 ? mapa[codigo] : 0;
  return ComparaFiltroInt(r, posicao, operador);
}

bool QWExpressaoFiltro::ComparaFiltroTexto(std::string texto, const std::string& constante, int operador, int curinga,
                                           int inicioTrecho, int tamanhoTrecho, int prefixo, bool dobrar, bool exata) {
  if (dobrar) ChavesTabela::TransfChaveTextoBD(texto, true, exata);
  return porOperador(ComparaTextF(texto, constante, curinga, inicioTrecho, tamanhoTrecho, prefixo), operador);
}

int QWExpressaoFiltro::ComparaTextF(const std::string& texto, const std::string& padrao, int curinga, int inicioTrecho,
                                    int tamanhoTrecho, int prefixo) {
  switch (curinga) {
    case 1: {
      // Both sides are cut to n bytes, so ABCDE equals ABC when n is 3; an n of 0 matches any
      // text.
      const std::size_t n = static_cast<std::size_t>(std::max(prefixo, 0));
      return sinal(texto.substr(0, n).compare(padrao.substr(0, n)));
    }
    case 2: {
      std::string onde = texto;
      if (inicioTrecho != 0 && tamanhoTrecho != 0) {
        // inicioTrecho counts from 1: 3 becomes offset 2, and a start beyond the text leaves an
        // empty stretch.
        const std::size_t inicio = static_cast<std::size_t>(std::max(inicioTrecho, 1) - 1);
        onde = inicio < texto.size() ? texto.substr(inicio, static_cast<std::size_t>(std::max(tamanhoTrecho, 0)))
                                     : std::string();
      }
      // Found counts as equal and not found as greater, so operator 0 means contains and operator
      // 3 means does not contain.
      return onde.find(padrao) != std::string::npos ? 0 : 1;
    }
    default: return sinal(maiusculas(texto).compare(maiusculas(padrao)));
  }
}
