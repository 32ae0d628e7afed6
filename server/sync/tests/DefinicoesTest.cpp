// The table definitions against the desktop programs' layouts: record sizes,
// field offsets and widths, indexes and the order of option codes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "qwvcl/recordengine/QWVerificaDefinicao.h"
#include "server/sync/tests/LayoutsEsperados.h"
#include "server/sync/tests/ModulosTeste.h"

namespace {

// Searches the field list by exact name and returns the first match, or nullptr when there is
// none. The record size is asked for first because a field's Offset holds its final value only
// after that call. The pointer leads into the table's own CamposDef, so it must not outlive the
// table or a change to that list.
QWDefineCampos* campoDe(QWTable& t, const std::string& nome) {
  t.getTamanhoRegistro();  // fills in the offsets
  for (int i = 0; i < t.CamposDef.Count(); ++i)
    if (t.CamposDef[i].getNome() == nome) return &t.CamposDef[i];
  return nullptr;
}

// Checks one field's place and width in bytes. The trace names module, table and field, since the
// callers run this over long lists and a bare offset mismatch would not say where it belongs.
void conferir(ModulosTeste& m, const CampoEsperado& e) {
  SCOPED_TRACE(std::string(e.modulo) + " " + e.tabela + "." + e.campo);
  QWDefineCampos* c = campoDe(m.tabela(e.modulo, e.tabela), e.campo);
  // Must come before the pointer is used. In a helper, ASSERT ends only the helper, so a missing
  // field is reported and the caller's loop goes on with the next one.
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Offset, e.offset);
  EXPECT_EQ(c->getTamanhoTotal(), e.bytes);
}

}  // namespace

// The total size catches a field that was added, dropped or resized even when no offset list
// mentions it. The five company tables have the same sizes under "C" and "S", for example 2432 for
// TBEmpresasDPQW in both, so a size change in one module's definition has to be matched in the
// other's.
TEST(Definicoes, RecordSizes) {
  ModulosTeste m;
  const struct {
    const char* modulo;
    const char* tabela;
    int tamanho;
  } casos[] = {
      {"C", "TBEmpresasATQW", 1938},
      {"C", "TBEmpresasDPQW", 2432},
      {"C", "TBEmpresasEFQW", 3454},
      {"C", "TBEmpresasSCQW", 4650},
      {"C", "TBEmpresasGEQW", 2697},
      {"C", "TBMunicipDPQW", 153},
      {"C", "TBMunicEFQW", 211},
      {"C", "TBMunicGEQW", 211},
      {"C", "TBEstados", 169},
      {"C", "TBInfeSoc", 1262},
      {"C", "TBContribuinteReinf", 1003},
      {"C", "TBContabEFQW", 488},
      {"S", "TBEmpresasATQW", 1938},
      {"S", "TBEmpresasDPQW", 2432},
      {"S", "TBEmpresasEFQW", 3454},
      {"S", "TBEmpresasSCQW", 4650},
      {"S", "TBEmpresasGEQW", 2697},
      {"S", "TBClientesGEQW", 2725},
      {"S", "TBEmpRANomDPQW", 334},
      {"S", "TBEmpRANomSCQW", 334},
      {"S", "TBEmpRANomEFQW", 334},
      {"S", "TBEmpRAEndDPQW", 364},
      {"S", "TBEmpRAEndEFQW", 405},
      {"S", "TBEmpRAEndSCQW", 443},
      {"S", "TBEmpRAOrgDPQW", 278},
      {"S", "TBEmpRAOrgSCQW", 278},
      {"S", "TBEmpRAInscEFQW", 256},
      {"S", "TBFiliais", 1009},
      {"S", "TBCheck", 114},
      {"S", "TBAltrContrSocNome", 487},
      {"S", "TBEnderecosCtrSoc", 462},
      {"S", "TBAltOrgRegGEQW", 276},
      {"S", "TBEstados", 169},
      {"S", "TBMunic", 211},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.modulo) + " " + c.tabela);
    EXPECT_EQ(m.tabela(c.modulo, c.tabela).getTamanhoRegistro(), c.tamanho);
  }
}

TEST(Definicoes, RegistryModuleOffsets) {
  ModulosTeste m;
  for (const auto& e : kCamposCadastro) conferir(m, e);
}

TEST(Definicoes, SynchronisationCompanyTablesShareTheBytesTheyNameAlike) {
  ModulosTeste m;
  for (const auto& e : kCamposSincronizacaoComuns) conferir(m, e);
  for (const auto& e : kDiferencasSincronizacao) conferir(m, e);
}

