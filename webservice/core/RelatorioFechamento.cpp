/*
 * Compares the amounts of a totaliser text with the key lines of the closing reports and writes
 * the result back into those reports. One run object goes through a fixed cycle per report: choose
 * the path, load the lines, compare, save. The path and the lines are shared by all these steps,
 * and loading replaces the lines, so a report must be saved before the next one is loaded. S-1299
 * goes through separate INSS, IRRF and FGTS totals; the other events have one main report, which
 * S-1200, S-2299 and S-2399 may follow with an FGTS one. The free helpers cut elements out of the
 * totaliser and parse and align the report lines.
 */
#include "webservice/core/RelatorioFechamento.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/files/FileNames.h"
#include "platform/ini/TextLines.h"
#include "platform/paths/PathMapper.h"
#include "qwvcl/util/Formata.h"
#include "qwvcl/util/Miscelan.h"
#include "server/webservice/EventosESocialReinf.h"

namespace fechamento {

std::string exibir(double valor) { return FormValor(Redondo(valor, 2), 5, 2); }

double valorXml(std::string_view texto) {
  std::string t = plat::trim(texto);
  // An element holding only blanks counts as 0 and does not reach StrToValor.
  return t.empty() ? 0.0 : StrToValor(t);
}

bool prefixoComMarcador(const std::string& linha, std::string_view marcador, std::string& prefixo,
                        std::size_t& fimMarcador) {
  std::size_t p = linha.find('#');
  if (p == std::string::npos) return false;
  // The marker counts only before the first "#". The prefix starts at byte 0, so the position
  // found is valid in `linha` too: for "AB=12#x" and the marker "AB=" the prefix is "AB=12" and
  // fimMarcador is 3.
  std::size_t m = linha.substr(0, p).find(marcador);
  if (m == std::string::npos) return false;
  prefixo = linha.substr(0, p);
  fimMarcador = m + marcador.size();
  return true;
}

bool chavePeriodo(const std::string& linha, std::string_view marcador, std::size_t largura, std::string& estab,
                  int& numero) {
  std::string prefixo;
  std::size_t fim;
  if (!prefixoComMarcador(linha, marcador, prefixo, fim)) return false;
  std::string resto = plat::utf8::substr(std::string_view(linha).substr(fim), 0, 1024);
  // With a `largura` of 6, "00000000000001202401" after the marker gives the establishment
  // "00000000000001" and the number 202401.
  estab = plat::trim(plat::utf8::substr(resto, 0, 14));
  numero = plat::strToIntDef(plat::trim(plat::utf8::substr(resto, 14, largura)), 0);
  return true;
}

std::string alinharEsquerda(std::string_view texto, std::size_t largura, bool cortar) {
  std::string r = cortar ? plat::utf8::substr(texto, 0, largura) : std::string(texto);
  // Counted in characters, not bytes: "Diferença" is 9 characters but 10 bytes in UTF-8, and a
  // byte count would leave its column one blank short.
  std::size_t n = plat::utf8::length(r);
  if (n < largura) r.append(largura - n, ' ');
  return r;
}

std::string alinharDireita(std::string_view texto, std::size_t largura) {
  std::size_t n = plat::utf8::length(texto);
  std::string r;
  if (n < largura) r.assign(largura - n, ' ');
  r += texto;
  return r;
}

// `texto` is taken by value, so the cut made by proximaTag falls on the copy.
std::string tag(std::string texto, std::string_view nome) { return proximaTag(texto, nome); }

// Because each call removes what it returns, repeated calls walk through the elements of the same
// name. An empty answer can mean an empty element as well as no more elements. Only a start tag
// without attributes matches.
std::string proximaTag(std::string& texto, std::string_view nome) {
  std::string abre = "<" + std::string(nome) + ">";
  std::string fecha = "</" + std::string(nome) + ">";
  return extrairTag(texto, abre, fecha);
}

}  // namespace fechamento

using namespace fechamento;

// For "x<a>12</a>y" the tags are found at 1 and 6, the content is the 2 bytes from 4, and 9 bytes
// from 1 are erased, leaving "xy". The max covers a close tag that overlaps the opening one, so
// that the opening is still removed whole.
std::string extrairTag(std::string& texto, std::string_view abre, std::string_view fecha) {
  std::size_t a = texto.find(abre);
  std::size_t f = texto.find(fecha);
  if (a == std::string::npos || f == std::string::npos || f < a) return {};
  std::size_t inicio = a + abre.size();
  std::string conteudo = f > inicio ? texto.substr(inicio, f - inicio) : std::string();
  texto.erase(a, std::max(f + fecha.size(), inicio) - a);
  return conteudo;
}

