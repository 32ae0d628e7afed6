/*
 * Prepares what an NF-e import needs around a company: it ties the data sources to their tables,
 * resolves the folders they open from and reads conversion rows, the company record and parts of
 * the XML. Company values come from the record held in stEmpresa, some at fixed byte positions and
 * some through the field definitions of TBEmpresasEFQW, so that record must be loaded first.
 * Folders are resolved on first use and then kept. Simples Nacional rows are remembered by scheme
 * and NCM until their table is opened again, which spares range changes.
 */
#include "server/tasks/fiscal/TTarefaImportacaoNfe.h"

#include <functional>
#include <utility>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/xml/Xml.h"
#include "qwvcl/recordengine/FecharAoSair.h"
#include "server/core/TGruposTrabalho.h"
#include "server/core/cadastro/TabelasCadastroEmpresas.h"
#include "server/model/FuncoesGerais.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/fiscal/AcessoArquivos.h"
#include "server/tasks/fiscal/EnquadramentoSimplesNacional.h"

namespace {

std::string ler(const plat::xml::Node& no, std::string_view nome) { return lerDecimalXml(no, nome, 2); }

// Positions in an EFQW company record.
constexpr std::size_t kPosCodigo = 2, kPosNome = 4, kTamNome = 71;
// These offsets are applied to the raw bytes, without the table's field definitions. If the record
// layout moves, they must move with it, since a wrong offset yields wrong text and no error.
constexpr std::size_t kPosCnpj = 227, kTamCnpj = 20;
constexpr std::size_t kPosCpfResponsavel = 892, kTamCpfResponsavel = 17;

// The text ends at the first zero byte; a field filled to its full width has none and is taken
// whole. A record that ends before the field gives empty text, and one that ends inside it gives
// the part present. The stored bytes are CP1252, the result UTF-8.
std::string textoDoRegistro(const std::string& registro, std::size_t pos, std::size_t largura) {
  if (pos >= registro.size()) return {};
  std::string_view campo = std::string_view(registro).substr(pos, largura);
  return plat::cp1252::toUtf8(campo.substr(0, campo.find('\0')));
}

// The group folder is handed over as a function, so building the link resolves no folder;
// getPastaGrupo runs when the function is called.
TTarefaVinculo ligacaoVinculo(std::function<std::string()> pastaGrupo) {
  return TTarefaVinculo{std::move(pastaGrupo), [](const std::string& mensagem) {
                          DMMensagens->inserirMsgErro(mensagem, "Importa\u00e7\u00e3o Documentos", "");
                        }};
}

}  // namespace

TTarefaImportacaoNfe::TTarefaImportacaoNfe()
    : VinculoImportacaoDocumento(ligacaoVinculo([this] { return getPastaGrupo(); }), Parametros),
      InformacoesComplementares(DMInterligacoesEfqw.TBInformacoesComplementares),
      ObjetoObservacoes(DMInterligacoesEfqw.TBObservacoes) {
  // Look-up targets first: a look-up field is checked against its table's
  // indexes when it is defined.
  definirTBEstados(TBEstados);
  definirTBMunicEFQW(TBMunicEFQW, TBEstados);
  definirTBContabEFQW(TBContabEFQW);
  definirTBEmpresasEFQW(TBEmpresasEFQW, TBMunicEFQW, TBContabEFQW);
  // An EFQW company's accountants live in its work group folder, the
  // engine's main folder of this thread.
  TBEmpresasEFQW.CamposDef[29].OnDiretorioLK = [](std::string& Diretorio, QWDataSource*) {
    // Read at each call, so the look-up follows the main folder in force at that moment and not
    // the one at construction.
    Diretorio = VARIAVEISGLOBAIS::DiretorioPrincipal;
  };

  DSEmpresas.SetTabela(&TBEmpresasEFQW);
  DSHistoricos.SetTabela(&DMInterligacoesEfqw.TBHistoricos);
  DSFornecedores.SetTabela(&DMFornecedores.TBFornecedores);
  DSVinculosProdutos.SetTabela(&DMFornecedores.TBVinculosProdutos);
  DSProdutos.SetTabela(&DMInterligacoesEfqw.TBProdutos);
  DSConversaoIpi.SetTabela(&DMInterligacoesEfqw.TBConversaoCstIpi);
  DSConversaoNcmTabelasPisCofins.SetTabela(&DMInterligacoesEfqw.TBConversaoNcmTabelasPisCofins);
  DSConversaoNcmSimplesNacional.SetTabela(&DMInterligacoesEfqw.TBConversaoNcmSimplesNacional);
  DSFatorConversao.SetTabela(&DMInterligacoesEfqw.TBFatorConversaoUnidades);
  // DSConversaoIpi is left out because converterCstIpi opens it through abrirParaConsulta, which
  // sets the explicit folder mode itself.
  for (QWDataSource* ds : {&DSHistoricos, &DSFornecedores, &DSVinculosProdutos, &DSProdutos,
                           &DSConversaoNcmTabelasPisCofins, &DSConversaoNcmSimplesNacional, &DSFatorConversao})
    ds->SetDiretorioTipo(tdsExplicito);
}

