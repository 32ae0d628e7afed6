// The archive writer and the restore with each of their reads, writes, syncs
// and renames failing in turn, as a full disk or a failing device would make
// them: the failure is reported, the archive under its final name is the one
// of the day before, and each restored file is as it was or wholly restored,
// never half.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <utility>

#include "platform/dcl/Dcl.h"
#include "platform/files/IoFaults.h"
#include "server/tasks/maintenance/tests/ArvoreTeste.h"

namespace fs = std::filesystem;
using plat::io::Op;

namespace {

// Each entry of the archive with the file it gives back.
std::vector<std::pair<std::string, std::string>> conteudo(const fs::path& arquivo) {
  std::vector<std::pair<std::string, std::string>> arquivos;
  const std::string bytes = lerTudo(arquivo);
  for (const Entrada& e : entradasDe(arquivo)) {
    std::string dados = bytes.substr(static_cast<std::size_t>(e.cabecalho.PosicaoInicialDados),
                                     static_cast<std::size_t>(e.cabecalho.TamanhoCompactado));
    if (e.cabecalho.compactado) {
      std::string saida;
      EXPECT_EQ(plat::dcl::explode(dados, saida), plat::dcl::Status::ok) << e.nome;
      dados = saida;
    }
    EXPECT_EQ(static_cast<int64_t>(dados.size()), e.cabecalho.TamanhoDescompactado) << e.nome;
    arquivos.emplace_back(std::to_string(e.grupo) + "/" + std::to_string(e.empresa) + "/" + e.nome, dados);
  }
  return arquivos;
}

struct Falha {
  Op op;
  uint64_t n;
  int erro;
  uint64_t vezes;
};

// For each op, each of its calls failing, in turn once (EIO) and from that
// call on (ENOSPC, a disk that stays full): nothing here tries a call again,
// so one of the two per call is enough, and the last call gets both.
std::vector<Falha> falhasPara(const std::map<Op, uint64_t>& chamadas) {
  std::vector<Falha> falhas;
  for (const auto& [op, total] : chamadas)
    for (uint64_t n = 1; n <= total; ++n) {
      if (n % 2 == 1 || n == total) falhas.push_back({op, n, EIO, 1});
      if (n % 2 == 0 || n == total) falhas.push_back({op, n, ENOSPC, plat::io::FaultScope::kFromThenOn});
    }
  return falhas;
}

std::string descrever(const Falha& f) {
  const char* nomes[] = {"read", "write", "sync", "rename", "statement"};
  return std::string(nomes[static_cast<int>(f.op)]) + " " + std::to_string(f.n) + " errno " + std::to_string(f.erro) +
         (f.vezes == 1 ? " once" : " from then on");
}

std::map<Op, uint64_t> contar(const std::function<void()>& f, std::initializer_list<Op> ops) {
  plat::io::CountScope contagem;
  f();
  std::map<Op, uint64_t> chamadas;
  for (Op o : ops) chamadas[o] = contagem.count(o);
  return chamadas;
}

// The message of the failure `f` raised, empty when it went through.
std::string falhaDe(const Falha& falha, const std::function<void()>& f, bool& disparou) {
  plat::io::FaultScope escopo(falha.op, falha.n, falha.erro, falha.vezes);
  std::string mensagem;
  try {
    f();
  } catch (const std::exception& e) {
    mensagem = e.what();
    if (mensagem.empty()) mensagem = "(sem texto)";
  }
  disparou = escopo.fired();
  return mensagem;
}

using FalhasQWB = ArvoreQWB;

TEST_F(FalhasQWB, AFailingReadWriteSyncOrRenameLeavesTheOldArchive) {
  // One group with its companies, one imploded file of a few blocks and one
  // stored as it is are enough, and every write is a run.
  for (const char* nome : {"texto200.txt", "texto70.txt", "Dados.qd", "nota.xml", "Sub"})
    fs::remove_all(local(std::string(kSistema) + "GRUPO1\\" + nome));
  escrever("GRUPO1/texto.txt", texto(12000));
  const std::string ontem = "a cópia de ontem";
  std::map<Op, uint64_t> chamadas;
  {
    std::ofstream(arquivoFinal(), std::ios::binary) << ontem;
    MotorTeste m;
    configurarCopia(m, {"GRUPO1"});
    // Reads too: a source file read short must not make a short entry.
    chamadas = contar([&] { m.compactar(); }, {Op::Read, Op::Write, Op::Sync, Op::Rename});
  }
  const auto esperado = conteudo(arquivoFinal());
  ASSERT_EQ(esperado.size(), 9u);
  ASSERT_GT(chamadas[Op::Write], 14u);
  ASSERT_GE(chamadas[Op::Sync], 2u);
  // The users table of the exclusive access, rewritten whole before the
  // archive is begun, then the archive.
  ASSERT_EQ(chamadas[Op::Rename], 2u);

  for (const Falha& falha : falhasPara(chamadas)) {
    SCOPED_TRACE(descrever(falha));
    std::ofstream(arquivoFinal(), std::ios::binary | std::ios::trunc) << ontem;
    MotorTeste m;
    configurarCopia(m, {"GRUPO1"});
    bool disparou = false;
    const std::string mensagem = falhaDe(
        falha, [&] { m.compactar(); }, disparou);
    EXPECT_TRUE(disparou);
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(local("X:\\Backup\\"))) nomes.push_back(e.path().filename());
    EXPECT_EQ(nomes, std::vector<std::string>{"EFQW.QWB"}) << "a temporary file left behind";
    // Nothing in the writer tries a failed call again, and each failure is
    // told as what it was, not found later by the check of what was written.
    EXPECT_NE(mensagem, "") << "a failure taken for a success";
    // The first write, sync and rename are the users table's, which says
    // its own error; the archive's are told as the archive's.
    const bool tabelaUsuarios = falha.op != Op::Read && falha.n == 1;
    if (tabelaUsuarios) {
    } else if (falha.op == Op::Rename) {
      EXPECT_EQ(mensagem, "Erro copiando arquivo para destino final.");
    } else if (falha.op != Op::Read) {
      EXPECT_EQ(mensagem.rfind("Erro gravando ", 0), 0u) << mensagem;
    }
    EXPECT_TRUE(lerTudo(arquivoFinal()) == ontem) << "the archive of yesterday replaced: " << mensagem;
  }