namespace {

constexpr std::string_view kNaoConferida = " ===> Não foi possível executar a conferência.";
const std::string kSeparadorCabecalho(84, '=');

enum class Evento { Outro, S1200, S2299, S2399, S1210, S1299 };

Evento classificar(int evento) {
  // A negative index is settled here and never compared with the table's answers.
  if (evento < 0) return Evento::Outro;
  if (evento == getIndiceEventoEsocial("S-1200")) return Evento::S1200;
  if (evento == getIndiceEventoEsocial("S-2299")) return Evento::S2299;
  if (evento == getIndiceEventoEsocial("S-2399")) return Evento::S2399;
  if (evento == getIndiceEventoEsocial("S-1210")) return Evento::S1210;
  if (evento == getIndiceEventoEsocial("S-1299")) return Evento::S1299;
  return Evento::Outro;
}

std::string caminhoLocal(const std::string& caminhoWindows) {
  return plat::resolveFileName(plat::PathMapper::global().toLocal(caminhoWindows).string());
}

// The desktop's read-only attribute is the absence of every write bit here.
void mudarPermissoes(const std::string& arquivo, bool gravavel) {
  struct stat st {};
  if (::stat(arquivo.c_str(), &st) != 0) {
    if (errno == ENOENT && gravavel) return;  // written fresh below
    throw plat::Exception("Não foi possível alterar os atributos de " + arquivo + ": " + std::strerror(errno));
  }
  // Only the permission bits are kept for chmod. A report at 0444 becomes 0644 for writing and
  // goes back to 0444 afterwards.
  mode_t modo = st.st_mode & 07777;
  modo = gravavel ? (modo | S_IWUSR) : (modo & ~(S_IWUSR | S_IWGRP | S_IWOTH));
  if (::chmod(arquivo.c_str(), modo) != 0)
    throw plat::Exception("Não foi possível alterar os atributos de " + arquivo + ": " + std::strerror(errno));
}

}  // namespace

TRelatorioFechamento::TRelatorioFechamento(int codReg, int evento, std::string pasta, std::string cabecalho)
    : cabecalhoPendente(std::move(cabecalho)), codReg_(codReg), evento_(evento), pasta_(std::move(pasta)) {}

// `fgts` outranks `totalIRRF`, which matters for S-1299 only: code 12 gives
// "FechamentoTotFGTS_12.Txt" with `fgts` and "FechamentoTotalIRRF_12.Txt" with `totalIRRF` alone.
void TRelatorioFechamento::definirArquivoFechamento(bool totalIRRF, bool fgts) {
  std::string numero = std::to_string(codReg_);
  std::string nome;
  switch (classificar(evento_)) {
    case Evento::S1200:
    case Evento::S2299:
    case Evento::S2399: nome = (fgts ? "FechamentoFGTS_" : "FechamentoINSS_") + numero + ".Txt"; break;
    case Evento::S1210:
      if (!fgts) nome = "FechamentoIRRF_" + numero + ".Txt";
      break;
    case Evento::S1299:
      nome = fgts ? "FechamentoTotFGTS_" : totalIRRF ? "FechamentoTotalIRRF_" : "FechamentoTotalINSS_";
      nome += numero + ".Txt";
      break;
    case Evento::Outro: break;
  }
  // S-1210 has no FGTS report. Here `arquivo` keeps the path of the report chosen before, so
  // arquivoExiste would answer for that one.
  if (nome.empty()) return;
  arquivo = caminhoLocal(pasta_ + nome);
  // carregarRelatorio throws on a missing file, hence the empty one. A missing FGTS report is left
  // missing, and the caller asks arquivoExiste before loading it.
  if (!fgts && !plat::fileExists(arquivo) && !plat::createEmptyFile(arquivo))
    throw plat::Exception("Não foi possível criar o arquivo " + arquivo);
}

bool TRelatorioFechamento::arquivoExiste() const { return !arquivo.empty() && plat::fileExists(arquivo); }

void TRelatorioFechamento::carregarRelatorio() {
  std::optional<std::string> bytes = plat::readFileBytes(arquivo);
  if (!bytes) throw plat::Exception("Arquivo não encontrado: " + arquivo);
  plat::TextEncoding lida;
  linhas = plat::decodeLines(*bytes, lida);
}

void TRelatorioFechamento::salvarRelatorioFechamento() {
  if (!cabecalhoPendente.empty()) {
    std::vector<std::string> bloco{kSeparadorCabecalho};
    for (std::string& l : plat::splitLines(cabecalhoPendente)) bloco.push_back(std::move(l));
    bloco.insert(bloco.end(), {"", kSeparadorCabecalho, ""});
    linhas.insert(linhas.begin(), bloco.begin(), bloco.end());
    // Emptied so that later saves of the same run do not repeat the header.
    cabecalhoPendente.clear();
  }
  // An earlier run may have left the report read-only, so the write bit has to come first and go
  // last.
  mudarPermissoes(arquivo, true);
  plat::writeFileAtomic(arquivo, plat::encodeLines(linhas, plat::TextEncoding::Cp1252));
  mudarPermissoes(arquivo, false);
}