// The body runs before the members are destroyed, so the sources are closed while this task's own
// tables still exist.
TTarefaImportacaoNfe::~TTarefaImportacaoNfe() { fecharTabelasEmpresa(); }

// An open source is kept only if it is read-only and already on this folder. Otherwise it is
// closed first, then opened again on the new folder. Folders are compared as text, so callers must
// pass the same spelling each time.
void TTarefaImportacaoNfe::abrirParaConsulta(QWDataSource& ds, const std::string& pasta) {
  if (ds.estado() != qwInactive) {
    if (ds.somenteLeitura() && ds.getPastaExplicita() == pasta) return;
    ds.Close();
  }
  ds.SetDiretorioTipo(tdsExplicito);
  ds.SetPastaExplicita(pasta);
  ds.Open(true);
}

void TTarefaImportacaoNfe::fecharTabelasEmpresa() noexcept {
  for (QWDataSource* ds :
       {&DSEmpresas, &DSHistoricos, &DSFornecedores, &DSVinculosProdutos, &DSProdutos, &DSConversaoIpi,
        &DSConversaoNcmTabelasPisCofins, &DSConversaoNcmSimplesNacional, &DSFatorConversao}) {
    // One try per source, so a close that fails does not leave the following ones open.
    try {
      if (ds->estado() != qwInactive) ds->Close();
    } catch (const std::exception&) {
      // A close only lets the files go; the next company opens its own.
    }
  }
  ObjetoObservacoes.fechar();
}

// Operation 0 takes both directions, 1 only entries and 2 only documents that are not entries;
// another value takes none. With operation 1, a document whose getEntrada is false is refused.
bool TTarefaImportacaoNfe::documentoAtendeOperacao() const {
  const int16_t operacao = ConfiguracoesInterligacao.getOperacao();
  const bool entrada = Parametros.getEntrada();
  return operacao == 0 || (entrada && operacao == 1) || (!entrada && operacao == 2);
}

// The responsible's CPF stands in only when the CNPJ field is empty. The result is also the search
// key for the company's settings, so changing its form here changes which settings row is found.
std::string TTarefaImportacaoNfe::getInscricaoEmpresa() const {
  std::string inscricao = textoDoRegistro(stEmpresa, kPosCnpj, kTamCnpj);
  if (inscricao.empty()) inscricao = textoDoRegistro(stEmpresa, kPosCpfResponsavel, kTamCpfResponsavel);
  return inscricao;
}

namespace {
std::string pastaLocal(const std::string& windows) {
  std::string pasta = caminhoLocalDesktop(windows).string();
  // Never let the engine fall back on the process's working folder.
  if (pasta.empty()) throw plat::Exception("Pasta n\u00e3o encontrada: " + windows);
  // The closing slash lets names be appended directly and keeps the spelling stable for the
  // comparison in abrirParaConsulta.
  if (pasta.back() != '/') pasta += '/';
  return pasta;
}
}  // namespace

const std::string& TTarefaImportacaoNfe::getPastaSistemasExecucao() {
  // The database is asked once: a look-up per item would cost a statement
  // each, and the folder does not move under a run.
  if (PastaSistemasExecucao.empty()) PastaSistemasExecucao = getPastaSistemas();
  return PastaSistemasExecucao;
}

std::string TTarefaImportacaoNfe::getPastaDadosGerais() {
  // Empty can mean "not resolved yet" because pastaLocal throws instead of returning an empty
  // folder; after a failure the next call tries again.
  if (PastaDadosGeraisLocal.empty()) PastaDadosGeraisLocal = pastaLocal(getPastaSistemasExecucao() + "DADOSGERAIS\\");
  return PastaDadosGeraisLocal;
}

std::string TTarefaImportacaoNfe::getPastaEmpresa() const {
  // The local folder is tied to the Windows folder it came from, so a change of DiretorioExplicito
  // resolves it again. The Windows name is stored last: if pastaLocal throws, the old pair does
  // not pass for the new company's.
  if (PastaEmpresaLocal.empty() || PastaEmpresaWindows != DiretorioExplicito) {
    PastaEmpresaLocal = pastaLocal(DiretorioExplicito);
    PastaEmpresaWindows = DiretorioExplicito;
  }
  return PastaEmpresaLocal;
}

