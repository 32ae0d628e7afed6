// The receipt task's reading of the receipts a helper left and their
// matching to the open guides of EFQW (GUIAS) or DPQW (CGUIAS).
#include <algorithm>
#include <cmath>
#include <system_error>

#include "platform/base/Clock.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/util/Datas.h"
#include "qwvcl/util/Formata.h"
#include "server/model/FuncoesGerais.h"
#include "server/model/TJson.h"
#include "server/tasks/government/TDMDownloadPagGuias.h"
#include "server/tasks/government/TTarefaDownloadComprArrecadController.h"
#include "server/tasks/government/TTarefaDownloadComprArrecadControllerInterno.h"

namespace fs = std::filesystem;
using namespace comprovantesArrecadacao;

namespace {

// The receipt's value at a position; a position the file lacks is an error.
const std::string& valor(const std::vector<std::string>& valores, std::size_t posicao) {
  if (posicao >= valores.size())
    throw plat::Exception("\u00cdndice da lista fora dos limites (" + std::to_string(posicao) + ")");
  return valores[posicao];
}

// Text that is no whole number stops the receipt with an exception rather than becoming 0, because
// a 0 would pass on as a real year, collection code or company.
int inteiro(const std::string& texto) {
  const auto n = plat::toInt(texto);
  if (!n) throw plat::Exception("'" + texto + "' n\u00e3o \u00e9 um valor inteiro v\u00e1lido");
  return *n;
}

// A decimal-comma amount; 0 when the text is none.
double valorRegional(const std::string& texto) {
  // Only plat::Exception becomes 0. With a total of 0 the receipt can fit only a guide whose own
  // sum is within 0.099 of 0.
  try {
    return StrToDouble(texto);
  } catch (const plat::Exception&) {
    return 0;
  }
}

// The suffix is exactly five bytes, and processarComprovantes relies on this test when it cuts
// five bytes off the name to find the PDF.
bool terminaComJson(const std::string& nome) {
  return nome.size() >= 5 && plat::utf8::lower(nome.substr(nome.size() - 5)) == ".json";
}

// Copies over an existing file; the outcome is the caller's to test or not.
bool copiar(const fs::path& origem, const fs::path& destino) {
  // The error_code overload reports a failed copy as false instead of throwing, so a missing
  // source does not end the run.
  std::error_code ec;
  return fs::copy_file(origem, destino, fs::copy_options::overwrite_existing, ec);
}

}  // namespace

// Replaces the separators of the date text because '/' and ':' cannot stand in a Windows file
// name. The stamp resolves to one second, so callers that may file twice within a second need
// something more to keep names apart.
std::string TTarefaDownloadComprArrecadController::gerarCarimboDataHora() {
  std::string texto = plat::dateTimeToStr(getRelogio().now());
  for (char& c : texto)
    if (c == '/' || c == ':' || c == ' ') c = '_';
  return texto;
}

// Returns false only when the folder holds no result file. Receipts that fit no guide still give
// true; the caller learns of matches through ComprovantesEncontrados and dataPreenchida. An
// exception from a malformed receipt leaves the loop, and the files after it are not read.
bool TTarefaDownloadComprArrecadController::processarComprovantes() {
  PastaPaginas = PastaPDF;
  const fs::path pasta = caminhoLocalDesktop(PastaPaginas);
  std::vector<fs::path> arquivos;
  std::error_code ec;
  // "*.json" without regard to case, as Windows matches it.
  if (!pasta.empty()) {
    // With an error code, a folder that cannot be opened gives an empty range, which then ends in
    // the message below.
    for (const auto& entrada : fs::directory_iterator(pasta, ec)) {
      std::error_code ec2;
      if (!entrada.is_directory(ec2) && terminaComJson(entrada.path().filename().string()))
        arquivos.push_back(entrada.path());
    }
  }
  if (arquivos.empty()) {
    MensagemErro =
        "Devido alguma inconsist\u00eancia o download n\u00e3o pode ser conclu\u00eddo, por favor tente novamente "
        "mais tarde.";
    return false;
  }
  // Directory order is unspecified. Sorting makes the order in which receipts claim guides
  // repeatable, along with the index used in the PDF names.
  std::sort(arquivos.begin(), arquivos.end());
  const bool serpro = modoSerpro();
  for (std::size_t i = 0; i < arquivos.size(); ++i) {
    const fs::path& arquivo = arquivos[i];
    if (!serpro) {
      const std::string base = arquivo.filename().string();
      // In portal mode the PDF lies beside its JSON under the same base name: "abc.json" goes with
      // "abc.pdf". The index in the target name keeps receipts handled within the same second
      // apart.
      const fs::path pdf = arquivoNaPasta(pasta, base.substr(0, base.size() - 5) + ".pdf");
      documentoComprovante =
          PastaComprovantes + "Comprovante_" + std::to_string(i) + "_" + gerarCarimboDataHora() + ".pdf";
      copiar(pdf, caminhoLocalDesktop(documentoComprovante));
    }
    std::vector<TDadosJson> pares;
    lerArquivoJson(arquivo.string(), pares);
    std::vector<std::string> valores;
    // Only the values are kept, so everything after this depends on their order in the JSON: 1
    // document type, 2 issue, 3 due date, 4 payment date, 5 collection code, 6 total.
    for (const auto& p : pares) valores.push_back(p.valor);
    // API results carry the receipt number at position 7, which moves the fine and the interest
    // one place on, to 8 and 9. Both texts are members that conciliar reads, so they must be set
    // for this receipt before it is called.
    textoMulta = valor(valores, serpro ? 8 : 7);
    textoJuros = valor(valores, serpro ? 9 : 8);
    // This holds the receipt number only until a guide fits; conciliar then replaces it with the
    // path of the copied PDF.
    if (serpro) documentoComprovante = valor(valores, 7);
    const bool conciliado = sistemaAtual == tsDPQW ? conciliarComprovanteDPQW(CodigoEmpresa, valores)
                                                   : conciliarComprovanteEFQW(CodigoEmpresa, valores);
    if (!conciliado) arquivarComprovanteBaixado(documentoComprovante);
  }
  return true;
}

