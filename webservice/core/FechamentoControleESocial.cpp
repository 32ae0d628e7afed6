// The closing-and-control panel PNESOC, the totaliser hand-over to the
// closing comparison and the FGTS Digital download list, as the eSocial
// return parser keeps them after each processed event.

#include <memory>
#include <set>

#include "platform/base/Exception.h"
#include "platform/ini/TextLines.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/util/Datas.h"
#include "server/persistence/TDataAccessObject.h"
#include "server/persistence/TQuery.h"
#include "server/tasks/government/TDMESocial.h"
#include "server/webservice/EventosESocialReinf.h"
#include "server/webservice/PastasEsocialReinf.h"
#include "server/webservice/RegistrosLog.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/RelatorioFechamento.h"
#include "webservice/core/TRetornoESocial.h"
#include "webservice/core/TRetornoEvento.h"

namespace {

constexpr const char* kTitulo = "Retorno eSocial";

// The panel row's key: company;environment;mmyyyy;thirteenth. A period
// yyyy13 is the thirteenth salary, kept on December's row.
std::string chavePainel(int Empresa, int Ambiente, int periodo) {
  // 202313 gives month 202312 with a final "1", while 202312 itself ends in "0", so the two keys
  // differ only in their last field.
  const bool decimo = periodo % 100 == 13;
  const int mes = decimo ? periodo - 1 : periodo;
  return std::to_string(Empresa) + ";" + std::to_string(Ambiente) + ";" + DataStr(mes) + ";" + (decimo ? "1" : "0");
}

// Both fields of a combo written together, as the desktop programs do.
void gravarCombo(QWDataSource& ds, const std::string& campo, int valor) {
  ds.SV(campo, valor);
  ds.SV(campo + "IDX", valor);
}

}  // namespace

// Must be called while DSLog stands on the record of the event. The panel update and
// fechamentoComDiferencas read this copy, so they still see that record if DSLog moves on.
void TRetornoESocial::copiarBuscaLog() {
  buscaLogCopia.assign(DSLog->BufferRegistro().begin(), DSLog->BufferRegistro().end());
}

// A failure of any event marks the period's panel row, but a success counts only for S-1298 and
// S-1299. Returns true only when a success was written to the row; after recording a failure it
// returns false.
bool TRetornoESocial::atualizarFechamentoControle(TipoRetornoWS resultado) {
  VistaESOCLOG copia(buscaLogCopia);
  const int evento = copia.ler(ESOCLOG::Evento);
  const bool s1298 = evento == getIndiceEventoEsocial("1298");
  const bool s1299 = evento == getIndiceEventoEsocial("1299");
  const bool sucesso = resultado == trwsSucesso;
  if (sucesso && !s1298 && !s1299) return false;
  bool diferencas = false;
  if (sucesso) {
    // Done before the panel is opened. For S-1298 it gives false at once, so only an S-1299 can
    // carry differences.
    diferencas = fechamentoComDiferencas();
    apoio_ws::depurar("Atualizando painel e log: " + retornarNomeDoEvento(evento));
  }
  int periodo = static_cast<int>(copia.ler(ESOCLOG::PeriodoApuracao));
  // Records without a calculation period are placed by the start of their validity. With both at
  // zero there is no row to look for, and nothing is written.
  if (periodo == 0) periodo = static_cast<int>(copia.ler(ESOCLOG::InicioValidade));
  if (periodo == 0) {
    apoio_ws::erro("Erro atualizando Fechamento e Controle. MesAnoBusca zerado.", kTitulo);
    return false;
  }
  const int empresa = copia.ler(ESOCLOG::Empresa);
  const std::string chave = chavePainel(empresa, copia.ler(ESOCLOG::Ambiente), periodo);

  QWDataSource& ds = *DSFechamentoControle;
  FecharAoSair fechar{ds};
  ds.Open(false);
  ds.First();
  // The row must already exist: a missing one is reported and not created.
  if (!ds.BuscaKeyBD("EmpresaAmbienteMesAnoDecimo", chave, true, true)) {
    apoio_ws::erro("Erro buscando Fechamento e Controle: " + chave, kTitulo);
    return false;
  }
  ds.Edit();
  // A failure leaves FechadoUsuario and FechadoDiferenca as they were. S-1298 clears both, and
  // S-1299 sets only FechadoDiferenca, from the comparison made above.
  if (!sucesso) {
    gravarCombo(ds, "Acao", 1);
    gravarCombo(ds, "Envio", 2);
    gravarCombo(ds, "Status", 2);
  } else if (s1299) {
    // Builds the text "mm/yyyy": 202403 becomes "03/2024". The thirteenth salary is not moved to
    // December here, so 202313 becomes "13/2023". If the INSERT fails, that is only logged and the
    // panel is still updated.
    const int mes = periodo % 100;
    inserirEmpresaNaListaDownloadFGTSDigital(
        std::to_string(empresa), (mes < 10 ? "0" : "") + std::to_string(mes) + "/" + std::to_string(periodo / 100));
    gravarCombo(ds, "Acao", 2);
    gravarCombo(ds, "Status", 3);
    ds.SV("FechadoDiferenca", diferencas ? 1 : 0);
    // With differences the row gets Envio 2, the value a failed event also writes; without them it
    // gets 3.
    gravarCombo(ds, "Envio", diferencas ? 2 : 3);
  } else {
    gravarCombo(ds, "Acao", 1);
    gravarCombo(ds, "Envio", 0);
    gravarCombo(ds, "Status", 2);
    ds.SV("FechadoUsuario", 0);
    ds.SV("FechadoDiferenca", 0);
  }
  ds.Post();
  return sucesso;
}

