// IRRF of one payroll event (S-5002): tax bases per beneficiary, category
// and income type, and tax withheld per receita code.

#include <algorithm>

#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "qwvcl/util/Miscelan.h"
#include "webservice/core/RelatorioFechamento.h"

using namespace fechamento;

namespace {

// eSocial's income types of the layout with dmDev, in the payroll program's
// numbers; its type 0 is 9 here.
std::string mapearTipoIR(std::string t) {
  // Types missing from this table pass through unchanged. Both "7950" and "7900" end as "9": the
  // first becomes "0" here and is turned into "9" by the test after the loop.
  static constexpr std::pair<std::string_view, std::string_view> kMapa[] = {
      {"7950", "0"}, {"7951", "1"}, {"7900", "9"}, {"7952", "15"}, {"7953", "35"}, {"7954", "44"}, {"7955", "55"}};
  for (const auto& [de, para] : kMapa)
    if (t == de) {
      t = para;
      break;
    }
  if (t == "0" || t == "00") t = "9";
  return t;
}

// Finds the category or adds an empty one, so several dmDev of one codCateg share an entry. The
// reference points into b.categorias, and the next call may move that vector's elements, so it
// must not be kept across calls.
CATEGIRF& categoria(BASEIRF& b, const std::string& codCateg) {
  for (CATEGIRF& c : b.categorias)
    if (c.codCateg == codCateg) return c;
  b.categorias.push_back({codCateg, {}, {}});
  return b.categorias.back();
}

// Works on its own copy of the text: each proximaTag call moves on to the next element of the
// string it is given, and an empty result ends the loop. The CPF is read before that starts.
void lerLeiauteDmDev(std::string conteudo, BASEIRF& b) {
  b.cpf = tag(conteudo, "cpfBenef");
  for (std::string dm = proximaTag(conteudo, "dmDev"); !dm.empty(); dm = proximaTag(conteudo, "dmDev")) {
    CATEGIRF& c = categoria(b, tag(dm, "codCateg"));
    for (std::string ir = proximaTag(dm, "infoIR"); !ir.empty(); ir = proximaTag(dm, "infoIR")) {
      std::string tipo = mapearTipoIR(tag(ir, "tpInfoIR"));
      std::string valor = tag(ir, "valor");
      // Keeps one base per category and type: 100.00 in one dmDev and 50.25 in another become
      // 150.25. conferirIRRF takes a single base for each report line, so separate entries would
      // leave part of the value out of the comparison.
      auto base = std::find_if(c.bases.begin(), c.bases.end(), [&](const INFOBASEIRF& x) { return x.tpValor == tipo; });
      if (base == c.bases.end())
        c.bases.push_back({tipo, valor});
      else
        base->valor = Redondo(valorXml(base->valor) + valorXml(valor), 2);
    }
    // Withheld tax is not merged here, because conferirIRRF itself adds up the entries of equal
    // code. Daily codes have no thirteenth-salary value, so that field stays empty.
    for (std::string t = proximaTag(dm, "totApurMen"); !t.empty(); t = proximaTag(dm, "totApurMen"))
      c.retencoes.push_back({tag(t, "CRMen"), tag(t, "vlrCRMen"), tag(t, "vlrCR13Men")});
    for (std::string t = proximaTag(dm, "totApurDia"); !t.empty(); t = proximaTag(dm, "totApurDia"))
      c.retencoes.push_back({tag(t, "CRDia"), tag(t, "vlrCRDia"), {}});
  }
}

// Here each infoIrrf becomes a category of its own and the types are taken as written, without
// mapearTipoIR. The CPF comes from the worker's element, while the infoIrrf elements are looked
// for in the whole totaliser.
void lerLeiauteInfoIrrf(std::string texto, const std::string& trabalhador, BASEIRF& b) {
  b.cpf = tag(trabalhador, "cpfTrab");
  for (std::string info = proximaTag(texto, "infoIrrf"); !info.empty(); info = proximaTag(texto, "infoIrrf")) {
    CATEGIRF c{tag(info, "codCateg"), {}, {}};
    for (std::string x = proximaTag(info, "basesIrrf"); !x.empty(); x = proximaTag(info, "basesIrrf"))
      c.bases.push_back({tag(x, "tpValor"), tag(x, "valor")});
    for (std::string x = proximaTag(info, "irrf"); !x.empty(); x = proximaTag(info, "irrf"))
      c.retencoes.push_back({tag(x, "tpCR"), tag(x, "vrIrrfDesc"), {}});
    b.categorias.push_back(std::move(c));
  }
}

}  // namespace

// Gives at most one beneficiary. A text without evtIrrfBenef or without ideTrabalhador gives an
// empty list, and conferirIRRF then compares its report lines with zero.
std::vector<BASEIRF> lerIrrfBenef(const std::string& totalizador) {
  if (totalizador.find("<evtIrrfBenef") == std::string::npos) return {};
  std::string trabalhador = tag(totalizador, "ideTrabalhador");
  if (trabalhador.empty()) return {};
  BASEIRF b;
  // Both names must occur for the dmDev layout to be chosen; with only one of them the text is
  // read as the infoIrrf layout.
  if (totalizador.find("dmDev") != std::string::npos && totalizador.find("cpfBenef") != std::string::npos)
    lerLeiauteDmDev(trabalhador, b);
  else
    lerLeiauteInfoIrrf(totalizador, trabalhador, b);
  return {std::move(b)};
}

