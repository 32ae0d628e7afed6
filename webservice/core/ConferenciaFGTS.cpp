// FGTS of one worker's event (S-5003) and of the period (S-5013), row by
// establishment and value type.

#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "qwvcl/util/Utilqw.h"
#include "server/webservice/EventosESocialReinf.h"
#include "server/webservice/TabelaEventosESocial.h"
#include "webservice/core/RelatorioFechamento.h"

using namespace fechamento;

namespace {

// One value row of the totaliser, keyed by establishment and value type; several rows may share a
// key, and the checks add them up.
struct LinhaFGTS {
  std::string estabelecimento;
  int tipo;
  double base;
  double deposito;
  // Set once a report line has claimed the row; rows still false with a deposit count as missing
  // from the report.
  bool usada = false;
};

// conferirFGTS accepts 299 rows and throws on the 300th.
constexpr std::size_t kMaximoLinhas = 299;
constexpr std::string_view kExcedeu = "Excedeu a capacidade máxima de Códigos de FGTS.";
// Order in which conferirTotalFGTS lists the types. A row whose type is not here is not printed,
// and 99 stays last so that the totals row closes the listing.
constexpr int kTiposListados[] = {11, 12, 13, 14, 15, 16, 17, 18, 21, 22, 23,
                                  24, 25, 26, 27, 28, 29, 30, 31, 32, 98, 99};

// The size is tested before the push, so a full table throws and stays as it was.
void acrescentar(std::vector<LinhaFGTS>& linhas, std::size_t limite, LinhaFGTS l) {
  if (linhas.size() >= limite) throw plat::Exception(std::string(kExcedeu));
  linhas.push_back(std::move(l));
}

// Text that does not parse becomes type 0, which matches no entry of kTiposListados.
int tipoValor(const std::string& tpValor) { return plat::strToIntDef(ConvAlfaDig(tpValor, true), 0); }

std::string rotulo(int tipo) {
  // The first two characters of each table entry are its number. The default of -1 keeps an entry
  // without a number from matching type 0.
  for (std::string_view r : TabelaTiposValorFGTS)
    if (plat::strToIntDef(r.substr(0, 2), -1) == tipo) return std::string(r);
  return {};
}

}  // namespace

// Reads the totaliser into a table, compares each FGTS_ line of the report with it, then appends
// the deposits that no line claimed. A mismatch does not stop the loop, so the remaining lines are
// still checked.
bool TRelatorioFechamento::conferirFGTS(const std::string& totalizador, int evento) {
  std::string copia = totalizador;
  std::string evt = extrairTag(copia, "<evtBasesFGTS Id=", "</evtBasesFGTS>");
  // The test for evento >= 0 keeps a negative index from being taken for a termination.
  bool rescisao = evento >= 0 && evento == getIndiceEventoEsocial("S-2299");
  std::vector<LinhaFGTS> tabela;
  for (std::string estab = proximaTag(evt, "ideEstab"); !estab.empty(); estab = proximaTag(evt, "ideEstab")) {
    // Read before the inner loop, which consumes estab as proximaTag takes the worker groups out
    // of it.
    std::string nrInsc = tag(estab, "nrInsc");
    for (std::string trab = proximaTag(estab, "infoTrabFGTS"); !trab.empty();
         trab = proximaTag(estab, "infoTrabFGTS")) {
      // A termination counts only its last worker group.
      if (rescisao) tabela.clear();
      for (std::string b = proximaTag(trab, "basePerApur"); !b.empty(); b = proximaTag(trab, "basePerApur"))
        acrescentar(tabela, kMaximoLinhas,
                    {nrInsc, tipoValor(tag(b, "tpValor")), valorXml(tag(b, "remFGTS")), valorXml(tag(b, "dpsFGTS"))});
      // These rows have a deposit but no base, and get the fixed type 98; a report line reaches
      // them with a key ending in "_98".
      for (std::string c = proximaTag(trab, "eConsignado"); !c.empty(); c = proximaTag(trab, "eConsignado"))
        acrescentar(tabela, kMaximoLinhas, {nrInsc, 98, 0.0, valorXml(tag(c, "vreConsignado"))});
    }
  }

  bool resultado = true;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    std::string prefixo;
    std::size_t fim;
    if (!prefixoComMarcador(linhas[i], "FGTS_", prefixo, fim)) continue;
    // Drops the five characters of "FGTS_": "FGTS_12345678000199_11" leaves "12345678000199_11",
    // the form built from each row below.
    std::string k = plat::utf8::substr(prefixo, 5, 200);
    double valor = 0;
    bool achou = false;
    // Rows with the same key are summed: deposits of 80.00 and 20.00 are compared as 100.00.
    for (LinhaFGTS& l : tabela)
      if (l.estabelecimento + "_" + std::to_string(l.tipo) == k) {
        l.usada = achou = true;
        valor += l.deposito;
      }
    if (!achou)
      resultado = false;
    else if (!conferirLinha(i, valor))
      resultado = false;
  }

  bool listou = false;
  for (const LinhaFGTS& l : tabela) {
    // The limit just under one cent lets 0.01 through and drops zero and rounding residue.
    if (l.usada || !(l.deposito > 0.0099)) continue;
    if (!listou)
      linhas.insert(linhas.end(), {"<*>", "<*>VALORES DE FGTS e-Social, MAS NÃO ENCONTRADOS NA GERAÇÃO DO DPQW."});
    listou = true;
    linhas.push_back("<*>Estab: " + alinharEsquerda(l.estabelecimento, 14, true) +
                     " Tipo: " + alinharEsquerda(rotulo(l.tipo), 43, true) + " <" + alinharDireita(exibir(l.base), 15) +
                     "><" + alinharDireita(exibir(l.deposito), 15) + ">");
  }
  return resultado && !listou;
}