// Tells whether an S-1299 closed the period while some S-1210 still has its closing mark set. The
// mark on the S-1299 record itself answers at once; otherwise the S-1210 records of the period are
// examined.
bool TRetornoESocial::fechamentoComDiferencas() {
  VistaESOCLOG copia(buscaLogCopia);
  if (copia.ler(ESOCLOG::Evento) != getIndiceEventoEsocial("1299")) return false;
  if (copia.ler(ESOCLOG::Fechamento12001210) == 1) return true;
  const std::string base =
      std::to_string(getIndiceEventoEsocial("1210")) + ";" + std::to_string(copia.ler(ESOCLOG::PeriodoApuracao)) + ";";

  QWDataSource& ds = *DSLogAuxiliar;
  FecharAoSair fechar{ds};
  ds.Open(false);
  // A quick way out: if no S-1210 of the period has the mark, there is nothing to scan.
  if (!ds.BuscaKeyBD("EventoPeriodoFechamento1210", base + "1", true, true)) return false;
  // The range covers marks 0 and 1 of the period, while the records are walked in the order of
  // this index. The loop depends on that order, since the last record of each origin decides.
  ds.SetIndiceNome("OrdemEnvioIDUnicoOrigemCodReg");
  ds.SetRangeIndice("EventoPeriodoFechamento1210");
  ds.SetRangeStart(base + "0");
  ds.SetRangeEnd(base + "1");
  ds.SetRange(true);
  ds.SetFiltrado(false);
  // Only records with Status 3 count. An origin with mark 1 followed by mark 0 is taken out again;
  // one with 0 followed by 1 stays, and a single origin left is enough for true.
  std::set<std::string> pendentes;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    if (ds.GV("Status").inteiro() != 3) continue;
    const std::string origem = ds.GT("IDUnicoOrigem");
    if (ds.GV("Fechamento12001210").inteiro() == 1)
      pendentes.insert(origem);
    else
      pendentes.erase(origem);
  }
  // The range is taken off DSLogAuxiliar before leaving, because this member outlives the method
  // and would stay limited to these records.
  ds.SetRange(false);
  return !pendentes.empty();
}

// Writes the same Acao, Envio and Status as an S-1299 closed without differences, but checks
// neither event nor result, so the caller must know that the period is closed. FechadoDiferenca
// keeps its value, and a missing row is only reported.
void TRetornoESocial::atualizarFechamentoControleFilial(int Empresa, int Ambiente, int PeriodoApuracao) {
  const std::string chave = chavePainel(Empresa, Ambiente, PeriodoApuracao);
  QWDataSource& ds = *DSFechamentoControle;
  FecharAoSair fechar{ds};
  ds.Open(false);
  ds.First();
  if (!ds.BuscaKeyBD("EmpresaAmbienteMesAnoDecimo", chave, true, true)) {
    apoio_ws::erro("Erro buscando Fechamento e Controle", kTitulo);
    return;
  }
  ds.Edit();
  gravarCombo(ds, "Acao", 2);
  gravarCombo(ds, "Envio", 3);
  gravarCombo(ds, "Status", 3);
  ds.SV("FechadoUsuario", 0);
  ds.Post();
}

