// The NF-e import's own records: the Simples Nacional classification of a
// product's NCM (_QW_0201_), the apportioning of the document's revenue
// (_QW_200_, _QW_210_), FUNRURAL (_QW_300_) and the invoice with its
// instalments (_QW_600_, _QW_610_).
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/xml/Xml.h"
#include "server/model/FuncoesGerais.h"
#include "server/tasks/fiscal/AcessoArquivos.h"
#include "server/tasks/fiscal/TDocumentoImportacaoNfeRegistros.h"

namespace {

using plat::xml::Node;

constexpr double kLimite = 0.0099;

std::string ler(const Node& no, std::string_view nome) { return lerDecimalXml(no, nome, 2); }
double valor(const Node& no, std::string_view nome) { return converterTextoParaDouble(ler(no, nome)); }

bool cfopSubstituicao(int32_t c) {
  return c == 1410 || c == 1411 || c == 2410 || c == 2411 || c == 5117 || c == 5124 || c == 5125 ||
         (c >= 5400 && c <= 5415) || c == 5655 || c == 5656 || c == 5910 || c == 6117 || (c >= 6400 && c <= 6415) ||
         c == 6910;
}

// The kind code of a Simples Nacional type.
int32_t tipoApuracaoSimples(int64_t tipo) {
  switch (tipo) {
    case 1: return 2;
    case 2: return 0;
    case 3: return 1;
    case 4: return 4;
    case 6: return 3;
    // An unlisted type is still written to its record, as -1.
    default: return -1;
  }
}

}  // namespace

// Writes one record for each conversion row of the NCM into the item stream, so they follow the
// product they classify. An NCM without rows writes nothing.
void TDocumentoImportacaoNfeRegistros::gerarRegistro0201(const std::string& ncm) {
  QWTable& t = Tarefa.DMInterligacoesEfqw.TBConversaoNcmSimplesNacional;
  for (const std::string& linha : Tarefa.linhasConversaoSimplesNacional(ncm)) {
    escreverCampo("_QW_0201_", Itens);
    // The cast keeps the printed codes between 0 and 255, whatever sign the byte is read with.
    for (const char* nome : {"ClassificacaoSN", "ImpostoSN", "TipoSN", "AliquotaPisMono", "AliquotaCofinsMono"})
      escreverCampo(std::to_string(static_cast<uint8_t>(byteCampo(t, linha, nome))), Itens);
    encerrarRegistro(Itens);
  }
}

namespace {
// Neither this record nor _QW_210_ raises QuantidadeRegistros, so they are not part of the count
// in record 9999.
void registro200(TDocumentoImportacaoNfeRegistros& t, const std::string& atividade, double v) {
  t.escreverCampo("_QW_200_");
  t.escreverCampo(atividade);
  t.escreverCampo(TDocumentoImportacaoNfeRegistros::formatarValorDuasCasas(v));
  t.encerrarRegistro();
}
void registro210(TDocumentoImportacaoNfeRegistros& t, const std::string& imposto, const std::string& tipo, double v) {
  t.escreverCampo("_QW_210_");
  t.escreverCampo(imposto);
  t.escreverCampo(tipo);
  t.escreverCampo(TDocumentoImportacaoNfeRegistros::formatarValorDuasCasas(v));
  t.encerrarRegistro();
}
}  // namespace

// Apportions the revenue in one of two ways: from the history's settings when no item fed an NCM
// totalizer, otherwise per NCM from the totals summed by acumularTotalizadorNcm. The items must
// therefore be processed first. Cancelled documents have no revenue to apportion.
void TDocumentoImportacaoNfeRegistros::gerarRegistrosSimplesNacional(bool cancelado) {
  if (cancelado) return;
  // Decides where the amounts go: with 9 the _QW_200_ records carry them, otherwise _QW_200_ is
  // written with zero or left out.
  const bool detalhado = campoHistorico("SIMPLESNAC") == 9;
  const bool st = cfopSubstituicao(static_cast<uint16_t>(Cfop));
  if (ListaTotalizadoresNcmSimplesNacional.empty()) {
    if (campoHistorico("SIMPLESSubst") == 0) return;
    const Node raiz = Documento ? Documento->root() : Node();
    const Node tot = raiz.findFirst("ICMSTot");
    const double s = valor(raiz.findFirst("ISSQNtot"), "vBC");
    // Goods revenue is the note's total without substitution tax and services: 1000 with ST 50 and
    // services 200 leaves 750.
    const double g = valor(tot, "vNF") - valor(tot, "vST") - s;
    if (ValorMercadorias < kLimite) ValorMercadorias = g;
    const int16_t m = ClassificacaoAjusteSN;
    if (s > kLimite && detalhado)
      registro200(*this, ClassificacaoAjusteSNServico == 0 ? "3" : ClassificacaoAjusteSNServico == 1 ? "4" : "5", s);
    if ((m == 0 || m == 1) && detalhado) registro200(*this, "0", g);
    if (m == 1 && st) {
      // Without detail no activity record has been written yet, so one with zero goes first for
      // the _QW_210_ to follow.
      if (!detalhado) registro200(*this, "0", 0);
      registro210(*this, "0", "2", ValorMercadorias);
    }
    if ((m == 2 || m == 3) && detalhado) registro200(*this, "1", g);
    if (m == 2 && st) {
      if (!detalhado) registro200(*this, "1", 0);
      registro210(*this, "0", "2", ValorMercadorias);
    }
    return;
  }
  QWTable& t = Tarefa.DMInterligacoesEfqw.TBConversaoNcmSimplesNacional;
  for (auto& [ncm, total] : ListaTotalizadoresNcmSimplesNacional) {
    const std::vector<std::string>& linhas = Tarefa.linhasConversaoSimplesNacional(ncm);
    // The table keeps these codes one higher than the file wants them: a stored 1 is written as 0,
    // and 0 means unclassified, which skips the NCM.
    if (linhas.empty() || byteCampo(t, linhas.front(), "ClassificacaoSN") == 0) continue;
    double v = total.getValor();
    registro200(*this, std::to_string(byteCampo(t, linhas.front(), "ClassificacaoSN") - 1), detalhado ? v : 0);
    // The NCM's total is written once. For 300 and two rows, detail gives 300 in _QW_200_ and 0 in
    // both _QW_210_; without it they are 0, then 300 and 0.
    if (detalhado) v = 0;
    for (const std::string& linha : linhas) {
      registro210(*this, std::to_string(byteCampo(t, linha, "ImpostoSN") - 1),
                  std::to_string(tipoApuracaoSimples(byteCampo(t, linha, "TipoSN"))), v);
      v = 0;
    }
    // The entry stays in the list with a zero total, so a part built later does not write this
    // amount again.
    total.setValor(0);
  }
}

