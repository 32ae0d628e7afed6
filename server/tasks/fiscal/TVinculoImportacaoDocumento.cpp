/*
 * Picks the history code for one document item by loading the link entries of a scheme, narrowing
 * them to the item's CFOP and weighing what is left. selecionarHistorico drives that chain, with
 * Parametros as both input and output: for an entry document the link's entry CFOP can replace the
 * item's, so the caller sets the CFOP again before the next search. The selection holds pointers
 * into the loaded map and is cleared whenever the map is. converterCfopsEntrada runs the chain per
 * item and rewrites CFOP texts in the XML.
 */
#include "server/tasks/fiscal/TVinculoImportacaoDocumento.h"

#include <array>
#include <utility>

#include "platform/base/LittleEndian.h"
#include "platform/base/Strings.h"
#include "platform/files/File.h"
#include "platform/files/FileNames.h"
#include "platform/xml/Xml.h"
#include "server/model/FuncoesGerais.h"
#include "server/tasks/fiscal/AcessoArquivos.h"
#include "server/tasks/fiscal/GrupoIcms.h"
#include "server/tasks/fiscal/TParametrosBuscaHistorico.h"

namespace {

// Scores one yes/no setting: agreeing on yes is worth 4, agreeing on no is worth 1 and a mismatch
// costs 1, so a link with the flag set gains 4 against an item that has it and loses 1 against one
// that does not.
int32_t indicador(bool daEntrada, bool doDocumento) {
  if (daEntrada && doDocumento) return 4;
  if (daEntrada != doDocumento) return -1;
  return 1;
}

}  // namespace

TVinculoImportacaoDocumento::TVinculoImportacaoDocumento(TTarefaVinculo tarefa, TParametrosBuscaHistorico& parametros)
    : Parametros(parametros), Tarefa(std::move(tarefa)) {}

int32_t TVinculoImportacaoDocumento::selecionarHistorico() {
  const int32_t esquema = Parametros.getEsquemaVinculos();
  if (esquema == 0) {
    Tarefa.postarErro(
        "N\u00e3o foi informado um 'Esquema de V\u00ednculos Hist\u00f3ricos' no cadastro da Empresa, na aba "
        "Par\u00e2metros.");
    return 0;
  }
  carregarEsquemasVinculos(esquema);
  const int n = selecionarEsquemasVinculos(Parametros.getCfop());
  const bool entrada = Parametros.getEntrada();
  if (n == 0) {
    Tarefa.postarErro("Erro 'CFOP' " + std::to_string(static_cast<int16_t>(Parametros.getCfop())) +
                      " n\u00e3o encontrado no 'Cadastro de V\u00ednculos'");
    return 0;
  }
  if (n == 1) {
    const TEsquemaVinculo& e = *ListaEsquemasVinculosSelecionados.front();
    // Weighed before the write-backs, because calcularPeso reads the nature of operation from the
    // same Parametros that an entry document overwrites below.
    Parametros.setPeso(calcularPeso(e));
    Parametros.setClassificacaoAjusteSN(static_cast<int16_t>(e.getClassificacaoAjusteSN()));
    Parametros.setClassificacaoAjusteSNServico(static_cast<int16_t>(e.getClassificacaoAjusteSNServico()));
    Parametros.setDestinoIcms(e.getDestinoIcms());
    Parametros.setCstIcmsConverter(e.getCstIcmsConverter());
    Parametros.setZerarValorContabil(e.getZerarValorContabil());
    if (entrada) {
      if (e.getCfopEntrada() > 0) Parametros.setCfop(static_cast<int16_t>(e.getCfopEntrada()));
      Parametros.setNaturezaOperacao(e.getNaturezaOperacaoEntrada());
      return e.getHistorico();
    }
    // An entry CFOP above 0 marks the link as meant for entries, so an exit accepts the single
    // candidate only when that field is 0 or less.
    if (e.getCfopEntrada() < 1) return e.getHistorico();
    Tarefa.postarErro("'CFOP' " + std::to_string(e.getCfop()) +
                      " encontrado no 'Cadastro de V\u00ednculos' e configurado somente como 'Entrada'.");
    return 0;
  }
  // With a base weight of 0 the lowest sum calcularPeso can give is -6, six flags that disagree at
  // -1 apiece, so a start of -10 lets the first eligible candidate take the lead. historico stays
  // 0 when the loop skips them all.
  int32_t melhor = -10;
  int32_t historico = 0;
  for (const TEsquemaVinculo* e : ListaEsquemasVinculosSelecionados) {
    if (!entrada && e->getCfopEntrada() > 0) continue;
    const int32_t peso = calcularPeso(*e);
    if (peso <= melhor) continue;  // the first of the highest weight stays
    historico = e->getHistorico();
    Parametros.setDestinoIcms(e->getDestinoIcms());
    Parametros.setClassificacaoAjusteSN(static_cast<int16_t>(e->getClassificacaoAjusteSN()));
    Parametros.setClassificacaoAjusteSNServico(static_cast<int16_t>(e->getClassificacaoAjusteSNServico()));
    Parametros.setCstIcmsConverter(e->getCstIcmsConverter());
    Parametros.setZerarValorContabil(e->getZerarValorContabil());
    if (entrada) {
      if (e->getCfopEntrada() > 0) Parametros.setCfop(static_cast<int16_t>(e->getCfopEntrada()));
      Parametros.setNaturezaOperacaoEntrada(e->getNaturezaOperacaoEntrada());
    }
    Parametros.setPeso(peso);
    melhor = peso;
  }
  return historico;
}

