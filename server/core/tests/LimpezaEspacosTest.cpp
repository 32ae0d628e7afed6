// The one-time clearing of the company tables' spare bytes that follows the
// daily rebuild of the server's registry.
#include <gtest/gtest.h>

#include "server/core/cadastro/TDMCadastroEmpresasDireruzi.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/core/tests/CadastroTeste.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSiglas[6] = {"", "ATQW", "DPQW", "EFQW", "SCQW", "GEQW"};
constexpr const char* kPrimeiroEspaco[6] = {"", "Espacos", "Espacos", "Espacos1", "Espaco", "Espacos"};

class LimpezaEspacosDb : public CadastroTeste {
 protected:
  // The bytes of the spare fields of the registry's definition, from the
  // first spare field to the record's last data byte.
  static std::pair<int, int> espacos(int indice) {
    TTabelasCadastroEmpresas t;
    QWTable& tabela = t.empresas(indice);
    return {tabela.CamposDef[tabela.CodCampoTabela(kPrimeiroEspaco[indice])].Offset, tabela.getTamanhoRegistro() - 2};
  }
  // Puts 0xAA in every spare byte of every record of the table file.
  void marcarEspacos(int indice, const fs::path& arquivo) {
    std::string bytes = ler(arquivo);
    const int tamanho = TDMCadastroEmpresas::TamanhoEstrutura[static_cast<std::size_t>(indice)];
    const auto [inicio, fim] = espacos(indice);
    for (std::size_t r = 0; r + static_cast<std::size_t>(tamanho) <= bytes.size();
         r += static_cast<std::size_t>(tamanho))
      for (int b = inicio; b <= fim; ++b) bytes[r + static_cast<std::size_t>(b)] = '\xAA';
    escrever(arquivo, bytes);
  }
  // A group of two companies with company folders 1 and 2 holding two
  // records each, all spare bytes 0xAA, and company folder 3 with an empty
  // table.
  void montar(int indice, const std::string& grupo) {
    const std::string pasta = std::string("S\\") + kSiglas[indice] + "\\" + grupo;
    for (int codigo : {1, 2}) empresa(indice, pasta, {{"Codigo", codigo}});
    marcarEspacos(indice, local(pasta) / "EMPRESAS.QD");
    for (const char* n : {"1", "2"}) {
      const std::string empresaPasta = pasta + "\\" + n;
      for (int codigo : {1, 2}) empresa(indice, empresaPasta, {{"Codigo", codigo}});
      marcarEspacos(indice, local(empresaPasta) / "EMPRESAS.QD");
    }
    escrever(local(pasta + "\\3") / "EMPRESAS.QD", "");
  }
  // Which records of the file had their spare bytes changed, and whether
  // they now are exactly the cleared range in zeros, the rest 0xAA.
  std::string estado(int indice, const fs::path& arquivo) {
    const std::string bytes = ler(arquivo);
    const int tamanho = TDMCadastroEmpresas::TamanhoEstrutura[static_cast<std::size_t>(indice)];
    const auto [inicio, fim] = espacos(indice);
    const auto faixa = TDMCadastroEmpresasDireruzi::faixaEspacos(indice);
    std::string r;
    for (std::size_t reg = 0; reg + static_cast<std::size_t>(tamanho) <= bytes.size();
         reg += static_cast<std::size_t>(tamanho)) {
      bool intacto = true, limpo = true;
      for (int b = inicio; b <= fim; ++b) {
        const char c = bytes[reg + static_cast<std::size_t>(b)];
        intacto = intacto && c == '\xAA';
        const bool zerar = b >= faixa.inicio && b <= faixa.fim;
        limpo = limpo && c == (zerar ? '\0' : '\xAA');
      }
      r += intacto ? 'A' : limpo ? '0' : '?';
    }
    return r;
  }
  std::string pastaGrupo(int indice, const std::string& grupo) {
    return std::string("S\\") + kSiglas[indice] + "\\" + grupo;
  }
};

}  // namespace

TEST_F(LimpezaEspacosDb, TheRangesLeaveTheBytesTheServerNames) {
  const struct {
    int indice;
    int inicio, fim;
  } casos[] = {{1, 958, 1936}, {2, 1447, 2430}, {3, 1465, 3452}, {4, 2689, 4648}};
  for (const auto& c : casos) {
    const auto f = TDMCadastroEmpresasDireruzi::faixaEspacos(c.indice);
    EXPECT_EQ(f.inicio, c.inicio);
    EXPECT_EQ(f.fim, c.fim);
    // Within the registry's spare fields, ending at the last data byte.
    EXPECT_GT(f.inicio, espacos(c.indice).first);
    EXPECT_EQ(f.fim, espacos(c.indice).second);
  }
}

