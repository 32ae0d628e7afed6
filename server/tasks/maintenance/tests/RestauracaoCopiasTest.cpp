// The restore windows' decisions: the archive's name, the destination the
// operator gives, the recent-origins file and the kind of a copy file.
#include "server/tasks/maintenance/RestauracaoCopias.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>

#include "platform/base/Strings.h"
#include "platform/files/File.h"
#include "platform/testing/Files.h"
#include "server/tasks/maintenance/tests/PastasTeste.h"

namespace fs = std::filesystem;
using namespace restauracao;

namespace {

class Restauracao : public DriveX {
 protected:
  void SetUp() override {
    // The base maps X: and must run first; local() below depends on that mapping.
    DriveX::SetUp();
    fs::create_directories(local("X:\\S\\EFQW\\G1\\7"));
  }
  // Creates missing folders and replaces an existing file, so a test can reuse one name with new
  // contents.
  static void escrever(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // The message of `f`'s refusal and the control it names.
  static std::string recusa(const std::function<void()>& f, Foco* foco = nullptr) {
    // Catches ErroRestauracao alone; another exception goes on to the test and fails it. On
    // acceptance foco keeps the value it had.
    try {
      f();
    } catch (const ErroRestauracao& e) {
      if (foco) *foco = e.foco;
      return e.what();
    }
    return "(aceito)";
  }
};

// Three bytes of content are enough, as the file's name and existence decide here. With an empty
// sigla the system is taken from the name, ignoring case: dpqw.QwB gives DPQW.
TEST_F(Restauracao, TheArchivesNameMustFitItsSystem) {
  for (const char* nome : {"efqw_1.qwb", "EFQW.QWB", "dpqw.QwB", "copia.qwb", "EFQW.ZIP"})
    escrever(local("X:\\B\\" + std::string(nome)), "QWB");
  struct Caso {
    const char* arquivo;
    const char* sigla;
    const char* resultado;
  } casos[] = {
      {"X:\\B\\efqw_1.qwb", "EFQW", "EFQW"},
      {"X:\\B\\EFQW.QWB", "", "EFQW"},
      {"X:\\B\\dpqw.QwB", "", "DPQW"},
      {"X:\\B\\copia.qwb", "", "'Arquivo' não é válido."},
      {"X:\\B\\EFQW.QWB", "DPQW", "'Arquivo' não é válido para este sistema."},
      {"X:\\B\\EFQW.ZIP", "EFQW", "'Arquivo' não é válido para este sistema."},
      {"X:\\B\\falta.qwb", "EFQW", "'Arquivo' não encontrado."},
  };
  for (const auto& caso : casos) {
    std::string obtido;
    const std::string erro = recusa([&] { obtido = validarArquivo(caso.arquivo, caso.sigla); });
    // resultado holds the system's code for an accepted name and the message for a refused one.
    EXPECT_EQ(erro == "(aceito)" ? obtido : erro, caso.resultado) << caso.arquivo;
  }
}

TEST_F(Restauracao, TheDestinationIsCheckedInOrder) {
  escrever(local("X:\\B\\EFQW.QWB"), "QWB");
  // Entries end in a hyphen and the company's code, 0 being the general data. The flags in
  // marcadas match them by position.
  const std::vector<std::string> empresas = {"_DADOS GERAIS PARA TODAS AS EMPRESAS-0", "UM-1", "DOIS-2",
                                             "11<>22(Identif.Diferentes)-3"};
  const auto pedido = [&](std::string grupo, std::string novo, std::string codigo, std::vector<bool> marcadas) {
    TPedidoRestauracao p;
    p.arquivo = "X:\\B\\EFQW.QWB";
    p.pastaSistema = "X:\\S\\EFQW\\";
    p.grupoExistente = std::move(grupo);
    p.novoGrupo = std::move(novo);
    p.novoCodigo = std::move(codigo);
    p.empresas = empresas;
    p.marcadas = std::move(marcadas);
    return p;
  };
  int perguntas = 0;
  // Plays an operator who agrees, and counts how often the question is put.
  const auto sim = [&] {
    ++perguntas;
    return true;
  };
  // The first case breaks two rules, no group and a new code for two companies, and must report
  // the group. The refusals of G1 and of code 7 as existing rest on the folders made in SetUp.
  struct Caso {
    TPedidoRestauracao p;
    const char* erro;
    Foco foco;
  } casos[] = {
      {pedido("", "", "5", {true, true, true, false}), "Informe o Novo Grupo de Trabalho, ou selecione um existente.",
       Foco::NovoGrupo},
      {pedido("", "../x", "", {true, true, false, false}), "Erro criando 'Novo Grupo de Trabalho'.", Foco::NovoGrupo},
      {pedido("", "G1", "", {true, true, false, false}), "'Novo Grupo de Trabalho' já existe.", Foco::NovoGrupo},
      {pedido("", "NOVO", "0", {true, true, false, false}), "Informe 'Novo Código de Empresa' entre '1' e '999'.",
       Foco::NovoCodigo},
      // The general data does not count among the companies.
      {pedido("", "NOVO", "5", {true, true, true, false}),
       "'Novo Código de Empresa' não deve ser informado quando selecionado mais de uma empresa.", Foco::NovoCodigo},
      {pedido("G1", "", "7", {true, true, false, false}), "'Novo Código de Empresa' já existe.", Foco::NovoCodigo},
      {pedido("G1", "", "", {false, false, false, false}), "Nenhuma empresa selecionada.", Foco::Nenhum},
      {pedido("G1", "", "", {true, false, false, true}),
       "Empresa(s) com identificador(es) diferente(s) somente poderá(ão) ser restaurada(s) para um novo código ou "
       "novo grupo de trabalho.",
       Foco::Nenhum},
  };
  for (auto& caso : casos) {
    // Starts at a value that no case expects, so an accepted request cannot pass for a refusal
    // with the right control.
    Foco foco = Foco::Origem;
    EXPECT_EQ(recusa([&] { verificarPedido(caso.p, sim); }, &foco), caso.erro) << caso.p.novoGrupo;
    EXPECT_EQ(foco, caso.foco) << caso.erro;
  }
  // The first refusal came before the advice; the trial folder is gone again.
  EXPECT_FALSE(fs::exists(local("X:\\S\\EFQW\\NOVO")));

  // General data plus company 2 counts as one company, so the new code 5 is allowed. The marked
  // entries come back as their codes, 0 and 2.
  const auto novo = verificarPedido(pedido("", "NOVO", "5", {true, false, true, false}), sim);
  EXPECT_EQ(novo.pastaGrupo, "X:\\S\\EFQW\\NOVO\\");
  EXPECT_EQ(novo.novoCodigo, 5);
  EXPECT_EQ(novo.empresas, (std::vector<std::string>{"0", "2"}));
  // Taken here so that the last check covers one request: restoring into the existing G1 puts the
  // question exactly once. The lambda that declines does not add to the count.
  const int antes = perguntas;
  EXPECT_EQ(recusa([&] {
              verificarPedido(pedido("G1", "", "", {true, true, false, false}), [] { return false; });
            }),
            "Restauração interrompida.");
  EXPECT_EQ(verificarPedido(pedido("G1", "", "", {true, true, false, false}), sim).pastaGrupo, "X:\\S\\EFQW\\G1\\");
  EXPECT_EQ(perguntas, antes + 1);
}

TEST_F(Restauracao, TheRecentOriginsFileKeepsSixLinesAtMost) {
  const std::vector<std::string> itens = {"x:\\b\\efqw.qwb", "X:\\A.QWB", "X:\\B.QWB", "X:\\C.QWB",
                                          "X:\\D.QWB",       "X:\\E.QWB", "X:\\F.QWB"};
  // The chosen origin goes first, and the item that differs from it just in case is left out. A to
  // D follow, so seven items give five lines and E and F are dropped.
  gravarOrigensRecentes("X:\\S\\EFQW\\", "X:\\B\\EFQW.QWB", itens);
  EXPECT_EQ(vorn_test::readText(local("X:\\S\\EFQW\\LSTORGRT.QD")),
            "X:\\B\\EFQW.QWB\r\nX:\\A.QWB\r\nX:\\B.QWB\r\nX:\\C.QWB\r\nX:\\D.QWB\r\n");
}

// A list that cannot be written whole (a file-size limit cuts the write, as a
// full disk would) fails and leaves the one before as it was.
TEST_F(Restauracao, ARecentOriginsFileThatCannotBeWrittenKeepsTheOldOne) {
  const fs::path arquivo = local("X:\\S\\EFQW\\LSTORGRT.QD");
  const std::string antes = "X:\\B\\EFQW.QWB\r\nX:\\A.QWB\r\n";
  escrever(arquivo, antes);
  // A write past the limit raises this signal, which would end the process; ignored, it lets the
  // write fail with an error instead.
  signal(SIGXFSZ, SIG_IGN);
  rlimit limite{};
  getrlimit(RLIMIT_FSIZE, &limite);
  const rlimit normal = limite;
  // Lowers the soft limit alone, so the process may raise it again afterwards. The new list's
  // first line takes 31 bytes with its line end, more than the 20 allowed.
  limite.rlim_cur = 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limite), 0);
  std::string erro = "(nada)";
  try {
    gravarOrigensRecentes("X:\\S\\EFQW\\", "X:\\C\\UMA PASTA LONGA\\EFQW.QWB", {"X:\\B\\EFQW.QWB"});
  } catch (const std::exception& e) {
    erro = e.what();
  }
  // Put back before the checks, because the limit holds for the whole process, including a file
  // that the test output may go to.
  setrlimit(RLIMIT_FSIZE, &normal);
  EXPECT_NE(erro, "(nada)");
  EXPECT_EQ(vorn_test::readText(arquivo), antes);
  std::vector<std::string> nomes;
  // A failed write may leave no partial file beside the old one; G1 comes from SetUp. Directory
  // order is unspecified, hence the sort.
  for (const auto& e : fs::directory_iterator(arquivo.parent_path())) nomes.push_back(e.path().filename());
  std::sort(nomes.begin(), nomes.end());
  EXPECT_EQ(nomes, (std::vector<std::string>{"G1", "LSTORGRT.QD"}));
  // With the limit lifted the same call succeeds, so the failure left nothing that blocks a later
  // write.
  gravarOrigensRecentes("X:\\S\\EFQW\\", "X:\\C\\UMA PASTA LONGA\\EFQW.QWB", {"X:\\B\\EFQW.QWB"});
  EXPECT_EQ(vorn_test::readText(arquivo), "X:\\C\\UMA PASTA LONGA\\EFQW.QWB\r\nX:\\B\\EFQW.QWB\r\n");
}

