#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/base/LittleEndian.h"
#include "platform/dcl/Dcl.h"
#include "platform/files/FileNames.h"
#include "platform/process/ProcessList.h"
#include "server/tasks/maintenance/tests/ArvoreTeste.h"

namespace fs = std::filesystem;

namespace {

using CompactarQWB = ArvoreQWB;
using CompactarQWBProc = ArvoreQWB;

// The 19-byte identifier records as (group, company, CNPJ).
std::vector<std::tuple<int, int, std::string>> identificadoresDe(const std::string& bytes,
                                                                 const qwb::TCabecalhoQWB& c) {
  std::vector<std::tuple<int, int, std::string>> registros;
  for (int32_t i = 0; i < c.totalIdentificadores; ++i) {
    const char* r = bytes.data() + c.posicaoIdentificadores + i * 19;
    std::string cnpj(r + 4, 15);
    registros.emplace_back(plat::readLE<int16_t>(r), plat::readLE<int16_t>(r + 2), cnpj.substr(0, cnpj.find('\0')));
  }
  return registros;
}

TEST_F(CompactarQWB, TheArchiveHoldsTheGroupsCompaniesAndSharedDataInOrder) {
  MotorTeste m;
  configurarCopia(m);
  m.compactar();

  const std::string bytes = lerTudo(arquivoFinal());
  qwb::TCabecalhoQWB c;
  const std::vector<Entrada> entradas = entradasDe(arquivoFinal(), &c);
  EXPECT_EQ(bytes.substr(0, 79), bytes.substr(bytes.size() - 79));
  EXPECT_EQ(c.tamanhoArquivo, static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(c.posicaoGrupos, 79);
  EXPECT_EQ(c.posicaoIdentificadores, 79 + c.tamanhoGrupos);
  EXPECT_EQ(c.posicaoArquivos, c.posicaoIdentificadores + c.tamanhoIdentificadores);
  EXPECT_EQ(c.dataGeracao, 20260320);
  EXPECT_EQ(c.versao, 8);
  EXPECT_EQ(c.sigla, "EFQW");
  const std::vector<std::tuple<int, int, std::string>> esperados = {
      {0, 0, "0"}, {0, 1, kCnpj1}, {0, 5, kCnpj5}, {1, 0, "0"}};
  EXPECT_EQ(identificadoresDe(bytes, c), esperados);

  // The lock of each group folder leaves its table of users, which the
  // desktop programs archive as well.
  std::vector<std::tuple<int, int, std::string>> ordem = {
      {0, 0, "DADOS.QD"},     {0, 0, "TEXTO200.TXT"},        {0, 0, "TEXTO70.TXT"},
      {0, 0, "USUARIOS.EXC"}, {0, 0, "VAZIO.DAT"},           {0, 0, "Sub\\B.QD"},
      {0, 1, "A.QD"},         {0, 1, "EMPRESAS.QD"},         {0, 5, "B.QD"},
      {0, 5, "EMPRESAS.QD"},  {0, 5, "ESOCIAL\\EVENTO.XML"}, {1, 0, "G2.QD"},
      {1, 0, "USUARIOS.EXC"}, {32765, 0, "SENHAS.QD"}};
  std::vector<std::tuple<int, int, std::string>> lidas;
  for (const auto& e : entradas) lidas.emplace_back(e.grupo, e.empresa, e.nome);
  EXPECT_EQ(lidas, ordem);
  EXPECT_EQ(c.totalArquivos, static_cast<int32_t>(ordem.size()));

  for (const auto& e : entradas) {
    SCOPED_TRACE(e.nome);
    if (e.nome != "USUARIOS.EXC") {
      EXPECT_EQ(e.cabecalho.dataHora, plat::dosDateTime(momento));
    }
    EXPECT_EQ(e.cabecalho.atributos, 0x20u);
    EXPECT_EQ(e.cabecalho.PosicaoInicialDados, e.posicao + 49 + e.cabecalho.tamanhoNome);
    // Every entry gives back its file.
    std::string dados = bytes.substr(static_cast<std::size_t>(e.cabecalho.PosicaoInicialDados),
                                     static_cast<std::size_t>(e.cabecalho.TamanhoCompactado));
    if (e.cabecalho.compactado) {
      std::string saida;
      ASSERT_EQ(plat::dcl::explode(dados, saida), plat::dcl::Status::ok);
      dados = saida;
    }
    EXPECT_EQ(static_cast<int64_t>(dados.size()), e.cabecalho.TamanhoDescompactado);
  }
  auto entrada = [&](const std::string& nome) {
    for (const auto& e : entradas)
      if (e.nome == nome) return e;
    ADD_FAILURE() << nome;
    return Entrada{};
  };
  const Entrada t70 = entrada("TEXTO70.TXT"), t200 = entrada("TEXTO200.TXT"), vazio = entrada("VAZIO.DAT");
  EXPECT_EQ(t70.cabecalho.compactado, 1);
  EXPECT_EQ(bytes[static_cast<std::size_t>(t70.cabecalho.PosicaoInicialDados) + 1], 5);
  EXPECT_EQ(t200.cabecalho.compactado, 1);
  EXPECT_EQ(bytes[static_cast<std::size_t>(t200.cabecalho.PosicaoInicialDados) + 1], 6);
  EXPECT_EQ(std::make_tuple(vazio.cabecalho.compactado, vazio.cabecalho.TamanhoCompactado,
                            vazio.cabecalho.TamanhoDescompactado),
            std::make_tuple(uint8_t{0}, int64_t{0}, int64_t{0}));
  EXPECT_TRUE(m.mensagens.empty());  // silent
}

TEST_F(CompactarQWB, AReadOnlyFileIsMarkedAndSymbolicLinksAreNotFollowed) {
  fs::permissions(local(std::string(kSistema) + "GRUPO2\\g2.qd"), fs::perms::owner_write, fs::perm_options::remove);
  fs::create_symlink(local(std::string(kSistema) + "GRUPO1\\Dados.qd"),
                     local(std::string(kSistema) + "GRUPO2\\elo.qd"));
  fs::create_directory_symlink(local(std::string(kSistema) + "GRUPO1\\Sub"),
                               local(std::string(kSistema) + "GRUPO2\\PastaElo"));
  MotorTeste m;
  configurarCopia(m, {"GRUPO2"});
  m.compactar();
  std::vector<std::pair<std::string, uint32_t>> lidas;
  for (const auto& e : entradasDe(arquivoFinal())) lidas.emplace_back(e.nome, e.cabecalho.atributos);
  const std::vector<std::pair<std::string, uint32_t>> esperadas = {
      {"G2.QD", 0x21u}, {"USUARIOS.EXC", 0x20u}, {"SENHAS.QD", 0x20u}};
  EXPECT_EQ(lidas, esperadas);
}

// A write that fails after the first group: the engine's output goes through
// gravarBloco, which the test makes fail once an entry of the second group is
// being written.
class MotorFalhaNoSegundoGrupo : public MotorTeste {
 protected:
  int64_t gravarBloco(const void* dados, std::size_t tamanho) override {
    if (cabecalhoArquivo.codigoGrupo == 1 && cabecalhoArquivo.PosicaoInicialDados > 0) return -1;
    return MotorTeste::gravarBloco(dados, tamanho);
  }
};

TEST_F(CompactarQWB, AFailedRunLeavesThePreviousArchiveAndNoTemporaryFile) {
  std::ofstream(arquivoFinal(), std::ios::binary) << "a cópia de ontem";
  MotorFalhaNoSegundoGrupo m;
  configurarCopia(m);
  EXPECT_EQ(mensagemDe([&] { m.compactar(); }), "Erro gravando arquivo de compactação");
  EXPECT_EQ(lerTudo(arquivoFinal()), "a cópia de ontem");
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(local("X:\\Backup\\"))) nomes.push_back(e.path().filename());
  EXPECT_EQ(nomes, std::vector<std::string>{"EFQW.QWB"});

  // The folders were let go: a second run takes them and replaces the old
  // archive.
  MotorTeste outro;
  configurarCopia(outro);
  outro.compactar();
  EXPECT_EQ(entradasDe(arquivoFinal()).size(), 14u);
}

// A writer that runs `aoComecar` once, at its first byte of output: its
// half archive is made and open by then.
class MotorQueAvisaAoComecar : public MotorTeste {
 public:
  std::function<void()> aoComecar;