// Checks the period's totaliser. Unlike conferirFGTS, it lists the claimed rows too and closes
// with a totals row. The table is read before old result lines are erased, so an overflow throws
// with the report untouched.
bool TRelatorioFechamento::conferirTotalFGTS(const std::string& totalizador) {
  std::string copia = totalizador;
  std::string evt = extrairTag(copia, "<evtFGTS Id=", "</evtFGTS>");
  std::vector<LinhaFGTS> tabela;
  double totalBase = 0, totalFGTS = 0;
  for (std::string estab = proximaTag(evt, "ideEstab"); !estab.empty(); estab = proximaTag(evt, "ideEstab")) {
    std::string nrInsc = tag(estab, "nrInsc");
    for (std::string b = proximaTag(estab, "basePerApur"); !b.empty(); b = proximaTag(estab, "basePerApur")) {
      LinhaFGTS l{nrInsc, tipoValor(tag(b, "tpValor")), valorXml(tag(b, "baseFGTS")), valorXml(tag(b, "vrFGTS"))};
      // One place fewer than the maximum, kept for the totals row pushed after the loop.
      acrescentar(tabela, kMaximoLinhas - 1, l);
      totalBase += l.base;
      totalFGTS += l.deposito;
    }
  }

  apagarLinhasResultado();
  const std::string kEstabTotal = "99999999999999";
  // The totals row starts as used, so it cannot fail the result as an unclaimed row. It must stay
  // the last element, because the listing recognises it by position.
  tabela.push_back({kEstabTotal, 99, totalBase, totalFGTS, true});

  bool resultado = true;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    std::string estab;
    int tipo;
    if (!chavePeriodo(linhas[i], "FGTS_", 2, estab, tipo)) continue;
    double valor = 0;
    for (LinhaFGTS& l : tabela)
      if (l.tipo == tipo && plat::trim(ConvAlfaDig(l.estabelecimento, false)) == estab) {
        l.usada = true;
        valor += l.deposito;
      }
    // With no matching row valor is still 0, so the line is compared with zero instead of failing
    // outright.
    if (!conferirLinha(i, valor)) resultado = false;
  }

  bool listou = false;
  // Types form the outer loop, so the listing is grouped by type and, within one type, keeps the
  // totaliser's order.
  for (int tipo : kTiposListados)
    for (const LinhaFGTS& l : tabela) {
      if (l.tipo != tipo || !(l.deposito > 0.0099)) continue;
      if (!l.usada) resultado = false;
      if (!listou) linhas.insert(linhas.end(), {"<*>", "<*>VALORES DE FGTS GERADOS PELO e-Social"});
      listou = true;
      // Compared by address, since an ordinary row may also have type 99; l must therefore remain
      // a reference into tabela.
      bool total = &l == &tabela.back();
      // Both forms have the same width, which keeps the value columns aligned.
      std::string linha =
          total ? "<*>       " + alinharEsquerda(" ", 14, true) + " Totais: " + alinharEsquerda(" ", 27, true) + " "
                : "<*>Estab: " + alinharEsquerda(l.estabelecimento, 14, true) +
                      " Código: " + alinharEsquerda(rotulo(l.tipo), 27, true) + " ";
      linha += "<" + alinharDireita(exibir(l.base), 14) + "><" + alinharDireita(exibir(l.deposito), 13) + ">";
      linhas.push_back(std::move(linha));
    }
  if (listou) linhas.push_back("<*>");
  inserirStatus(resultado, "FGTS");
  return resultado;
}