// Two passes over the report take values from the tree and mark them as conferido; what stays
// unmarked is appended to the report at the end. The result is true only if the compared lines
// agreed and nothing was appended.
bool TRelatorioFechamento::conferirIRRF(const std::string& totalizador) {
  std::vector<BASEIRF> arvore = lerIrrfBenef(totalizador);
  bool resultado = true;

  // The tree holds type 0 as 9, so the report's keys must be changed before they are compared: a
  // key ending in "_101_0" before "#Base IRF" now ends in "_101_9".
  for (std::string& l : linhas)
    if (l.find("IRRFBases_") != std::string::npos) {
      l = plat::replaceAll(std::move(l), "Tipo: 00", "Tipo: 09");
      l = plat::replaceAll(std::move(l), "_0#Base IRF", "_9#Base IRF");
    }

  for (std::size_t i = 0; i < linhas.size(); ++i) {
    std::string prefixo;
    std::size_t fim;
    if (!prefixoComMarcador(linhas[i], "IRRFBases_", prefixo, fim)) continue;
    // The key is what follows the marker: CPF, category and type joined by "_", for example the
    // CPF followed by "_101_9".
    std::string k = plat::utf8::substr(prefixo.substr(fim), 0, 200);
    double valor = 0;
    bool achou = false;
    for (BASEIRF& b : arvore)
      for (CATEGIRF& c : b.categorias)
        for (INFOBASEIRF& base : c.bases)
          if (!achou && !base.conferido && b.cpf + "_" + c.codCateg + "_" + base.tpValor == k) {
            // achou limits a line to one base, and conferido keeps a later line with the same key
            // from taking that base again. A line that finds none is compared with 0.
            base.conferido = achou = true;
            valor = valorXml(base.valor);
          }
    if (!conferirLinha(i, valor)) resultado = false;
  }

  for (std::size_t i = 0; i < linhas.size(); ++i) {
    std::string prefixo;
    std::size_t fim;
    // This marker does not pick up the lines of the first pass, since "IRRFBases_" has no "_"
    // right after "IRRF".
    if (!prefixoComMarcador(linhas[i], "IRRF_", prefixo, fim)) continue;
    std::string k = plat::utf8::substr(prefixo.substr(fim), 0, 200);
    double valor = 0;
    for (BASEIRF& b : arvore)
      for (CATEGIRF& c : b.categorias)
        for (INFOIRF& r : c.retencoes)
          if (!r.conferido && b.cpf + "_" + c.codCateg + "_" + r.codigo == k) {
            // Unlike the bases, every entry with this key counts, with its thirteenth-salary part:
            // 100.00 and 20.00 are compared as 120.00.
            r.conferido = true;
            valor += valorXml(r.valor) + valorXml(r.valor13);
          }
    if (!conferirLinha(i, valor)) resultado = false;
  }

  bool listou = false;
  // Writes the heading at most once. listou also decides the result, so a value the report lacks
  // fails the check even when its lines agreed.
  auto cabecalho = [&](std::string_view titulo) {
    if (!listou) linhas.insert(linhas.end(), {"<*>", std::string(titulo)});
    listou = true;
  };
  for (const BASEIRF& b : arvore)
    for (const CATEGIRF& c : b.categorias) {
      for (const INFOBASEIRF& base : c.bases) {
        // The limit lies just under one cent: 0.01 is listed even if its binary value falls
        // slightly short, and 0.00 is not.
        if (!(valorXml(base.valor) > 0.0099) || base.conferido) continue;
        // These types may be absent from the report without failing the check. That includes
        // "7953", which mapearTipoIR turns into "35".
        if (base.tpValor == "31" || base.tpValor == "32" || base.tpValor == "33" || base.tpValor == "34" ||
            base.tpValor == "35")
          continue;
        cabecalho("<*>VALORES DE BASES DE IRRF e-Social, MAS NÃO ENCONTRADOS NA GERAÇÃO DO DPQW.");
        linhas.push_back("<*>  Categoria:" + c.codCateg + " Tipo:" + base.tpValor + "    Valor:" + base.valor);
      }
      for (const INFOIRF& r : c.retencoes) {
        double v = valorXml(r.valor), v13 = valorXml(r.valor13);
        if (!(v > 0.0099 || v13 > 0.0099) || r.conferido) continue;
        cabecalho("<*>VALORES DE IRRF e-Social, MAS NÃO ENCONTRADOS NA GERAÇÃO DO DPQW.");
        linhas.push_back("<*>  Categoria:" + c.codCateg + " Código:" + r.codigo + "    Valor:" + Redondo(v + v13, 2));
      }
    }
  return resultado && !listou;
}