void TVinculoImportacaoDocumento::carregarEsquemasVinculos(int32_t esquema) {
  ArquivoEsquemasVinculos = plat::resolveFileName(Tarefa.pastaPrincipal() + "VNHIS.QD");
  const int64_t idade = idadeArquivo(ArquivoEsquemasVinculos);
  if (esquema == EsquemaVinculoCarregado && idade == DataAlteracaoEsquemasVinculos) return;
  // Recorded before the open, so a file that is missing or cannot be opened counts as seen too:
  // the next call with the same scheme and time returns above without a second attempt or message.
  DataAlteracaoEsquemasVinculos = idade;
  // What stays loaded when the file cannot be read must still be the
  // entries of the scheme asked for: another scheme's entries would give
  // this company the links of another.
  const auto esquecerOutroEsquema = [&] {
    if (esquema == EsquemaVinculoCarregado) return;
    ListaEsquemasVinculosSelecionados.clear();
    ListaEsquemasVinculos.clear();
    EsquemaVinculoCarregado = esquema;
  };
  if (idade < 0) {
    esquecerOutroEsquema();
    return;
  }
  plat::File f;
  // The desktop program may hold the file open; never deny it anything.
  if (f.open(ArquivoEsquemasVinculos, plat::FileAccess::Read, plat::FileShare::DenyNone) != plat::OpenStatus::Ok) {
    Tarefa.postarErro(
        "N\u00e3o foi poss\u00edvel abrir o 'Cadastro de V\u00ednculos (CFOP X Hist\u00f3ricos)-Detalhes'");
    esquecerOutroEsquema();
    return;
  }
  ListaEsquemasVinculosSelecionados.clear();
  ListaEsquemasVinculos.clear();
  // Recorded whether or not the file holds entries of the scheme: an empty
  // load is current too, and a later call for another scheme must reload.
  EsquemaVinculoCarregado = esquema;
  std::array<char, TEsquemaVinculo::kTamanhoRegistro> r{};
  // A trailing partial record is not an entry.
  while (f.read(r.data(), r.size()) == static_cast<int64_t>(r.size())) {
    // Bytes 10 and 11 carry the record's scheme number, unsigned and little-endian. Comparing at
    // 32 bits instead of cutting esquema to 16 keeps a scheme of 65537 from matching the records
    // of scheme 1.
    if (plat::readLE<uint16_t>(r.data() + 10) != static_cast<uint32_t>(esquema)) continue;
    TEsquemaVinculo e = TEsquemaVinculo::doRegistro(std::string_view(r.data(), r.size()));
    // The key is built while e still holds its data; the next statement moves e into the map.
    const std::string chave = std::to_string(e.getCfop());
    // Inserting at the lower bound puts a later record in front of earlier ones with the same key.
    // As selecionarHistorico keeps the first of equal weights, two links for 1102 that weigh the
    // same resolve to the one stored later in the file.
    ListaEsquemasVinculos.emplace_hint(ListaEsquemasVinculos.lower_bound(chave), chave, std::move(e));
  }
}

