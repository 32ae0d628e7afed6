// INSS of one payroll event (S-5001): the insured person's contribution per
// receita code, then every contribution base.

#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "webservice/core/RelatorioFechamento.h"

using namespace fechamento;

namespace {

struct INFOBASECS {
  std::string ind13;
  std::string tpValor;
  std::string valor;    // as the totaliser wrote it: the listing shows this text
  double montante = 0;  // after the suspended bases were taken off
  // Set when a report line has taken this base; it then answers no other line and is left out of
  // the final listing.
  bool conferido = false;
};
struct CATEGINCID {
  std::string matricula;
  std::string codCateg;
  std::string indSimples;
  std::vector<INFOBASECS> bases;
};
// Top of the tree read from the totaliser: establishment and codLotacao, then worker categories,
// then bases. A report key needs fields from all three levels.
struct BASEINSS {
  std::string nrInsc;
  std::string codLotacao;
  std::vector<CATEGINCID> categorias;
};

struct Receita {
  int codigo;
  double valor;
};

// The 20th receita code throws.
constexpr std::size_t kMaximoReceitas = 19;

// Pads with zeros on the left to 14 characters for tpInsc "1" and to 12 otherwise, so
// "1234567000199" with type 1 becomes "01234567000199". A number already long enough is returned
// unchanged, which also keeps largura - n from wrapping below zero.
std::string completarInscricao(const std::string& nrInsc, const std::string& tpInsc) {
  std::size_t largura = tpInsc == "1" ? 14 : 12;
  std::size_t n = plat::utf8::length(nrInsc);
  return n >= largura ? nrInsc : std::string(largura - n, '0') + nrInsc;
}

// These types are dropped while reading, so they can neither match a report line nor be listed.
bool descartada(const std::string& tpValor) {
  for (const char* t : {"51", "52", "53", "54", "71", "72", "73", "74"})
    if (tpValor == t) return true;
  return false;
}

// These types stay in the tree and can match a report line, but leaving them out of the report is
// not a failure.
bool naoListada(const std::string& tpValor) {
  for (const char* t : {"21", "22", "23", "31", "32"})
    if (tpValor == t) return true;
  return false;
}

// Takes the text by value because proximaTag consumes it. Each level reads its own fields before
// looping over its children.
std::vector<BASEINSS> lerBases(std::string texto) {
  std::vector<BASEINSS> arvore;
  for (std::string estab = proximaTag(texto, "ideEstabLot"); !estab.empty(); estab = proximaTag(texto, "ideEstabLot")) {
    BASEINSS b;
    b.nrInsc = completarInscricao(tag(estab, "nrInsc"), tag(estab, "tpInsc"));
    b.codLotacao = tag(estab, "codLotacao");
    for (std::string cat = proximaTag(estab, "infoCategIncid"); !cat.empty();
         cat = proximaTag(estab, "infoCategIncid")) {
      CATEGINCID c;
      c.matricula = tag(cat, "matricula");
      c.codCateg = tag(cat, "codCateg");
      c.indSimples = tag(cat, "indSimples");
      for (std::string base = proximaTag(cat, "infoBaseCS"); !base.empty(); base = proximaTag(cat, "infoBaseCS")) {
        INFOBASECS i;
        i.ind13 = tag(base, "ind13");
        i.tpValor = tag(base, "tpValor");
        if (descartada(i.tpValor)) continue;
        i.valor = tag(base, "valor");
        i.montante = valorXml(i.valor);
        c.bases.push_back(std::move(i));
      }
      b.categorias.push_back(std::move(c));
    }
    arvore.push_back(std::move(b));
  }
  return arvore;
}

// A suspended base (type + 80) stands after the base it suspends and is taken
// off it.
void descontarSuspensas(std::vector<INFOBASECS>& bases) {
  for (std::size_t a = 0; a < bases.size(); ++a) {
    // A base without an amount takes nothing off, and its suspended counterpart keeps its value.
    if (!(bases[a].montante > 0.0099)) continue;
    int ta = plat::strToIntDef(bases[a].tpValor, 0);
    for (std::size_t b = a + 1; b < bases.size(); ++b) {
      int tb = plat::strToIntDef(bases[b].tpValor, 0);
      if (ta != 0 && tb != 0 && tb == ta + 80) {
        // Type 11 with 1000.00 followed by type 91 with 300.00 leaves 700.00 and 0. Zeroing the
        // suspended base stops a second base of type 11 from being reduced again, and keeps the
        // suspended one out of the listing.
        bases[a].montante -= bases[b].montante;
        bases[b].montante = 0;
      }
    }
  }
}

// The field order must match the keys in the report; conferirINSS also relies on matricula being
// the third part.
std::string chave(const BASEINSS& b, const CATEGINCID& c, const INFOBASECS& i) {
  return b.nrInsc + "_" + b.codLotacao + "_" + c.matricula + "_" + c.codCateg + "_" + c.indSimples + "_" + i.ind13 +
         "_" + i.tpValor;
}

}  // namespace