// "Empresa DPQW=<1.234,50>" against 1234.00 reads 1234.50, shows a difference of 0,50 and answers
// false. The result still has "DPQW=" and its amount in the first pair of angle brackets, so a
// line already compared can be compared again.
bool TRelatorioFechamento::conferirLinha(std::size_t indice, double valorESocial) {
  std::string& linha = linhas.at(indice);
  std::size_t dpqw = linha.find("DPQW=");
  std::size_t fim = linha.find('>');
  if (dpqw == std::string::npos || fim == std::string::npos) {
    linha += kNaoConferida;
    return false;
  }
  std::size_t abre = linha.find('<');
  std::size_t inicio = abre == std::string::npos ? 0 : abre + 1;
  std::string texto = fim > inicio ? linha.substr(inicio, fim - inicio) : std::string();
  double valorDPQW = StrToValor(plat::replaceAll(texto, ".", ""));
  double diferenca = valorDPQW - valorESocial;
  // Amounts keep their widths as minimums and are never cut: a cut field
  // would show another number.
  linha = plat::trim(linha.substr(0, dpqw)) + alinharDireita("DPQW=<" + exibir(valorDPQW) + ">", 20) + "  " +
          alinharDireita("e-Social=<" + exibir(valorESocial) + ">", 22) + "  " +
          alinharDireita("Diferença=<" + exibir(diferenca) + ">", 20);
  // A full cent does not close, while the tiny remainders of double arithmetic do.
  return std::fabs(diferenca) <= 0.0099;
}

void TRelatorioFechamento::apagarLinhasResultado() {
  // Runs from the end so that an erased line does not shift those still to be visited.
  for (std::size_t i = linhas.size(); i-- > 0;)
    if (linhas[i].rfind("<*>", 0) == 0) linhas.erase(linhas.begin() + static_cast<std::ptrdiff_t>(i));
}

void TRelatorioFechamento::inserirStatus(bool resultado, std::string_view assunto) {
  std::string status =
      resultado
          ? "<*>   >>>>> INFORMAÇÕES " + std::string(assunto) + " FECHANDO TOTALMENTE ENTRE DPQW E e-Social <<<<<<"
          : "<*>   >>>>> ATENÇÃO: DIFERENÇAS " + std::string(assunto) + " ENTRE DPQW E e-Social <<<<<<";
  // Both lines begin with "<*>", the mark apagarLinhasResultado looks for, so a new comparison can
  // drop them.
  linhas.insert(linhas.begin(), {status, "<*>"});
}

bool gerarRelatoriosFechamento(int codReg, int evento, const std::string& totalizador, const std::string& pasta,
                               const std::string& cabecalho) {
  Evento tipo = classificar(evento);
  if (tipo == Evento::Outro) return true;
  TRelatorioFechamento run(codReg, evento, pasta, cabecalho);
  run.definirArquivoFechamento(false, false);
  run.carregarRelatorio();

  if (tipo == Evento::S1299) {
    run.totalDCTFWeb = 0;
    // The results are kept apart and joined at the end: a chained && would skip the comparison of
    // later reports after the first difference.
    bool a = run.conferirTotalINSS(totalizador);
    run.salvarRelatorioFechamento();
    run.definirArquivoFechamento(true, false);
    run.carregarRelatorio();
    bool b = run.conferirTotalIRRF(totalizador);
    // The total line of an earlier run goes first, leaving a single one. The total is written
    // before the FGTS comparison runs, so that comparison has no part in it.
    std::erase_if(run.linhas, [](const std::string& l) { return l.find("<TDCTFWEB>") != std::string::npos; });
    run.linhas.push_back("<TDCTFWEB>" + Redondo(run.totalDCTFWeb, 2));
    run.salvarRelatorioFechamento();
    run.definirArquivoFechamento(false, true);
    // A missing FGTS report is no difference; the answer then rests on the other two.
    if (!run.arquivoExiste()) return a && b;
    run.carregarRelatorio();
    bool c = run.conferirTotalFGTS(totalizador);
    run.salvarRelatorioFechamento();
    return a && b && c;
  }

  // Both comparisons work on the same loaded lines, which are saved once.
  bool a = run.conferirINSS(totalizador);
  bool b = run.conferirIRRF(totalizador);
  run.salvarRelatorioFechamento();
  if (tipo == Evento::S1210) return a && b;
  run.definirArquivoFechamento(false, true);
  if (!run.arquivoExiste()) return a && b;
  run.carregarRelatorio();
  bool c = run.conferirFGTS(totalizador, evento);
  run.salvarRelatorioFechamento();
  return a && b && c;
}