void TTarefaDownloadComprArrecadController::arquivarComprovanteBaixado(const std::string& arquivo) {
  // Only a file of ours in Windows form: in API mode the document is a
  // receipt number, which names no file.
  if (arquivo.size() < 3 || arquivo[1] != ':') return;
  const fs::path origem = caminhoLocalDesktop(arquivo);
  // When the earlier copy produced no file there is nothing to file, and no folder is created.
  if (!arquivoRegular(origem)) return;
  const std::string pasta = pastaGrupo() + CodigoEmpresa + "\\COMPROVANTES_ECAC\\BAIXADOS\\";
  // The folder must exist before the copy, since copy_file creates no directories.
  criarPasta(pasta);
  const fs::path local = caminhoLocalDesktop(pasta);
  const std::string carimbo = gerarCarimboDataHora();
  // Two receipts filed within one second keep both PDFs.
  fs::path destino = local / (carimbo + "_Comprovante.pdf");
  // copiar overwrites, so this search for a free name is what protects an earlier PDF. The second
  // file of one second ends in "_Comprovante_2.pdf", the third in "_3.pdf".
  for (int n = 2; fs::exists(destino); ++n) destino = local / (carimbo + "_Comprovante_" + std::to_string(n) + ".pdf");
  copiar(origem, destino);
}

bool TTarefaDownloadComprArrecadController::conciliarComprovanteEFQW(const std::string& codigo,
                                                                     const std::vector<std::string>& valores) {
  return conciliar(true, codigo, valores);
}

bool TTarefaDownloadComprArrecadController::conciliarComprovanteDPQW(const std::string& codigo,
                                                                     const std::vector<std::string>& valores) {
  return conciliar(false, codigo, valores);
}