std::string TTarefaImportacaoNfe::getPastaGrupo() {
  // A separate flag is needed because an empty folder is an accepted answer here, unlike in
  // pastaLocal, and must not be looked up again on every call.
  if (!PastaGrupoLida) {
    const std::string grupo =
        TGruposTrabalho::caminhoGrupo(getPastaSistemasExecucao() + getSistema().getSigla() + "\\", getBase());
    PastaGrupoLocal = caminhoLocalDesktop(grupo).string();
    if (!PastaGrupoLocal.empty() && PastaGrupoLocal.back() != '/') PastaGrupoLocal += '/';
    PastaGrupoLida = true;
  }
  return PastaGrupoLocal;
}

bool TTarefaImportacaoNfe::carregarConfiguracoesInterligacao() {
  // Reset before the search, so a company without settings does not inherit the split by CFOP from
  // the one before it.
  ConfiguracoesInterligacao.setDesmembrarPorCfop(false);
  QWDataSource ds("DSConfigInterligacoes");
  abrirNaPasta(ds, DMInterligacoesEfqw.TBConfigInterligacoes, getPastaDadosGerais(), true);
  // Declared after ds and therefore destroyed before it, this closes the source on both returns
  // and on an exception.
  FecharAoSair fechar{ds};
  if (ds.BuscaKeyBD("Cnpj", getInscricaoEmpresa(), true, false)) {
    ConfiguracoesInterligacao.lerRegistro(bufferRegistro(ds));
    return true;
  }
  // The code takes bytes 2 and 3, so the record must have at least four bytes; a shorter one is
  // reported as company 0.
  const int codigo = stEmpresa.size() > kPosCodigo + 1 ? plat::readLE<int16_t>(stEmpresa.data() + kPosCodigo) : 0;
  postarErro("Empresa: " + std::to_string(codigo) + "-" + textoDoRegistro(stEmpresa, kPosNome, kTamNome) +
             " - n\u00e3o configurada para interliga\u00e7\u00e3o.");
  return false;
}

// The search key uses the number, without leading zeros: scheme 7 and CST "05" search for "7;5".
// When no row matches, the received text is kept. A one-digit result is padded, so a CstEntrada of
// 3 becomes "03".
std::string TTarefaImportacaoNfe::converterCstIpi(const std::string& cst) {
  abrirParaConsulta(DSConversaoIpi, getPastaDadosGerais());
  const int32_t numero = plat::strToInt(cst);
  std::string resultado = cst;
  if (DSConversaoIpi.BuscaKeyBD(
          "CodigoEsquemaCstFornecedor",
          std::to_string(ConfiguracoesInterligacao.getCodigoConversaoIpi()) + ";" + std::to_string(numero), true,
          false))
    resultado = std::to_string(DSConversaoIpi.GV("CstEntrada").inteiro());
  while (resultado.size() <= 1) resultado.insert(0, "0");
  return resultado;
}

void TTarefaImportacaoNfe::abrirConversaoSimplesNacional() {
  QWDataSource& ds = DSConversaoNcmSimplesNacional;
  // Repeats the test of abrirParaConsulta because this method must know whether a new open will
  // happen: only then are the remembered rows dropped.
  if (ds.estado() != qwInactive && ds.somenteLeitura() && ds.getPastaExplicita() == getPastaDadosGerais()) return;
  abrirParaConsulta(ds, getPastaDadosGerais());
  // What was learnt of the rows holds for this open only, and only while
  // the file is there (a table that appears later is read afresh).
  LinhasConversaoSN.clear();
  ConversaoSNLembrada = !ds.CarimboDados().nome.empty();
}

// The reference belongs to this object. Remembered rows last until the table is opened again; when
// rows are not remembered, the next call overwrites them. A caller that needs them longer must
// copy them.
const std::vector<std::string>& TTarefaImportacaoNfe::linhasConversaoSimplesNacional(const std::string& ncm) {
  abrirConversaoSimplesNacional();
  const std::string chave = std::to_string(ConfiguracoesInterligacao.getCodigoConversaoNcmTabelas()) + ";" + ncm;
  // A hit leaves the source and stConversaoNcmSN where they were; code that needs the current
  // record must call posicionarConversaoSimplesNacional.
  if (ConversaoSNLembrada)
    if (auto it = LinhasConversaoSN.find(chave); it != LinhasConversaoSN.end()) return it->second;
  posicionarConversaoSimplesNacional(ncm);
  std::vector<std::string> linhas;
  QWDataSource& ds = DSConversaoNcmSimplesNacional;
  for (; !ds.Eof(); ds.Next()) linhas.push_back(bufferRegistro(ds));
  if (!ConversaoSNLembrada) {
    LinhasConversaoSNLidas = std::move(linhas);
    return LinhasConversaoSNLidas;
  }
  // An empty list is stored too. It saves a second read and lets the positioning method recognise
  // keys without rows.
  return LinhasConversaoSN[chave] = std::move(linhas);
}

