/*
 * Archives the sample groups and drives a reader over the result, from the question about an old
 * copy to the description of a single file. The reader keeps its state between calls, so the order
 * counts: the archive is loaded, then a group is selected, then its companies are compared with
 * the receiving folder, and after that their files can be listed and marked. The expected
 * positions and sizes are taken from the entries of the archive itself, not from the reader.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "server/tasks/maintenance/tests/ArvoreTeste.h"

namespace fs = std::filesystem;

namespace {

// Answers the choice of group with a fixed name and records the groups offered, so a test can also
// tell that it was never asked. An empty name stands for a cancelled choice.
class EscolhaFixa : public TEscolhaGrupoQWB {
 public:
  explicit EscolhaFixa(std::string nome, std::vector<std::string>* vistos) : nome_(std::move(nome)), vistos_(vistos) {}
  std::string escolher(const std::vector<std::string>& grupos) override {
    *vistos_ = grupos;
    return nome_;
  }

 private:
  std::string nome_;
  // Not owned: the vector must outlive the last call of escolher.
  std::vector<std::string>* vistos_;
};

class LeituraQWB : public ArvoreQWB {
 protected:
  // Archives the groups (dated 20 March 2026) and sets a reader for the
  // archive, receiving into the same system folder.
  void prepararLeitor(const std::vector<std::string>& grupos = {"GRUPO1", "GRUPO2"}) {
    MotorTeste escritor;
    configurarCopia(escritor, grupos);
    escritor.compactar();
    leitor.setSilencioso(true);
    leitor.setSistema("efqw");
    leitor.setDiretorioSistemaDestino(kSistema);
    // Comes after compactar, since a path with no file behind it is refused as soon as it is set.
    leitor.setArquivoCopia("X:\\Backup\\EFQW.QWB");
  }
  MotorTeste leitor;
};

TEST_F(LeituraQWB, AnOldArchiveAsksBeforeItIsRead) {
  prepararLeitor();
  struct Caso {
    int dias;
    int32_t resposta;
    std::string pergunta, mensagem;
  };
  // The cases lie on both sides of the limit: 15 days on the clock are asked about as 16, while 14
  // raise no question, so the IDNO set there is never used.
  const Caso casos[] = {
      {15, qwb::IDNO, "ATENÇÃO: Cópia foi gerada a 16 dias. Confirma mesmo assim?", "Carregamento cancelado."},
      {15, qwb::IDYES, "ATENÇÃO: Cópia foi gerada a 16 dias. Confirma mesmo assim?", "(nada)"},
      {14, qwb::IDNO, "", "(nada)"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.dias);
    // The same reader serves all cases and would otherwise still hold the earlier questions.
    leitor.perguntas.clear();
    leitor.relogio.decorrido = std::chrono::hours(24 * caso.dias);
    leitor.resposta = caso.resposta;
    EXPECT_EQ(mensagemDe([&] { leitor.carregarArquivo(); }), caso.mensagem);
    EXPECT_EQ(leitor.perguntas,
              caso.pergunta.empty() ? std::vector<std::string>{} : std::vector<std::string>{caso.pergunta});
  }
  // Two of the loads went through, yet each group is listed once: a load replaces the list.
  EXPECT_EQ(leitor.getListaGrupos(), (std::vector<std::string>{"GRUPO1", "GRUPO2"}));
  EXPECT_EQ(mensagemDe([&] { leitor.setArquivoCopia("X:\\Backup\\OUTRO.QWB"); }),
            "O arquivo não existe.: X:\\Backup\\OUTRO.QWB");
}

TEST_F(LeituraQWB, TheGroupIsChosenOnlyAmongSeveral) {
  prepararLeitor({"GRUPO2"});
  leitor.carregarArquivo();
  std::vector<std::string> vistos;
  // The chooser names a group the archive lacks, so an answer of GRUPO2 proves it was not
  // consulted.
  leitor.setEscolhaGrupo(std::make_unique<EscolhaFixa>("GRUPO1", &vistos));
  EXPECT_EQ(leitor.selecionarGrupo(), "GRUPO2");
  EXPECT_TRUE(vistos.empty());

  prepararLeitor();
  leitor.carregarArquivo();
  EXPECT_EQ(leitor.selecionarGrupo(), "GRUPO1");
  EXPECT_EQ(vistos, (std::vector<std::string>{"GRUPO1", "GRUPO2"}));
  leitor.setEscolhaGrupo(std::make_unique<EscolhaFixa>("", &vistos));
  EXPECT_EQ(mensagemDe([&] { leitor.selecionarGrupo(); }), "Restauração Cancelada.");
  // Without a chooser, several groups end like a cancelled choice.
  leitor.setEscolhaGrupo(nullptr);
  EXPECT_EQ(mensagemDe([&] { leitor.selecionarGrupo(); }), "Restauração Cancelada.");
}

TEST_F(LeituraQWB, CompaniesAreComparedWithTheReceivingGroupAndTheirFilesListed) {
  prepararLeitor();
  // Removed only after archiving: the archive keeps company 5's registry while the receiving group
  // has none, hence the 0 against its number.
  fs::remove(local(std::string(kSistema) + "GRUPO1\\5\\EMPRESAS.QD"));
  leitor.carregarArquivo();
  std::vector<std::string> vistos;
  leitor.setEscolhaGrupo(std::make_unique<EscolhaFixa>("GRUPO1", &vistos));
  leitor.selecionarGrupo();
  EXPECT_EQ(leitor.carregarEmpresas(),
            (std::vector<std::string>{"_DADOS GERAIS PARA TODAS AS EMPRESAS-0", "EMPRESA UM-1",
                                      std::string("0<>") + kCnpj5 + "(Identif.Diferentes)-5"}));

  int64_t total = 0;
  std::vector<std::string> posicoes5;
  for (const auto& e : entradasDe(arquivoFinal())) {
    // Group 0 is GRUPO1, the first one archived.
    if (e.grupo != 0) continue;
    total += e.cabecalho.TamanhoCompactado;
    if (e.empresa == 5) posicoes5.push_back(std::to_string(e.posicao));
  }
  EXPECT_EQ(leitor.getTotalCompactado(), total);
  std::vector<std::string> nomes, posicoes, marcas;
  leitor.obterListasEmpresa(5, nomes, posicoes, marcas);
  EXPECT_EQ(nomes, (std::vector<std::string>{"B.QD", "EMPRESAS.QD", "ESOCIAL\\EVENTO.XML"}));
  EXPECT_EQ(posicoes, posicoes5);
  EXPECT_EQ(marcas, (std::vector<std::string>{"1", "1", "1"}));
  leitor.marcarArquivosEmpresa(5, false);
  // The index counts from zero in the listed order, so 1 is EMPRESAS.QD.
  leitor.marcarArquivo(5, 1, true);
  leitor.obterListasEmpresa(5, nomes, posicoes, marcas);
  EXPECT_EQ(marcas, (std::vector<std::string>{"0", "1", "0"}));

  // The check of an archive fills no list.
  EXPECT_TRUE(leitor.verificarArquivo("X:\\Backup\\EFQW.QWB"));
  // The check ran on the reader that held these lists, so it drops them too.
  EXPECT_EQ(leitor.getTotalCompactado(), 0);
  EXPECT_THROW(leitor.obterListasEmpresa(5, nomes, posicoes, marcas), std::out_of_range);
}

TEST_F(LeituraQWB, AFileIsDescribedWithItsTimeSizeAndAttributes) {
  // Done before archiving, so that the entry carries the read-only attribute.
  fs::permissions(local(std::string(kSistema) + "GRUPO2\\g2.qd"), fs::perms::owner_write, fs::perm_options::remove);
  prepararLeitor({"GRUPO2"});
  int64_t posicao = -1;
  for (const auto& e : entradasDe(arquivoFinal()))
    if (e.nome == "G2.QD") posicao = e.posicao;
  EXPECT_EQ(leitor.descreverArquivo(posicao, "G2.QD"),
            "Arquivo: G2.QD de 10/03/2026 14:22:36  com 13 Byte(s)   (Somente Leitura)");
  EXPECT_EQ(mensagemDe([&] { leitor.descreverArquivo(posicao, "OUTRO.QD"); }),
            "Posição informada não corresponde ao arquivo informado.");
}

}  // namespace
