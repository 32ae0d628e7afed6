#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <map>

#include "platform/base/LittleEndian.h"
#include "platform/dcl/Dcl.h"
#include "platform/files/FileNames.h"
#include "server/tasks/maintenance/tests/ArquivoFeito.h"
#include "server/tasks/maintenance/tests/ArvoreTeste.h"

namespace fs = std::filesystem;

namespace {

class RestaurarQWBBase : public ArvoreQWB {
 protected:
  // The reader through its listing, for the archive at X:\Backup\EFQW.QWB.
  void listar(MotorTeste& m) {
    m.setSilencioso(true);
    abrirCopiaParaRestaurar(m);
  }
  void arquivar() {
    MotorTeste escritor;
    configurarCopia(escritor);
    escritor.compactar();
  }
  std::string pastaSistema(const std::string& relativo) const { return (local(kSistema) / relativo).string(); }
};

using RestaurarQWB = RestaurarQWBBase;
using RestaurarQWBProc = RestaurarQWBBase;

TEST_F(RestaurarQWB, ACompanyGoesIntoANewGroupUnderItsNewCodeAndTheSharedDataAside) {
  arquivar();
  MotorTeste m;
  listar(m);
  m.setEmpresas({"5"});
  m.setNovoGrupo("NOVO");
  m.setNovoCodigoEmpresa(12);
  m.restaurar("");

  // Names come back as archived: file names in capitals.
  const auto origem = arvore(pastaSistema("GRUPO1/5"));
  const auto restaurado = arvore(pastaSistema("NOVO/12"));
  EXPECT_EQ(restaurado, (std::map<std::string, std::string>{{"B.QD", origem.at("b.qd")},
                                                            {"EMPRESAS.QD", origem.at("EMPRESAS.QD")},
                                                            {"ESOCIAL/EVENTO.XML", origem.at("ESOCIAL/evento.xml")}}));
  for (const auto& [nome, conteudo] : restaurado) {
    struct stat st {};
    ASSERT_EQ(::stat((fs::path(pastaSistema("NOVO/12")) / nome).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, momento) << nome;
  }
  EXPECT_FALSE(fs::exists(pastaSistema("NOVO/5")));

  const fs::path copia = local(std::string(kDadosGerais) + "BACKUP_RESTAURADO\\");
  EXPECT_EQ(arvore(copia), (std::map<std::string, std::string>{{"SENHAS.QD", "senhas"}, {"SENUSUB.QD", ""}}));
  EXPECT_EQ(lerTudo(local(std::string(kDadosGerais) + "SENHAS.QD")), "senhas");
  EXPECT_EQ(m.mensagens, std::vector<std::string>{"Restauração concluída com sucesso."});

  // A file unmarked is not written; a company without entries is refused.
  MotorTeste outro;
  listar(outro);
  outro.marcarArquivo(5, 0, false);
  outro.setEmpresas({"5"});
  outro.setNovoGrupo("NOVO2");
  outro.restaurar("");
  EXPECT_EQ(arvore(pastaSistema("NOVO2/5")).count("B.QD"), 0u);
  EXPECT_EQ(arvore(pastaSistema("NOVO2/5")).size(), 2u);
  outro.setEmpresas({"7"});
  EXPECT_EQ(mensagemDe([&] { outro.restaurar(""); }), "Empresa '7' não possui dados para descompactar.");
  EXPECT_EQ(mensagemDe([&] { outro.setNovoCodigoEmpresa(1000); }), "'Novo Código de Empresa' é inválido.");
}

TEST_F(RestaurarQWBProc, AGroupInUseIsRefusedBeforeAnyFileIsWritten) {
  arquivar();
  escrever("GRUPO1/1/a.qd", "mudado depois da cópia");
  MotorTeste m;
  listar(m);
  OutroPrograma usuario(pastaSistema("GRUPO1/EXCLUSIV.EXC"));
  ASSERT_TRUE(usuario.trava(7));
  m.setEmpresas({"1"});
  const std::string mensagem = mensagemDe([&] { m.restaurar(std::string(kSistema) + "GRUPO1\\"); });
  EXPECT_EQ(mensagem.rfind("Diretório(s) em uso impossibilitando a restauração.", 0), 0u) << mensagem;
  EXPECT_EQ(lerTudo(pastaSistema("GRUPO1/1/a.qd")), "mudado depois da cópia");
}

class RestaurarFeito : public RestaurarQWBBase {
 protected:
  // Lists the hand-made archive and restores company 0 into the existing
  // group folder G; answers the failure's message.
  std::string restaurar(const std::vector<EntradaFeita>& entradas, std::size_t cortarEm = 0) {
    std::string bytes = montar(entradas);
    std::ofstream(arquivoFinal(), std::ios::binary | std::ios::trunc) << bytes;
    MotorTeste m;
    listar(m);
    if (cortarEm) fs::resize_file(arquivoFinal(), cortarEm);
    m.setEmpresas({"0"});
    return mensagemDe([&] { m.restaurar(std::string(kSistema) + "G\\"); });
  }
  void SetUp() override {
    RestaurarQWBBase::SetUp();
    escrever("G/a.qd", "o bom arquivo de antes");
  }
  // Lists and restores the archive `bytes` as restaurar does, the listing
  // included in what may fail; answers the first failure's message.
  std::string restaurarBytes(const std::string& bytes, std::vector<std::string>* mensagens = nullptr) {
    std::ofstream(arquivoFinal(), std::ios::binary | std::ios::trunc) << bytes;
    MotorTeste m;
    const std::string erro = mensagemDe([&] {
      listar(m);
      m.setEmpresas({"0"});
      m.restaurar(std::string(kSistema) + "G\\");
    });
    if (mensagens) *mensagens = m.mensagens;
    return erro;
  }
  // Everything under X: but the archive, to show nothing else was written.
  std::map<std::string, std::string> tudo() {
    auto t = arvore(raiz.path());
    t.erase("Backup/EFQW.QWB");
    return t;
  }
};

TEST_F(RestaurarFeito, NamesThatLeaveTheTargetAreRefused) {
  const fs::path fora = fs::path(raiz.path()) / "fora";
  fs::create_directories(fora);
  fs::create_directory_symlink(fora, pastaSistema("G/ELO"));
  const std::string casos[] = {"..\\..\\x",
                               "C:\\x",
                               "\\x",
                               "A\\\\B",
                               "ELO\\x",
                               "a\x01"
                               "b"};
  for (const auto& nome : casos) {
    SCOPED_TRACE(nome);
    const auto antes = tudo();
    EXPECT_EQ(restaurar({{"OK.QD", "primeiro"}, {nome, "mal"}}), "Nome de arquivo inválido na cópia: '" + nome + "'.");
    auto depois = tudo();
    // Only the entry before the bad one was written.
    EXPECT_EQ(depois.at("QWSFTW/EFQW/G/OK.QD"), "primeiro");
    depois.erase("QWSFTW/EFQW/G/OK.QD");
    depois.erase("QWSFTW/EFQW/G/EXCLUSIV.EXC");
    depois.erase("QWSFTW/EFQW/G/USUARIOS.EXC");
    auto semControle = antes;
    semControle.erase("QWSFTW/EFQW/G/OK.QD");
    semControle.erase("QWSFTW/EFQW/G/EXCLUSIV.EXC");
    semControle.erase("QWSFTW/EFQW/G/USUARIOS.EXC");
    EXPECT_EQ(depois, semControle);
    EXPECT_TRUE(fs::is_empty(fora));
  }
}

TEST_F(RestaurarFeito, DamagedDataLeaveTheTargetAsItWas) {
  const std::string alvo = "X:\\QWSFTW\\EFQW\\G\\A.QD";
  const std::string aleatorio = [] {
    std::string t(5000, '\0');
    uint32_t x = 12345;
    for (auto& c : t) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    return t;
  }();
  // A stored entry whose data end early (the archive cut after listing it):
  // the restore checks the archive again before it writes anything.
  const std::size_t inicioDados = 79 + 6 + 19 + 49 + 8;
  EXPECT_EQ(restaurar({{"A.QD", aleatorio}}, inicioDados + 1000), "Marcadores iniciais e finais estão incorretos.");
  EXPECT_EQ(lerTudo(pastaSistema("G/a.qd")), "o bom arquivo de antes");
  // A stored entry whose two sizes differ: its own bytes are fewer than the
  // file it claims, and the next entry follows them.
  EXPECT_EQ(restaurar({{"A.QD", texto(63), false, 6038}, {"B.QD", aleatorio}}),
            "Erro no tamanho descompactando '" + alvo + "'");
  EXPECT_EQ(lerTudo(pastaSistema("G/a.qd")), "o bom arquivo de antes");
  EXPECT_EQ(restaurar({{"A.QD", texto(6038), false, 63}}), "Erro no tamanho descompactando '" + alvo + "'");
  EXPECT_EQ(lerTudo(pastaSistema("G/a.qd")), "o bom arquivo de antes");
  // An imploded entry whose stream gives more than the entry says.
  EXPECT_EQ(restaurar({{"A.QD", texto(70000), true, 1000}}), "Erro descompactando '" + alvo + "'");
  EXPECT_EQ(lerTudo(pastaSistema("G/a.qd")), "o bom arquivo de antes");
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pastaSistema("G"))) nomes.push_back(e.path().filename());
  std::sort(nomes.begin(), nomes.end());
  EXPECT_EQ(nomes, (std::vector<std::string>{"EXCLUSIV.EXC", "USUARIOS.EXC", "a.qd"}));
}