 protected:
  int64_t gravarBloco(const void* dados, std::size_t tamanho) override {
    if (aoComecar) std::exchange(aoComecar, nullptr)();
    return MotorTeste::gravarBloco(dados, tamanho);
  }
};

// Two backups of the system into one folder at once, of different groups
// (as two scheduled tasks of one server run them): the second starts while
// the first writes, and both then write side by side. Each ends with its own
// archive, whole, and no half archive is left.
TEST_F(CompactarQWB, TwoBackupsIntoOneFolderAtOnceEachEndWithTheirOwnArchive) {
  MotorQueAvisaAoComecar primeiro, segundo;
  configurarCopia(primeiro, {"GRUPO1"});
  configurarCopia(segundo, {"GRUPO2"});
  primeiro.setNomeComposto(true);
  segundo.setNomeComposto(true);
  segundo.relogio.decorrido = std::chrono::seconds(1);
  std::promise<void> primeiroComecou, segundoComecou;
  std::future<void> segundoComecouFuturo = segundoComecou.get_future();
  primeiro.aoComecar = [&] {
    primeiroComecou.set_value();
    // Bounded: a second run that fails before writing lets the first go on.
    segundoComecouFuturo.wait_for(std::chrono::seconds(60));
  };
  segundo.aoComecar = [&] { segundoComecou.set_value(); };
  std::string erroPrimeiro, erroSegundo;
  std::thread a([&] { erroPrimeiro = mensagemDe([&] { primeiro.compactar(); }); });
  primeiroComecou.get_future().wait();
  std::thread b([&] { erroSegundo = mensagemDe([&] { segundo.compactar(); }); });
  a.join();
  b.join();
  EXPECT_EQ(erroPrimeiro, "(nada)");
  EXPECT_EQ(erroSegundo, "(nada)");

  const std::vector<std::pair<std::string, std::vector<std::string>>> esperadas = {
      {"EFQW_20.3.2026_10.0.0.QWB",
       {"DADOS.QD", "TEXTO200.TXT", "TEXTO70.TXT", "USUARIOS.EXC", "VAZIO.DAT", "Sub\\B.QD", "A.QD", "EMPRESAS.QD",
        "B.QD", "EMPRESAS.QD", "ESOCIAL\\EVENTO.XML", "SENHAS.QD"}},
      {"EFQW_20.3.2026_10.0.1.QWB", {"G2.QD", "USUARIOS.EXC", "SENHAS.QD"}}};
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(local("X:\\Backup\\"))) nomes.push_back(e.path().filename());
  std::sort(nomes.begin(), nomes.end());
  EXPECT_EQ(nomes, (std::vector<std::string>{esperadas[0].first, esperadas[1].first}));
  for (const auto& [nome, arquivos] : esperadas) {
    const fs::path caminho = local("X:\\Backup\\") / nome;
    if (!fs::exists(caminho)) continue;
    SCOPED_TRACE(nome);
    std::vector<std::string> lidos;
    const std::string bytes = lerTudo(caminho);
    for (const auto& e : entradasDe(caminho)) {
      lidos.push_back(e.nome);
      std::string dados = bytes.substr(static_cast<std::size_t>(e.cabecalho.PosicaoInicialDados),
                                       static_cast<std::size_t>(e.cabecalho.TamanhoCompactado));
      if (e.cabecalho.compactado) {
        std::string saida;
        ASSERT_EQ(plat::dcl::explode(dados, saida), plat::dcl::Status::ok) << e.nome;
        dados = saida;
      }
      EXPECT_EQ(static_cast<int64_t>(dados.size()), e.cabecalho.TamanhoDescompactado) << e.nome;
    }
    EXPECT_EQ(lidos, arquivos);
  }
}