void TTarefaImportacaoNfe::posicionarConversaoSimplesNacional(const std::string& ncm) {
  QWDataSource& ds = DSConversaoNcmSimplesNacional;
  abrirConversaoSimplesNacional();
  const std::string chave = std::to_string(ConfiguracoesInterligacao.getCodigoConversaoNcmTabelas()) + ";" + ncm;
  // A key not read yet does not count as empty; only a finished read proves that it has no rows.
  const auto semLinhas = [&](const std::string& k) {
    const auto it = LinhasConversaoSN.find(k);
    return it != LinhasConversaoSN.end() && it->second.empty();
  };
  // Every change of the range makes the engine load the table's indexes
  // again. The table is held against writers while it is open, so its rows
  // cannot change: the range in place serves when it is the same key, or
  // when both keys are known to have no rows (the view is empty either way).
  const bool mesmaFaixa =
      ds.getRange() && ds.getRangeIndice() == "CodigoEsquemaNcm" && ds.getRangeStart() == ds.getRangeEnd() &&
      (ds.getRangeStart() == chave || (ConversaoSNLembrada && semLinhas(chave) && semLinhas(ds.getRangeStart())));
  // When two empty keys follow each other, the range keeps the earlier key, so getRangeStart may
  // differ from the key asked for. Otherwise start and end are both set to the key, such as
  // "3;22030000", which selects its rows alone.
  if (!mesmaFaixa) {
    ds.SetRangeIndice("CodigoEsquemaNcm");
    ds.SetRangeStart(chave);
    ds.SetRangeEnd(chave);
    ds.SetRange(true);
  }
  // Needed even when the range is kept, since an earlier read of the rows leaves the source at the
  // end.
  ds.First();
  stConversaoNcmSN = bufferRegistro(ds);
}

// ---- Readers of the document and the company record ----

std::string TTarefaImportacaoNfe::formatarDataXml(std::string_view texto, bool invertida) {
  // The bound check matters because substr throws when the position is past the end; a missing
  // part becomes empty text instead.
  const auto parte = [&](std::size_t pos, std::size_t n) {
    return pos < texto.size() ? std::string(texto.substr(pos, n)) : std::string();
  };
  const std::string dd = parte(8, 2), mm = parte(5, 2), aaaa = parte(0, 4);
  std::string r = dd + mm + aaaa;
  // "2024-03-15T10:00:00" gives "15032024", or "20240315" inverted. "2024-03" has no day and gives
  // "032024", or "202403" inverted. Results of other lengths stay in the plain order.
  if (invertida) {
    if (r.size() == 6)
      r = aaaa + mm;
    else if (r.size() == 8)
      r = aaaa + mm + dd;
  }
  return r;
}

std::string TTarefaImportacaoNfe::inscricaoParte(const plat::xml::Node& no) {
  std::string inscricao = ler(no, "CNPJ");
  if (inscricao.empty()) inscricao = ler(no, "CPF");
  return inscricao;
}

// For the siblings det, obs, det, total, transp, det the result is the first two det: obs is
// passed over, while total followed by transp ends the list. An empty first node gives an empty
// list.
std::vector<plat::xml::Node> TTarefaImportacaoNfe::itensDocumento(const plat::xml::Node& primeiro) {
  std::vector<plat::xml::Node> itens;
  for (plat::xml::Node no = primeiro; no;) {
    if (no.name() != "det") {
      // One stray element between items is stepped over; two end the items.
      no = no.nextSibling();
      if (!no || no.name() != "det") break;
    }
    itens.push_back(no);
    no = no.nextSibling();
  }
  return itens;
}

bool TTarefaImportacaoNfe::isEmpresaSantaCatarina() { return getUfEmpresa() == "SC"; }

// Upper case here is what lets isEmpresaSantaCatarina compare with "SC" whatever case the record
// holds.
std::string TTarefaImportacaoNfe::getUfEmpresa() {
  return plat::utf8::upper(textoCampo(TBEmpresasEFQW, stEmpresa, "UF"));
}

// Any value above zero counts as yes, not only 1.
bool TTarefaImportacaoNfe::getEmpresaIpi() { return byteCampo(TBEmpresasEFQW, stEmpresa, "IPI") > 0; }

bool TTarefaImportacaoNfe::getEmpresaGeracaoSped() { return byteCampo(TBEmpresasEFQW, stEmpresa, "GeracaoSPED") > 0; }