// Runs in stages and returns false at the first that fails: the INSSRetido_ lines, the receita
// codes left over, the INSSBases_ lines, then the bases left over. Bases are thus not looked at
// until the retained contributions agree.
bool TRelatorioFechamento::conferirINSS(const std::string& totalizador) {
  std::vector<Receita> receitas;
  std::string copia = totalizador;
  for (std::string calc = proximaTag(copia, "infoCpCalc"); !calc.empty(); calc = proximaTag(copia, "infoCpCalc")) {
    if (receitas.size() == kMaximoReceitas)
      throw plat::Exception("Excedeu a capacidade máxima de Códigos de Receita.(Total)");
    receitas.push_back({plat::strToIntDef(plat::trim(tag(calc, "tpCR")), 0), valorXml(tag(calc, "vrCpSeg"))});
  }

  apagarLinhasResultado();

  static constexpr std::string_view kRetido = "INSSRetido_";
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    std::string prefixo;
    std::size_t fim;
    if (!prefixoComMarcador(linhas[i], kRetido, prefixo, fim)) continue;
    // fim marks where the marker ends in prefixo; what follows is the receita code, and text that
    // does not parse becomes 0.
    int codigo = plat::strToIntDef(plat::trim(plat::utf8::substr(prefixo.substr(fim), 0, 20)), 0);
    double valor = 0;
    // Values under a repeated code are not added up: the last one is used.
    for (Receita& r : receitas)
      if (r.codigo == codigo) valor = r.valor;
    // Clearing the entries marks the code as consumed, so the leftover listing below skips it and
    // a second line with this code compares with 0.
    for (Receita& r : receitas)
      if (r.codigo == codigo) r = {0, 0};
    if (!conferirLinha(i, valor)) return false;
  }

  bool listou = false;
  for (const Receita& r : receitas) {
    if (!(r.valor > 0.0099)) continue;
    if (!listou)
      linhas.insert(
          linhas.end(),
          {"<*>", "<*>VALORES DE INSS RETIDOS GERADOS PELO e-Social, MAS NÃO ENCONTRADOS NA GERAÇÃO DO DPQW."});
    listou = true;
    linhas.push_back("<*>Código:" + std::to_string(r.codigo) + alinharDireita("<" + exibir(r.valor) + ">", 15));
  }
  // Leftover codes end the check here, before any base is read.
  if (listou) return false;

  // Reads from totalizador again, since the receita loop has consumed copia.
  std::vector<BASEINSS> arvore = lerBases(totalizador);
  // Must run before the comparison, which uses the reduced amounts.
  for (BASEINSS& b : arvore)
    for (CATEGINCID& c : b.categorias) descontarSuspensas(c.bases);

  // Only the bases of the report's own worker are listed: the registration
  // of the last line that found its base names the worker.
  std::string filtro;
  static constexpr std::string_view kBases = "INSSBases_";
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    std::string prefixo;
    std::size_t fim;
    if (!prefixoComMarcador(linhas[i], kBases, prefixo, fim)) continue;
    std::string k = plat::utf8::substr(prefixo, kBases.size(), 200);
    // Points into arvore, which must not grow or shrink while the pointer is in use.
    INFOBASECS* achada = nullptr;
    for (BASEINSS& b : arvore) {
      for (CATEGINCID& c : b.categorias) {
        // Skipping bases already taken lets two report lines with the same key match two equal
        // bases, one each, in the totaliser's order.
        for (INFOBASECS& base : c.bases)
          if (!base.conferido && chave(b, c, base) == k) {
            achada = &base;
            break;
          }
        if (achada) break;
      }
      if (achada) break;
    }
    double valor = 0;
    if (achada) {
      achada->conferido = true;
      valor = achada->montante;
      std::vector<std::string> partes = plat::split(k, '_');
      // The key "12345678000199_L1_M7_101_0_0_11" gives "M7". If no line finds a base, the filter
      // stays empty and bases of every registration are listed.
      filtro = partes.size() > 2 ? partes[2] : std::string();
    }
    // A line whose base was not found is compared with 0.
    if (!conferirLinha(i, valor)) return false;
  }

  listou = false;
  for (const BASEINSS& b : arvore)
    for (const CATEGINCID& c : b.categorias)
      for (const INFOBASECS& base : c.bases) {
        // Listed are bases worth at least a cent that no line took and whose type the report is
        // expected to carry.
        if (!(base.montante > 0.0099) || base.conferido || naoListada(base.tpValor)) continue;
        if (!filtro.empty() && filtro != c.matricula) continue;
        if (!listou)
          linhas.insert(linhas.end(), {"<*>", "<*>VALORES DE BASES DE INSS E RETENÇÃO e-Social, MAS NÃO ENCONTRADOS "
                                              "NA GERAÇÃO DO DPQW."});
        listou = true;
        linhas.push_back("<*> Estabelecimento:" + b.nrInsc + "  Lotação:" + b.codLotacao);
        linhas.push_back("<*>    Matricula:" + c.matricula + "   Categoria:" + c.codCateg +
                         "   Simples:" + c.indSimples);
        linhas.push_back("<*>          Ind13:" + base.ind13 + "  Tipo:" + base.tpValor + "    Valor:" + base.valor);
      }
  // One listed base is enough to fail the check.
  return !listou;
}