  // Nothing is left held: the next run goes through.
  MotorTeste m;
  configurarCopia(m, {"GRUPO1"});
  m.compactar();
  EXPECT_EQ(conteudo(arquivoFinal()), esperado);
}

TEST_F(FalhasQWB, AFailingReadWriteSyncOrRenameOfARestoreLeavesEachFileAsItWasOrWhole) {
  {
    MotorTeste escritor;
    configurarCopia(escritor);
    escritor.compactar();
  }
  const fs::path grupo = local(std::string(kSistema) + "GRUPO1\\");
  const fs::path restaurados = local(std::string(kDadosGerais) + "BACKUP_RESTAURADO\\");
  // The companies' files as archived, and as changed since.
  std::map<std::string, std::string> arquivados, mudados;
  for (const char* empresa : {"1", "5"})
    for (const auto& [nome, dados] : arvore(grupo / empresa)) {
      const std::string relativo = std::string(empresa) + "/" + nome;
      arquivados[relativo] = dados;
      // The company registry stays: the restore identifies the receiving
      // companies by it.
      mudados[relativo] = nome == "EMPRESAS.QD" ? dados : "mudado depois da cópia: " + relativo;
    }
  ASSERT_EQ(arquivados.size(), 5u);
  auto mudar = [&] {
    for (const auto& [relativo, dados] : mudados) std::ofstream(grupo / relativo, std::ios::binary) << dados;
    fs::remove_all(restaurados);
  };
  auto restaurar = [&] {
    MotorTeste m;
    abrirCopiaParaRestaurar(m);
    m.setEmpresas({"1", "5"});
    m.restaurar(std::string(kSistema) + "GRUPO1\\");
    if (m.mensagens != std::vector<std::string>{"Restauração concluída com sucesso."})
      throw std::runtime_error("no success message");
  };
  auto companias = [&] {
    std::map<std::string, std::string> agora;
    for (const auto& [relativo, dados] : mudados) agora[relativo] = lerTudo(grupo / relativo);
    return agora;
  };
  mudar();
  const std::map<Op, uint64_t> chamadas = contar(restaurar, {Op::Read, Op::Write, Op::Sync, Op::Rename});
  ASSERT_EQ(companias(), arquivados);
  ASSERT_EQ(arvore(restaurados), (std::map<std::string, std::string>{{"SENHAS.QD", "senhas"}, {"SENUSUB.QD", ""}}));
  ASSERT_GE(chamadas.at(Op::Write), 5u);
  // Each file on the disk before its rename, and the users table of the
  // exclusive access rewritten whole once.
  ASSERT_EQ(chamadas.at(Op::Sync), 7u);
  ASSERT_EQ(chamadas.at(Op::Rename), 7u);

  for (const Falha& falha : falhasPara(chamadas)) {
    SCOPED_TRACE(descrever(falha));
    mudar();
    bool disparou = false;
    const std::string mensagem = falhaDe(falha, restaurar, disparou);
    EXPECT_TRUE(disparou);
    // Nothing in the restore tries a failed call again.
    EXPECT_NE(mensagem, "") << "a failure taken for a success";
    for (const auto& [relativo, dados] : companias())
      EXPECT_TRUE(dados == mudados.at(relativo) || dados == arquivados.at(relativo)) << relativo << ": " << dados;
    for (const auto& [nome, dados] : arvore(restaurados)) EXPECT_EQ(dados, nome == "SENHAS.QD" ? "senhas" : "") << nome;
    for (const fs::path& pasta : {grupo, local(kDadosGerais)})
      for (const auto& [nome, dados] : arvore(pasta))
        EXPECT_EQ(nome.find(".~"), std::string::npos) << "a temporary file left behind: " << nome;

    // Done again, the restore goes through.
    EXPECT_NO_THROW(restaurar());
    EXPECT_EQ(companias(), arquivados);
  }
}

}  // namespace