TEST_F(CompactarQWB, ASystemWithoutGroupFoldersHasNoIdentifiers) {
  // No group to take (a group folder that is missing is refused by the
  // folder lock before anything is written).
  MotorTeste m;
  configurarCopia(m, {});
  const std::string mensagem = mensagemDe([&] { m.compactar(); });
  EXPECT_EQ(mensagem, "Não foram carregados os Identificadores das Empresas.");
  EXPECT_FALSE(fs::exists(arquivoFinal()));
}

TEST_F(CompactarQWB, FreeSpaceIsThatOfTheFileSystem) {
  MotorTeste m;
  EXPECT_GT(m.espacoLivreDisco("X:\\Backup\\"), 0);
  EXPECT_EQ(m.espacoLivreDisco("Q:\\nada\\"), -1);
}

// A child of this test that waits to be killed: a running process of the
// same program as the test (its /proc exe is ours) or, with `programa`, of
// that program.
class Filho {
 public:
  explicit Filho(const char* programa = nullptr) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (programa != nullptr) ::execl(programa, programa, "600", static_cast<char*>(nullptr));
      ::pause();
      ::_exit(0);
    }
  }
  ~Filho() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Half archives of killed writers are named after their process (and, since
// runs of one process write side by side, a number of the run): the next
// backup removes those whose process is gone or is another program's, and
// those of its own process id that no run of this process is writing (an
// earlier process had the id), and keeps those of a running writer of this
// program and every other file.
TEST_F(CompactarQWBProc, HalfArchivesOfWritersThatNoLongerRunAreRemovedByTheNextBackup) {
  const pid_t morto = [] {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
  }();
  Filho escritor;
  Filho outroPrograma("/bin/sleep");
  ASSERT_GT(escritor.pid(), 0);
  ASSERT_GT(outroPrograma.pid(), 0);
  // The other program's exec is seen once /proc shows its own executable.
  for (int i = 0; i < 500 && plat::processExecutable(outroPrograma.pid()) != "/usr/bin/sleep" &&
                  plat::processExecutable(outroPrograma.pid()) != "/bin/sleep";
       ++i)
    ::usleep(10000);
  const fs::path destino = local("X:\\Backup\\");
  auto nome = [](const char* sigla, pid_t pid) {
    return std::string("~") + sigla + "." + std::to_string(pid) + ".QWB";
  };
  auto daExecucao = [](const char* sigla, pid_t pid, const std::string& numero) {
    return std::string("~") + sigla + "." + std::to_string(pid) + "-" + numero + ".QWB";
  };
  const std::vector<std::string> removidos = {nome("EFQW", morto),
                                              nome("DPQW", morto),
                                              nome("EFQW", outroPrograma.pid()),
                                              daExecucao("EFQW", morto, "0"),
                                              daExecucao("EFQW", morto, "17"),
                                              daExecucao("EFQW", outroPrograma.pid(), "3"),
                                              nome("EFQW", ::getpid()),
                                              daExecucao("EFQW", ::getpid(), "999999")};
  const std::vector<std::string> mantidos = {nome("EFQW", escritor.pid()),
                                             daExecucao("EFQW", escritor.pid(), "0"),
                                             "~EFQW.12x.QWB",
                                             "~efqw.1.QWB",
                                             "~EFQW.0" + std::to_string(morto) + ".QWB",
                                             daExecucao("EFQW", morto, ""),
                                             daExecucao("EFQW", morto, "01"),
                                             daExecucao("EFQW", morto, "x"),
                                             nome("EFQW", morto) + ".bak",
                                             "NOTAS.QWB"};
  for (const auto& n : removidos) std::ofstream(destino / n) << std::string(1000, 'x');
  for (const auto& n : mantidos) std::ofstream(destino / n) << "fica";

  MotorTeste m;
  configurarCopia(m);
  m.compactar();

  EXPECT_TRUE(fs::exists(arquivoFinal()));
  for (const auto& n : removidos) EXPECT_FALSE(fs::exists(destino / n)) << n;
  for (const auto& n : mantidos) EXPECT_EQ(lerTudo(destino / n), "fica") << n;
}

}  // namespace
