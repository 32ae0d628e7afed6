// INSS (S-5011) and IRRF (S-5012) of the period, which also add up the
// DCTFWeb total of the run.

#include <algorithm>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "qwvcl/util/Utilqw.h"
#include "webservice/core/RelatorioFechamento.h"

using namespace fechamento;

namespace {

// One value of the totaliser. rotulo is the establishment's number or kConsolidado, coluna is an
// index for nomeColuna, and usada tells that some report line has taken the value.
struct LinhaINSS {
  std::string rotulo;
  int coluna;
  int codigo;
  double valor;
  bool usada = false;
};

struct ReceitaIRRF {
  int codigo;
  double valor;
};

const std::string kConsolidado = "Consolidado   ";
constexpr std::size_t kMaximoLinhasINSS = 299;
constexpr std::size_t kMaximoReceitasIRRF = 18;

// The names that are not empty have nine characters, which keeps the listing aligned. Indexes
// outside 0 to 11 give an empty text, so a new column needs both an entry here and a wider range.
std::string_view nomeColuna(int coluna) {
  static constexpr std::string_view kNomes[] = {"",          " Empresa ", "Segurados", "Terceiros",
                                                " Deduções", " Funrural", "   RAT   ", "   PIS   ",
                                                "",          "",          "S.Família", "S.Matern."};
  return coluna >= 0 && coluna <= 11 ? kNomes[coluna] : std::string_view();
}

bool contem(const std::vector<std::string>& linhas, std::string_view texto) {
  for (const std::string& l : linhas)
    if (l.find(texto) != std::string::npos) return true;
  return false;
}

}  // namespace

// The order of the tests matters, from the six-digit list to the shorter prefixes. "164603" gives
// 5, but "164601" falls through to the "1646" test and gives 6 or 1, depending on rat. Codes that
// match nothing, including "0", go to column 3.
int colunaCodigoReceita(std::string_view codigo, bool rat) {
  std::string_view seis = codigo.substr(0, std::min<std::size_t>(6, codigo.size()));
  for (std::string_view c :
       {"164603", "164608", "165601", "165604", "121306", "165401", "164701", "165301", "121301", "121305"})
    if (seis == c) return 5;
  if (codigo.substr(0, 2) == "10") return 2;
  std::string_view quatro = codigo.substr(0, std::min<std::size_t>(4, codigo.size()));
  if (quatro == "8301") return 7;
  if (quatro == "1138") return 1;
  if (quatro == "1141") return 6;
  if (quatro == "1646") return rat ? 6 : 1;
  return 3;
}

// Builds a table from the totaliser, compares each INSS line of the report with the sum of its
// matching rows, then lists the rows. The amounts are also added to totalDCTFWeb, which is not
// reset here, so a second call for the same totaliser would count them twice.
bool TRelatorioFechamento::conferirTotalINSS(const std::string& totalizador) {
  std::string cs = tag(totalizador, "infoCS");
  double totalRelatorio = 0;
  auto somar = [&](double v) {
    totalDCTFWeb += v;
    totalRelatorio += v;
  };

  std::vector<LinhaINSS> tabela;
  double segurados = valorXml(tag(cs, "vrCpSeg"));
  tabela.push_back({kConsolidado, 2, 999999, segurados});
  somar(segurados);

  // The report's own wording decides how the table is split: whether "1646" codes go to column 6
  // or 1, and whether deductions share column 4. The table must use the columns the report prints,
  // or the lines would find no value.
  bool rat = contem(linhas, "INSS RAT       Estabelecimento:");
  bool deducoesJuntas = contem(linhas, "INSS Deduções  ");
  auto acrescentar = [&](LinhaINSS l) {
    // The test stops one short of the limit to leave room for the period total, which is pushed
    // directly later: 298 rows here and 299 with it.
    if (tabela.size() >= kMaximoLinhasINSS - 1)
      throw plat::Exception("Excedeu a capacidade máxima de Códigos de Receita(INSS).");
    tabela.push_back(std::move(l));
  };

  for (std::string estab = proximaTag(cs, "ideEstab"); !estab.empty(); estab = proximaTag(cs, "ideEstab")) {
    std::string nrInsc = tag(estab, "nrInsc");
    for (std::string cr = proximaTag(estab, "infoCREstab"); !cr.empty(); cr = proximaTag(estab, "infoCREstab")) {
      std::string digitos = ConvAlfaDig(tag(cr, "tpCR"), true);
      // Going through an integer drops leading zeros, so the digits "0164603" are classified as
      // "164603". An empty or unreadable code becomes "0".
      std::string codigo = std::to_string(plat::strToIntDef(digitos.empty() ? "0" : digitos, 0));
      double vr = valorXml(tag(cr, "vrCR")), susp = valorXml(tag(cr, "vrSuspCR"));
      // The row holds the net value: 1000.00 with 200.00 suspended gives 800.00, the same amount
      // the two somar calls add to the totals.
      acrescentar({nrInsc, colunaCodigoReceita(codigo, rat), plat::strToIntDef(codigo, 0), vr - susp});
      somar(vr);
      somar(-susp);
    }
    // A deduction is stored as a positive value, to be compared with the report's line, but it
    // lowers the totals: 50.00 gives a row of 50.00 and takes 50.00 off the period.
    auto deducao = [&](int coluna, double v) {
      acrescentar({nrInsc, coluna, coluna, v});
      somar(-v);
    };
    // Joint deductions go through the vrSalFam elements first and then the vrSalMat ones, with one
    // row for each. Otherwise the two kinds get columns 10 and 11.
    if (deducoesJuntas) {
      for (;;) {
        std::string v = proximaTag(estab, "vrSalFam");
        if (v.empty()) v = proximaTag(estab, "vrSalMat");
        if (v.empty()) break;
        deducao(4, valorXml(v));
      }
    } else {
      for (std::string v = proximaTag(estab, "vrSalFam"); !v.empty(); v = proximaTag(estab, "vrSalFam"))
        deducao(10, valorXml(v));
      for (std::string v = proximaTag(estab, "vrSalMat"); !v.empty(); v = proximaTag(estab, "vrSalMat"))
        deducao(11, valorXml(v));
    }
  }

  apagarLinhasResultado();
  // Must come after the last somar call, since it copies the sum. It is marked as used in advance,
  // so a report without a total line does not fail for it, and column 9 is not among those listed
  // below.
  tabela.push_back({kConsolidado, 9, 99, totalRelatorio, true});

  bool resultado = true;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    std::string estab;
    int coluna;
    if (!chavePeriodo(linhas[i], "INSS_", 6, estab, coluna)) continue;
    // The consolidated PIS line takes column 7 of every establishment: rows of 30.00 and 20.00 are
    // compared as 50.00.
    bool consolidadoPIS = coluna == 7 && estab.find("Consolidado") != std::string::npos;
    double valor = 0;
    for (LinhaINSS& l : tabela) {
      if (l.coluna != coluna) continue;
      // A consolidated row matches any report line of its column, whatever the establishment;
      // other rows must have the line's number.
      if (consolidadoPIS || l.rotulo.find("Consolidado") != std::string::npos ||
          plat::trim(ConvAlfaDig(l.rotulo, true)) == estab) {
        // Marking a row does not take it away: the same PIS row can serve its establishment's line
        // and the consolidated one.
        l.usada = true;
        valor += l.valor;
      }
    }
    if (!conferirLinha(i, valor)) resultado = false;
  }

  bool listou = false;
  // Lists used rows as well, column by column in this order, but only a row no line has taken
  // makes the result false. This must run before inserirStatus, which receives that result.
  for (int coluna : {2, 1, 6, 3, 4, 5, 7, 10, 11})
    for (const LinhaINSS& l : tabela) {
      if (l.coluna != coluna || !(l.valor > 0.0099)) continue;
      if (!l.usada) resultado = false;
      if (!listou) linhas.insert(linhas.end(), {"<*>", "<*>VALORES DE INSS/PIS GERADOS PELO e-Social"});
      listou = true;
      linhas.push_back("<*>Estab: " + alinharEsquerda(l.rotulo, 14, true) +
                       " Código:" + alinharDireita(std::to_string(l.codigo), 10) + " (" +
                       std::string(nomeColuna(l.coluna)) + ") <" + alinharDireita(exibir(l.valor), 16) + ">");
    }
  inserirStatus(resultado, "INSS/PIS");
  return resultado;
}