// Looks for the first unpaid guide, in the order of the Vencimento index, that agrees with the
// receipt in collection code, total and due date, and writes the payment into it. One receipt pays
// at most one guide. It uses textoMulta, textoJuros and documentoComprovante, which
// processarComprovantes must have set for the same receipt.
bool TTarefaDownloadComprArrecadController::conciliar(bool efqw, const std::string& codigo,
                                                      const std::vector<std::string>& valores) {
  const std::string sigla = efqw ? "EFQW" : "DPQW";
  const std::string& tipoDocumento = valor(valores, 1);
  const std::string& emissao = valor(valores, 2);
  const bool das = tipoDocumento == "DAS";
  // A DAS is matched only against EFQW, so for DPQW it counts as unmatched before any table is
  // touched.
  if (!efqw && das) return false;
  std::string codRecolhimento = valor(valores, 5);
  int ano;
  // The year picks the guide table, and its place depends on the document: a DAS issue text such
  // as "03/2024" has it from position 3, a full date such as "15/03/2024" from position 6. For a
  // DAS the code 3333 replaces the receipt's own in the account lookup and in the log; the guide
  // comparison below does not use it.
  if (efqw && das) {
    ano = inteiro(plat::utf8::substr(emissao, 3, 4));
    codRecolhimento = "3333";
  } else {
    ano = inteiro(plat::utf8::substr(emissao, 6, 4));
  }
  const std::string vencimentoComprovante = valor(valores, 3);
  const std::string chaveVencimento = plat::replaceAll(vencimentoComprovante, "/", "");
  const int pagamento = DataNum(plat::replaceAll(valor(valores, 4), "/", ""));

  TDadosContab dados;
  QWTable& guias = efqw ? dm().TBGuiasEFQW : dm().TBGuiasDPQW;
  // Done before the guides are opened here, because the lookup works on the same table object and
  // closes its own data source when it returns. It also puts codigo through inteiro, so a code
  // that is no whole number has already thrown before the filter below is built.
  const bool comCodigos = buscarDadosContabeis(guias, ano, codRecolhimento, codigo, dados);

  QWDataSource ds("DSGuias");
  ds.SetTabela(&guias);
  ds.SetAnoNomeArq(ano);
  // Without a guide table for that year the receipt is unmatched, not an error.
  if (!ds.Existe()) return false;
  ds.SetIndiceNome("Vencimento");
  // The empty Pagamento condition keeps a guide paid by one receipt from being taken by the next.
  ds.SetFiltroExpr("CodEmpresa = '" + codigo + "' E Pagamento =  ''");
  ds.SetFiltrado(true);
  // Values are stored as given, as the server programs write them.
  ds.SetValidarCampos(false);
  FecharAoSair fechar(ds);
  ds.Open(false);
  // StrToDouble expects a decimal comma, so "1234.56" becomes "1234,56" first.
  const double totalComprovante = valorRegional(plat::replaceAll(valor(valores, 6), ".", ","));
  const bool serpro = modoSerpro();
  for (ds.First(); !ds.Eof(); ds.Next()) {
    const double total = ds.GV("ValorPrincipal").real() + ds.GV("ValorJuros").real() + ds.GV("ValorMulta").real() +
                         ds.GV("ValorAcFin").real();
    const int imposto = static_cast<int>(ds.GV("Imposto").inteiro());
    const int64_t codigoGuia = ds.GV("CodRecolhimento").inteiro();
    if (efqw) {
      gravarTesteEcac("\r\n\r\nEFQW imposto: " + std::to_string(imposto) + " | e-Cac tipoDocumento: " + tipoDocumento +
                      "\r\nEFQW CodRecolhimento: " + std::to_string(codigoGuia) + " | e-Cac CodigoRecolhimento: " +
                      codRecolhimento + "\r\nEFQW TotalEFQW: " + plat::floatToStr(total) +
                      " | e-Cac TotalComprov: " + plat::floatToStr(totalComprovante) + "\r\n");
      gravarTesteEcac(std::string(36, '-'));
      // The DAS pays only the Simples guide, and the Simples guide only a DAS.
      if ((imposto == 6) != das) continue;
    }
    if (!(efqw && imposto == 6)) {
      // An EFQW guide must carry the receipt's exact code. A DPQW guide with code 1410 goes on
      // whatever the receipt's code is, and is then decided by total and due date alone.
      if (codigoGuia != inteiro(codRecolhimento) && (efqw || codigoGuia != 1410)) continue;
    }
    // The tolerance absorbs rounding of a few cents: 100.05 against 100.00 passes, 100.15 against
    // 100.00 does not.
    if (std::fabs(total - totalComprovante) > 0.099) continue;
    const int vencimento = static_cast<int>(ds.GV("Vencimento").inteiro());
    // Both dates are compared as digits without slashes, in the form "20032024".
    if (plat::replaceAll(FormData(std::to_string(vencimento)), "/", "") != chaveVencimento) {
      // Reached only when code and total already agree, so the log names a near miss for the user
      // to check. The search goes on, as another guide of the same amount may have the right due
      // date.
      inserirLog("Encontrado guia no " + sigla + " com valor igual ao do comprovante" +
                     ", mas com data de vencimento diferente." + "\r\n\r\n" + sigla + " - C\u00f3digo Recolhimento: " +
                     std::to_string(codigoGuia) + "  |  E-Cac - C\u00f3digo Recolhimento: " + codRecolhimento + "\r\n" +
                     sigla + " - Valor Total: " + plat::floatToStr(total) +
                     "  |  E-Cac - Valor Total: " + plat::floatToStr(totalComprovante) + "\r\n" + sigla +
                     " - Data Emiss\u00e3o: " + ds.GT("DataEmissao") + "  |  E-Cac - Data Emiss\u00e3o: " + emissao +
                     "\r\n" + sigla + " - Data Vencimento: " + ds.GT("Vencimento") +
                     "  |  E-Cac - Data Vencimento: " + vencimentoComprovante,
                 10002);
      continue;
    }
    if (serpro) {
      // The PDF is requested only once a guide fits, and before Edit: if it does not arrive, the
      // guide stays unpaid and unchanged.
      const std::string pdf = emitirComprovanteSerpro(valor(valores, 7));
      const fs::path local = pdf.empty() ? fs::path() : caminhoLocalDesktop(pdf);
      if (!arquivoRegular(local)) continue;
      // Keeps the last part of the Windows path behind the stamp. Without a backslash, npos + 1 is
      // 0 and the whole text is kept.
      documentoComprovante = PastaComprovantes + gerarCarimboDataHora() + "_" + pdf.substr(pdf.find_last_of('\\') + 1);
      copiar(local, caminhoLocalDesktop(documentoComprovante));
    }
    ds.Edit();
    // A date is stored from its ddmmyyyy text.
    ds.SV("Pagamento", pagamento == 0 ? std::string("0") : DataStr(pagamento));
    ds.SV("ArquivoGuiaEcac", documentoComprovante);
    ds.SV("ValorMulta", converterTextoParaDouble(textoMulta));
    ds.SV("ValorJuros", converterTextoParaDouble(textoJuros));
    // Without an earlier guide's codes the guide keeps its own.
    if (comCodigos) {
      // The member names differ from the table's fields: ccJutos goes to CCJuros, and the AcFim
      // members go to the AcFin fields. All eight are written together, zeros included.
      const std::pair<const char*, int32_t> codigos[] = {
          {"CDPrincipal", dados.cdPrincipal}, {"CDMulta", dados.cdMulta},         {"CDJuros", dados.cdJuros},
          {"CDAcFin", dados.cdAcFim},         {"CCPrincipal", dados.ccPrincipal}, {"CCMulta", dados.ccMulta},
          {"CCJuros", dados.ccJutos},         {"CCAcFin", dados.ccAcFim},
      };
      for (const auto& [campo, v] : codigos) ds.SV(campo, static_cast<int64_t>(v));
    }
    ds.Post();
    dataPreenchida = true;
    ++ComprovantesEncontrados;
    // Leaving right after Post matters: the record now has a payment and no longer meets the
    // filter the loop is walking.
    return true;
  }
  return false;
}