// The name stays VORN.QWB throughout, so the contents decide. PGDMP opens a PostgreSQL
// custom-format dump, and toc.dat is the first member's name in a tar-format one. QWB is matched
// in either case, but two of its letters are not enough.
TEST_F(Restauracao, ACopyIsKnownByItsFirstBytes) {
  struct Caso {
    const char* conteudo;
    TipoCopia tipo;
  } casos[] = {{"QWB\x01", TipoCopia::Arquivo}, {"qwbx", TipoCopia::Arquivo}, {"PGDMP", TipoCopia::Banco},
               {"toc.dat", TipoCopia::Banco},   {"QW", TipoCopia::Invalida},  {"ZIP", TipoCopia::Invalida}};
  for (const auto& caso : casos) {
    escrever(local("X:\\B\\VORN.QWB"), caso.conteudo);
    EXPECT_EQ(tipoDaCopia("X:\\B\\VORN.QWB"), caso.tipo) << caso.conteudo;
  }
  // Held by another program: it cannot be read.
  OutroPrograma outro(local("X:\\B\\VORN.QWB"), "r none");
  EXPECT_THROW(
      {
        try {
          tipoDaCopia("X:\\B\\VORN.QWB");
        } catch (const plat::Exception& e) {
          EXPECT_STREQ(e.what(), "Não foi possível abrir o arquivo 'X:\\B\\VORN.QWB'.");
          // Thrown on so that EXPECT_THROW sees it; the inner catch is there to compare the
          // message.
          throw;
        }
      },
      plat::Exception);
}

}  // namespace