void TDocumentoImportacaoNfeRegistros::gerarRegistro300() {
  if (ValorFunrural < kLimite) return;
  // The base is sought in the note's own text first and falls back to the document total.
  double base = extrairValorFunrural("BASE");
  if (base < kLimite) base = extrairValorFunrural("BASE CALCULO");
  if (base < kLimite) base = valor(Documento ? Documento->root().findFirst("ICMSTot") : Node(), "vNF");
  // Without a base there is no record, which also keeps the rate below from dividing by zero. A
  // value of 15 on a base of 1000 gives a rate of 1,50.
  if (base < kLimite) return;
  incrementarQuantidadeRegistros();
  escreverCampo("_QW_300_");
  escreverCampo("6");
  escreverCampo(formatarValorDuasCasas(base));
  escreverCampo(formatarValorDuasCasas(arredondar(ValorFunrural / base * 100)));
  escreverCampo(formatarValorDuasCasas(ValorFunrural));
  escreverCampo("0");
  encerrarRegistro();
}

// The invoice record precedes its instalments but carries their number, so the instalments are
// built first in Duplicatas and appended after it. A billing group without instalments writes
// neither.
void TDocumentoImportacaoNfeRegistros::gerarRegistro600(bool cancelado) {
  const Node raiz = Documento ? Documento->root() : Node();
  const Node cobr = raiz.findFirst("cobr");
  if (cancelado || !cobr) return;
  int k = 0;
  for (Node dup = cobr.findFirst("dup"); dup; dup = dup.nextSibling()) {
    // The walk goes over siblings, which may be other elements of the billing group.
    if (dup.name() != "dup") continue;
    incrementarQuantidadeRegistros();
    escreverCampo("_QW_610_", Duplicatas);
    // The number is written without leading zeros, 001 as 1; one that is not numeric becomes 0.
    escreverCampo(std::to_string(plat::toInt(plat::trim(ler(dup, "nDup"))).value_or(0)), Duplicatas);
    escreverCampo(TTarefaImportacaoNfe::formatarDataXml(ler(dup, "dVenc")), Duplicatas);
    escreverCampo(formatarValorDuasCasas(valor(dup, "vDup")), Duplicatas);
    encerrarRegistro(Duplicatas);
    ++k;
  }
  if (k == 0) return;
  incrementarQuantidadeRegistros();
  escreverCampo("_QW_600_");
  escreverCampo(isEntrada() ? "1" : "0");
  escreverCampo("00");
  escreverCampo("");
  if (const Node fat = cobr.findFirst("fat")) {
    const std::string numero = ler(fat, "nFat");
    const std::size_t n = plat::utf8::length(numero);
    // Keeps the last ten characters, counted as UTF-8 characters and not bytes: 123456789012
    // becomes 3456789012.
    escreverCampo(n > 10 ? plat::utf8::substr(numero, n - 10) : numero);
    escreverCampo(std::to_string(k));
    escreverCampo(formatarValorDuasCasas(valor(fat, "vLiq")));
  } else {
    // Without an invoice group, the note's own number and total stand in for it.
    escreverCampo(ler(raiz.findFirst("ide"), "nNF"));
    escreverCampo(std::to_string(k));
    escreverCampo(formatarValorDuasCasas(valor(raiz.findFirst("ICMSTot"), "vNF")));
  }
  encerrarRegistro();
  Arquivo += Duplicatas;
}