bool TTarefaDownloadComprArrecadController::buscarDadosContabeisEFQW(int ano, const std::string& codRecolhimento,
                                                                     const std::string& codigo, TDadosContab& dados) {
  return buscarDadosContabeis(dm().TBGuiasEFQW, ano, codRecolhimento, codigo, dados);
}

bool TTarefaDownloadComprArrecadController::buscarDadosContabeisDPQW(int ano, const std::string& codRecolhimento,
                                                                     const std::string& codigo, TDadosContab& dados) {
  return buscarDadosContabeis(dm().TBGuiasDPQW, ano, codRecolhimento, codigo, dados);
}

bool TTarefaDownloadComprArrecadController::buscarDadosContabeis(QWTable& tabela, int ano,
                                                                 const std::string& codRecolhimento,
                                                                 const std::string& codigo, TDadosContab& dados) {
  // Both texts reach the filter only as whole numbers.
  const int cod = inteiro(codRecolhimento);
  // Going through a number also drops leading zeros, so "0561" is searched as '561'.
  const int empresa = inteiro(codigo);
  QWDataSource ds("DSGuiasContab");
  ds.SetTabela(&tabela);
  ds.SetAnoNomeArq(ano);
  ds.SetIndiceNome("Vencimento");
  ds.SetFiltroExpr("CodEmpresa =  '" + std::to_string(empresa) + "' E   CodRecolhimento =  '" + std::to_string(cod) +
                   "'");
  ds.SetFiltrado(true);
  FecharAoSair fechar(ds);
  ds.Open(true);
  // Walking back from the end of the Vencimento index finds the guide with the latest due date
  // first. Guides with no principal debit code are passed over, and dados is written only once a
  // usable guide is found.
  for (ds.Last(); !ds.Bof(); ds.Prior()) {
    if (ds.GV("CDPrincipal").inteiro() == 0) continue;
    dados.cdPrincipal = static_cast<int32_t>(ds.GV("CDPrincipal").inteiro());
    dados.cdMulta = static_cast<int32_t>(ds.GV("CDMulta").inteiro());
    dados.cdJuros = static_cast<int32_t>(ds.GV("CDJuros").inteiro());
    dados.cdAcFim = static_cast<int32_t>(ds.GV("CDAcFin").inteiro());
    dados.ccPrincipal = static_cast<int32_t>(ds.GV("CCPrincipal").inteiro());
    dados.ccMulta = static_cast<int32_t>(ds.GV("CCMulta").inteiro());
    dados.ccJutos = static_cast<int32_t>(ds.GV("CCJuros").inteiro());
    dados.ccAcFim = static_cast<int32_t>(ds.GV("CCAcFin").inteiro());
    return true;
  }
  return false;
}