TEST(Definicoes, SynchronisationTablesMatchTheTasksByteRanges) {
  ModulosTeste m;
  // Both ends of a range belong to the field, hence the + 1: bytes 10 to 14 give offset 10 and
  // width 5. The first byte is compared with Offset as it stands, so the ranges must count from
  // the same origin as the offsets.
  for (const auto& f : kFaixasSincronizacao)
    conferir(m, {"S", f.tabela, f.campo, f.primeiro, f.ultimo - f.primeiro + 1});
}

TEST(Definicoes, EveryFieldIsListed) {
  // The tables above name every field: no definition has one more.
  ModulosTeste m;
  const struct {
    const char* tabela;
    int campos;
  } casos[] = {{"TBEmpresasATQW", 35},
               {"TBEmpresasDPQW", 99},
               {"TBEmpresasEFQW", 99},
               {"TBEmpresasSCQW", 104},
               {"TBEmpresasGEQW", 52}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tabela);
    EXPECT_EQ(m.tabela("S", c.tabela).CamposDef.Count(), c.campos);
  }
  // The "C" tables are compared by their total. RegistryModuleOffsets finds each listed field in
  // its table, so equal totals leave no room for an unlisted one, as long as the list names no
  // field twice and covers just these twelve tables. Entries with an empty field name add nothing.
  int cadastro = 0;
  for (const auto& e : kCamposCadastro) cadastro += std::string(e.campo).empty() ? 0 : 1;
  int definidos = 0;
  for (const char* t :
       {"TBEmpresasATQW", "TBEmpresasDPQW", "TBEmpresasEFQW", "TBEmpresasSCQW", "TBEmpresasGEQW", "TBMunicipDPQW",
        "TBMunicEFQW", "TBMunicGEQW", "TBEstados", "TBInfeSoc", "TBContribuinteReinf", "TBContabEFQW"})
    definidos += m.tabela("C", t).CamposDef.Count();
  EXPECT_EQ(definidos, cadastro);
}

TEST(Definicoes, Indexes) {
  ModulosTeste m;
  TDMSenhas senhas;
  for (const auto& e : kIndices) {
    SCOPED_TRACE(std::string(e.modulo) + " " + e.tabela + " " + e.nome);
    // Module "U" stands for the table of TDMSenhas, which is taken directly and not through
    // ModulosTeste; the entry's table name then serves only the trace.
    QWTable& t = std::string(e.modulo) == "U" ? senhas.TBSenhas : m.tabela(e.modulo, e.tabela);
    const int pos = t.IndicesDef.getPosicaoIndice(e.nome);
    // The position is used as a subscript next, so a negative one has to stop here. In a test body
    // this ends the whole test, and the indexes after it go unchecked.
    ASSERT_GE(pos, 0);
    const QWDefineIndices& i = t.IndicesDef[pos];
    EXPECT_EQ(i.getCampos(), e.campos);
    EXPECT_EQ(i.getChave(), e.chave);
    EXPECT_EQ(i.getIDIndice(), e.idIndice);
  }
}

TEST(Definicoes, IndexFilesAreNamedByTheirNumber) {
  ModulosTeste m;
  const struct {
    const char* modulo;
    const char* tabela;
    const char* indice;
    const char* extensao;
  } casos[] = {{"C", "TBMunicEFQW", "CodIbge", ".Q06"},
               {"C", "TBMunicGEQW", "CodIbge", ".Q06"},
               {"C", "TBMunicEFQW", "EstadoLink", ".Q01"},
               {"S", "TBEnderecosCtrSoc", "CodigoLinkData", ".Q04"},
               {"S", "TBMunic", "CodIbge", ".Q06"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tabela);
    QWTable& t = m.tabela(c.modulo, c.tabela);
    EXPECT_EQ(t.IndicesDef[t.IndicesDef.getPosicaoIndice(c.indice)].getExtensaoIndice(), c.extensao);
  }
  QWTable& enderecos = m.tabela("S", "TBEnderecosCtrSoc");
  // No index of this table may carry identifier 1, wherever it stands in the list, so the
  // identifiers cannot be replaced by a plain count from 1.
  for (int i = 0; i < enderecos.IndicesDef.Count(); ++i) EXPECT_NE(enderecos.IndicesDef[i].getIDIndice(), 1);
}

