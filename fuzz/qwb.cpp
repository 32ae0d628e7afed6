// A .QWB archive chosen for a restore (it may come from another office, a
// damaged disk or anyone who can put a file in the backup folder): read,
// listed, and every company of its first group restored with the shared
// data, into the target's scratch folder only. Drive X: of the desktop
// systems is the folder X under the scratch folder; anything the restore
// creates beside X is a write that escaped and stops the run.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/common/FuzzSupport.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/paths/PathMapper.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/tasks/maintenance/TQWBStudio.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSistema = "X:\\QWSFTW\\EFQW\\";
constexpr const char* kDadosGerais = "X:\\QWSFTW\\DADOSGERAIS\\";
constexpr const char* kArquivo = "X:\\Backup\\EFQW.QWB";

fs::path base;  // the scratch folder; X: is base/X

class Motor : public TQWBStudio {
 public:
  Motor() { setRelogio(relogio); }
  void mostrarMensagem(const std::string&) override {}
  int32_t mostrarMensagemBox(const std::string&, const std::string&, uint32_t) override { return qwb::IDYES; }
  RelogioTeste relogio{plat::encodeDate(2026, 3, 20) + plat::encodeTime(10, 0, 0, 0)};
};

class PrimeiroGrupo : public TEscolhaGrupoQWB {
 public:
  std::string escolher(const std::vector<std::string>& grupos) override {
    return grupos.empty() ? std::string() : grupos.front();
  }
};

fs::path local(const std::string& windows) { return plat::PathMapper::global().toLocal(windows); }

void escrever(const std::string& relativo, const std::string& conteudo) {
  vorn_fuzz::writeFile(local(kSistema) / relativo, conteudo);
}

std::string cadastro(const std::string& nome, const std::string& cnpj) {
  std::string r(3454, '\0');
  r[0] = '*';
  r.replace(4, nome.size(), nome);
  r.replace(227, cnpj.size(), cnpj);
  r.back() = '*';
  return r;
}

void limpar() {
  for (const auto& e : fs::directory_iterator(base)) fs::remove_all(e.path());
  fs::create_directories(local(kSistema));
  fs::create_directories(local(kDadosGerais));
  fs::create_directories(local("X:\\Backup\\"));
}

// The seed: two groups, two companies, shared data, a text long enough to
// be compressed in several blocks.
void escreverSemente() {
  fs::path seeds;
  if (!vorn_fuzz::seedFolder(seeds)) return;
  limpar();
  escrever("GRUPO1/Dados.qd", "dados do grupo");
  escrever("GRUPO1/1/EMPRESAS.QD", cadastro("EMPRESA UM", "11222333000181"));
  escrever("GRUPO1/1/a.qd", "empresa um");
  escrever("GRUPO1/5/EMPRESAS.QD", cadastro("EMPRESA CINCO", "44555666000199"));
  escrever("GRUPO1/5/ESOCIAL/evento.xml", "<evento/>");
  std::string texto;
  for (int i = 0; texto.size() < 70000; ++i) texto += "Linha " + std::to_string(i % 97) + " do livro fiscal\r\n";
  escrever("GRUPO1/texto.txt", texto);
  escrever("GRUPO2/g2.qd", "segundo grupo");
  vorn_fuzz::writeFile(local(kDadosGerais) / "SENHAS.QD", "senhas");
  Motor m;
  m.setSistema("EFQW");
  m.setDiretorioDoSistemaOrigem(kSistema);
  m.setDiretorioDadosGerais(kDadosGerais);
  m.setDiretorioDestino("X:\\Backup\\");
  m.setFiltros(".XML");
  m.setManterXmlEsocial(true);
  m.setGrupos({"GRUPO1", "GRUPO2"});
  m.setSilencioso(true);
  m.compactar();
  std::ifstream in(local(kArquivo), std::ios::binary);
  vorn_fuzz::writeSeed("efqw.qwb", std::string(std::istreambuf_iterator<char>(in), {}));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  base = vorn_fuzz::scratch("qwb");
  plat::PathMapper mapa;
  mapa.mapDrive('X', (base / "X").string());
  plat::PathMapper::setGlobal(mapa);
  escreverSemente();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  limpar();
  vorn_fuzz::writeFile(local(kArquivo), vorn_fuzz::asText(data, size));
  try {
    Motor m;
    m.setSilencioso(true);
    m.setSistema("EFQW");
    m.setDiretorioSistemaDestino(kSistema);
    m.setArquivoCopia(kArquivo);
    m.setEscolhaGrupo(std::make_unique<PrimeiroGrupo>());
    if (m.carregarArquivo()) {
      m.selecionarGrupo();
      std::vector<std::string> codigos;
      for (const auto& e : m.carregarEmpresas()) codigos.push_back(e.substr(e.rfind('-') + 1));
      m.setDiretorioDadosGerais(kDadosGerais);
      m.setEmpresas(codigos);
      m.restaurar("");
    }
  } catch (const plat::Exception&) {
    // A refused input is an outcome the target expects; only a crash counts.
  }
  // Only X may exist in the scratch folder, and nothing beside it in the
  // process's folder.
  for (const auto& e : fs::directory_iterator(base))
    if (e.path().filename() != "X") {
      fprintf(stderr, "a write escaped drive X: %s\n", e.path().c_str());
      abort();
    }
  for (const auto& e : fs::directory_iterator(base.parent_path()))
    if (e.path() != base) {
      fprintf(stderr, "a write escaped the scratch folder: %s\n", e.path().c_str());
      abort();
    }
  return 0;
}