// Fills three members from the first record of the company. Without a record it returns early and
// leaves them untouched, so a caller that must not see an earlier company's value clears it first,
// as the next method does with inscricaoEmpresa.
void TRetornoESocial::carregarCertificadoEmpresa(const std::string& Empresa) {
  auto ds = std::make_unique<QWDataSource>("DSConfCert");
  ds->SetTabela(&DMESocial->TBConfCertificadosWindows);
  FecharAoSair fechar{*ds};
  ds->Open(true);
  ds->SetFiltroExpr("CodEmpresa = '" + Empresa + "'");
  ds->SetFiltrado(true);
  ds->First();
  if (ds->CountReg() == 0) return;
  inscricaoCertificado = ds->GV("InscricaoCertificado").texto();
  nomeCertificado = ds->GV("EmitidoPara").texto();
  inscricaoEmpresa = ds->GV("InscricaoEmpresa").texto();
}

void TRetornoESocial::inserirEmpresaNaListaDownloadFGTSDigital(const std::string& Empresa, const std::string& Periodo) {
  inscricaoEmpresa.clear();
  // The code only ever comes from a log record's number, so the filter
  // gets no outside text.
  carregarCertificadoEmpresa(Empresa);
  const std::string grupo = VARIAVEISGLOBAIS::GrupoAtual();
  // A database error ends here as a log line, so it does not interrupt the handling of the event's
  // return. Loading the certificate is outside this protection.
  try {
    auto query = getNewQueryWithConnectionParameters();
    const auto fechar = query->fecharAoSair();
    // The values are bound by position, so their order must follow the column list. The company
    // code travels as text, hence the cast, and tentativas starts at 1.
    query->execSQL("INSERT INTO tb_download_guia_fgts_mensal (grupo, "
                   "codigo_empresa, cnpj_empresa, cnpj_certificado, "
                   "nome_empresa_certificado, competencia, tentativas) VALUES "
                   "($1, CAST($2 AS INTEGER), $3, $4, $5, $6, $7)",
                   {grupo, Empresa, inscricaoEmpresa, inscricaoCertificado, nomeCertificado, Periodo, 1});
  } catch (const std::exception& e) {
    apoio_ws::depurar("inserirEmpresaNaListaDownloadFGTSDigital: " + std::string(e.what()));
  }
}

bool TRetornoESocial::compararFechamento(int codReg, int evento, const std::string& totalizador,
                                         const std::string& pasta, const std::string& cabecalho) {
  return gerarRelatoriosFechamento(codReg, evento, totalizador, pasta, cabecalho);
}

// Only response code 202 gives a text, which ConfereFechamentos passes on as the heading of the
// closing report.
std::string TRetornoESocial::textoAdvertencias() {
  return EventoAtual->getCodigoResposta() == 202 ? EventoAtual->getTextoRetorno() : std::string();
}

// Returns 0 when there is nothing to compare or the comparison agrees, 2 when it does not, and 1
// after an exception, with the reason in mensagemDeErroDeFechamento.
int TRetornoESocial::ConfereFechamentos() {
  mensagemDeErroDeFechamento.clear();
  if (RetornoS5000.empty()) return 0;
  std::vector<unsigned char> registro(DSLog->BufferRegistro().begin(), DSLog->BufferRegistro().end());
  const VistaESOCLOG vista(registro);
  const int evento = vista.ler(ESOCLOG::Evento);
  if (evento == getIndiceEventoEsocial("3000")) return 0;
  const std::string arquivo = getArquivoRetornoEsocial(vista);
  // The totaliser is saved before the comparison, so the file exists even if MarcaAjusteAbono
  // skips that step or it throws. A failure to write is outside the try and reaches the caller.
  plat::writeFileAtomic(apoio_ws::local(arquivo), RetornoS5000);
  try {
    if (vista.ler(ESOCLOG::MarcaAjusteAbono) != 0) return 0;
    return compararFechamento(static_cast<int>(vista.ler(ESOCLOG::CodReg)), evento, RetornoS5000,
                              apoio_ws::pastaDe(arquivo) + "\\", textoAdvertencias())
               ? 0
               : 2;
  } catch (const std::exception& e) {
    mensagemDeErroDeFechamento = "Erro em ConfereFechamentos() Arquivo: " + arquivo + " Erro: " + e.what();
    // Emptied after an error, so another call returns 0 at the first test instead of repeating the
    // comparison.
    RetornoS5000.clear();
    return 1;
  }
}