TEST(Definicoes, OptionCodesInTheirListedOrder) {
  ModulosTeste m;
  TDMSenhas senhas;
  for (const auto& e : kOpcoes) {
    SCOPED_TRACE(std::string(e.modulo) + " " + e.tabela + "." + e.campo);
    QWTable& t = std::string(e.modulo) == "U" ? senhas.TBSenhas : m.tabela(e.modulo, e.tabela);
    QWDefineCampos* c = campoDe(t, e.campo);
    ASSERT_NE(c, nullptr);
    const auto& o = c->getOpcoes();
    std::string codigos;
    // Options lie in one flat list, and the codes are the entries at odd positions. A list of a,
    // X, b, Y gives "X,Y"; swapping the two pairs gives "Y,X" and fails, so order counts as well
    // as content.
    for (std::size_t i = 1; i < o.size(); i += 2) codigos += (i > 1 ? "," : "") + o[i];
    EXPECT_EQ(codigos, e.codigos);
  }
}

TEST(Definicoes, TheDesignersChecksAcceptTheDefinitions) {
  ModulosTeste m;
  TDMSenhas senhas;
  std::vector<QWTable*> tabelas{&senhas.TBSenhas};
  for (const char* t :
       {"TBEmpresasATQW", "TBEmpresasDPQW", "TBEmpresasEFQW", "TBEmpresasSCQW", "TBEmpresasGEQW", "TBMunicipDPQW",
        "TBMunicEFQW", "TBMunicGEQW", "TBEstados", "TBInfeSoc", "TBContribuinteReinf", "TBContabEFQW"})
    tabelas.push_back(&m.tabela("C", t));
  for (const char* t : {"TBEmpresasATQW",  "TBEmpresasDPQW",     "TBEmpresasEFQW",
                        "TBEmpresasSCQW",  "TBEmpresasGEQW",     "TBClientesGEQW",
                        "TBEmpRANomDPQW",  "TBEmpRAEndDPQW",     "TBEmpRAOrgDPQW",
                        "TBEmpRANomSCQW",  "TBEmpRAEndSCQW",     "TBEmpRAOrgSCQW",
                        "TBEmpRANomEFQW",  "TBEmpRAEndEFQW",     "TBEmpRAInscEFQW",
                        "TBFiliais",       "TBAltrContrSocNome", "TBEnderecosCtrSoc",
                        "TBAltOrgRegGEQW", "TBEstados",          "TBMunic",
                        "TBCheck"})
    tabelas.push_back(&m.tabela("S", t));
  // The desktop programs name a look-up field without its table on these
  // fields (the server never follows them); the designer would have asked for
  // the table. Nothing else may be refused.
  const std::set<std::string> semTabela{"TBInfeSoc.Empresa[0].LKTabela", "TBEmpRAOrgDPQW.CodigoEmpresa[0].LKTabela",
                                        "TBEmpRAOrgSCQW.CodigoEmpresa[0].LKTabela",
                                        "TBEmpRAInscEFQW.CodigoEmpresa[0].LKTabela",
                                        "TBFiliais.CodigoFilial[0].LKTabela"};
  // An exception is matched on the exact place, table, field and property together, so the same
  // complaint about another field still fails. ADD_FAILURE does not stop the loop, and one run
  // reports each refusal.
  for (QWTable* t : tabelas)
    for (const auto& r : QWVerificaDefinicao(*t))
      if (!semTabela.contains(r.onde)) ADD_FAILURE() << r.onde << ": " << r.mensagem;
}

TEST(Definicoes, TableProperties) {
  ModulosTeste m;
  for (const auto& e : kPropriedades) {
    SCOPED_TRACE(std::string(e.modulo) + " " + e.tabela);
    QWTable& t = m.tabela(e.modulo, e.tabela);
    EXPECT_EQ(t.getArquivo(), e.arquivo);
    EXPECT_EQ(t.getNomeEstrutura(), e.estrutura);
    EXPECT_EQ(t.getNomeArquivoEstrutura(), e.arquivoEstrutura);
    EXPECT_EQ(t.NomeOpcao, e.opcao);
    EXPECT_EQ(t.getIndiceConsulta(), e.indiceConsulta);
    EXPECT_EQ(t.getCampoChave(), e.campoChave);
    EXPECT_EQ(t.DiretorioTipo, e.diretorio);
    EXPECT_EQ(t.Exclusao, e.exclusao);
    EXPECT_EQ(t.MensDelete, e.mensDelete);
    EXPECT_EQ(t.PermiteDuplicarArquivo, e.duplicarArquivo);
    // A definition has to end the loading state it starts in; one that leaves it open fails here
    // even when its properties are right.
    EXPECT_FALSE(t.Carregando());
  }
}
