#include "tests/Camadas.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <utility>

namespace vorn::camadas {

namespace {

namespace fs = std::filesystem;

// The tables live in functions: nothing is built before main.

// The layers, lowest first. Keep README.md's "Layers" list the same.
const std::vector<std::vector<std::string>>& camadas() {
  static const std::vector<std::vector<std::string>> c = {
      {"platform"},
      {"qwvcl/util"},
      {"qwvcl/recordengine"},
      // The report engine: pages, printing and exports, with no window of its
      // own; it asks for progress and choices through the interfaces that
      // report/ui implements.
      {"qwvcl/report"},
      // The controls export a grid's view through the report engine.
      {"qwvcl/controls"},
      // The utilities' windows wear the controls' pictures.
      {"qwvcl/util/ui"},
      {"qwvcl/report/ui"},
      // The start-up installs the handlers of everything below it.
      {"qwvcl/inicio/ui"},
      // The shared GUI test support: the test main starts the application.
      {"tests"},
      {"server/model"},
      {"server/persistence"},
      // The core holds what the subsystems share, the company registry
      // (core/cadastro) among it. The database's dump and restore is no
      // subsystem: a library over the persistence that the server's backup
      // task and the backup programs share.
      {"server/core", "server/backup"},
      // The subsystems: beside each other, they share only through the layers
      // below.
      {"server/sync", "server/lgpd", "server/tasks/government", "server/tasks/fiscal", "server/tasks/maintenance",
       "server/webservice"},
      // The server program: the plug-in point of every subsystem.
      {"server/app"},
      // The programs; none includes another.
      {"webservice", "sat", "tools"},
      // Benchmarks and fuzz targets exercise the programs too.
      {"bench", "fuzz"},
  };
  return c;
}

// Folders that use Qt outside ui/ folders and main.cpp files.
const std::vector<std::string>& pastasQt() {
  static const std::vector<std::string> p = {
      // The EMF player draws onto a QPainter and measures text with QtGui.
      "platform/emf",
      // The report engine draws its pages, prints and writes PDF with QtGui and
      // QtPrintSupport.
      "qwvcl/report",
      // The data-aware controls are Qt widgets.
      "qwvcl/controls",
      // The GUI test main and its helpers.
      "tests",
      // The player's and the report file's fuzz targets draw with Qt.
      "fuzz",
      // The hostile pages' benchmark plays them as the preview does.
      "bench",
  };
  return p;
}

// Edges beyond the layers, each with its reason.
struct Aresta {
  std::string de, para;
};
const std::vector<Aresta>& arestasExtras() {
  static const std::vector<Aresta> a = {
      // The grid test answers the column window its export opens.
      {"qwvcl/controls/tests", "qwvcl/report/ui"},
      // The eSocial send task's tests run with the sender's company-folder
      // check installed, as the server program installs it.
      {"server/tasks/government/tests", "server/webservice"},
  };
  return a;
}

constexpr const char* kInicio = "qwvcl/inicio/ui";
constexpr const char* kApoioComum = "tests";

// Test programs: they may include test code and support.
bool programaDeTeste(const std::string& entrada) { return entrada == "bench" || entrada == "fuzz"; }

enum class Tipo { codigo, teste, apoio };

// A folder as the table sees it.
struct Pasta {
  std::string dono;  // the folder the code, tests or support belong to
  Tipo tipo = Tipo::codigo;
};

std::vector<std::string> partes(const std::string& caminho) {
  std::vector<std::string> r;
  std::string atual;
  for (char c : caminho) {
    if (c == '/') {
      if (!atual.empty()) r.push_back(atual);
      atual.clear();
    } else {
      atual += c;
    }
  }
  if (!atual.empty()) r.push_back(atual);
  return r;
}

bool prefixo(const std::string& entrada, const std::string& pasta) {
  return pasta == entrada || (pasta.size() > entrada.size() && pasta.compare(0, entrada.size(), entrada) == 0 &&
                              pasta[entrada.size()] == '/');
}

// The root's tests/ is support shared by every test; elsewhere the first
// tests/ or testing/ marks test code or test support of the folder above.
Pasta classificar(const std::string& pasta) {
  const std::vector<std::string> p = partes(pasta);
  if (!p.empty() && p[0] == kApoioComum) return {kApoioComum, Tipo::apoio};
  std::string dono;
  for (const std::string& nome : p) {
    if (nome == "tests") return {dono, Tipo::teste};
    if (nome == "testing") return {dono, Tipo::apoio};
    dono += (dono.empty() ? "" : "/") + nome;
  }
  return {dono, Tipo::codigo};
}

// The table entry of a folder and its layer; layer -1 when none holds it.
std::pair<std::string, int> entrada(const std::string& pasta) {
  std::string melhor;
  int camada = -1;
  for (std::size_t i = 0; i < camadas().size(); ++i)
    for (const std::string& e : camadas()[i])
      if (prefixo(e, pasta) && e.size() > melhor.size()) {
        melhor = e;
        camada = static_cast<int>(i);
      }
  return {melhor, camada};
}

// The layer test code stands in: its folder's ui/ when the table has one.
std::pair<std::string, int> entradaDoTeste(const std::string& dono) {
  const auto ui = entrada(dono + "/ui");
  if (ui.first == dono + "/ui") return ui;
  return entrada(dono);
}

bool testeOuApoio(const Pasta& p) { return p.tipo != Tipo::codigo || programaDeTeste(entrada(p.dono).first); }

bool podeIncluir(const std::string& pastaArquivo, const std::string& pastaIncluida) {
  const Pasta de = classificar(pastaArquivo);
  const Pasta para = classificar(pastaIncluida);
  const bool deTeste = testeOuApoio(de);
  if (para.tipo != Tipo::codigo && !deTeste) return false;
  if (deTeste && (para.dono == kApoioComum || prefixo(kInicio, para.dono))) return true;
  const auto [entradaDe, camadaDe] = de.tipo == Tipo::codigo ? entrada(de.dono) : entradaDoTeste(de.dono);
  const auto [entradaPara, camadaPara] = entrada(para.dono);
  if (camadaDe < 0 || camadaPara < 0) return false;
  if (entradaDe == entradaPara || camadaPara < camadaDe) return true;
  for (const Aresta& a : arestasExtras())
    if (prefixo(a.de, pastaArquivo) && prefixo(a.para, pastaIncluida)) return true;
  return false;
}

bool pastaQt(const std::string& pasta) {
  return std::any_of(pastasQt().begin(), pastasQt().end(), [&](const std::string& e) { return prefixo(e, pasta); });
}

bool podeUsarQt(const fs::path& raiz, const std::string& arquivo) {
  const std::string pasta = fs::path(arquivo).parent_path().generic_string();
  if (fs::path(arquivo).filename() == "main.cpp") return true;
  const std::vector<std::string> p = partes(pasta);
  if (std::find(p.begin(), p.end(), "ui") != p.end()) return true;
  if (pastaQt(pasta)) return true;
  const Pasta c = classificar(pasta);
  if (c.tipo == Tipo::codigo) return false;
  return pastaQt(c.dono) || fs::is_directory(raiz / c.dono / "ui");
}

bool fonte(const fs::path& p) {
  const std::string e = p.extension().string();
  return e == ".h" || e == ".hpp" || e == ".c" || e == ".cc" || e == ".cpp";
}

// Includes whose first name is a top folder of the table are the tree's;
// the others ("httplib.h", a header beside the file) are not checked.
bool daArvore(const std::string& incluido) {
  const std::vector<std::string> p = partes(incluido);
  if (p.size() < 2) return false;
  for (const auto& camada : camadas())
    for (const std::string& e : camada)
      if (partes(e)[0] == p[0]) return true;
  return false;
}

void verificarArquivo(const fs::path& raiz, const std::string& arquivo, std::vector<std::string>& erros) {
  static const std::regex aspas(R"(^\s*#\s*include\s*"([^"]+)\")");
  static const std::regex qt(R"(^\s*#\s*include\s*<(Q[A-Za-z0-9_]*(/[^>]*)?)>)");
  const std::string pasta = fs::path(arquivo).parent_path().generic_string();
  if (entrada(classificar(pasta).dono).second < 0) {
    erros.push_back(arquivo + ": folder " + pasta + " is not in the table of layers");
    return;
  }
  std::ifstream in(raiz / arquivo);
  std::string linha;
  int n = 0;
  while (std::getline(in, linha)) {
    ++n;
    if (linha.find("include") == std::string::npos) continue;
    std::smatch m;
    if (std::regex_search(linha, m, aspas)) {
      const std::string incluido = m[1];
      if (!daArvore(incluido)) continue;
      const std::string destino = fs::path(incluido).parent_path().generic_string();
      if (!podeIncluir(pasta, destino))
        erros.push_back(arquivo + ":" + std::to_string(n) + ": include \"" + incluido + "\" (folder " + pasta +
                        " may not include folder " + destino + ")");
    } else if (std::regex_search(linha, m, qt)) {
      if (!podeUsarQt(raiz, arquivo))
        erros.push_back(arquivo + ":" + std::to_string(n) + ": include <" + m[1].str() + "> (folder " + pasta +
                        " may not include Qt)");
    }
  }
}

}  // namespace

std::vector<std::string> verificar(const fs::path& raiz) {
  std::vector<std::string> arquivos;
  for (auto it = fs::recursive_directory_iterator(raiz); it != fs::recursive_directory_iterator(); ++it) {
    const std::string nome = it->path().filename().string();
    if (it->is_directory()) {
      if (nome.rfind("build", 0) == 0 || nome.rfind('.', 0) == 0) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && fonte(it->path())) arquivos.push_back(fs::relative(it->path(), raiz).generic_string());
  }
  std::sort(arquivos.begin(), arquivos.end());
  std::vector<std::string> erros;
  for (const std::string& a : arquivos) verificarArquivo(raiz, a, erros);
  return erros;
}

}  // namespace vorn::camadas
