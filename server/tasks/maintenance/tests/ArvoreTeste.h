#pragma once
// What the writer, reader and restore tests share: a desktop system's data on
// drive X: (system EFQW under X:\QWSFTW, two groups, companies 1 and 5 of the
// first, the shared data folder), files with fixed modification times, an
// engine that records its messages, and a walk over an archive's entries.

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/files/File.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/tasks/maintenance/FormatoQWB.h"
#include "server/tasks/maintenance/TQWBStudio.h"
#include "server/tasks/maintenance/tests/PastasTeste.h"

// The server's engine with the answers of a test: messages kept, questions
// answered with `resposta`.
class MotorTeste : public TQWBStudio {
 public:
  MotorTeste() { setRelogio(relogio); }
  void mostrarMensagem(const std::string& texto) override { mensagens.push_back(texto); }
  int32_t mostrarMensagemBox(const std::string& texto, const std::string&, uint32_t) override {
    perguntas.push_back(texto);
    return resposta;
  }

  RelogioTeste relogio{plat::encodeDate(2026, 3, 20) + plat::encodeTime(10, 0, 0, 0)};
  std::vector<std::string> mensagens, perguntas;
  int32_t resposta = qwb::IDYES;
};

// One entry as the archive holds it.
struct Entrada {
  int16_t grupo;
  int16_t empresa;
  std::string nome;
  qwb::TCabecalhoArquivoQWB cabecalho;
  int64_t posicao;
};

inline std::vector<Entrada> entradasDe(const std::filesystem::path& arquivo, qwb::TCabecalhoQWB* cabecalho = nullptr) {
  plat::File f;
  EXPECT_EQ(f.open(arquivo.string(), plat::FileAccess::Read, plat::FileShare::DenyNone), plat::OpenStatus::Ok);
  const qwb::TCabecalhoQWB c = qwb::validarArquivo(f, "EFQW");
  if (cabecalho) *cabecalho = c;
  std::vector<Entrada> entradas;
  int64_t posicao = c.posicaoArquivos;
  for (int32_t i = 0; i < c.totalArquivos; ++i) {
    Entrada e{};
    e.posicao = posicao;
    e.nome = qwb::lerEntrada(f, posicao, e.cabecalho);
    e.grupo = e.cabecalho.codigoGrupo;
    e.empresa = e.cabecalho.codigoEmpresa;
    posicao = e.cabecalho.PosicaoInicialDados + e.cabecalho.TamanhoCompactado;
    entradas.push_back(e);
  }
  return entradas;
}