TEST_F(RestaurarFeito, AFileIsWrittenOverItsNameInAnotherCaseWithTheArchivedTimeAndAttributes) {
  fs::permissions(pastaSistema("G/a.qd"), fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_EQ(restaurar({{"A.QD", texto(70000), true, -1, 0x21}, {"Pasta\\Ç.QD", "acento"}}), "(nada)");
  EXPECT_TRUE(lerTudo(pastaSistema("G/a.qd")) == texto(70000));
  EXPECT_FALSE(fs::exists(pastaSistema("G/A.QD")));
  EXPECT_EQ(fs::status(pastaSistema("G/a.qd")).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(plat::fileDosDateTime(pastaSistema("G/a.qd")), 0x5C6A7212u);
  EXPECT_EQ(lerTudo(pastaSistema("G/Pasta/Ç.QD")), "acento");
}

// Where the hand-made archive puts things: the groups table ("G" and CR LF)
// and one identifier record follow the header, then the entries.
constexpr std::size_t kPrimeiraEntrada = 79 + 6 + 19;
// Fields of the entry header, as offsets from its start.
constexpr std::size_t kPosicaoInicial = 16, kPosicaoInicialDados = 24, kTamanhoCompactado = 32,
                      kTamanhoDescompactado = 40;

void gravar64(std::string& bytes, std::size_t em, int64_t valor) { plat::writeLE<int64_t>(bytes.data() + em, valor); }

// The same field in the header and in its copy at the end.
template <typename T>
void gravarNoCabecalho(std::string& bytes, std::size_t em, T valor) {
  plat::writeLE<T>(bytes.data() + em, valor);
  plat::writeLE<T>(bytes.data() + bytes.size() - 79 + em, valor);
}

// Archives whose entries do not follow one another as the layout lays them:
// an entry that points back at itself, two entries sharing one imploded
// stream, data taken from the header or running into the footer, entries
// beginning inside the tables, an entry the count leaves out. Each is refused
// while listing, and nothing of it is restored.
TEST_F(RestaurarFeito, EntriesThatLoopOverlapOrLieOutsideTheirAreaAreRefused) {
  const std::string grande = texto(70000);
  const std::size_t p0 = kPrimeiraEntrada;
  struct Caso {
    const char* nome;
    std::function<std::string()> montarBytes;
    std::string mensagem;
  };
  const Caso casos[] = {
      {"an entry whose next position is itself",
       [&] {
         std::string b = montar({{"A.QD", ""}, {"B.QD", "b"}, {"C.QD", "c"}});
         gravar64(b, p0 + kPosicaoInicialDados, static_cast<int64_t>(p0));
         return b;
       },
       "PosicaoInicialDados inválida."},
      {"two entries on one imploded stream",
       [&] {
         std::string b = montar({{"A.QD", grande, true}, {"B.QD", "b"}});
         const int64_t dados = static_cast<int64_t>(p0) + 49 + 8;
         const int64_t s = static_cast<int64_t>(plat::dcl::implode(grande).size());
         const auto p1 = static_cast<std::size_t>(dados + s);
         b[p1 + 15] = 1;
         gravar64(b, p1 + kPosicaoInicialDados, dados);
         gravar64(b, p1 + kTamanhoCompactado, s);
         gravar64(b, p1 + kTamanhoDescompactado, 70000);
         return b;
       },
       "PosicaoInicialDados inválida."},
      {"data inside the archive's header",
       [&] {
         std::string b = montar({{"A.QD", "0123456789"}});
         gravar64(b, p0 + kPosicaoInicialDados, 10);
         return b;
       },
       "PosicaoInicialDados inválida."},
      {"an entry header that names another position",
       [&] {
         std::string b = montar({{"A.QD", "0123456789"}, {"B.QD", "b"}});
         gravar64(b, p0 + kPosicaoInicial, 1);
         return b;
       },
       "PosicaoInicial inválida."},
      {"equal sizes that run into the footer",
       [&] {
         std::string b = montar({{"A.QD", "abc"}});
         gravar64(b, p0 + kTamanhoCompactado, 3 + 79);
         gravar64(b, p0 + kTamanhoDescompactado, 3 + 79);
         return b;
       },
       "TamanhoCompactado inválido."},
      {"entries that begin inside the groups table",
       [&] {
         std::string b = montar({{"A.QD", "abc"}});
         gravarNoCabecalho<int64_t>(b, 45, 79);
         return b;
       },
       "Posição dos Arquivos inválida."},
      {"an entry the count leaves out",
       [&] {
         std::string b = montar({{"A.QD", "abc"}, {"B.QD", "b"}});
         gravarNoCabecalho<int32_t>(b, 53, 1);
         return b;
       },
       "Diferença no Total de Arquivos do arquivo."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto antes = tudo();
    std::vector<std::string> mensagens;
    EXPECT_EQ(restaurarBytes(c.montarBytes(), &mensagens), c.mensagem);
    EXPECT_EQ(tudo(), antes);
    EXPECT_EQ(lerTudo(pastaSistema("G/a.qd")), "o bom arquivo de antes");
    EXPECT_TRUE(mensagens.empty());
  }
}

// The restore walks the archive again before it writes: an archive replaced
// by a looping one between the listing and the restore restores nothing.
TEST_F(RestaurarFeito, AnArchiveReplacedAfterTheListingIsWalkedAgainBeforeAnyWrite) {
  const std::string bom = montar({{"A.QD", ""}, {"B.QD", "b"}, {"C.QD", "c"}});
  std::string ruim = bom;
  gravar64(ruim, kPrimeiraEntrada + kPosicaoInicialDados, static_cast<int64_t>(kPrimeiraEntrada));
  std::ofstream(arquivoFinal(), std::ios::binary | std::ios::trunc) << bom;
  MotorTeste m;
  listar(m);
  std::ofstream(arquivoFinal(), std::ios::binary | std::ios::trunc) << ruim;
  const auto antes = tudo();
  m.setEmpresas({"0"});
  EXPECT_EQ(mensagemDe([&] { m.restaurar(std::string(kSistema) + "G\\"); }), "PosicaoInicialDados inválida.");
  EXPECT_EQ(tudo(), antes);
  EXPECT_TRUE(m.mensagens.empty());
}

// A count the file cannot hold (each entry takes at least 50 bytes) is
// refused before a single entry is read: walked, the looping entry would be
// restored that many times, or the list grow until memory runs out.
TEST_F(RestaurarFeito, ACountTheArchiveCannotHoldIsRefusedBeforeTheWalk) {
  for (const int32_t total : {2, 100000, std::numeric_limits<int32_t>::max(), -1}) {
    SCOPED_TRACE(total);
    std::string b = montar({{"A.QD", ""}});
    gravar64(b, kPrimeiraEntrada + kPosicaoInicialDados, static_cast<int64_t>(kPrimeiraEntrada));
    gravarNoCabecalho<int32_t>(b, 53, total);
    const auto antes = tudo();
    std::vector<std::string> mensagens;
    EXPECT_EQ(restaurarBytes(b, &mensagens), "Diferença no Total de Arquivos do arquivo.");
    EXPECT_EQ(tudo(), antes);
    EXPECT_TRUE(mensagens.empty());
  }
}

// Two dots inside a name are a legal Windows name; only a folder name that
// is exactly ".." climbs, and only that is refused.
TEST_F(RestaurarFeito, DotsInsideANameAreRestoredAndOnlyAWholeParentNameIsRefused) {
  std::vector<std::string> mensagens;
  EXPECT_EQ(restaurarBytes(montar({{"A..B.QD", "dois pontos"}, {"P..Q\\..C.QD", "na pasta"}}), &mensagens), "(nada)");
  EXPECT_EQ(lerTudo(pastaSistema("G/A..B.QD")), "dois pontos");
  EXPECT_EQ(lerTudo(pastaSistema("G/P..Q/..C.QD")), "na pasta");
  EXPECT_EQ(mensagens, std::vector<std::string>{"Restauração concluída com sucesso."});
  for (const std::string nome : {"..", "P\\..\\x.QD", "P\\.."}) {
    SCOPED_TRACE(nome);
    EXPECT_EQ(restaurarBytes(montar({{nome, "x"}})), "Nome de arquivo inválido na cópia: '" + nome + "'.");
  }
}

}  // namespace