// Replaces the previous selection on every call. The pointers stay valid until the entries are
// next cleared, since a std::multimap does not move its nodes.
int TVinculoImportacaoDocumento::selecionarEsquemasVinculos(int32_t cfop) {
  ListaEsquemasVinculosSelecionados.clear();
  const std::string uf = Parametros.getUf();
  // The keys sort as text, but equal CFOPs still stand together, so the walk starts at the first
  // of them and ends at the first other CFOP. A CFOP without entries lands on a neighbour or on
  // the end and selects nothing.
  for (auto it = ListaEsquemasVinculos.lower_bound(std::to_string(cfop));
       it != ListaEsquemasVinculos.end() && it->second.getCfop() == cfop; ++it) {
    const TEsquemaVinculo& e = it->second;
    if (e.getFormaPagamento() == 0 || e.getFormaPagamento() == Parametros.getFormaPagamento() || e.getUf() == uf ||
        e.getCst().empty() || e.getCst() == Parametros.getCst())
      ListaEsquemasVinculosSelecionados.push_back(&e);
  }
  return static_cast<int>(ListaEsquemasVinculosSelecionados.size());
}

// Points add up, so several weaker matches can beat one strong one. With base 0 and six flags
// clear on both sides, a link without registration that matches UF and CST gets 1 + 58 + 57 + 6 =
// 122, while one that matches the registration and nothing else gets 85 + 6 = 91.
int32_t TVinculoImportacaoDocumento::calcularPeso(const TEsquemaVinculo& e) const {
  const TParametrosBuscaHistorico& p = Parametros;
  int32_t peso = e.getPesoBase();
  if (e.getInscricao().empty()) peso += 1;
  // The test for empty keeps two blank registrations from counting as a match; such a link has its
  // 1 point from the line above.
  if (!p.getInscricao().empty() && e.getInscricao() == p.getInscricao()) peso += 85;
  if (p.getEntrada() && e.getCfopEntrada() > 0) peso += 84;
  // A prefix test: a link NCM of 2203 matches an item's 22030000, and one longer than the item's
  // does not match. An empty link NCM would be a prefix of anything, so it is ruled out first.
  if (!e.getNcm().empty() && p.getNcm().compare(0, e.getNcm().size(), e.getNcm()) == 0) peso += 59;
  if (e.getUf() == p.getUf()) peso += 58;
  if (e.getCst() == p.getCst()) peso += 57;
  if (e.getNaturezaOperacao() == p.getNaturezaOperacao()) peso += 5;
  peso += indicador(e.getIcmsSubstituicao(), p.getIcmsSubstituicao());
  peso += indicador(e.getExclusaoDiefDime(), p.getExclusaoDiefDime());
  peso += indicador(e.getIss(), p.getIss());
  peso += indicador(e.getPis(), p.getPis());
  peso += indicador(e.getIpi(), p.getIpi());
  peso += indicador(e.getAjusteSN(), p.getAjusteSN());
  if (e.getFormaPagamento() == p.getFormaPagamento()) peso += 28;
  if (e.getFrete() == p.getFrete()) peso += 28;
  return peso;
}

void TVinculoImportacaoDocumento::converterCfopsEntrada(const plat::xml::Node& documento) {
  if (!Parametros.getEntrada()) return;
  std::map<std::string, std::string> cfopDaChave;
  for (plat::xml::Node det = documento.findFirst("det"); det; det = det.nextSibling()) {
    // In an NF-e the det elements share their parent with others, such as total, which are passed
    // over.
    if (det.name() != "det") continue;
    const std::string cfop = lerDecimalXml(det, "CFOP", 2);
    Parametros.setCfop(static_cast<int16_t>(plat::toInt(cfop).value_or(0)));
    Parametros.setNcm(lerDecimalXml(det, "NCM", 2));
    const plat::xml::Node grupo = grupoIcms(det);
    // An item without an ICMS group has to clear the CST, or it would be searched with that of the
    // item before it.
    Parametros.setCst(grupo ? lerDecimalXml(grupo, "CST", 2) : std::string());
    const int32_t historico = selecionarHistorico();
    // Built after the search, when Parametros holds the link's entry CFOP. Items of 5102 and 5405
    // whose links both give 1102 and history 7 share the key 11027, so the second takes the text
    // 5102. An item of 5102 without a link gets 51020 and keeps its own text.
    const std::string chave = std::to_string(Parametros.getCfop()) + std::to_string(historico);
    const std::string& primeiro = cfopDaChave.try_emplace(chave, cfop).first->second;
    if (plat::xml::Node elemento = det.findFirst("CFOP")) elemento.setText(primeiro);
  }
}