// Sums the values by the first four characters of the receita code, on the totaliser's side and on
// the report's. The values are also added to totalDCTFWeb, as in conferirTotalINSS.
bool TRelatorioFechamento::conferirTotalIRRF(const std::string& totalizador) {
  std::string copia = totalizador;
  std::string irrf = extrairTag(copia, "<evtIrrf", "</evtIrrf>");
  std::vector<ReceitaIRRF> receitas;
  double totalPeriodo = 0;
  auto ler = [&](std::string_view elemento, std::string_view codigo, std::string_view valor) {
    for (std::string e = proximaTag(irrf, elemento); !e.empty(); e = proximaTag(irrf, elemento)) {
      // Eighteen codes are accepted, monthly and daily together, and the nineteenth throws. The
      // total row added afterwards is outside this limit.
      if (receitas.size() >= kMaximoReceitasIRRF)
        throw plat::Exception("Excedeu a capacidade máxima de Códigos de Receita(IRRF).");
      double v = valorXml(tag(e, valor));
      // Cutting to four characters and reading a number makes "056107" and "056101" both 561, so
      // their values are summed for one report line.
      receitas.push_back({plat::strToIntDef(plat::utf8::substr(tag(e, codigo), 0, 4), 0), v});
      totalPeriodo += v;
      totalDCTFWeb += v;
    }
  };
  ler("infoCRMen", "CRMen", "vrCRMen");
  ler("infoCRDia", "CRDia", "vrCRDia");
  // Code 9 stands for the period's total, so it can only be added once both lists are read. The
  // final listing leaves it out, as its parts are already there.
  receitas.push_back({9, totalPeriodo});

  apagarLinhasResultado();

  bool resultado = true;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    std::string prefixo;
    std::size_t fim;
    if (!prefixoComMarcador(linhas[i], "IRRF_", prefixo, fim)) continue;
    int codigo = plat::strToIntDef(plat::utf8::substr(prefixo.substr(fim), 0, 4), 0);
    double valor = 0;
    for (ReceitaIRRF& r : receitas)
      if (r.codigo == codigo) {
        // A value is used up by the first line that asks for it, and a second line with the same
        // code is compared with 0. What is still above zero after the loop was matched by no line.
        valor += r.valor;
        r.valor = 0;
      }
    if (!conferirLinha(i, valor)) resultado = false;
  }

  bool listou = false;
  for (const ReceitaIRRF& r : receitas) {
    if (!(r.valor > 0.0099) || r.codigo == 9) continue;
    resultado = false;
    if (!listou)
      linhas.insert(
          linhas.end(),
          {"<*>", "<*>VALORES DE IRF RETIDOS GERADOS PELO e-Social, MAS NÃO ENCONTRADOS NA GERAÇÃO DO DPQW."});
    listou = true;
    linhas.push_back("<*>Código:" + std::to_string(r.codigo) + alinharDireita("<" + exibir(r.valor) + ">", 15));
  }
  inserirStatus(resultado, "IRRF");
  return resultado;
}