TEST_F(LimpezaEspacosDb, EveryGroupRecordAndEachCompanyFoldersFirstRecordAreClearedOnce) {
  for (int i = 1; i <= 5; ++i) montar(i, "G1");
  montar(3, "g2");
  montar(3, "SISTEMA");
  montar(3, ".oculto");
  for (int i = 1; i <= 5; ++i)
    versao(pastaGrupo(i, "G1"), TDMCadastroEmpresas::VersoesConversao[static_cast<std::size_t>(i)]);
  RelogioTeste relogio(plat::encodeDate(2026, 12, 15));
  TDMCadastroEmpresasDireruzi dm(programa(), &relogio);
  dm.bufferizarCadastros();
  EXPECT_TRUE(mensagens().empty()) << ::testing::PrintToString(mensagens());
  for (int i = 1; i <= 4; ++i) {
    for (const char* g : {"G1", "g2"}) {
      if (i != 3 && std::string(g) == "g2") continue;
      SCOPED_TRACE(std::string(kSiglas[i]) + " " + g);
      const std::string pasta = pastaGrupo(i, g);
      EXPECT_EQ(estado(i, local(pasta) / "EMPRESAS.QD"), "00");
      EXPECT_EQ(estado(i, local(pasta + "\\1") / "EMPRESAS.QD"), "0A");
      EXPECT_EQ(estado(i, local(pasta + "\\2") / "EMPRESAS.QD"), "0A");
      EXPECT_EQ(fs::file_size(local(pasta + "\\3") / "EMPRESAS.QD"), 0u);
      EXPECT_TRUE(fs::exists(local(pasta) / "LIMESP.QD"));
    }
  }
  // GEQW, the system's own folder and hidden folders are not touched.
  for (const auto& [i, g] : std::vector<std::pair<int, std::string>>{{5, "G1"}, {3, "SISTEMA"}, {3, ".oculto"}}) {
    SCOPED_TRACE(g);
    EXPECT_EQ(estado(i, local(pastaGrupo(i, g)) / "EMPRESAS.QD"), "AA");
    EXPECT_EQ(estado(i, local(pastaGrupo(i, g) + "\\1") / "EMPRESAS.QD"), "AA");
    EXPECT_FALSE(fs::exists(local(pastaGrupo(i, g)) / "LIMESP.QD"));
  }
  EXPECT_TRUE(fs::exists(programa() / "LIMESP.QD"));

  // Once done, never again.
  marcarEspacos(3, local(pastaGrupo(3, "G1")) / "EMPRESAS.QD");
  fs::remove(local(pastaGrupo(3, "G1")) / "LIMESP.QD");
  dm.bufferizarCadastros();
  EXPECT_EQ(estado(3, local(pastaGrupo(3, "G1")) / "EMPRESAS.QD"), "AA");
}

TEST_F(LimpezaEspacosDb, AMarkedGroupIsSkippedAndTheProgramsMarkerStopsEverything) {
  montar(2, "FEITO");
  montar(2, "NOVO");
  escrever(local(pastaGrupo(2, "FEITO")) / "limesp.qd", "");
  RelogioTeste relogio(plat::encodeDate(2026, 12, 15));
  {
    escrever(programa() / "LIMESP.QD", "");
    TDMCadastroEmpresasDireruzi dm(programa(), &relogio);
    dm.bufferizarCadastros();
    EXPECT_EQ(estado(2, local(pastaGrupo(2, "NOVO")) / "EMPRESAS.QD"), "AA");
    EXPECT_FALSE(fs::exists(local(pastaGrupo(2, "NOVO")) / "LIMESP.QD"));
  }
  fs::remove(programa() / "LIMESP.QD");
  TDMCadastroEmpresasDireruzi dm(programa(), &relogio);
  dm.bufferizarCadastros();
  EXPECT_EQ(estado(2, local(pastaGrupo(2, "FEITO")) / "EMPRESAS.QD"), "AA");
  EXPECT_EQ(estado(2, local(pastaGrupo(2, "NOVO")) / "EMPRESAS.QD"), "00");
  // The group's marker keeps the spelling it has: no second file.
  EXPECT_FALSE(fs::exists(local(pastaGrupo(2, "FEITO")) / "LIMESP.QD"));
}