inline std::string lerTudo(const std::filesystem::path& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The restore's group question answered with the first group.
class EscolhaGrupo1 : public TEscolhaGrupoQWB {
 public:
  std::string escolher(const std::vector<std::string>&) override { return "GRUPO1"; }
};

// Every regular file under a folder (none when it does not exist), by
// relative path, with its content.
inline std::map<std::string, std::string> arvore(const std::filesystem::path& pasta) {
  std::map<std::string, std::string> arquivos;
  if (!std::filesystem::exists(pasta)) return arquivos;
  for (const auto& e : std::filesystem::recursive_directory_iterator(pasta))
    if (e.is_regular_file()) arquivos[std::filesystem::relative(e.path(), pasta).string()] = lerTudo(e.path());
  return arquivos;
}

// The first record of a company registry of version 8 (EFQW): a plain
// record with the name at 4 and the CNPJ at 227.
inline std::string cadastro(const std::string& nome, const std::string& cnpj) {
  std::string r(3454, '\0');
  r[0] = '*';
  r.replace(4, nome.size(), nome);
  r.replace(227, cnpj.size(), cnpj);
  r.back() = '*';
  return r;
}

class ArvoreQWB : public DriveX {
 protected:
  static constexpr const char* kSistema = "X:\\QWSFTW\\EFQW\\";
  static constexpr const char* kDadosGerais = "X:\\QWSFTW\\DADOSGERAIS\\";

  // The restore of X:\Backup\EFQW.QWB up to its choice of companies: archive
  // read, the first group chosen, its companies listed.
  static void abrirCopiaParaRestaurar(MotorTeste& m) {
    m.setSistema("EFQW");
    m.setDiretorioSistemaDestino(kSistema);
    m.setArquivoCopia("X:\\Backup\\EFQW.QWB");
    m.setEscolhaGrupo(std::make_unique<EscolhaGrupo1>());
    m.carregarArquivo();
    m.selecionarGrupo();
    m.carregarEmpresas();
    m.setDiretorioDadosGerais(kDadosGerais);
  }

  static constexpr const char* kCnpj1 = "11222333000181";
  static constexpr const char* kCnpj5 = "44555666000199";

  void SetUp() override {
    DriveX::SetUp();
    momento = momentoLocal(2026, 3, 10, 14, 22, 36);
    // The first group: its own files, what the writer leaves out, a folder
    // that reads as a company number but is not one, and two companies.
    escrever("GRUPO1/Dados.qd", "dados do grupo");
    escrever("GRUPO1/Multi.dad", "x");
    escrever("GRUPO1/exclusiv.exc", "");
    escrever("GRUPO1/copia.zip", "zip");
    escrever("GRUPO1/nota.xml", "<nota/>");
    escrever("GRUPO1/vazio.dat", "");
    escrever("GRUPO1/texto70.txt", texto(70000));
    escrever("GRUPO1/texto200.txt", texto(200000));
    escrever("GRUPO1/001/fora.qd", "fora");
    escrever("GRUPO1/Sub/b.qd", "sub do grupo");
    escrever("GRUPO1/1/EMPRESAS.QD", cadastro("EMPRESA UM", kCnpj1));
    escrever("GRUPO1/1/a.qd", "empresa um");
    escrever("GRUPO1/5/EMPRESAS.QD", cadastro("EMPRESA CINCO", kCnpj5));
    escrever("GRUPO1/5/b.qd", "empresa cinco");
    escrever("GRUPO1/5/ESOCIAL/evento.xml", "<evento/>");
    escrever("GRUPO2/g2.qd", "segundo grupo");
    // The shared data: only its own files are archived.
    escreverEm("X:\\QWSFTW\\DADOSGERAIS\\", "SENHAS.QD", "senhas");
    escreverEm("X:\\QWSFTW\\DADOSGERAIS\\", "Outro/y.qd", "de outro programa");
    criarPasta("X:\\Backup\\");
  }

  static std::time_t momentoLocal(int ano, int mes, int dia, int h, int m, int s) {
    std::tm t{};
    t.tm_year = ano - 1900;
    t.tm_mon = mes - 1;
    t.tm_mday = dia;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return std::mktime(&t);
  }

  static std::string texto(std::size_t n) {
    std::string t;
    for (std::size_t i = 0; t.size() < n; ++i) t += "Linha " + std::to_string(i % 97) + " do livro fiscal\r\n";
    t.resize(n);
    return t;
  }

  // A file under the system folder (relative path with "/"), with the
  // fixture's modification time.
  void escrever(const std::string& relativo, const std::string& conteudo) { escreverEm(kSistema, relativo, conteudo); }
  void escreverEm(const std::string& pasta, const std::string& relativo, const std::string& conteudo) {
    const std::filesystem::path p = local(pasta) / relativo;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << conteudo;
    const timespec tempos[2] = {{momento, 0}, {momento, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), tempos, 0);
  }

  // An engine set to archive the two groups into X:\Backup\, silent.
  void configurarCopia(MotorTeste& m, const std::vector<std::string>& grupos = {"GRUPO1", "GRUPO2"}) {
    m.setSistema("EFQW");
    m.setDiretorioDoSistemaOrigem(kSistema);
    m.setDiretorioDadosGerais(kDadosGerais);
    m.setDiretorioDestino("X:\\Backup\\");
    m.setFiltros(".XML");
    m.setManterXmlEsocial(true);
    m.setGrupos(grupos);
    m.setSilencioso(true);
  }

  std::filesystem::path arquivoFinal() const { return local("X:\\Backup\\EFQW.QWB"); }

  std::time_t momento = 0;
};
